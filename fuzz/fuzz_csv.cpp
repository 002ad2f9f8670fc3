// The CSV import: the record reader over a whole text, the read call on raw bytes with a
// given and a found separator, and the preview the column dialog shows.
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

    // The separator found from the file, and a header with a chosen field.
    CsvReadOptions options;
    options.chosenFields.insert(QStringLiteral("a"), QStringLiteral("Phone1"));
    const CsvReadResult sniffed = readCsv(bytes, options);
    FUZZ_CHECK(sniffed.contacts.size() <= sniffed.records);
    const CsvPreview preview = previewCsv(bytes, options);
    FUZZ_CHECK(preview.samples.size() <= 3);
    return 0;
}
