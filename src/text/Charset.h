#pragma once
// Byte-to-text conversions for the legacy charsets that vCard files declare (glibc iconv).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Decodes bytes in the charset iconv knows by that name ("ISO-8859-1",
// "Shift_JIS", "windows-1251", quotes around the name are ignored). A byte
// sequence the charset cannot decode becomes U+FFFD. Returns false, leaving
// *out untouched, when the name is empty or unknown to iconv.
bool decodeCharset(const QByteArray &bytes, const QByteArray &charsetName, QString *out);

// Windows-1252 ("ANSI") decoding that never fails: the five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls
// of the same number, so every byte maps to exactly one character.
QString decodeWindows1252(const QByteArray &bytes);

// The exact reverse of decodeWindows1252; a character outside Windows-1252
// becomes "?". Gives back the original bytes of text read as ANSI.
QByteArray encodeWindows1252(const QString &text);
QByteArray encodeWindows1252(QStringView text);

// Strict UTF-8 validation (no overlong forms, surrogates or code points above
// U+10FFFF). Qt's check gives the same verdicts as firstInvalidUtf8 and was
// measured faster on vCard text (7.6 ms against 13.3 ms on 50 MiB).
inline bool isValidUtf8(QByteArrayView bytes)
{
    return bytes.isValidUtf8();
}

// The offset of the first byte that makes the data invalid UTF-8 (by the same
// rules), or -1 when it is valid. Byte by byte: only an error message needs it.
qsizetype firstInvalidUtf8(const char *data, qsizetype size);

// True for names meaning UTF-8 ("UTF-8", "utf8", any case, quoted or not).
bool isUtf8CharsetName(const QByteArray &charsetName);

// The legacy code page that the bytes look like ("WINDOWS-1253", "KOI8-R",
// "ISO-8859-7", "SHIFT_JIS" …), as the charset detector names it; "WINDOWS-1252"
// when it names none, a Unicode form (the caller has ruled those out) or a Latin
// page other than a Windows one (its guesses between those are unreliable).
QByteArray detectLegacyCodePage(QByteArrayView bytes);

// Bytes in a legacy code page named by detectLegacyCodePage or a user;
// Windows-1252 when iconv does not know the name.
QString decodeLegacyCodePage(const QByteArray &bytes, const QByteArray &codePage);
