#include "vcard/VCardCard.h"

#include "common/SimdScan.h"
#include "common/TextUtil.h"
#include "contact/ContactIdentity.h"
#include "contact/ExtraProperties.h"
#include "contact/PhotoCodec.h"
#include "vcard/VCardLexer.h"
#include "vcard/VCardValueDecoding.h"

#include <QVarLengthArray>
#include <algorithm>

namespace
{

struct Phone {
    QString number;
    bool cell = false, home = false, work = false, faxOrPager = false;
    QString kept; // the property as the kept properties would hold it
};

struct Address {
    QString value; // the stored form, parts joined by ";"
    bool pref = false, home = false;
    QString kept;
};

// The working values of one card while its properties are read.
struct CardBuilder {
    VCardCard card;
    bool is21 = false;
    QStringList notes;
    QVarLengthArray<Phone, 4> phones;
    QString nameWithoutSeparator;
    bool hasNameWithoutSeparator = false;
    QVarLengthArray<Address, 2> addresses;
    QString namePrefix, nameSuffix; // raw parts of N, kept beside the three names
    QStringList kept;               // properties kept beyond the fields, in card order
    bool formattedNameIsNoName = false;

    VCardUnescape text() const { return {is21, false, true}; }
};

bool isBinaryEncoding(QStringView param)
{
    return equalsAsciiUpper(param, QLatin1StringView("B")) ||
           equalsAsciiUpper(param, QLatin1StringView("BASE64"));
}

bool isTransferEncoding(QStringView param)
{
    return isBinaryEncoding(param) ||
           equalsAsciiUpper(param, QLatin1StringView("QUOTED-PRINTABLE")) ||
           equalsAsciiUpper(param, QLatin1StringView("8BIT")) ||
           equalsAsciiUpper(param, QLatin1StringView("7BIT"));
}

// Whether a 2.1 value is free text, whose commas are data (escaped in 3.0 and 4.0)
// rather than list separators (NICKNAME, CATEGORIES) or part of a URI or number.
bool isFreeText(QStringView name)
{
    for (const char *n : {"TITLE", "ROLE", "NOTE", "LABEL", "FN", "ORG", "ADR", "N"})
        if (equalsAsciiUpper(name, QLatin1StringView(n)))
            return true;
    return name.size() > 2 && upperAscii(name[0].unicode()) == u'X' && name[1] == u'-';
}

// The media type of a binary value from its TYPE ("JPEG" of a photo is image/jpeg).
QString mediaType(QStringView propertyName, QStringView type)
{
    if (type.isEmpty())
        return QStringLiteral("application/octet-stream");
    if (type.contains(u'/'))
        return type.toString().toLower();
    const QString sub = type.toString().toLower();
    if (equalsAsciiUpper(propertyName, QLatin1StringView("PHOTO")) ||
        equalsAsciiUpper(propertyName, QLatin1StringView("LOGO")))
        return QLatin1String("image/") + sub;
    if (equalsAsciiUpper(propertyName, QLatin1StringView("SOUND")))
        return QLatin1String("audio/") + sub;
    return QLatin1String("application/") + sub;
}

// The property as the kept properties hold it: 2.1's bare parameters as TYPE= ones,
// transfer encodings and charsets gone with the value decoded, a binary value as a
// data: URI, the value in 3.0/4.0 escapes on one line. `decoded` is the value after
// quoted-printable and charset (line breaks as CR LF); unused for a binary value.
QString keptLine(const CardBuilder &b, const VCardProperty &p, const VCardParams &params,
                 QStringView decoded)
{
    QString line;
    line.reserve(p.group.size() + p.name.size() + p.params.size() + decoded.size() + 8);
    if (!p.group.isEmpty()) {
        line += p.group;
        line += u'.';
    }
    line += p.name;
    QStringView binaryType;
    // The parameters, split at ";" outside quotes.
    const QStringView all = p.params;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i < all.size()) {
            if (all[i] == u'"')
                quoted = !quoted;
            if (quoted || all[i] != u';')
                continue;
        }
        const QStringView param = trimControlView(all.sliced(start, i - start));
        start = i + 1;
        if (param.isEmpty())
            continue;
        const qsizetype eq = indexOfChar(param, u'=');
        if (eq < 0) {
            if (isTransferEncoding(param))
                continue;
            if (params.base64 && binaryType.isEmpty()) {
                binaryType = param; // 2.1: "PHOTO;JPEG;ENCODING=BASE64"
                continue;
            }
            line += QLatin1String(";TYPE=");
            line += param;
            continue;
        }
        const QStringView key = trimControlView(param.first(eq));
        const QStringView value = trimControlView(param.sliced(eq + 1));
        if (equalsAsciiUpper(key, QLatin1StringView("CHARSET")) ||
            (equalsAsciiUpper(key, QLatin1StringView("ENCODING")) && isTransferEncoding(value)))
            continue;
        if (params.base64 && binaryType.isEmpty() &&
            equalsAsciiUpper(key, QLatin1StringView("TYPE"))) {
            binaryType = value;
            continue;
        }
        line += u';';
        line += param;
    }
    line += u':';
    if (params.base64) {
        line += QLatin1String("data:");
        QStringView type = binaryType;
        if (type.size() >= 2 && type.front() == u'"' && type.back() == u'"')
            type = type.sliced(1, type.size() - 2);
        line += mediaType(p.name, type);
        line += QLatin1String(";base64,");
        for (const QChar c : p.value)
            if (c.unicode() > 32)
                line += c;
        return line;
    }
    const bool freeText = b.is21 && isFreeText(p.name);
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < decoded.size() && decoded[i + 1] == u'\n')
                ++i;
            line += QLatin1String("\\n");
        } else if (b.is21 && c == u'\\') {
            // 2.1 knows only "\;"; any other backslash is a character of its own.
            if (i + 1 < decoded.size() && decoded[i + 1] == u';') {
                line += QLatin1String("\\;");
                ++i;
            } else {
                line += QLatin1String("\\\\");
            }
        } else if (freeText && c == u',') {
            line += QLatin1String("\\,");
        } else {
            line += c;
        }
    }
    return line;
}

