#include "vcard/VCardReader.h"

#include "common/TextUtil.h"
#include "contact/PhotoCodec.h"
#include "text/Charset.h"
#include "vcard/VCardLexer.h"

#include <QStringDecoder>
#include <QVarLengthArray>
#include <algorithm>

namespace {

inline char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool startsWithUpper(QStringView text, QLatin1StringView word)
{
    return text.size() >= word.size() && EqualsAsciiUpper(text.first(word.size()), word);
}

QStringView trimControl(QStringView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && v[b].unicode() <= 32)
        ++b;
    while (e > b && v[e - 1].unicode() <= 32)
        --e;
    return v.sliced(b, e - b);
}

QStringView viewOf(const std::u16string &buffer) { return QStringView(buffer.data(), qsizetype(buffer.size())); }

// Buffers the decoding steps write into, reused from value to value so that a
// value costs no allocation before its final field.
struct Scratch {
    std::u16string breaks;  // line breaks normalised
    std::u16string decoded; // quoted-printable bytes read in their charset
    QByteArray bytes;       // quoted-printable bytes
    QString owned;          // a value re-read in its declared charset
};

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
    return EqualsAsciiUpper(charset, QLatin1StringView("US-ASCII")) || EqualsAsciiUpper(charset, QLatin1StringView("ASCII"))
           || EqualsAsciiUpper(charset, QLatin1StringView("\"US-ASCII\""));
}

bool isUtf8Charset(QStringView charset)
{
    // Nearly every charset named is exactly "UTF-8": the full rules only for the others.
    if (charset.isEmpty())
        return false;
    return EqualsAsciiUpper(charset, QLatin1StringView("UTF-8")) || IsUtf8CharsetName(charset.toLatin1());
}

// Bytes of an unknown or absent charset: UTF-8 when they are valid UTF-8,
// Windows-1252 (which never fails) otherwise. UTF-8 is read into *buffer.
QStringView decodeBytes(const QByteArray &bytes, QStringView charset, Scratch &scratch)
{
    if (!charset.isEmpty() && !isUtf8Charset(charset) && !isAsciiCharset(charset)) {
        if (DecodeCharset(bytes, charset.toLatin1(), &scratch.owned))
            return scratch.owned;
    }
    if (IsValidUtf8(bytes)) {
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
                const uint cp =
                    (((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F)) - 0x10000;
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
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        scratch.decoded.resize(size_t(utf8.requiredSpace(bytes.size())));
        QChar *start = reinterpret_cast<QChar *>(scratch.decoded.data());
        const QChar *end = utf8.appendToBuffer(start, bytes);
        scratch.decoded.resize(size_t(end - start));
        return viewOf(scratch.decoded);
    }
    scratch.owned = DecodeWindows1252(bytes);
    return scratch.owned;
}

// Every line break (CR LF, CR or LF) as CR LF, or as one blank.
QStringView normaliseLineBreaks(QStringView text, bool keepLineBreaks, std::u16string *buffer)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype n = text.size();
    const qsizetype first = FindFirstOf(s, 0, n, u'\r', u'\n', u'\n');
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

// True when every character is ASCII other than "=", "+" and NUL.
bool isPlainAscii(const char16_t *s, qsizetype n)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xFF80)), zero = _mm_setzero_si128();
    const __m128i equals = _mm_set1_epi16(short(u'=')), plus = _mm_set1_epi16(short(u'+'));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), zero);
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, equals), _mm_cmpeq_epi16(v, plus)), _mm_cmpeq_epi16(v, zero));
        if (_mm_movemask_epi8(ascii) != 0xFFFF || _mm_movemask_epi8(special) != 0)
            return false;
    }
#endif
    for (; i < n; ++i)
        if (s[i] >= 0x80 || s[i] == u'=' || s[i] == u'+' || s[i] == 0)
            return false;
    return true;
}

using Parts = QVarLengthArray<QStringView, 8>;

