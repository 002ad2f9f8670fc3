#include "vcard/VCardCard.h"

#include "common/SimdScan.h"
#include "common/TextUtil.h"
#include "contact/ContactCard.h"
#include "contact/ContactIdentity.h"
#include "contact/ExtraProperties.h"
#include "contact/PhotoCodec.h"
#include "vcard/VCardLexer.h"
#include "vcard/VCardValueDecoding.h"

#include <QVarLengthArray>
#include <algorithm>

namespace
{

// The working values of one card while its properties are read.
struct CardBuilder {
    bool is21 = false;
    CardProperties card;
    QString photo; // the picture behind the Photo field, in its stored form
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

// The property as the card keeps it: 2.1's bare parameters as TYPE= ones, transfer
// encodings and charsets gone with the value decoded, a binary value as a data: URI,
// the value in 3.0/4.0 escapes on one line. `decoded` is the value after
// quoted-printable and charset (line breaks as CR LF); unused for a binary value.
ExtraProperty keptProperty(const CardBuilder &b, const VCardProperty &p, const VCardParams &params,
                           QStringView decoded)
{
    ExtraProperty kept;
    kept.group = p.group.toString();
    kept.name = propertyName(p.name);
    QString &out = kept.params;
    QStringView binaryType;
    // The parameters, split at ";" outside quotes.
    const QStringView all = p.params;
    qsizetype start = 0;
    bool quoted = false;
    auto add = [&out](QStringView param) {
        if (!out.isEmpty())
            out += u';';
        out += param;
    };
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
            add(QString(QLatin1StringView("TYPE=") + param.toString()));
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
        add(param);
    }
    QString &line = kept.value;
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
        return kept;
    }
    const bool freeText = b.is21 && isFreeText(p.name);
    // In N, ADR and ORG a ";" parts the value; in other text it is a character.
    const bool structured = equalsAsciiUpper(p.name, QLatin1StringView("N")) ||
                            equalsAsciiUpper(p.name, QLatin1StringView("ADR")) ||
                            equalsAsciiUpper(p.name, QLatin1StringView("ORG"));
    // A plain 2.1 note writes its line breaks as "\n"; a quoted-printable one has
    // its own, and a backslash there is text.
    const bool note = equalsAsciiUpper(p.name, QLatin1StringView("NOTE")) && !p.quotedPrintable;
    // Every character becomes at most two: written straight into a buffer of that size.
    const qsizetype n = decoded.size();
    const char16_t *in = reinterpret_cast<const char16_t *>(decoded.data());
    line.resize(2 * n);
    char16_t *const begin = reinterpret_cast<char16_t *>(line.data());
    char16_t *d = begin;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && in[i + 1] == u'\n')
                ++i;
            *d++ = u'\\';
            *d++ = u'n';
        } else if (b.is21 && c == u'\\') {
            // 2.1 knows only "\;" (and, in notes, the "\n" its writers use for a line
            // break); any other backslash is a character of its own.
            const char16_t next = i + 1 < n ? in[i + 1] : 0;
            *d++ = u'\\';
            if (next == u';' || (note && (next == u'n' || next == u'N'))) {
                *d++ = next;
                ++i;
            } else {
                *d++ = u'\\';
            }
        } else if (freeText && (c == u',' || (c == u';' && !structured))) {
            *d++ = u'\\';
            *d++ = c;
        } else {
            *d++ = c;
        }
    }
    line.truncate(d - begin);
    return kept;
}

void keep(CardBuilder &b, const VCardProperty &p, const VCardParams &params, QStringView decoded)
{
    b.card.append(CardProperty{CardRole::None, keptProperty(b, p, params, decoded)});
}

using Handler = void (*)(CardBuilder &, const VCardProperty &, const VCardParams &, QStringView);

// The card's boundaries are no values: a stray "END:VCARD." or a nested card's BEGIN,
// written back, would end or open a card in every reader.
void onBoundary(CardBuilder &, const VCardProperty &, const VCardParams &, QStringView) {}

void onVersion(CardBuilder &b, const VCardProperty &p, const VCardParams &params, QStringView)
{
    keep(b, p, params, trimControlView(p.value));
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

// A remote picture's address unfolded: some writers fold it like base64, and the
// breaks are no part of it.
QString unfoldedUri(QStringView v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != u'\r' && v[i] != u'\n') {
            out += v[i];
            continue;
        }
        while (i + 1 < v.size() &&
               (v[i + 1] == u'\r' || v[i + 1] == u'\n' || v[i + 1] == u' ' || v[i + 1] == u'\t'))
            ++i;
    }
    return out;
}