void keep(CardBuilder &b, const VCardProperty &p, const VCardParams &params, QStringView decoded)
{
    b.kept.append(keptLine(b, p, params, decoded));
}

using Handler = void (*)(CardBuilder &, const VCardProperty &, const VCardParams &, QStringView);

void onFormattedName(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    b.card.formattedName = unescapeText(v, b.text());
}

void onName(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    const VCardValueParts parts = splitUnescaped(v);
    // An escaped ";" inside a name is part of it.
    const VCardUnescape u{b.is21, false, false};
    if (parts.size() == 1) {
        // "N:Smith" names the card only when nothing better does (see finish()).
        b.nameWithoutSeparator = trimControlChars(unescapeText(parts[0], u));
        b.hasNameWithoutSeparator = !b.nameWithoutSeparator.isEmpty();
        return;
    }
    QString family = trimControlChars(unescapeText(parts[0], u));
    QString given = trimControlChars(unescapeText(parts[1], u));
    const QString middle =
        parts.size() > 2 ? trimControlChars(unescapeText(parts[2], u)) : QString();
    // The prefix and suffix ("Dr.", "Jr.") are no middle name: they are kept beside it,
    // in the escapes of 3.0 and 4.0.
    auto keptPart = [&](qsizetype k) {
        const QStringView part = trimControlView(parts[k]);
        return b.is21 ? escapeExtraValue(unescapeText(part, u)) : part.toString();
    };
    QString prefix = parts.size() > 3 ? keptPart(3) : QString();
    QString suffix;
    for (qsizetype k = 4; k < parts.size(); ++k) {
        const QString part = keptPart(k);
        if (part.isEmpty())
            continue;
        if (!suffix.isEmpty())
            suffix += u' ';
        suffix += part;
    }
    if (!prefix.isEmpty() || !suffix.isEmpty()) {
        b.namePrefix = std::move(prefix);
        b.nameSuffix = std::move(suffix);
    }
    if (family.isEmpty() && given.isEmpty() && middle.isEmpty())
        return; // "N:;;;;" names nobody and keeps what an earlier N gave
    // Each part stays where the card put it: "N:Meier;;;;" is a family name, not a first name.
    b.card.familyName = family;
    b.card.givenName = given;
    b.card.middleName = middle;
    b.hasNameWithoutSeparator = false;
}

void onEmail(CardBuilder &b, const VCardProperty &p, const VCardParams &params, QStringView v)
{
    const QString email = trimControlChars(unescapeText(v, b.text()));
    if (email.isEmpty())
        return;
    for (QString *slot :
         {&b.card.email1, &b.card.email2, &b.card.email3, &b.card.email4, &b.card.email5}) {
        if (slot->isEmpty()) {
            *slot = email;
            return;
        }
    }
    keep(b, p, params, v); // a sixth e-mail and more
}

