/*
 * Turns a vCard file's bytes into text by trying encodings in a fixed order: a detected non-ANSI
 * encoding as is, then strict UTF-8, then UTF-8 after folds are removed, and finally Windows-1252.
 * DecodeVCardText makes that choice; the path functions first read the whole file, and the line
 * functions split the decoded text with AppendTextLines.
 */
#include "vcard/VCardFile.h"

#include "text/Charset.h"

namespace {

// Removes every line break that is followed by a blank, with that blank.
QByteArray unfoldBytes(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    const char *s = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = s[i];
        if (c == '\r' || c == '\n') {
            qsizetype k = i + 1;
            if (c == '\r' && k < n && s[k] == '\n')
                ++k;
            if (k < n && (s[k] == ' ' || s[k] == '\t')) {
                // i lands on the blank, so the loop's ++i steps past it: "A\r\n B" becomes "AB". A
                // lone "\r" or "\n" before a blank is dropped the same way.
                i = k;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

bool DecodeVCardText(const QByteArray &bytes, QString *text, QString *error, TextEncoding *used)
{
    const TextEncoding detected = DetectTextEncodingOfBytes(bytes);
    if (detected != TextEncoding::Ansi) {
        if (used)
            *used = detected;
        return DecodeText(bytes, detected, text, error);
    }
    QString ignored;
    // The strict attempt's error message is thrown away, so only the branch that finally decides
    // reports a reason.
    if (DecodeText(bytes, TextEncoding::Utf8, text, &ignored)) {
        if (used)
            *used = TextEncoding::Utf8;
        return true;
    }
    // Only in this branch does the decoded text arrive with its folds already removed.
    const QByteArray unfolded = unfoldBytes(bytes);
    if (IsValidUtf8(unfolded)) {
        if (used)
            *used = TextEncoding::Utf8;
        return DecodeText(unfolded, TextEncoding::Utf8, text, error);
    }
    if (used)
        *used = TextEncoding::Ansi;
    return DecodeText(bytes, TextEncoding::Ansi, text, error);
}

bool ReadVCardFileText(const QString &path, QString *text, QString *error, TextEncoding *used)
{
    text->clear();
    QByteArray bytes;
    if (!ReadWholeFile(path, &bytes, error))
        return false;
    return DecodeVCardText(bytes, text, error, used);
}

bool DecodeVCardBytes(const QByteArray &bytes, QStringList *lines, QString *error, TextEncoding *used)
{
    lines->clear();
    QString text;
    const bool ok = DecodeVCardText(bytes, &text, error, used);
    // The lines are appended even when decoding failed, so whatever text was produced is kept next
    // to the false result.
    AppendTextLines(text, lines);
    return ok;
}

bool ReadVCardFileLines(const QString &path, QStringList *lines, QString *error, TextEncoding *used)
{
    lines->clear();
    QByteArray bytes;
    if (!ReadWholeFile(path, &bytes, error))
        return false;
    return DecodeVCardBytes(bytes, lines, error, used);
}
