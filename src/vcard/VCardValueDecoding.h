#pragma once
// Decoding one property's value after the lexer: quoted-printable, declared
// charsets, line breaks, the 3.0/4.0 escapes and the last clean-up of a field.
#include "vcard/VCardLexer.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <string>

inline char16_t upperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

inline bool startsWithUpper(QStringView text, QLatin1StringView word)
{
    return text.size() >= word.size() && equalsAsciiUpper(text.first(word.size()), word);
}

// The view without characters of code 32 or less at either end.
QStringView trimControlView(QStringView v);

// Buffers the decoding steps write into, reused from value to value so that a
// value costs no allocation before its final field.
struct VCardDecodeBuffers {
    std::u16string breaks;  // line breaks normalised
    std::u16string decoded; // quoted-printable bytes read in their charset
    QByteArray bytes;       // quoted-printable bytes
    QString owned;          // a value re-read in its declared charset
};

// Quoted-printable and charset: the value's characters as its declared charset
// means them. Quoted-printable: "=XX" escapes, "=" before a line break (soft
// break) removed, "=00" removed, a malformed "=" kept as it is; the bytes are
// read in the declared charset (any name iconv knows), with none, UTF-8 or an
// unknown name as UTF-8 when valid and as Windows-1252 otherwise; decoded line
// breaks become CR LF with `keepLineBreaks`, otherwise one blank. `ansi`: the
// property's line was read as Windows-1252. The view holds until the buffers
// are used again.
QStringView decodePropertyText(const VCardProperty &p, const VCardParams &params, bool ansi,
                               bool keepLineBreaks, VCardDecodeBuffers &buffers);

using VCardValueParts = QVarLengthArray<QStringView, 8>;

// Splits at ";" that no backslash escapes.
VCardValueParts splitUnescaped(QStringView v);

// How the escapes of a text value are undone.
struct VCardUnescape {
    bool is21 = false;
    bool note = false;             // "\n" is a line break (CR LF) rather than a blank
    bool removeSemicolons = false; // every ";" (escaped or not) becomes a blank
};

// Undoes the escapes of 3.0/4.0 text in one left-to-right pass (2.1 knows
// only "\\;"); unknown escapes stay as written. Appends to *out.
void unescapeAppend(QStringView v, const VCardUnescape &u, QString *out);
QString unescapeText(QStringView v, const VCardUnescape &u);

// cleanVCardValue, the last clean-up of every stored value, is the card's own.
#include "contact/ContactCard.h"
