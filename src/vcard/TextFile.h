#pragma once
// Reading whole text files as lines in the encodings contact files come in.
#include <QByteArray>
#include <QString>
#include <QStringList>

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Utf7, Ansi };

// Replaces *lines with the lines of the file. A UTF-8, UTF-16 LE or UTF-16 BE
// byte-order mark wins over `encoding` and is skipped. Lines end at CR LF, CR
// or LF; a terminator at the very end adds no empty line. UTF-8 is strict.
// "Ansi" is Windows-1252 and never fails. On failure returns false with the
// system's or the decoder's reason in *error; *lines then keeps the lines
// decoded before the failing one.
bool LoadTextLines(const QString &fileName, TextEncoding encoding, QStringList *lines, QString *error);

// The same on bytes already in memory.
bool DecodeTextLines(const QByteArray &bytes, TextEncoding encoding, QStringList *lines, QString *error);

// Appends the lines of text to *lines (same line-end rules).
void AppendTextLines(QStringView text, QStringList *lines);

// The file's size in bytes, -1 when there is no such file.
qint64 FileSizeByName(const QString &fileName);

// Guesses the encoding from the marks at the start of the file: EF BB BF
// UTF-8, FE FF UTF-16 BE, FF FE UTF-16 LE, 00 00 FE FF UTF-16 BE, "+/v" UTF-7.
// Without a mark, 00 xx 00 xx is UTF-16 BE and xx 00 xx 00 UTF-16 LE (files
// written without a mark); anything else is Ansi. When the file cannot be
// opened the result is Ansi and *error (if given) holds the reason; on
// success *error is cleared.
TextEncoding DetectTextEncoding(const QString &fileName, QString *error = nullptr);
TextEncoding DetectTextEncodingOfBytes(const QByteArray &bytes);

// Reads the whole file; false with the system's reason on failure.
bool ReadWholeFile(const QString &fileName, QByteArray *bytes, QString *error);
