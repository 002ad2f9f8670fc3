#include "vcard/VCardValueDecoding.h"

#include "common/TextUtil.h"
#include "text/Charset.h"

#include <QStringDecoder>

namespace
{

QStringView viewOf(const std::u16string &buffer)
{
    return QStringView(buffer.data(), qsizetype(buffer.size()));
}

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isAsciiCharset(QStringView charset)
{
    return equalsAsciiUpper(charset, QLatin1StringView("US-ASCII")) ||
           equalsAsciiUpper(charset, QLatin1StringView("ASCII")) ||
           equalsAsciiUpper(charset, QLatin1StringView("\"US-ASCII\""));
}

bool isUtf8Charset(QStringView charset)
{
    // Nearly every charset named is exactly "UTF-8": the full rules only for the others.
    if (charset.isEmpty())
        return false;
    return equalsAsciiUpper(charset, QLatin1StringView("UTF-8")) ||
           isUtf8CharsetName(charset.toLatin1());
}

// Bytes of an unknown or absent charset: UTF-8 when they are valid UTF-8,
// Windows-1252 (which never fails) otherwise. UTF-8 is read into *buffer.
QStringView decodeBytes(const QByteArray &bytes, QStringView charset, VCardDecodeBuffers &scratch)
{
    if (!charset.isEmpty() && !isUtf8Charset(charset) && !isAsciiCharset(charset)) {
        if (decodeCharset(bytes, charset.toLatin1(), &scratch.owned))
            return scratch.owned;
    }
    if (isValidUtf8(bytes)) {
        // Checked already: each sequence is read without looking for faults.
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
        const uchar *const e = p + bytes.size();
        scratch.decoded.resize(size_t(bytes.size())); // never more units than bytes
        char16_t *const start = scratch.decoded.data();
        char16_t *d = start;
        while (p < e) {
            const uchar c = *p;
            if (c < 0x80) {
                *d++ = c;
                p += 1;
            } else if (c < 0xE0) {
                *d++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
                p += 2;
            } else if (c < 0xF0) {
                *d++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
                p += 3;
            } else {
                const uint cp = (((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                                 (p[3] & 0x3F)) -
                                0x10000;
                *d++ = char16_t(0xD800 + (cp >> 10));
                *d++ = char16_t(0xDC00 + (cp & 0x3FF));
                p += 4;
            }
        }
        scratch.decoded.resize(size_t(d - start));
        return viewOf(scratch.decoded);
    }
    // Declared UTF-8 stays UTF-8 even when damaged (a cut-off file), with U+FFFD for the damage.
    if (isUtf8Charset(charset)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        scratch.decoded.resize(size_t(utf8.requiredSpace(bytes.size())));
        QChar *start = reinterpret_cast<QChar *>(scratch.decoded.data());
        const QChar *end = utf8.appendToBuffer(start, bytes);
        scratch.decoded.resize(size_t(end - start));
        return viewOf(scratch.decoded);
    }
    scratch.owned = decodeWindows1252(bytes);
    return scratch.owned;
}

// Every line break (CR LF, CR or LF) as CR LF, or as one blank.
QStringView normaliseLineBreaks(QStringView text, bool keepLineBreaks, std::u16string *buffer)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype n = text.size();
    const qsizetype first = findFirstOf(s, 0, n, u'\r', u'\n', u'\n');
    if (first == n)
        return text;
    qsizetype breaks = 0;
    for (qsizetype i = first; i < n; ++i)
        breaks += (s[i] == u'\r' || s[i] == u'\n');
    // Written through a pointer: this runs on every decoded value of an import.
    buffer->resize(size_t(n + breaks));
    char16_t *out = buffer->data();
    char16_t *d = out;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n')
                ++i;
            if (keepLineBreaks) {
                *d++ = u'\r';
                *d++ = u'\n';
            } else {
                *d++ = u' ';
            }
        } else {
            *d++ = c;
        }
    }
    buffer->resize(size_t(d - out));
    return viewOf(*buffer);
}

// The bytes of quoted-printable text (each character one byte): "=XX" escapes
// and soft line breaks undone, blanks at the end dropped.
template <typename Char> void unquoteBytes(const Char *s, qsizetype n, QByteArray *bytes)
{
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        --n;
    // Decoding never lengthens the text; bytes go out through a pointer, not one append each.
    bytes->resize(n);
    char *out = bytes->data();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = char(s[i]);
        if (c != '=') {
            *out++ = c;
            continue;
        }
        const int hi = i + 1 < n ? hexValue(s[i + 1]) : -1;
        const int lo = i + 2 < n ? hexValue(s[i + 2]) : -1;
        if (hi >= 0 && lo >= 0) {
            const char b = char(hi * 16 + lo);
            if (b != 0) // "=00" would end the text in other programs; it carries nothing
                *out++ = b;
            i += 2;
        } else if (i + 1 >= n) {
            // a soft break with nothing after it
        } else if (s[i + 1] == '\r' || s[i + 1] == '\n') {
            ++i; // soft line break inside the value
            if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n')
                ++i;
        } else {
            *out++ = c; // not an escape: kept as written
        }
    }
    bytes->truncate(out - bytes->constData());
}

