/*
 * Text helpers over QString and QStringView: trimming, replacing characters, splitting at any mix
 * of line ends, ASCII upper-casing and building CR LF files in UTF-8. Several return the input
 * unchanged, and so still shared, when there is nothing to change. splitLines builds its strings
 * from the views of splitLineViews.
 */
#include "common/TextUtil.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

QString trimControlChars(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Space and every control code up to 32 count as blank; an all-blank text gives an empty
    // string.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString replaceSemicolons(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char(';'), QLatin1Char(' '));
    return out;
}

QString flattenLineBreaks(const QString &text)
{
    // Without a CR nothing can change, so the shared text is returned uncopied.
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return out;
}

QList<QStringView> splitLineViews(QStringView text)
{
    // The next CR and the next LF are each looked up again only once passed, so the
    // text is scanned once whatever its mix of line ends.
    QList<QStringView> lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype cr = text.indexOf(QLatin1Char('\r'));
    qsizetype lf = text.indexOf(QLatin1Char('\n'));
    while (cr >= 0 || lf >= 0) {
        // The nearer break ends the line: "a", CR LF, "b", CR, "c", LF gives "a", "b" and "c", and
        // two LFs in a row keep an empty line between them.
        qsizetype i = cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf);
        lines.append(text.mid(start, i - start));
        // A CR directly followed by LF is one break, so no empty line appears between them.
        if (i == cr && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
        if (cr >= 0 && cr < start)
            cr = text.indexOf(QLatin1Char('\r'), start);
        if (lf >= 0 && lf < start)
            lf = text.indexOf(QLatin1Char('\n'), start);
    }
    // Text after the last break is the final line; an empty text gives an empty list.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QStringList splitLines(const QString &text)
{
    const QList<QStringView> views = splitLineViews(text);
    QStringList lines;
    lines.reserve(views.size());
    for (const QStringView line : views)
        lines.append(line.toString());
    return lines;
}

QString toAsciiUpper(const QString &text)
{
    // Most names are upper case already: share the text then instead of copying it.
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && !(text.at(i).unicode() >= 'a' && text.at(i).unicode() <= 'z'))
        ++i;
    if (i == n)
        return text;
    // Copying starts only here; data() detaches the copy from text before it is written.
    QString out = text;
    QChar *d = out.data();
    for (; i < n; ++i) {
        const char16_t u = d[i].unicode();
        if (u >= 'a' && u <= 'z')
            d[i] = QChar(u - 32);
    }
    return out;
}

QByteArray crLfFileBytes(const QStringList &lines)
{
    qsizetype estimate = 0;
    for (const QString &line : lines)
        estimate += line.size() + 2;
    QByteArray bytes;
    // The extra eighth is room for characters that take more than one byte in UTF-8.
    bytes.reserve(estimate + estimate / 8);
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

QString systemErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r: thread-safe, returns the text (not always in the buffer).
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}
