#pragma once
// Reading whole text files as lines in the encodings contact files come in.
#include "common/SimdScan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtAlgorithms>

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Utf7, Ansi };

// The lines of one or more decoded texts, as views into those texts: one
// allocation for the whole file instead of one per line. The texts are kept
// here (shared, never modified), so the views live as long as this object.
class TextLines
{
public:
    TextLines() = default;
    // Views into (a shared copy of) the list's strings, one line each.
    explicit TextLines(const QStringList &lines);
    // Keeps the text and appends its lines (same line-end rules as loadTextLines).
    // A run of empty lines is kept as one: the readers of these lines skip empty
    // lines whatever their number, and a file of line breaks alone must not cost
    // one entry per line.
    void appendText(const QString &text);
    void appendEmptyLine()
    {
        if (m_lines.isEmpty() || !m_lines.constLast().isEmpty())
            m_lines.append(QStringView());
    }
    qsizetype size() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    QStringView at(qsizetype i) const { return m_lines.at(i); }
    QStringList toStringList() const;

private:
    QList<QString> m_texts;
    QList<QStringView> m_lines;
};

// Replaces *lines with the lines of the file. A UTF-8, UTF-16 LE or UTF-16 BE
// byte-order mark wins over `encoding` and is skipped. Lines end at CR LF, CR
// or LF; a terminator at the very end adds no empty line. UTF-8 is strict.
// "Ansi" is Windows-1252 and never fails. On failure returns false with the
// system's or the decoder's reason in *error; *lines then keeps the lines
// decoded before the failing one.
bool loadTextLines(const QString &fileName, TextEncoding encoding, QStringList *lines,
                   QString *error);

// The same on bytes already in memory.
bool decodeTextLines(const QByteArray &bytes, TextEncoding encoding, QStringList *lines,
                     QString *error);

// The whole text of bytes in memory (the same rules: a mark wins and is skipped,
// strict UTF-8). On a UTF-8 fault *text holds the complete lines before it.
bool decodeText(const QByteArray &bytes, TextEncoding encoding, QString *text, QString *error);

// The whole text of bytes whose encoding nobody declared, as contact files come from
// other programs: a byte-order mark or UTF-16 without a mark wins, then strict UTF-8,
// then the legacy code page the bytes look like (detectLegacyCodePage), which never
// fails. *codePage (if given) names that code page, and is left empty when the text was
// Unicode. False, with the reason, only for a marked text that is not what it claims.
bool decodeTextOfUnknownEncoding(const QByteArray &bytes, QString *text, QString *error,
                                 QByteArray *codePage = nullptr);

// Appends the lines of text to *lines (same line-end rules).
void appendTextLines(QStringView text, QStringList *lines);

// The file's size in bytes, -1 when there is no such file.
qint64 fileSizeOf(const QString &fileName);

// Guesses the encoding from the marks at the start of the file: EF BB BF
// UTF-8, FE FF UTF-16 BE, FF FE UTF-16 LE, 00 00 FE FF UTF-16 BE, "+/v" UTF-7.
// Without a mark, 00 xx 00 xx is UTF-16 BE and xx 00 xx 00 UTF-16 LE (files
// written without a mark); anything else is Ansi. When the file cannot be
// opened the result is Ansi and *error (if given) holds the reason; on
// success *error is cleared.
TextEncoding detectTextEncoding(const QString &fileName, QString *error = nullptr);
TextEncoding detectTextEncodingOfBytes(const QByteArray &bytes);

// Reads the whole file; false with the system's reason on failure. "-" and the
// names of this process's descriptors (/dev/stdin, /dev/fd/N) read that
// descriptor to its end; any other name must be a regular file: a directory is
// refused as "Is a directory", a FIFO, device or socket as "not a regular file"
// (neither is ever opened in a way that waits).
bool readWholeFile(const QString &fileName, QByteArray *bytes, QString *error);

// Whether readWholeFile would read `fileName` at all: false, with the reason in
// *error ("No such file or directory", "Is a directory", "not a regular file"),
// for anything but "-", a descriptor's name or a regular file. Looks, never opens.
bool checkInputFile(const QString &fileName, QString *error);
inline bool isInputFile(const QString &fileName)
{
    return checkInputFile(fileName, nullptr);
}

// False, with the reason in *error, when decoded text holds a NUL character. No
// text file has one, while random or binary data nearly always does, and would
// otherwise decode (the 8-bit code page takes any byte) into nonsense values.
bool isText(QStringView text, QString *error);