void onUrl(CardBuilder &b, const VCardProperty &p, const VCardParams &params, QStringView v)
{
    const QString url = unescapeText(v, b.text());
    if (trimControlChars(url).isEmpty())
        return;
    if (b.card.url.isEmpty())
        b.card.url = url;
    else
        keep(b, p, params, v);
}

void onNote(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    b.notes.append(unescapeText(v, {b.is21, true, false}));
}

void onOrganization(CardBuilder &b, const VCardProperty &p, const VCardParams &params,
                    QStringView v)
{
    const QString org = unescapeText(v, b.text());
    if (trimControlChars(org).isEmpty())
        return;
    if (b.card.organization.isEmpty())
        b.card.organization = org;
    else
        keep(b, p, params, v);
}

void onBirthday(CardBuilder &b, const VCardProperty &p, const VCardParams &params, QStringView v)
{
    const QString bday =
        normalizeVCardBirthday(unescapeText(v, b.text()), params.omitYear.toString());
    if (bday.isEmpty())
        return;
    if (b.card.birthday.isEmpty())
        b.card.birthday = bday;
    else
        keep(b, p, params, v);
}

void onUid(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    if (b.card.uid.isEmpty())
        b.card.uid = trimControlChars(unescapeText(v, {b.is21, false, false}));
}

void onRevision(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    b.card.revision = trimControlChars(v.toString());
}

// Our own mark of a contact without a name, whose FN the writer made from its
// organisation, e-mail or phone: that FN is no first name.
void onNoName(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView)
{
    b.formattedNameIsNoName = true;
}

// VERSION and PRODID describe the file, not the contact: the writer gives its own.
// The card's boundaries are no values either.
void onFileProperty(CardBuilder &, const VCardProperty &, const VCardParams &, QStringView) {}

void onAddress(CardBuilder &b, const VCardProperty &p, const VCardParams &params, QStringView v)
{
    const VCardValueParts parts = splitUnescaped(v);
    const VCardUnescape u{b.is21, false, true};
    const QChar joint(u';');
    QString address;
    address.reserve(v.size());
    bool any = false;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        if (k > 0)
            address += joint;
        const qsizetype at = address.size();
        unescapeAppend(parts[k], u, &address);
        any = any || !trimControlView(QStringView(address).sliced(at)).isEmpty();
    }
    if (any)
        b.addresses.append(
            Address{std::move(address), params.pref, params.home, keptLine(b, p, params, v)});
}

