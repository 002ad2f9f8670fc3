/*
 * Turns image bytes into the stored photo text: base64 cut into lines of 76 characters, each full
 * line followed by CR LF.
 */
#include "editor/PhotoCodec.h"

QString PhotoValueFromBytes(const QByteArray &bytes)
{
    const QByteArray b64 = bytes.toBase64();
    QString out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        const QByteArray line = b64.mid(i, 76);
        out += QString::fromLatin1(line);
        if (line.size() == 76)
            out += QLatin1String("\r\n");
    }
    return out;
}