// Splits at ";" that no backslash escapes.
Parts splitUnescaped(QStringView v)
{
    Parts parts;
    const char16_t *s = reinterpret_cast<const char16_t *>(v.data());
    const qsizetype n = v.size();
    qsizetype start = 0;
    for (qsizetype i = FindFirstOf(s, 0, n, u'\\', u';', u';'); i < n; i = FindFirstOf(s, i + 1, n, u'\\', u';', u';')) {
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

struct Unescape {
    bool is21 = false;
    bool note = false;              // "\n" is a line break (CR LF) rather than a blank
    QChar listSeparator = QChar(0); // an unescaped one becomes a blank
    bool removeSemicolons = false;  // every ";" (escaped or not) becomes a blank
};

// Undoes the escapes of 3.0/4.0 text in one left-to-right pass (2.1 knows
// only "\\;"); unknown escapes stay as written. Appends to *out.
void unescapeAppend(QStringView v, const Unescape &u, QString *out)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(v.data());
    const qsizetype n = v.size();
    const char16_t sep = u.listSeparator.unicode();
    // Most values hold nothing to undo: one scan, then a plain copy.
    const qsizetype k = FindFirstOf(s, 0, n, u'\\', sep, u.removeSemicolons ? u';' : u'\\');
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
        if (c == sep || (c == u';' && u.removeSemicolons))
            *d++ = u' ';
        else
            *d++ = c;
    }
    out->truncate(at + (d - begin));
}

QString unescapeText(QStringView v, const Unescape &u)
{
    QString out;
    const char16_t *s = reinterpret_cast<const char16_t *>(v.data());
    if (FindFirstOf(s, 0, v.size(), u'\\', u.listSeparator.unicode(), u.removeSemicolons ? u';' : u'\\') == v.size())
        out = v.toString(); // exactly sized: this is the value's final string
    else
        unescapeAppend(v, u, &out);
    return out;
}

struct Phone {
    QString number;
    bool cell = false, home = false, work = false, faxOrPager = false;
};

// The working values of one card while its properties are read.
struct CardBuilder {
    VCardCard card;
    bool is21 = false;
    QChar listSeparator;
    QStringList notes;
    QVarLengthArray<Phone, 4> phones;
    QString nameWithoutSeparator;
    bool hasNameWithoutSeparator = false;

    Unescape text() const { return {is21, false, listSeparator, true}; }
};

using Handler = void (*)(CardBuilder &, const VCardProperty &, const VCardParams &, QStringView);

void onFormattedName(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    b.card.formattedName = unescapeText(v, b.text());
}

void onName(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    const Parts parts = splitUnescaped(v);
    const Unescape u{b.is21, false, QChar(0), true};
    if (parts.size() == 1) {
        // "N:Smith" names the card only when nothing better does (see finish()).
        b.nameWithoutSeparator = trimControlChars(unescapeText(parts[0], u));
        b.hasNameWithoutSeparator = !b.nameWithoutSeparator.isEmpty();
        return;
    }
    QString family = trimControlChars(unescapeText(parts[0], u));
    QString given = trimControlChars(unescapeText(parts[1], u));
    QString middle;
    for (qsizetype k = 2; k < parts.size(); ++k) {
        if (k > 2)
            middle += u' ';
        middle += unescapeText(parts[k], u);
    }
    middle = trimControlChars(middle);
    if (family.isEmpty() && given.isEmpty() && middle.isEmpty())
        return; // "N:;;;;" names nobody and keeps what an earlier N gave
    if (given.isEmpty()) {
        if (!middle.isEmpty())
            std::swap(given, middle);
        else
            std::swap(given, family);
    }
    b.card.familyName = family;
    b.card.givenName = given;
    b.card.middleName = middle;
    b.hasNameWithoutSeparator = false;
}

void onEmail(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    const QString email = trimControlChars(unescapeText(v, b.text()));
    if (email.isEmpty())
        return;
    for (QString *slot : {&b.card.email1, &b.card.email2, &b.card.email3, &b.card.email4, &b.card.email5}) {
        if (slot->isEmpty()) {
            *slot = email;
            return;
        }
    }
}