void onPhone(CardBuilder &b, const VCardProperty &p, const VCardParams &params, QStringView v)
{
    QStringView number = trimControlView(v);
    if (startsWithUpper(number, QLatin1StringView("TEL:")))
        number = trimControlView(number.sliced(4));
    Phone phone;
    phone.number = trimControlChars(unescapeText(number, b.text()));
    if (phone.number.isEmpty())
        return;
    phone.cell = params.cell;
    phone.home = params.home;
    phone.work = params.work;
    phone.faxOrPager = params.faxOrPager;
    // A fax or pager number in a calling slot gets called: it is kept beside them.
    if (phone.faxOrPager) {
        keep(b, p, params, v);
        return;
    }
    phone.kept = keptLine(b, p, params, v);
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
    if (findFirstOf(s, 0, n - 4, u'=', u'=', u'=') < n - 4)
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

void onPhoto(CardBuilder &b, const VCardProperty &p, const VCardParams &params, QStringView)
{
    QStringView v = p.value.trimmed();
    if (!b.card.photo.isEmpty()) {
        keep(b, p, params, v); // a second picture
        return;
    }
    if (startsWithUpper(v, QLatin1StringView("DATA:"))) {
        // The first "base64" is nearly always before the first ",": looked for there first.
        const qsizetype comma = indexOfChar(v, u',');
        qsizetype at = -1;
        for (qsizetype i = 0; comma >= 0 && i + 6 <= comma && at < 0; ++i)
            if (equalsAsciiUpper(v.sliced(i, 6), QLatin1StringView("BASE64")))
                at = i;
        if (at < 0)
            at = v.indexOf(QLatin1StringView("base64"), 0, Qt::CaseInsensitive);
        if (at < 0)
            return;
        qsizetype k = at + 6;
        while (k < v.size() && (v[k] == u'\\' || v[k] == u','))
            ++k;
        v = v.sliced(k);
    } else if (equalsAsciiUpper(params.valueKind, QLatin1StringView("URI")) ||
               equalsAsciiUpper(params.valueKind, QLatin1StringView("URL")) ||
               indexOfChar(v, u':') >= 0) {
        keep(b, p, params, v); // a remote picture: its address is kept (base64 never holds ":")
        return;
    }
    QVarLengthArray<char16_t, 4096> base64(v.size());
    const char16_t *end =
        copyBase64Chars(reinterpret_cast<const char16_t *>(v.data()), v.size(), base64.data());
    const QStringView text(base64.data(), end - base64.data());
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
    {QLatin1StringView("UID"), onUid, false, true},
    {QLatin1StringView("REV"), onRevision, false, true},
    {QLatin1StringView("VERSION"), onFileProperty, false, false},
    {QLatin1StringView("PRODID"), onFileProperty, false, false},
    {QLatin1StringView("PROFILE"), onFileProperty, false, false}, // 3.0's "PROFILE:VCARD"
    // A stray "END:VCARD." or a nested card's BEGIN is no property: written back, it would
    // end or open a card in every reader.
    {QLatin1StringView("BEGIN"), onFileProperty, false, false},
    {QLatin1StringView("END"), onFileProperty, false, false},
    {kNoNameProperty, onNoName, false, false},
};

// What every other property is read as: kept whole.
const PropertyKind kKeptKind = {QLatin1StringView(""), keep, true, true};

// No name of the table is longer: longer names are kept without a look at it.
constexpr qsizetype kLongestKindName = kNoNameProperty.size();

const PropertyKind *findKind(QStringView name)
{
    if (name.isEmpty() || name.size() > kLongestKindName)
        return &kKeptKind;
    const char16_t first = upperAscii(name.front().unicode());
    for (const PropertyKind &k : kPropertyKinds)
        if (char16_t(uchar(k.name.front().toLatin1())) == first && equalsAsciiUpper(name, k.name))
            return &k;
    return &kKeptKind;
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
        if (ph.cell && place(k, 0))
            continue;
        if (ph.home && place(k, 1))
            continue;
        if (ph.work)
            place(k, 2);
    }
    for (qsizetype k = 0; k < b.phones.size(); ++k) {
        if (placed[k])
            continue;
        for (int slot = 0; slot < 3 && !placed[k]; ++slot)
            place(k, slot);
        // A fourth number and more: kept with its types.
        if (!placed[k])
            b.kept.append(b.phones[k].kept);
    }
}

// The address shown is the preferred one, else the first home address, else the
// first; the others are kept with their types.
void placeAddresses(CardBuilder &b)
{
    if (b.addresses.isEmpty())
        return;
    qsizetype shown = -1;
    for (qsizetype k = 0; k < b.addresses.size() && shown < 0; ++k)
        if (b.addresses[k].pref)
            shown = k;
    for (qsizetype k = 0; k < b.addresses.size() && shown < 0; ++k)
        if (b.addresses[k].home)
            shown = k;
    if (shown < 0)
        shown = 0;
    b.card.address = std::move(b.addresses[shown].value);
    for (qsizetype k = 0; k < b.addresses.size(); ++k)
        if (k != shown)
            b.kept.append(b.addresses[k].kept);
}

