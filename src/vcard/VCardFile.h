#pragma once
// Reading one vCard file into lines the way the import does: the detected
// encoding, else strict UTF-8, else UTF-8 after unfolding, else Windows-1252.
#include "text/TextFile.h"

#include <QString>
#include <QStringList>

// Replaces *lines with the lines of the vCard file at `path`.
//  - A byte-order mark, "+/v" (UTF-7) or a UTF-16 pattern without mark: that encoding.
//  - Otherwise strict UTF-8; when the file is not valid UTF-8 but becomes
//    valid once every line break followed by a blank (a fold) is removed
//    together with that blank, the unfolded text (some writers fold inside a
//    multi-byte character); else Windows-1252 ("ANSI").
// *used (optional) receives the encoding the lines were decoded with. When it
// is TextEncoding::Ansi, the characters stand one-to-one for the file's bytes
// (EncodeWindows1252 gives them back), and the caller passes the lines to
// ParseVCardLines as ANSI (the `linesWereAnsi` flag, or a VCardLineRange of
// VCardParseOptions::ansiRanges when files are concatenated) so that a
// property declaring its own CHARSET is re-read in that charset.
// Returns false with the system's or the decoder's reason when the file
// cannot be read; *lines then holds what was decoded before the failure.
bool ReadVCardFileLines(const QString &path, QStringList *lines, QString *error, TextEncoding *used = nullptr);

// The same on bytes in memory.
bool DecodeVCardBytes(const QByteArray &bytes, QStringList *lines, QString *error, TextEncoding *used = nullptr);

// The same as one decoded text (split it with TextLines::appendText): what the
// import reads, without a string per line.
bool ReadVCardFileText(const QString &path, QString *text, QString *error, TextEncoding *used = nullptr);
bool DecodeVCardText(const QByteArray &bytes, QString *text, QString *error, TextEncoding *used = nullptr);
