// The CSV import: the record reader over a whole text, and the read call on raw bytes.
#include "FuzzCommon.h"
#include "csv/CsvReader.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char16_t separators[] = {u',', u';', u'\t', u'|'};
    const QChar sep = separators[data[0] % 4];
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    const QString text = QString::fromUtf8(bytes);

    CsvReader reader(text, sep);
    QStringList columns;
    qsizetype last = -1;
    while (reader.readRecord(&columns)) {
        // Every record moves on: a reader that stands still would hang the import.
        FUZZ_CHECK(reader.position() > last);
        last = reader.position();
        FUZZ_CHECK(reader.position() <= reader.size());
    }

    const CsvReadResult result = readCsv(bytes, sep);
    FUZZ_CHECK(result.contacts.size() <= result.records);
    return 0;
}