// The first picture's data goes to the Photo field; its property keeps its name,
// group and other parameters. A second picture and a remote one are kept whole.
void onPhoto(CardBuilder &b, const VCardProperty &p, const VCardParams &params, QStringView)
{
    QStringView v = p.value.trimmed();
    if (!b.photo.isEmpty()) {
        keep(b, p, params, v);
        return;
    }
    bool dataUri = false;
    if (startsWithUpper(v, QLatin1StringView("DATA:"))) {
        // The first "base64" is nearly always before the first ",": looked for there first.
        const qsizetype comma = indexOfChar(v, u',');
        qsizetype at = -1;
        for (qsizetype i = 0; comma >= 0 && i + 6 <= comma && at < 0; ++i)
            if (equalsAsciiUpper(v.sliced(i, 6), QLatin1StringView("BASE64")))
                at = i;
        if (at < 0)
            at = v.indexOf(QLatin1StringView("base64"), 0, Qt::CaseInsensitive);
        if (at < 0) {
            keep(b, p, params, v);
            return;
        }
        qsizetype k = at + 6;
        while (k < v.size() && (v[k] == u'\\' || v[k] == u','))
            ++k;
        v = v.sliced(k);
        dataUri = true;
    } else if (!params.base64 && (equalsAsciiUpper(params.valueKind, QLatin1StringView("URI")) ||
                                  equalsAsciiUpper(params.valueKind, QLatin1StringView("URL")) ||
                                  indexOfChar(v, u':') >= 0)) {
        // A remote picture: its address is kept (base64 never holds ":").
        const QString uri = unfoldedUri(v);
        keep(b, p, params, uri);
        return;
    }
    QVarLengthArray<char16_t, 4096> base64(v.size());
    const char16_t *end =
        copyBase64Chars(reinterpret_cast<const char16_t *>(v.data()), v.size(), base64.data());
    const QStringView text(base64.data(), end - base64.data());
    if (!storedPhotoFromCanonical(text, &b.photo)) {
        const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
        if (!bytes.isEmpty())
            b.photo = photoValueFromBytes(bytes);
    }
    if (b.photo.isEmpty())
        return;
    // The data lives in the field; the property keeps the rest.
    VCardParams withoutData = params;
    withoutData.base64 = !dataUri;
    VCardProperty header = p;
    header.value = QStringView();
    ExtraProperty kept = keptProperty(b, header, withoutData, QStringView());
    kept.value.clear();
    b.card.append(CardProperty{CardRole::Photo, std::move(kept)});
}

struct PropertyKind {
    QLatin1StringView name;
    Handler handler;
    bool decodeText; // the value is text (quoted-printable, charset) rather than binary
};

const PropertyKind kPropertyKinds[] = {
    {QLatin1StringView("PHOTO"), onPhoto, false},
    {QLatin1StringView("VERSION"), onVersion, false},
    {QLatin1StringView("BEGIN"), onBoundary, false},
    {QLatin1StringView("END"), onBoundary, false},
    // 3.0's "PROFILE:VCARD" only repeats BEGIN, and readers that know it refuse a second.
    {QLatin1StringView("PROFILE"), onBoundary, false},
};

// What every other property is read as: kept whole, line breaks and all.
const PropertyKind kKeptKind = {QLatin1StringView(""), keep, true};

constexpr qsizetype kLongestKindName = 7;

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

// Whether the card holds anything of a contact: a UID, REV or VERSION alone is none.
bool holdsContact(const CardProperties &card, const ContactValues &values)
{
    if (!values[InfoType::Photo].isEmpty())
        return true;
    for (int i = 0; i < kInfoTypeCount; ++i)
        if (!values.values[i].isEmpty())
            return true;
    for (const CardProperty &c : card)
        if (c.role == CardRole::None && !c.property.value.trimmed().isEmpty() &&
            !c.property.isNamed(QLatin1StringView("PRODID")) &&
            !c.property.isNamed(QLatin1StringView("PROFILE")) &&
            !c.property.isNamed(kNoNameProperty))
            return true;
    return false;
}

// The fields from the card; a card without a UID gets one made from its values (so
// that the same file imported twice adds nothing), and keeps it.
bool finish(CardBuilder &b, ContactValues *values)
{
    ContactValues &v = *values;
    bindCard(b.card, &v);
    v[InfoType::Photo] = std::move(b.photo);
    if (!holdsContact(b.card, v))
        return false;
    if (v[InfoType::Uid].isEmpty()) {
        v[InfoType::Uid] = contentContactUid(v, b.card);
        // The UID goes last: the stored card grows by its line rather than being joined again.
        const CardProperty uid{CardRole::Uid, ExtraProperty{QString(), QStringLiteral("UID"),
                                                            QString(), v[InfoType::Uid]}};
        b.card.append(uid);
        QString &stored = v[InfoType::Card];
        if (!stored.isEmpty())
            stored += u'\n';
        stored += joinCard(CardProperties{uid});
    }
    return true;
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

void readVCardCards(const TextLines &lines, const VCardCardOptions &options,
                    const std::function<void(ContactValues &&)> &take)
{
    VCardPropertyLexer lexer;
    VCardDecodeBuffers scratch;
    VCardProperty p;
    VCardParams params;
    QStringView lastParams;
    bool lastParamsInLines = false;
    auto parseCard = [&](qsizetype begin, qsizetype end) {
        if (begin >= end)
            return;
        CardBuilder b;
        b.card.reserve(end - begin);
        b.is21 = isVCard21Range(lines, begin, end);
        lexer.start(lines, begin, end, b.is21);
        while (lexer.next(&p)) {
            const PropertyKind *kind = findKind(p.name);
            if (!kind)
                continue;
            // Most properties repeat the parameters of one before them: parsed once then.
            if (p.params.isEmpty()) {
                params = VCardParams();
                lastParamsInLines = false;
            } else if (!(p.paramsInLines && lastParamsInLines && p.params == lastParams)) {
                params = parseVCardParams(p.params, false);
                lastParams = p.params;
                lastParamsInLines = p.paramsInLines;
            }
            const bool ansi = inRanges(options.ansiRanges, p.line);
            const QStringView text = kind->decodeText && !(kind == &kKeptKind && params.base64)
                                         ? decodePropertyText(p, params, ansi, true, scratch)
                                         : QStringView();
            kind->handler(b, p, params, text);
        }
        ContactValues values;
        if (finish(b, &values))
            take(std::move(values));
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
