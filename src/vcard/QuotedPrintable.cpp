#include "vcard/QuotedPrintable.h"

#include <QByteArray>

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
qsizetype QuotedPrintableRoom(qsizetype n)
{
    return n * 3 + (n / 23 + 1) * 3 + n * 2 + 8;
}

char *QuotedPrintableInto(char *out, QByteArrayView utf8, bool oneLine)
{
    const char *data = utf8.data();
    const qsizetype n = utf8.size();
    char *o = out;
    if (oneLine) {
        o = encodeLine(data, n, o);
    } else {
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char ch = data[i];
            if (ch == '\r' || ch == '\n') {
                o = encodeLine(data + start, i - start, o);
                *o++ = '\r';
                *o++ = '\n';
                if (ch == '\r' && i + 1 < n && data[i + 1] == '\n')
                    ++i;
                start = i + 1;
            }
        }
        if (start < n)
            o = encodeLine(data + start, n - start, o);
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
    QByteArray out(QuotedPrintableRoom(utf8.size()), Qt::Uninitialized);
    out.truncate(QuotedPrintableInto(out.data(), utf8, oneLine) - out.constData());
    return QString::fromLatin1(out);
}

QString QuotedPrintableYap(const QString &str)
{
    return encoded(str, false);
}

QString QuotedPrintableOneLine(const QString &str)
{
    return encoded(str, true);
}
