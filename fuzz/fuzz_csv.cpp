// The CSV import: record splitting over a whole text and over lines, field mapping.
#include "FuzzCommon.h"
#include "csv/CsvReader.h"
#include "text/TextFile.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char16_t separators[] = {u',', u';', u'\t', u'|'};
    const QChar sep = separators[data[0] % 4];
    const QString text = QString::fromUtf8(fuzzBytes(data + 1, size - 1));

    CsvReader reader(text, sep);
    QStringList columns;
    qsizetype records = 0;
    qsizetype last = -1;
    while (reader.readRecord(&columns)) {
        // Every record moves on: a reader that stands still would hang the import.
        FUZZ_CHECK(reader.position() > last);
        last = reader.position();
        FUZZ_CHECK(reader.position() <= reader.size());
        ++records;
        ContactValues values;
        CsvRecordToValues(columns, &values);
    }
    CsvReader::physicalLineCount(text);

    QVector<int> firstLines;
    const QVector<QStringList> whole = SplitCsvRecords(text, sep, &firstLines);
    FUZZ_CHECK(whole.size() == records);
    FUZZ_CHECK(firstLines.size() == whole.size());

    QStringList lines;
    AppendTextLines(text, &lines);
    const QVector<QStringList> byLines = SplitCsvRecords(lines, sep);
    for (const QStringList &r : byLines) {
        ContactValues values;
        CsvRecordToValues(r, &values);
    }
    return 0;
}
