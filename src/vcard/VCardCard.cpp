#include "vcard/VCardCard.h"

#include "common/SimdScan.h"
#include "common/TextUtil.h"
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
};

// The working values of one card while its properties are read.
struct CardBuilder {
    VCardCard card;
    bool is21 = false;
    QStringList notes;
    QVarLengthArray<Phone, 4> phones;
    QString nameWithoutSeparator;
    bool hasNameWithoutSeparator = false;

    VCardUnescape text() const { return {is21, false, true}; }
};

using Handler = void (*)(CardBuilder &, const VCardProperty &, const VCardParams &, QStringView);

void onFormattedName(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    b.card.formattedName = unescapeText(v, b.text());
}

void onName(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    const VCardValueParts parts = splitUnescaped(v);
    const VCardUnescape u{b.is21, false, true};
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
    // Each part stays where the card put it: "N:Meier;;;;" is a family name, not a first name.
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
    for (QString *slot :
         {&b.card.email1, &b.card.email2, &b.card.email3, &b.card.email4, &b.card.email5}) {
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
    b.notes.append(unescapeText(v, {b.is21, true, false}));
}

void onOrganization(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
{
    const QString org = unescapeText(v, b.text());
    if (!trimControlChars(org).isEmpty())
        b.card.organization = org;
}

void onBirthday(CardBuilder &b, const VCardProperty &, const VCardParams &params, QStringView v)
{
    const QString bday =
        normalizeVCardBirthday(unescapeText(v, b.text()), params.omitYear.toString());
    if (!bday.isEmpty())
        b.card.birthday = bday;
}

void onAddress(CardBuilder &b, const VCardProperty &, const VCardParams &, QStringView v)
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
        b.card.address = address;
}

void onPhone(CardBuilder &b, const VCardProperty &, const VCardParams &params, QStringView v)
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
        return; // a remote picture: nothing to store (base64 never holds ":")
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
};

const PropertyKind *findKind(QStringView name)
{
    if (name.isEmpty() || name.size() > 5)
        return nullptr;
    const char16_t first = upperAscii(name.front().unicode());
    for (const PropertyKind &k : kPropertyKinds)
        if (char16_t(uchar(k.name.front().toLatin1())) == first && equalsAsciiUpper(name, k.name))
            return &k;
    return nullptr;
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
    if (b.hasNameWithoutSeparator && trimControlChars(c.formattedName).isEmpty() &&
        c.givenName.isEmpty() && c.familyName.isEmpty() && c.middleName.isEmpty())
        c.givenName = b.nameWithoutSeparator;
    c.note = b.notes.size() == 1 ? b.notes.constFirst() : b.notes.join(QLatin1StringView("\r\n"));
    placePhones(b);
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
    for (const QString *v : {&formattedName, &givenName, &middleName, &familyName, &address,
                             &birthday, &organization, &phone1, &phone2, &phone3, &email1, &email2,
                             &email3, &email4, &email5, &url, &note, &photo})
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
            const bool withTypes = kind->handler == onPhone;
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
                kind->decodeText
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
    return v;
}
