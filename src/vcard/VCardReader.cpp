#include "vcard/VCardReader.h"

#include "common/TextUtil.h"
#include "editor/PhotoCodec.h"
#include "vcard/Charset.h"
#include "vcard/VCardLexer.h"

#include <algorithm>

namespace {

inline char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool startsWithUpper(QStringView text, QLatin1StringView word)
{
    if (text.size() < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (upperAscii(text[i].unicode()) != char16_t(word[i].unicode()))
            return false;
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isAsciiCharset(const QByteArray &charset)
{
    const QByteArray u = charset.toUpper();
    return u == "US-ASCII" || u == "ASCII" || u == "\"US-ASCII\"";
}

// Bytes of an unknown or absent charset: UTF-8 when they are valid UTF-8,
// Windows-1252 (which never fails) otherwise.
QString decodeBytes(const QByteArray &bytes, const QByteArray &charset)
{
    if (!charset.isEmpty() && !IsUtf8CharsetName(charset) && !isAsciiCharset(charset)) {
        QString out;
        if (DecodeCharset(bytes, charset, &out))
            return out;
    }
    // Declared UTF-8 stays UTF-8 even when damaged (a cut-off file), with U+FFFD for the damage.
    if (IsValidUtf8(bytes) || IsUtf8CharsetName(charset))
        return QString::fromUtf8(bytes);
    return DecodeWindows1252(bytes);
}

// Every line break (CR LF, CR or LF) as CR LF, or as one blank.
QString normaliseLineBreaks(const QString &text, bool keepLineBreaks)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < n; ++i)
        breaks += (s[i] == u'\r' || s[i] == u'\n');
    if (breaks == 0)
        return text;
    // Written through a pointer: this runs on every decoded value of an import.
    QString out(n + breaks, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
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
    out.truncate(d - reinterpret_cast<char16_t *>(out.data()));
    return out;
}

// Splits at ";" that no backslash escapes.
QList<QStringView> splitUnescaped(QStringView v)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\') {
            ++i;
        } else if (v[i] == u';') {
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
// only "\;"); unknown escapes stay as written.
QString unescapeText(QStringView v, const Unescape &u)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(v.data());
    const qsizetype n = v.size();
    const char16_t sep = u.listSeparator.unicode();
    // Most values hold nothing to undo: one scan, then a plain copy.
    qsizetype k = 0;
    while (k < n && s[k] != u'\\' && s[k] != sep && !(u.removeSemicolons && s[k] == u';'))
        ++k;
    if (k == n)
        return v.toString();
    // Every escape is two characters and gives at most two: the text never grows.
    QString out(n, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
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
    out.truncate(d - reinterpret_cast<char16_t *>(out.data()));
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
    QVector<Phone> phones;
    QByteArray photoBytes;
    QString nameWithoutSeparator;
    bool hasNameWithoutSeparator = false;

    Unescape text() const { return {is21, false, listSeparator, true}; }
};

using Handler = void (*)(CardBuilder &, const VCardProperty &, const VCardParams &, const QString &);

void onFormattedName(CardBuilder &b, const VCardProperty &, const VCardParams &, const QString &v)
{
    b.card.formattedName = unescapeText(v, b.text());
}

void onName(CardBuilder &b, const VCardProperty &, const VCardParams &, const QString &v)
{
    const QList<QStringView> parts = splitUnescaped(v);
    const Unescape u{b.is21, false, QChar(0), true};
    if (parts.size() == 1) {
        // "N:Smith" names the card only when nothing better does (see finish()).
        b.nameWithoutSeparator = TrimControl(unescapeText(parts[0], u));
        b.hasNameWithoutSeparator = !b.nameWithoutSeparator.isEmpty();
        return;
    }
    QString family = TrimControl(unescapeText(parts[0], u));
    QString given = TrimControl(unescapeText(parts[1], u));
    QString middle;
    for (qsizetype k = 2; k < parts.size(); ++k) {
        if (k > 2)
            middle += u' ';
        middle += unescapeText(parts[k], u);
    }
    middle = TrimControl(middle);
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

void onEmail(CardBuilder &b, const VCardProperty &, const VCardParams &, const QString &v)
{
    const QString email = TrimControl(unescapeText(v, b.text()));
    if (email.isEmpty())
        return;
    for (QString *slot : {&b.card.email1, &b.card.email2, &b.card.email3, &b.card.email4, &b.card.email5}) {
        if (slot->isEmpty()) {
            *slot = email;
            return;
        }
    }
}

void onUrl(CardBuilder &b, const VCardProperty &, const VCardParams &, const QString &v)
{
    const QString url = unescapeText(v, b.text());
    if (!TrimControl(url).isEmpty())
        b.card.url = url;
}

void onNote(CardBuilder &b, const VCardProperty &, const VCardParams &, const QString &v)
{
    b.notes.append(unescapeText(v, {b.is21, true, QChar(0), false}));
}

void onOrganization(CardBuilder &b, const VCardProperty &, const VCardParams &, const QString &v)
{
    const QString org = unescapeText(v, b.text());
    if (!TrimControl(org).isEmpty())
        b.card.organization = org;
}

void onBirthday(CardBuilder &b, const VCardProperty &, const VCardParams &params, const QString &v)
{
    const QString bday = NormalizeVCardBirthday(unescapeText(v, b.text()), params.omitYear);
    if (!bday.isEmpty())
        b.card.birthday = bday;
}

void onAddress(CardBuilder &b, const VCardProperty &, const VCardParams &, const QString &v)
{
    const QList<QStringView> parts = splitUnescaped(v);
    const Unescape u{b.is21, false, b.listSeparator, true};
    const QChar joint = b.listSeparator == u';' ? QChar(u' ') : QChar(u';');
    QString address;
    bool any = false;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        if (k > 0)
            address += joint;
        const QString part = unescapeText(parts[k], u);
        any = any || !TrimControl(part).isEmpty();
        address += part;
    }
    if (any)
        b.card.address = address;
}

void onPhone(CardBuilder &b, const VCardProperty &, const VCardParams &params, const QString &v)
{
    QString number = TrimControl(v);
    if (startsWithUpper(number, QLatin1StringView("TEL:")))
        number = TrimControl(number.mid(4));
    number = TrimControl(unescapeText(number, b.text()));
    if (number.isEmpty())
        return;
    Phone phone;
    phone.number = number;
    for (const QString &t : params.types) {
        if (t == QLatin1StringView("CELL"))
            phone.cell = true;
        else if (t == QLatin1StringView("HOME"))
            phone.home = true;
        else if (t == QLatin1StringView("WORK"))
            phone.work = true;
        else if (t == QLatin1StringView("FAX") || t == QLatin1StringView("PAGER"))
            phone.faxOrPager = true;
    }
    b.phones.append(phone);
}

void onPhoto(CardBuilder &b, const VCardProperty &p, const VCardParams &params, const QString &)
{
    QStringView v = QStringView(p.value).trimmed();
    if (startsWithUpper(v, QLatin1StringView("DATA:"))) {
        const qsizetype at = v.indexOf(QLatin1StringView("base64"), 0, Qt::CaseInsensitive);
        if (at < 0)
            return;
        qsizetype k = at + 6;
        while (k < v.size() && (v[k] == u'\\' || v[k] == u','))
            ++k;
        v = v.sliced(k);
    } else if (params.valueKind == QLatin1StringView("URI") || params.valueKind == QLatin1StringView("URL")
               || v.contains(u':')) {
        return; // a remote picture: nothing to store (base64 never holds ":")
    }
    QByteArray base64(v.size(), Qt::Uninitialized);
    char *out = base64.data();
    for (QChar c : v) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+'
            || u == u'/' || u == u'=')
            *out++ = char(u);
    }
    base64.truncate(out - base64.constData());
    QByteArray bytes = QByteArray::fromBase64(base64);
    if (!bytes.isEmpty())
        b.photoBytes = std::move(bytes);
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

const PropertyKind *findKind(const QString &name)
{
    for (const PropertyKind &k : kPropertyKinds)
        if (name == k.name)
            return &k;
    return nullptr;
}

// Quoted-printable and charset: the value's characters as its declared charset means them.
QString decodePropertyText(const VCardProperty &p, const VCardParams &params, bool ansi, bool keepLineBreaks)
{
    if (p.quotedPrintable)
        return QuotedPrintableDecode(p.value, params.charset, keepLineBreaks, ansi);
    if (ansi && !params.charset.isEmpty()) {
        // The file as a whole was not UTF-8; this property says what its bytes are.
        const QByteArray bytes = EncodeWindows1252(p.value);
        if (IsUtf8CharsetName(params.charset)) {
            if (IsValidUtf8(bytes))
                return QString::fromUtf8(bytes);
        } else if (!isAsciiCharset(params.charset)) {
            QString out;
            if (DecodeCharset(bytes, params.charset, &out))
                return out;
        }
    }
    return p.value;
}

void placePhones(CardBuilder &b)
{
    QString *phoneSlots[3] = {&b.card.phone1, &b.card.phone2, &b.card.phone3};
    QVector<bool> placed(b.phones.size(), false);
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
    if (b.hasNameWithoutSeparator && TrimControl(c.formattedName).isEmpty() && c.givenName.isEmpty()
        && c.familyName.isEmpty() && c.middleName.isEmpty())
        c.givenName = b.nameWithoutSeparator;
    c.note = b.notes.join(QLatin1StringView("\r\n"));
    placePhones(b);
    for (QString *v : {&c.formattedName, &c.givenName, &c.middleName, &c.familyName, &c.address, &c.birthday,
                       &c.organization, &c.phone1, &c.phone2, &c.phone3, &c.email1, &c.email2, &c.email3,
                       &c.email4, &c.email5, &c.url, &c.note})
        *v = CleanVCardValue(*v);
    if (!b.photoBytes.isEmpty())
        c.photo = PhotoValueFromBytes(b.photoBytes);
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

QString QuotedPrintableDecode(QStringView value, const QByteArray &charset, bool keepLineBreaks, bool textWasAnsi)
{
    // Most declared values hold no escape at all ("Acme Corp", an e-mail address): plain
    // ASCII without "=" decodes to itself in the charsets that contain ASCII, so the
    // byte round trip is skipped for them.
    {
        const char16_t *s = reinterpret_cast<const char16_t *>(value.data());
        qsizetype n = value.size();
        bool plain = true;
        for (qsizetype i = 0; i < n && plain; ++i)
            plain = s[i] < 0x80 && s[i] != u'=' && s[i] != u'+' && s[i] != 0;
        if (plain && !charset.isEmpty() && !IsUtf8CharsetName(charset) && !isAsciiCharset(charset)) {
            // Only charsets known to keep ASCII as it is; any other goes the long way.
            const QByteArray u = charset.toUpper();
            plain = u.startsWith("ISO-8859-") || u.startsWith("WINDOWS-125") || u.startsWith("CP125");
        }
        if (plain) {
            while (n > 0 && (s[n - 1] == u' ' || s[n - 1] == u'\t'))
                --n;
            return normaliseLineBreaks(value.first(n).toString(), keepLineBreaks);
        }
    }
    const QByteArray raw = textWasAnsi ? EncodeWindows1252(value) : value.toUtf8();
    qsizetype n = raw.size();
    while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\t'))
        --n;
    // Decoding never lengthens the text; bytes go out through a pointer, not one append each.
    QByteArray bytes(n, Qt::Uninitialized);
    char *out = bytes.data();
    const char *s = raw.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = s[i];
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
    bytes.truncate(out - bytes.constData());
    return normaliseLineBreaks(decodeBytes(bytes, charset), keepLineBreaks);
}

QString CleanVCardValue(const QString &value)
{
    QString v = TrimControl(value);
    while (v.startsWith(u'='))
        v = TrimControl(v.mid(1));
    bool doubleBlank = false;
    for (qsizetype i = 1; i < v.size() && !doubleBlank; ++i)
        doubleBlank = v.at(i) == u' ' && v.at(i - 1) == u' ';
    if (!doubleBlank)
        return v;
    QString out;
    out.reserve(v.size());
    for (QChar c : v) {
        if (c == u' ' && out.endsWith(u' '))
            continue;
        out += c;
    }
    return out;
}

QString NormalizeVCardBirthday(const QString &value, const QString &omitYear)
{
    QString v = TrimControl(value);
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

QVector<VCardCard> ParseVCardLines(const QStringList &lines, const VCardParseOptions &options)
{
    QVector<VCardCard> cards;
    QVector<VCardProperty> properties;
    auto parseCard = [&](qsizetype begin, qsizetype end) {
        if (begin >= end)
            return;
        CardBuilder b;
        b.is21 = VCardRangeIs21(lines, begin, end);
        b.listSeparator = options.listSeparator;
        properties.clear();
        LexVCardProperties(lines, begin, end, b.is21, &properties);
        for (const VCardProperty &p : properties) {
            const PropertyKind *kind = findKind(p.name);
            if (!kind)
                continue;
            const VCardParams params =
                p.params.isEmpty() ? VCardParams() : ParseVCardParams(p.params, kind->handler == onPhone);
            const bool ansi = inRanges(options.ansiRanges, p.line);
            const QString text =
                kind->decodeText ? decodePropertyText(p, params, ansi, kind->keepLineBreaks) : QString();
            kind->handler(b, p, params, text);
        }
        finish(b);
        if (!VCardCardIsEmpty(b.card))
            cards.append(std::move(b.card));
    };

    const qsizetype n = lines.size();
    qsizetype cardStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QString &line = lines.at(i);
        // Cheap look at the first letter before the full comparison.
        qsizetype k = 0;
        while (k < line.size() && (line.at(k) == u' ' || line.at(k) == u'\t'))
            ++k;
        if (k >= line.size())
            continue;
        const char16_t c = upperAscii(line.at(k).unicode());
        if ((c == u'B' && IsVCardBeginLine(line)) || (c == u'E' && IsVCardEndLine(line))) {
            parseCard(cardStart, i);
            cardStart = i + 1;
        }
    }
    parseCard(cardStart, n);
    return cards;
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

ContactValues VCardCardToValues(const VCardCard &c)
{
    ContactValues v;
    v[InfoType::FirstName] = c.givenName.isEmpty() ? c.formattedName : c.givenName;
    v[InfoType::MiddleName] = c.middleName;
    v[InfoType::LastName] = c.familyName;
    v[InfoType::Address] = c.address;
    v[InfoType::Organization] = c.organization;
    v[InfoType::Phone1] = c.phone1;
    v[InfoType::Phone2] = c.phone2;
    v[InfoType::Phone3] = c.phone3;
    v[InfoType::Email1] = c.email1;
    v[InfoType::Email2] = c.email2;
    v[InfoType::Email3] = c.email3;
    v[InfoType::Email4] = c.email4;
    v[InfoType::Email5] = c.email5;
    v[InfoType::Website] = c.url;
    v[InfoType::Birthday] = c.birthday;
    v[InfoType::Notes] = c.note;
    v[InfoType::Photo] = c.photo;
    return v;
}
