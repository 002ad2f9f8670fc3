#include "exchange/CsvImport.h"

#include "csv/CsvReader.h"
#include "vcard/TextFile.h"

#include <QFileInfo>

bool ReadCsvFile(const QString &path, QStringList *lines, QString *error)
{
    // A byte-order mark wins over the requested encoding inside LoadTextLines.
    if (LoadTextLines(path, TextEncoding::Utf8, lines, error))
        return true;
    if (!QFileInfo(path).isReadable() || !QFileInfo(path).isFile())
        return false;
    return LoadTextLines(path, TextEncoding::Ansi, lines, error);
}

QVector<ContactValues> CsvLinesToContacts(const QStringList &lines, QChar separator,
                                          qsizetype *records)
{
    const QVector<QStringList> all = SplitCsvRecords(lines, separator);
    if (records)
        *records = all.size();
    QVector<ContactValues> contacts;
    contacts.reserve(all.size());
    for (const QStringList &columns : all) {
        ContactValues values;
        if (CsvRecordToValues(columns, &values))
            contacts.append(values);
    }
    return contacts;
}
