#include "vcard/QuotedPrintable.h"

#include <QByteArray>

// Appends the encoding of one line; a CR or LF inside it is encoded like any
// control byte. The soft-break counter starts at 0 for every line.
static void encodeLine(const char *data, qsizetype size, QByteArray *out)
{
    static const char hex[] = "0123456789ABCDEF";
    int c = 0;
    for (qsizetype k = 0; k < size; ++k) {
        const unsigned char b = static_cast<unsigned char>(data[k]);
        const bool last = (k == size - 1);
        if (((b >= 33 && b <= 60) || (b >= 62 && b <= 126)) && !(b == '.' && c == 0)) {
            out->append(static_cast<char>(b));
            c += 1;
        } else if ((b == '\t' || b == ' ') && !last) {
            out->append(static_cast<char>(b));
            c += 1;
        } else {
            out->append('=');
            out->append(hex[b >> 4]);
            out->append(hex[b & 0x0F]);
            c += 3;
        }
        if (c >= 70) {
            out->append("=\r\n", 3);
            c = 0;
        }
    }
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
    QByteArray out;
    out.reserve(bytes.size() * 3 + bytes.size() / 23 * 3 + 8);
    const char *data = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char ch = data[i];
        if (ch == '\r' || ch == '\n') {
            encodeLine(data + start, i - start, &out);
            out.append("\r\n", 2);
            if (ch == '\r' && i + 1 < n && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n) {
        encodeLine(data + start, n - start, &out);
        out.append("\r\n", 2);
    }
    return trimmedLatin1(out);
}

QString QuotedPrintableOneLine(const QString &str)
{
    if (str.isEmpty())
        return QString();
    const QByteArray bytes = str.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3 + bytes.size() / 23 * 3 + 8);
    encodeLine(bytes.constData(), bytes.size(), &out);
    return trimmedLatin1(out);
}
