#include "vcard/QuotedPrintable.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

// Writes the encoding of one line at `out` and returns the end; a CR or LF inside it
// is encoded like any control byte. The soft-break counter starts at 0 for every line.
// The caller sizes the buffer for the worst case, so no byte needs an append of its own.
static char *encodeLine(const char *data, qsizetype size, char *out)
{
    static const char hex[] = "0123456789ABCDEF";
    int c = 0;
    for (qsizetype k = 0; k < size; ++k) {
        const unsigned char b = static_cast<unsigned char>(data[k]);
        const bool last = (k == size - 1);
        if (((b >= 33 && b <= 60) || (b >= 62 && b <= 126)) && !(b == '.' && c == 0)) {
            *out++ = static_cast<char>(b);
            c += 1;
        } else if ((b == '\t' || b == ' ') && !last) {
            *out++ = static_cast<char>(b);
            c += 1;
        } else {
            *out++ = '=';
            *out++ = hex[b >> 4];
            *out++ = hex[b & 0x0F];
            c += 3;
        }
        if (c >= 70) {
            *out++ = '=';
            *out++ = '\r';
            *out++ = '\n';
            c = 0;
        }
    }
    return out;
}

// Three bytes per input byte, a soft break per 70 output bytes (at least 23 input
// bytes), and a line end per line.
qsizetype quotedPrintableRoom(qsizetype n)
{
    return n * 3 + (n / 23 + 1) * 3 + n * 2 + 8;
}

char *encodeQuotedPrintableInto(char *out, QByteArrayView utf8, bool oneLine)
{
    const char *data = utf8.data();
    const qsizetype n = utf8.size();
    char *o = out;
    if (oneLine) {
        o = encodeLine(data, n, o);
    } else {
        // Line ends are found with memchr, the next CR and the next LF each kept until
        // passed, so a value without any (most) is looked at once.
        const char *const end = data + n;
        const char *p = data;
        auto next = [&](char c) {
            // memchr must not be given the null pointer of an empty value.
            return p < end ? static_cast<const char *>(std::memchr(p, c, end - p)) : nullptr;
        };
        const char *cr = next('\r');
        const char *lf = next('\n');
        while (cr || lf) {
            const char *brk = !cr ? lf : !lf ? cr : std::min(cr, lf);
            o = encodeLine(p, brk - p, o);
            *o++ = '\r';
            *o++ = '\n';
            p = brk + 1;
            if (*brk == '\r' && p < end && *p == '\n')
                ++p;
            if (cr && cr < p)
                cr = next('\r');
            if (lf && lf < p)
                lf = next('\n');
        }
        if (p < end)
            o = encodeLine(p, end - p, o);
    }
    // Trimmed of blanks and line ends at both ends, as every trim of this program.
    char *lead = out;
    while (lead < o && static_cast<unsigned char>(*lead) <= 32)
        ++lead;
    while (o > lead && static_cast<unsigned char>(o[-1]) <= 32)
        --o;
    if (lead != out)
        std::memmove(out, lead, o - lead);
    return out + (o - lead);
}

static QString encoded(const QString &str, bool oneLine)
{
    const QByteArray utf8 = str.toUtf8();
    QByteArray out(quotedPrintableRoom(utf8.size()), Qt::Uninitialized);
    out.truncate(encodeQuotedPrintableInto(out.data(), utf8, oneLine) - out.constData());
    return QString::fromLatin1(out);
}

QString encodeQuotedPrintable(const QString &str)
{
    return encoded(str, false);
}

QString encodeQuotedPrintableOneLine(const QString &str)
{
    return encoded(str, true);
}
