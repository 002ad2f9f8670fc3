// vCard import from raw file bytes: decoding, lexing, value decoding, field mapping.
#include "FuzzCommon.h"
#include "vcard/VCardFile.h"
#include "vcard/VCardReader.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    QStringList lines;
    QString error;
    TextEncoding used = TextEncoding::Utf8;
    DecodeVCardBytes(bytes, &lines, &error, &used);

    VCardParseOptions options;
    options.listSeparator = size % 2 ? u';' : u',';
    if (used == TextEncoding::Ansi)
        options.ansiRanges.append(VCardLineRange{0, lines.size()});
    for (const VCardCard &card : ParseVCardLines(lines, options))
        VCardCardToValues(card);

    // The value decoders on their own, with the charsets files declare.
    static const QByteArray charsets[] = {QByteArray(), "UTF-8", "ISO-8859-1", "windows-1251",
                                          "Shift_JIS", "UTF-7", "UTF-16", "\"BIG5\"", "no-such"};
    const QByteArray &charset = charsets[size % (sizeof charsets / sizeof charsets[0])];
    const QString text = QString::fromUtf8(bytes);
    QuotedPrintableDecode(text, charset, size & 4, size & 8);
    CleanVCardValue(text);
    NormalizeVCardBirthday(text, QStringLiteral("1604"));
    return 0;
}