void onUrl(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    const QString url = unescapeText(v, b.text());
    if (!trimControlChars(url).isEmpty())
        b.card.url = url;
}

void onNote(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    b.notes.append(unescapeText(v, {b.is21, true, QChar(0), false}));
}

void onOrganization(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    const QString org = unescapeText(v, b.text());
    if (!trimControlChars(org).isEmpty())
        b.card.organization = org;
}

void onBirthday(CardBuilder &b, const VCardProperty &, const VCardParams &params, QStringView v)
{
    const QString bday = NormalizeVCardBirthday(unescapeText(v, b.text()), params.omitYear.toString());
    if (!bday.isEmpty())
        b.card.birthday = bday;
}

void onAddress(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    const Parts parts = splitUnescaped(v);
    const Unescape u{b.is21, false, b.listSeparator, true};
    const QChar joint = b.listSeparator == u';' ? QChar(u' ') : QChar(u';');
    QString address;
    address.reserve(v.size());
    bool any = false;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        if (k > 0)
            address += joint;
        const qsizetype at = address.size();
        unescapeAppend(parts[k], u, &address);
        any = any || !trimControl(QStringView(address).sliced(at)).isEmpty();
    }
    if (any)
        b.card.address = address;
}

void onPhone(CardBuilder &b, const VCardProperty &, const VCardParams &params, QStringView v)
{
    QStringView number = trimControl(v);
    if (startsWithUpper(number, QLatin1StringView("TEL:")))
        number = trimControl(number.sliced(4));
    Phone phone;
    phone.number = trimControlChars(unescapeText(number, b.text()));
    if (phone.number.isEmpty())
        return;
    phone.cell = params.cell;
    phone.home = params.home;
    phone.work = params.work;
    phone.faxOrPager = params.faxOrPager;
    b.phones.append(std::move(phone));
}

// The stored form of canonical base64 (what our writer and most others write):
// the same characters in lines of 76, so the decode and re-encode are skipped.
// False when the text is not canonical (no padding, stray "=", leftover bits):
// the caller then goes the long way.
bool storedPhotoFromCanonical(QStringView base64, QString *photo)
{
    const qsizetype n = base64.size();
    if (n == 0 || n % 4 != 0)
        return false;
    const char16_t *s = reinterpret_cast<const char16_t *>(base64.data());
    // Every group but the last is four data characters; the last (padding, unused
    // bits) is canonical when it comes back the same from a decode and encode.
    if (FindFirstOf(s, 0, n - 4, u'=', u'=', u'=') < n - 4)
        return false;
    const QByteArray last = base64.sliced(n - 4).toLatin1();
    if (QByteArray::fromBase64(last).toBase64() != last)
        return false;
    QString out(n + n / 76 * 2, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < n; i += 76) {
        const qsizetype len = std::min<qsizetype>(76, n - i);
        std::copy(s + i, s + i + len, d);
        d += len;
        if (len == 76) {
            *d++ = u'\r';
            *d++ = u'\n';
        }
    }
    *photo = std::move(out);
    return true;
}

inline bool isBase64Char(char16_t u)
{
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' || u == u'/'
           || u == u'=';
}

