#pragma once
// Small text helpers shared by the list, the editor and both exchange formats.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The UTF-8 builder the file writers use with these helpers.
#include "common/Utf8Appender.h"

// Removes leading and trailing characters with a code of 32 or less
// (blanks and control characters), as every "trim" of this program does.
QString trimControlChars(const QString &text);

// Every ";" becomes one space.
QString replaceSemicolons(const QString &text);

// Every CR LF pair becomes one space; lone CR or LF stay.
QString flattenLineBreaks(const QString &text);

// Splits at CR LF, CR or LF. A terminator at the very end adds no empty line.
QStringList splitLines(const QString &text);

// ASCII a-z to A-Z, every other character unchanged.
QString toAsciiUpper(const QString &text);

// A file made of lines for other programs: UTF-8 without byte-order mark, each
// line (the last one too) followed by CR LF.
QByteArray crLfFileBytes(const QStringList &lines);

// splitLines without copies: views into text.
QList<QStringView> splitLineViews(QStringView text);

// The system's text for an errno value ("No space left on device"); safe on any thread.
QString systemErrorText(int error);

// Case-insensitive ASCII comparison with an upper-case word ("FN", "UTF-8").
// Inline: the reader compares every name and parameter this way, and most are
// written in upper case already, so the plain comparison comes first.
inline bool equalsAsciiUpper(QStringView text, QLatin1StringView upperWord)
{
    const qsizetype n = text.size();
    if (n != upperWord.size())
        return false;
    const char16_t *s = reinterpret_cast<const char16_t *>(text.data());
    const char *w = upperWord.data();
    qsizetype i = 0;
    while (i < n && s[i] == char16_t(uchar(w[i])))
        ++i;
    for (; i < n; ++i) {
        const char16_t c = (s[i] >= u'a' && s[i] <= u'z') ? char16_t(s[i] - 32) : s[i];
        if (c != char16_t(uchar(w[i])))
            return false;
    }
    return true;
}
