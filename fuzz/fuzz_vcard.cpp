// vCard import from raw file bytes: decoding, lexing, value decoding, field mapping.
#include "FuzzCommon.h"
#include "vcard/VCardCard.h"
#include "vcard/VCardReader.h"
#include "vcard/VCardValueDecoding.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    (void)readVCard(bytes);

    // The value clean-up and the birthday rules on their own.
    const QString text = QString::fromUtf8(bytes);
    cleanVCardValue(text);
    normalizeVCardBirthday(text, QStringLiteral("1604"));
    return 0;
}
