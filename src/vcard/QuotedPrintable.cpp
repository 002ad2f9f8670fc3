#include "vcard/QuotedPrintable.h"

#include <QByteArray>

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
static qsizetype worstCase(qsizetype n)
{
    return n * 3 + (n / 23 + 1) * 3 + n * 2 + 8;
}

static QString trimmedLatin1(const QByteArray &out)
{
    qsizetype begin = 0;
    qsizetype end = out.size();
    while (begin < end && static_cast<unsigned char>(out.at(begin)) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(out.at(end - 1)) <= 32)
        --end;
    return QString::fromLatin1(out.constData() + begin, end - begin);
}

QString QuotedPrintableYap(const QString &str)
{
    if (str.isEmpty())
        return QString();
    const QByteArray bytes = str.toUtf8();
    const char *data = bytes.constData();
    const qsizetype n = bytes.size();
    QByteArray out(worstCase(n), Qt::Uninitialized);
    char *o = out.data();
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
    if (start < n) {
        o = encodeLine(data + start, n - start, o);
        *o++ = '\r';
        *o++ = '\n';
    }
    out.truncate(o - out.constData());
    return trimmedLatin1(out);
}

QString QuotedPrintableOneLine(const QString &str)
{
    if (str.isEmpty())
        return QString();
    const QByteArray bytes = str.toUtf8();
    QByteArray out(worstCase(bytes.size()), Qt::Uninitialized);
    out.truncate(encodeLine(bytes.constData(), bytes.size(), out.data()) - out.constData());
    return trimmedLatin1(out);
}
