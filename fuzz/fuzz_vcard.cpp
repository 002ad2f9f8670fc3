// vCard import from raw file bytes: decoding, lexing, value decoding, field mapping.
#include "FuzzCommon.h"
#include "vcard/VCardCard.h"
#include "vcard/VCardReader.h"
#include "vcard/VCardValueDecoding.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    (void)readVCard(bytes, size % 2 ? u';' : u',');

    // The value decoders on their own, with the charsets files declare.
    static const QByteArray charsets[] = {QByteArray(), "UTF-8", "ISO-8859-1", "windows-1251",
                                          "Shift_JIS", "UTF-7", "UTF-16", "\"BIG5\"", "no-such"};
    const QByteArray &charset = charsets[size % (sizeof charsets / sizeof charsets[0])];
    const QString text = QString::fromUtf8(bytes);
    decodeQuotedPrintable(text, charset, size & 4, size & 8);
    cleanVCardValue(text);
    normalizeVCardBirthday(text, QStringLiteral("1604"));
    return 0;
}