void onPhoto(CardBuilder &b, const VCardProperty &p, const VCardParams &params, QStringView)
{
    QStringView v = p.value.trimmed();
    if (startsWithUpper(v, QLatin1StringView("DATA:"))) {
        // The first "base64" is nearly always before the first ",": looked for there first.
        const qsizetype comma = IndexOfChar(v, u',');
        qsizetype at = -1;
        for (qsizetype i = 0; comma >= 0 && i + 6 <= comma && at < 0; ++i)
            if (EqualsAsciiUpper(v.sliced(i, 6), QLatin1StringView("BASE64")))
                at = i;
        if (at < 0)
            at = v.indexOf(QLatin1StringView("base64"), 0, Qt::CaseInsensitive);
        if (at < 0)
            return;
        qsizetype k = at + 6;
        while (k < v.size() && (v[k] == u'\\' || v[k] == u','))
            ++k;
        v = v.sliced(k);
    } else if (EqualsAsciiUpper(params.valueKind, QLatin1StringView("URI"))
               || EqualsAsciiUpper(params.valueKind, QLatin1StringView("URL")) || IndexOfChar(v, u':') >= 0) {
        return; // a remote picture: nothing to store (base64 never holds ":")
    }
    QVarLengthArray<char16_t, 4096> base64(v.size());
    char16_t *out = base64.data();
    const char16_t *in = reinterpret_cast<const char16_t *>(v.data());
    const qsizetype n = v.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Whole runs of eight base64 characters (the lines between the breaks) are copied as they are.
    auto inRange = [](__m128i x, char16_t lo, char16_t hi) {
        return _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(short(lo - 1))),
                             _mm_cmplt_epi16(x, _mm_set1_epi16(short(hi + 1))));
    };
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i ok = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(inRange(x, u'A', u'Z'), inRange(x, u'a', u'z')), inRange(x, u'/', u'9')),
            _mm_or_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16(short(u'+'))), _mm_cmpeq_epi16(x, _mm_set1_epi16(short(u'=')))));
        if (_mm_movemask_epi8(ok) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), x);
            out += 8;
            continue;
        }
        for (qsizetype k = i; k < i + 8; ++k)
            if (isBase64Char(in[k]))
                *out++ = in[k];
    }
#endif
    for (; i < n; ++i)
        if (isBase64Char(in[i]))
            *out++ = in[i];
    const QStringView text(base64.data(), out - base64.data());
    if (storedPhotoFromCanonical(text, &b.card.photo))
        return;
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    if (!bytes.isEmpty())
        b.card.photo = photoValueFromBytes(bytes);
}

struct PropertyKind {
    QLatin1StringView name;
    Handler handler;
    bool keepLineBreaks; // decoded line breaks stay (CR LF) instead of becoming a blank
    bool decodeText;     // the value is text (quoted-printable, charset) rather than binary
};

const PropertyKind kPropertyKinds[] = {
    {QLatin1StringView("FN"), onFormattedName, false, true},
    {QLatin1StringView("N"), onName, false, true},
    {QLatin1StringView("EMAIL"), onEmail, false, true},
    {QLatin1StringView("URL"), onUrl, false, true},
    {QLatin1StringView("PHOTO"), onPhoto, false, false},
    {QLatin1StringView("NOTE"), onNote, true, true},
    {QLatin1StringView("ORG"), onOrganization, false, true},
    {QLatin1StringView("BDAY"), onBirthday, false, true},
    {QLatin1StringView("ADR"), onAddress, false, true},
    {QLatin1StringView("TEL"), onPhone, false, true},
};

const PropertyKind *findKind(QStringView name)
{
    if (name.isEmpty() || name.size() > 5)
        return nullptr;
    const char16_t first = upperAscii(name.front().unicode());
    for (const PropertyKind &k : kPropertyKinds)
        if (char16_t(uchar(k.name.front().toLatin1())) == first && EqualsAsciiUpper(name, k.name))
            return &k;
    return nullptr;
}

QStringView decodeQuotedPrintable(QStringView value, QStringView charset, bool keepLineBreaks, bool textWasAnsi,
                                  Scratch &scratch);

// Quoted-printable and charset: the value's characters as its declared charset means them.
QStringView decodePropertyText(const VCardProperty &p, const VCardParams &params, bool ansi, bool keepLineBreaks,
                               Scratch &scratch)
{
    if (p.quotedPrintable)
        return decodeQuotedPrintable(p.value, params.charset, keepLineBreaks, ansi, scratch);
    if (ansi && !params.charset.isEmpty()) {
        // The file as a whole was not UTF-8; this property says what its bytes are.
        const QByteArray bytes = EncodeWindows1252(p.value);
        if (isUtf8Charset(params.charset)) {
            if (IsValidUtf8(bytes)) {
                scratch.owned = QString::fromUtf8(bytes);
                return scratch.owned;
            }
        } else if (!isAsciiCharset(params.charset)) {
            if (DecodeCharset(bytes, params.charset.toLatin1(), &scratch.owned))
                return scratch.owned;
        }
    }
    return p.value;
}