QStringView decodeQuotedPrintableView(QStringView value, QStringView charset, bool keepLineBreaks,
                                      bool textWasAnsi, VCardDecodeBuffers &scratch)
{
    // Most declared values hold no escape at all ("Acme Corp", an e-mail address): plain
    // ASCII without "=" decodes to itself in the charsets that contain ASCII, so the
    // byte round trip is skipped for them.
    {
        const char16_t *s = reinterpret_cast<const char16_t *>(value.data());
        qsizetype n = value.size();
        bool plain = isAscii(s, n, true);
        if (plain && !charset.isEmpty() && !isUtf8Charset(charset) && !isAsciiCharset(charset)) {
            // Only charsets known to keep ASCII as it is; any other goes the long way.
            plain = startsWithUpper(charset, QLatin1StringView("ISO-8859-")) ||
                    startsWithUpper(charset, QLatin1StringView("WINDOWS-125")) ||
                    startsWithUpper(charset, QLatin1StringView("CP125"));
        }
        if (plain) {
            while (n > 0 && (s[n - 1] == u' ' || s[n - 1] == u'\t'))
                --n;
            return normaliseLineBreaks(value.first(n), keepLineBreaks, &scratch.breaks);
        }
    }
    // ASCII is the same bytes in UTF-8 and Windows-1252: read straight from the text then.
    const char16_t *text = reinterpret_cast<const char16_t *>(value.data());
    if (isAscii(text, value.size())) {
        unquoteBytes(text, value.size(), &scratch.bytes);
    } else {
        const QByteArray raw = textWasAnsi ? encodeWindows1252(value) : value.toUtf8();
        unquoteBytes(raw.constData(), raw.size(), &scratch.bytes);
    }
    const QByteArray &bytes = scratch.bytes;
    return normaliseLineBreaks(decodeBytes(bytes, charset, scratch), keepLineBreaks,
                               &scratch.breaks);
}

} // namespace

QStringView trimControlView(QStringView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && v[b].unicode() <= 32)
        ++b;
    while (e > b && v[e - 1].unicode() <= 32)
        --e;
    return v.sliced(b, e - b);
}

// Splits at ";" that no backslash escapes.
VCardValueParts splitUnescaped(QStringView v)
{
    VCardValueParts parts;
    const char16_t *s = reinterpret_cast<const char16_t *>(v.data());
    const qsizetype n = v.size();
    qsizetype start = 0;
    for (qsizetype i = findFirstOf(s, 0, n, u'\\', u';', u';'); i < n;
         i = findFirstOf(s, i + 1, n, u'\\', u';', u';')) {
        if (s[i] == u'\\') {
            ++i;
        } else {
            parts.append(v.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(v.sliced(start));
    return parts;
}

// Undoes the escapes of 3.0/4.0 text in one left-to-right pass (2.1 knows
// only "\\;"); unknown escapes stay as written. Appends to *out.
void unescapeAppend(QStringView v, const VCardUnescape &u, QString *out)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(v.data());
    const qsizetype n = v.size();
    // Most values hold nothing to undo: one scan, then a plain copy.
    const qsizetype k = findFirstOf(s, 0, n, u'\\', u'\\', u.removeSemicolons ? u';' : u'\\');
    if (k == n) {
        out->append(v);
        return;
    }
    // Every escape is two characters and gives at most two: the text never grows.
    const qsizetype at = out->size();
    out->resize(at + n);
    char16_t *d = reinterpret_cast<char16_t *>(out->data()) + at;
    char16_t *const begin = d;
    for (qsizetype i = 0; i < k; ++i)
        *d++ = s[i];
    for (qsizetype i = k; i < n; ++i) {
        const char16_t c = s[i];
        if (c == u'\\' && i + 1 < n) {
            const char16_t e = s[i + 1];
            if (e == u';') {
                *d++ = u.removeSemicolons ? u' ' : e;
                ++i;
                continue;
            }
            if (!u.is21) {
                if (e == u'\\' || e == u',' || e == u':' || e == u'"') {
                    *d++ = e;
                    ++i;
                    continue;
                }
                if (e == u'n' || e == u'N') {
                    if (u.note) {
                        *d++ = u'\r';
                        *d++ = u'\n';
                    } else {
                        *d++ = u' ';
                    }
                    ++i;
                    continue;
                }
            }
            *d++ = c;
            continue;
        }
        if (c == u';' && u.removeSemicolons)
            *d++ = u' ';
        else
            *d++ = c;
    }
    out->truncate(at + (d - begin));
}

QString unescapeText(QStringView v, const VCardUnescape &u)
{
    QString out;
    const char16_t *s = reinterpret_cast<const char16_t *>(v.data());
    if (findFirstOf(s, 0, v.size(), u'\\', u'\\', u.removeSemicolons ? u';' : u'\\') == v.size())
        out = v.toString(); // exactly sized: this is the value's final string
    else
        unescapeAppend(v, u, &out);
    return out;
}

QStringView decodePropertyText(const VCardProperty &p, const VCardParams &params, bool ansi,
                               bool keepLineBreaks, VCardDecodeBuffers &scratch)
{
    if (p.quotedPrintable)
        return decodeQuotedPrintableView(p.value, params.charset, keepLineBreaks, ansi, scratch);
    if (ansi && !params.charset.isEmpty()) {
        // The file as a whole was not UTF-8; this property says what its bytes are.
        const QByteArray bytes = encodeWindows1252(p.value);
        if (isUtf8Charset(params.charset)) {
            if (isValidUtf8(bytes)) {
                scratch.owned = QString::fromUtf8(bytes);
                return scratch.owned;
            }
        } else if (!isAsciiCharset(params.charset)) {
            if (decodeCharset(bytes, params.charset.toLatin1(), &scratch.owned))
                return scratch.owned;
        }
    }
    return p.value;
}
