// Text decoding of imported files in every encoding, and the guess of the encoding.
#include "FuzzCommon.h"
#include "text/TextFile.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const TextEncoding detected = detectTextEncodingOfBytes(bytes);
    for (TextEncoding e : {detected, TextEncoding::Utf8, TextEncoding::Utf16LE,
                           TextEncoding::Utf16BE, TextEncoding::Utf7, TextEncoding::Ansi}) {
        QStringList lines;
        QString error;
        const bool ok = decodeTextLines(bytes, e, &lines, &error);
        // A failure always says why; Windows-1252 never fails.
        FUZZ_CHECK(ok || !error.isEmpty());
        if (e == TextEncoding::Ansi && !bytes.startsWith("\xEF\xBB\xBF") &&
            !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
            FUZZ_CHECK(ok);
    }
    return 0;
}