void placePhones(CardBuilder &b)
{
    QString *phoneSlots[3] = {&b.card.phone1, &b.card.phone2, &b.card.phone3};
    QVarLengthArray<bool, 4> placed(b.phones.size());
    std::fill(placed.begin(), placed.end(), false);
    auto place = [&](qsizetype k, int slot) {
        if (!phoneSlots[slot]->isEmpty())
            return false;
        *phoneSlots[slot] = b.phones[k].number;
        placed[k] = true;
        return true;
    };
    for (qsizetype k = 0; k < b.phones.size(); ++k) {
        const Phone &ph = b.phones[k];
        if (ph.faxOrPager)
            continue;
        if (ph.cell && place(k, 0))
            continue;
        if (ph.home && place(k, 1))
            continue;
        if (ph.work)
            place(k, 2);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype k = 0; k < b.phones.size(); ++k) {
            if (placed[k] || b.phones[k].faxOrPager != (pass == 1))
                continue;
            for (int slot = 0; slot < 3; ++slot)
                if (place(k, slot))
                    break;
        }
    }
}

void finish(CardBuilder &b)
{
    VCardCard &c = b.card;
    if (b.hasNameWithoutSeparator && trimControlChars(c.formattedName).isEmpty() && c.givenName.isEmpty()
        && c.familyName.isEmpty() && c.middleName.isEmpty())
        c.givenName = b.nameWithoutSeparator;
    c.note = b.notes.size() == 1 ? b.notes.constFirst() : b.notes.join(QLatin1StringView("\r\n"));
    placePhones(b);
    for (QString *v : {&c.formattedName, &c.givenName, &c.middleName, &c.familyName, &c.address, &c.birthday,
                       &c.organization, &c.phone1, &c.phone2, &c.phone3, &c.email1, &c.email2, &c.email3,
                       &c.email4, &c.email5, &c.url, &c.note})
        *v = CleanVCardValue(*v);
}

bool inRanges(const QList<VCardLineRange> &ranges, qsizetype line)
{
    if (ranges.isEmpty())
        return false;
    auto it = std::upper_bound(ranges.begin(), ranges.end(), line,
                               [](qsizetype l, const VCardLineRange &r) { return l < r.first; });
    if (it == ranges.begin())
        return false;
    --it;
    return line < it->first + it->count;
}

} // namespace

namespace {

bool isAscii(const char16_t *s, qsizetype n)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xFF80)), zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF)
            return false;
    }
#endif
    for (; i < n; ++i)
        if (s[i] >= 0x80)
            return false;
    return true;
}

// The bytes of quoted-printable text (each character one byte): "=XX" escapes
// and soft line breaks undone, blanks at the end dropped.
template <typename Char>
void unquoteBytes(const Char *s, qsizetype n, QByteArray *bytes)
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

QStringView decodeQuotedPrintable(QStringView value, QStringView charset, bool keepLineBreaks, bool textWasAnsi,
                                  Scratch &scratch)
{
    // Most declared values hold no escape at all ("Acme Corp", an e-mail address): plain
    // ASCII without "=" decodes to itself in the charsets that contain ASCII, so the
    // byte round trip is skipped for them.
    {
        const char16_t *s = reinterpret_cast<const char16_t *>(value.data());
        qsizetype n = value.size();
        bool plain = isPlainAscii(s, n);
        if (plain && !charset.isEmpty() && !isUtf8Charset(charset) && !isAsciiCharset(charset)) {
            // Only charsets known to keep ASCII as it is; any other goes the long way.
            plain = startsWithUpper(charset, QLatin1StringView("ISO-8859-"))
                    || startsWithUpper(charset, QLatin1StringView("WINDOWS-125"))
                    || startsWithUpper(charset, QLatin1StringView("CP125"));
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
        const QByteArray raw = textWasAnsi ? EncodeWindows1252(value) : value.toUtf8();
        unquoteBytes(raw.constData(), raw.size(), &scratch.bytes);
    }
    const QByteArray &bytes = scratch.bytes;
    return normaliseLineBreaks(decodeBytes(bytes, charset, scratch), keepLineBreaks, &scratch.breaks);
}

} // namespace

