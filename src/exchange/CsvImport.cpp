#include "exchange/CsvImport.h"

#include "csv/CsvReader.h"
#include "vcard/Charset.h"
#include "vcard/TextFile.h"

#include <QFileInfo>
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

bool ReadCsvFile(const QString &path, QString *text, QString *error)
{
    text->clear();
    QByteArray bytes;
    if (!ReadWholeFile(path, &bytes, error))
        return false;
    // The usual file, UTF-8 with or without its mark, is decoded in one piece; any other
    // goes through the line reader, which knows every mark and the 8-bit fallback.
    const qsizetype skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const bool utf16Mark = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!utf16Mark && FirstInvalidUtf8(bytes.constData() + skip, bytes.size() - skip) < 0) {
        *text = QString::fromUtf8(bytes.constData() + skip, bytes.size() - skip);
        bytes.clear();
        normaliseLineEnds(text);
        if (!text->isEmpty() && !text->endsWith(QLatin1Char('\n')))
            text->append(QLatin1Char('\n'));
        return true;
    }
    bytes.clear();
    QStringList lines;
    // A byte-order mark wins over the requested encoding inside DecodeTextLines.
    if (!LoadTextLines(path, TextEncoding::Utf8, &lines, error)) {
        if (!QFileInfo(path).isReadable() || !QFileInfo(path).isFile())
            return false;
        if (!LoadTextLines(path, TextEncoding::Ansi, &lines, error))
            return false;
    }
    *text = JoinCsvLines(lines);
    return true;
}

QVector<ContactValues> CsvTextToContacts(const QString &text, QChar separator, qsizetype *records)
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

bool ReadCsvContacts(const QString &path, QChar separator, QVector<ContactValues> *contacts,
                     qsizetype *records, QString *error)
{
    contacts->clear();
    QString text;
    if (!ReadCsvFile(path, &text, error))
        return false;
    *contacts = CsvTextToContacts(text, separator, records);
    return true;
}