void finish(CardBuilder &b)
{
    VCardCard &c = b.card;
    if (b.formattedNameIsNoName)
        c.formattedName.clear();
    if (b.hasNameWithoutSeparator && trimControlChars(c.formattedName).isEmpty() &&
        c.givenName.isEmpty() && c.familyName.isEmpty() && c.middleName.isEmpty())
        c.givenName = b.nameWithoutSeparator;
    c.note = b.notes.size() == 1 ? b.notes.constFirst() : b.notes.join(QLatin1StringView("\r\n"));
    placePhones(b);
    placeAddresses(b);
    if (!b.namePrefix.isEmpty() || !b.nameSuffix.isEmpty()) {
        b.kept.prepend(QLatin1String("N:;;;") + b.namePrefix + u';' + b.nameSuffix);
    }
    c.extra = b.kept.join(u'\n');
    for (QString *v : {&c.formattedName, &c.givenName, &c.middleName, &c.familyName, &c.address,
                       &c.birthday, &c.organization, &c.phone1, &c.phone2, &c.phone3, &c.email1,
                       &c.email2, &c.email3, &c.email4, &c.email5, &c.url, &c.note})
        *v = cleanVCardValue(*v);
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

QString normalizeVCardBirthday(const QString &value, const QString &omitYear)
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
            return QLatin1StringView("--") + rest.first(2).toString() + u'-' +
                   rest.sliced(2).toString();
        if (rest.size() == 5 && rest[2] == u'-' && digits(rest.first(2)) && digits(rest.sliced(3)))
            return v;
        return v;
    }
    if (v.size() == 8 && digits(v)) {
        year = v.first(4);
        month = v.sliced(4, 2);
        day = v.sliced(6, 2);
    } else if (v.size() == 10 && v[4] == u'-' && v[7] == u'-' && digits(QStringView(v).first(4)) &&
               digits(QStringView(v).sliced(5, 2)) && digits(QStringView(v).sliced(8, 2))) {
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

bool VCardCard::isEmpty() const
{
    // A UID or REV alone is no contact.
    for (const QString *v : {&formattedName, &givenName, &middleName, &familyName, &address,
                             &birthday, &organization, &phone1, &phone2, &phone3, &email1, &email2,
                             &email3, &email4, &email5, &url, &note, &photo, &extra})
        if (!v->isEmpty())
            return false;
    return true;
}

void readVCardCards(const TextLines &lines, const VCardCardOptions &options,
                    const std::function<void(VCardCard &&)> &take)
{
    VCardPropertyLexer lexer;
    VCardDecodeBuffers scratch;
    VCardProperty p;
    VCardParams params;
    QStringView lastParams;
    bool lastParamsInLines = false, lastWithTypes = false;
    auto parseCard = [&](qsizetype begin, qsizetype end) {
        if (begin >= end)
            return;
        CardBuilder b;
        b.is21 = isVCard21Range(lines, begin, end);
        lexer.start(lines, begin, end, b.is21);
        while (lexer.next(&p)) {
            const PropertyKind *kind = findKind(p.name);
            if (!kind)
                continue;
            // Most properties repeat the parameters of one before them: parsed once then.
            const bool withTypes = kind->handler == onPhone || kind->handler == onAddress;
            if (p.params.isEmpty()) {
                params = VCardParams();
                lastParamsInLines = false;
            } else if (!(p.paramsInLines && lastParamsInLines && withTypes == lastWithTypes &&
                         p.params == lastParams)) {
                params = parseVCardParams(p.params, withTypes);
                lastParams = p.params;
                lastParamsInLines = p.paramsInLines;
                lastWithTypes = withTypes;
            }
            const bool ansi = inRanges(options.ansiRanges, p.line);
            const QStringView text =
                kind->decodeText && !(kind == &kKeptKind && params.base64)
                    ? decodePropertyText(p, params, ansi, kind->keepLineBreaks, scratch)
                    : QStringView();
            kind->handler(b, p, params, text);
        }
        finish(b);
        if (!b.card.isEmpty())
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
        if ((c == u'B' && isVCardBeginLine(line)) || (c == u'E' && isVCardEndLine(line))) {
            parseCard(cardStart, i);
            cardStart = i + 1;
        }
    }
    parseCard(cardStart, n);
}

ContactValues VCardCard::takeValues()
{
    ContactValues v;
    // The formatted name stands in only for a card whose N names nobody.
    const bool nameGiven = !givenName.isEmpty() || !familyName.isEmpty() || !middleName.isEmpty();
    v[InfoType::FirstName] = std::move(nameGiven ? givenName : formattedName);
    v[InfoType::MiddleName] = std::move(middleName);
    v[InfoType::LastName] = std::move(familyName);
    v[InfoType::Address] = std::move(address);
    v[InfoType::Organization] = std::move(organization);
    v[InfoType::Phone1] = std::move(phone1);
    v[InfoType::Phone2] = std::move(phone2);
    v[InfoType::Phone3] = std::move(phone3);
    v[InfoType::Email1] = std::move(email1);
    v[InfoType::Email2] = std::move(email2);
    v[InfoType::Email3] = std::move(email3);
    v[InfoType::Email4] = std::move(email4);
    v[InfoType::Email5] = std::move(email5);
    v[InfoType::Website] = std::move(url);
    v[InfoType::Birthday] = std::move(birthday);
    v[InfoType::Notes] = std::move(note);
    v[InfoType::Photo] = std::move(photo);
    v[InfoType::Extra] = std::move(extra);
    v[InfoType::Revision] = std::move(revision);
    v[InfoType::Uid] = uid.isEmpty() ? contentContactUid(v) : std::move(uid);
    return v;
}