QString QuotedPrintableDecode(QStringView value, const QByteArray &charset, bool keepLineBreaks, bool textWasAnsi)
{
    Scratch scratch;
    return decodeQuotedPrintable(value, QString::fromLatin1(charset), keepLineBreaks, textWasAnsi, scratch)
        .toString();
}

QString CleanVCardValue(const QString &value)
{
    // Runs on every field of every card: views until something must change.
    QStringView v = trimControl(value);
    while (!v.isEmpty() && v.front() == u'=')
        v = trimControl(v.sliced(1));
    bool doubleBlank = false;
    const char16_t *s = reinterpret_cast<const char16_t *>(v.data());
    const qsizetype n = v.size();
    for (qsizetype i = FindFirstOf(s, 0, n, u' ', u' ', u' '); i + 1 < n && !doubleBlank;
         i = FindFirstOf(s, i + 1, n, u' ', u' ', u' '))
        doubleBlank = s[i + 1] == u' ';
    if (!doubleBlank)
        return v.size() == value.size() ? value : v.toString();
    QString out(n, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = d;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u' ' && d > begin && d[-1] == u' ')
            continue;
        *d++ = s[i];
    }
    out.truncate(d - begin);
    return out;
}

QString NormalizeVCardBirthday(const QString &value, const QString &omitYear)
{
    QString v = trimControlChars(value);
    const qsizetype t = v.indexOf(u'T');
    if (t > 0)
        v.truncate(t);
    auto digits = [](QStringView s) {
        for (QChar c : s)
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        return !s.isEmpty();
    };
    QString year, month, day;
    if (v.startsWith(QLatin1StringView("--"))) {
        const QStringView rest = QStringView(v).sliced(2);
        if (rest.size() == 4 && digits(rest))
            return QLatin1StringView("--") + rest.first(2).toString() + u'-' + rest.sliced(2).toString();
        if (rest.size() == 5 && rest[2] == u'-' && digits(rest.first(2)) && digits(rest.sliced(3)))
            return v;
        return v;
    }
    if (v.size() == 8 && digits(v)) {
        year = v.first(4);
        month = v.sliced(4, 2);
        day = v.sliced(6, 2);
    } else if (v.size() == 10 && v[4] == u'-' && v[7] == u'-' && digits(QStringView(v).first(4))
               && digits(QStringView(v).sliced(5, 2)) && digits(QStringView(v).sliced(8, 2))) {
        year = v.first(4);
        month = v.sliced(5, 2);
        day = v.sliced(8, 2);
    } else {
        return v;
    }
    if (year == QLatin1StringView("1604") || (!omitYear.isEmpty() && year == omitYear.trimmed()))
        return QLatin1StringView("--") + month + u'-' + day;
    return v;
}

bool VCardCardIsEmpty(const VCardCard &c)
{
    for (const QString *v : {&c.formattedName, &c.givenName, &c.middleName, &c.familyName, &c.address,
                             &c.birthday, &c.organization, &c.phone1, &c.phone2, &c.phone3, &c.email1,
                             &c.email2, &c.email3, &c.email4, &c.email5, &c.url, &c.note, &c.photo})
        if (!v->isEmpty())
            return false;
    return true;
}

