#pragma once
// Small text helpers shared by the list, the editor and both exchange formats.
#include <QByteArray>
#include <QString>
#include <QStringView>

// Removes leading and trailing characters with a code of 32 or less
// (blanks and control characters), as every "trim" of this program does.
QString TrimControl(const QString &text);

// Every ";" becomes one space.
QString RemoveSemicolons(const QString &text);

// Every CR LF pair becomes one space; lone CR or LF stay.
QString FlattenLineBreaks(const QString &text);

// Splits at CR LF, CR or LF. A terminator at the very end adds no empty line.
QStringList SplitLines(const QString &text);

// ASCII a-z to A-Z, every other character unchanged.
QString AsciiUpper(const QString &text);

// A file made of lines for other programs: UTF-8 without byte-order mark, each
// line (the last one too) followed by CR LF.
QByteArray CrLfFileBytes(const QStringList &lines);

// Appends the UTF-8 of text to *out without a byte-order mark and without a copy
// of its own: the writers build whole files through it.
void AppendUtf8(QByteArray *out, QStringView text);
