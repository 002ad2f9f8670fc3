#include "exchange/CsvImport.h"

#include "csv/CsvReader.h"
#include "text/TextFile.h"

#include <QStringList>

namespace {

// CR LF and CR become LF in place, in one pass.
void normaliseLineEnds(QString *text)
{
    qsizetype from = text->indexOf(QLatin1Char('\r'));
    if (from < 0)
        return;
    char16_t *s = reinterpret_cast<char16_t *>(text->data());
    const qsizetype n = text->size();
    qsizetype to = from;
    while (from < n) {
        const char16_t c = s[from++];
        if (c == u'\r') {
            s[to++] = u'\n';
            if (from < n && s[from] == u'\n')
                ++from;
        } else {
            s[to++] = c;
        }
    }
    text->truncate(to);
}

} // namespace

bool readCsvText(const QString &path, QString *text, QString *error)
{
    text->clear();
    QByteArray bytes;
    if (!ReadWholeFile(path, &bytes, error))
        return false;
    // A byte-order mark wins over the requested encoding; the 8-bit code page never fails.
    if (!DecodeText(bytes, TextEncoding::Utf8, text, error))
        DecodeText(bytes, TextEncoding::Ansi, text, error);
    bytes.clear();
    // The record reader then sees what a line reader gives: every line ended by LF.
    normaliseLineEnds(text);
    if (!text->isEmpty() && !text->endsWith(QLatin1Char('\n')))
        text->append(QLatin1Char('\n'));
    return true;
}

QVector<ContactValues> csvTextToContacts(const QString &text, QChar separator, qsizetype *records)
{
    QVector<ContactValues> contacts;
    qsizetype count = 0;
    CsvReader reader(text, separator);
    QStringList columns;
    columns.reserve(24);
    ContactValues values;
    while (reader.readRecord(&columns)) {
        ++count;
        if (CsvRecordToValues(columns, &values)) {
            contacts.append(std::move(values));
            values = ContactValues();
        }
    }
    if (records)
        *records = count;
    return contacts;
}

bool readCsvContacts(const QString &path, QChar separator, QVector<ContactValues> *contacts,
                     qsizetype *records, QString *error)
{
    contacts->clear();
    QString text;
    if (!readCsvText(path, &text, error))
        return false;
    *contacts = csvTextToContacts(text, separator, records);
    return true;
}