void ReadVCardCards(const TextLines &lines, const VCardParseOptions &options,
                    const std::function<void(VCardCard &&)> &take)
{
    VCardPropertyLexer lexer;
    Scratch scratch;
    VCardProperty p;
    VCardParams params;
    QStringView lastParams;
    bool lastParamsInLines = false, lastWithTypes = false;
    auto parseCard = [&](qsizetype begin, qsizetype end) {
        if (begin >= end)
            return;
        CardBuilder b;
        b.is21 = VCardRangeIs21(lines, begin, end);
        b.listSeparator = options.listSeparator;
        lexer.start(lines, begin, end, b.is21);
        while (lexer.next(&p)) {
            const PropertyKind *kind = findKind(p.name);
            if (!kind)
                continue;
            // Most properties repeat the parameters of one before them: parsed once then.
            const bool withTypes = kind->handler == onPhone;
            if (p.params.isEmpty()) {
                params = VCardParams();
                lastParamsInLines = false;
            } else if (!(p.paramsInLines && lastParamsInLines && withTypes == lastWithTypes
                         && p.params == lastParams)) {
                params = ParseVCardParams(p.params, withTypes);
                lastParams = p.params;
                lastParamsInLines = p.paramsInLines;
                lastWithTypes = withTypes;
            }
            const bool ansi = inRanges(options.ansiRanges, p.line);
            const QStringView text = kind->decodeText
                                         ? decodePropertyText(p, params, ansi, kind->keepLineBreaks, scratch)
                                         : QStringView();
            kind->handler(b, p, params, text);
        }
        finish(b);
        if (!VCardCardIsEmpty(b.card))
            take(std::move(b.card));
    };

    const qsizetype n = lines.size();
    qsizetype cardStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QStringView line = lines.at(i);
        // Cheap look at the first letter before the full comparison.
        qsizetype k = 0;
        while (k < line.size() && (line[k] == u' ' || line[k] == u'\t'))
            ++k;
        if (k >= line.size())
            continue;
        const char16_t c = upperAscii(line[k].unicode());
        if ((c == u'B' && IsVCardBeginLine(line)) || (c == u'E' && IsVCardEndLine(line))) {
            parseCard(cardStart, i);
            cardStart = i + 1;
        }
    }
    parseCard(cardStart, n);
}

QVector<VCardCard> ParseVCardLines(const TextLines &lines, const VCardParseOptions &options)
{
    QVector<VCardCard> cards;
    ReadVCardCards(lines, options, [&cards](VCardCard &&card) { cards.append(std::move(card)); });
    return cards;
}

QVector<VCardCard> ParseVCardLines(const QStringList &lines, const VCardParseOptions &options)
{
    return ParseVCardLines(TextLines(lines), options);
}

QVector<VCardCard> ParseVCardLines(const QStringList &lines, QChar listSeparator)
{
    VCardParseOptions options;
    options.listSeparator = listSeparator;
    return ParseVCardLines(lines, options);
}

QVector<VCardCard> ParseVCardLines(const QStringList &lines, QChar listSeparator, bool linesWereAnsi)
{
    VCardParseOptions options;
    options.listSeparator = listSeparator;
    if (linesWereAnsi)
        options.ansiRanges.append({0, lines.size()});
    return ParseVCardLines(lines, options);
}

ContactValues VCardCardToValues(VCardCard &&c)
{
    // Moved field by field: a card read for an import is not needed afterwards.
    ContactValues v;
    v[InfoType::FirstName] = std::move(c.givenName.isEmpty() ? c.formattedName : c.givenName);
    v[InfoType::MiddleName] = std::move(c.middleName);
    v[InfoType::LastName] = std::move(c.familyName);
    v[InfoType::Address] = std::move(c.address);
    v[InfoType::Organization] = std::move(c.organization);
    v[InfoType::Phone1] = std::move(c.phone1);
    v[InfoType::Phone2] = std::move(c.phone2);
    v[InfoType::Phone3] = std::move(c.phone3);
    v[InfoType::Email1] = std::move(c.email1);
    v[InfoType::Email2] = std::move(c.email2);
    v[InfoType::Email3] = std::move(c.email3);
    v[InfoType::Email4] = std::move(c.email4);
    v[InfoType::Email5] = std::move(c.email5);
    v[InfoType::Website] = std::move(c.url);
    v[InfoType::Birthday] = std::move(c.birthday);
    v[InfoType::Notes] = std::move(c.note);
    v[InfoType::Photo] = std::move(c.photo);
    return v;
}

ContactValues VCardCardToValues(const VCardCard &c)
{
    return VCardCardToValues(VCardCard(c));
}
