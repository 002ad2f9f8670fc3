#include "vcard/VCardWriter.h"

#include "common/TextUtil.h"
#include "contact/Birthday.h"
#include "contact/ContactCard.h"
#include "contact/ExtraProperties.h"
#include "contact/PhotoCodec.h"
#include "vcard/QuotedPrintable.h"
#include "vcard/VCardCard.h"

#include <QBuffer>
#include <QDate>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace
{

const QLatin1String kQpParams(";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:");

// A value that was imported may hold line breaks; written raw they would end the
// property and start a bogus one in every reader, so each break becomes a space.
bool hasLineBreak(QStringView value)
{
    return std::any_of(value.cbegin(), value.cend(),
                       [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); });
}

QString singleLine(const QString &value)
{
    if (!hasLineBreak(value))
        return value;
    QString out = value;
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

bool hasNonAscii(QStringView value)
{
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() > 0x7F; });
}

// The card as the file holds it: UTF-8 bytes with CR LF after every line. 3.0 and 4.0
// lines are folded at 75 octets, as their readers (and CardDAV servers) expect.
class CardOut
{
public:
    CardOut(QByteArray *bytes, bool fold) : m_out(bytes), m_fold(fold), m_lineStart(m_out.size()) {}

    void ascii(QLatin1StringView s) { m_out.ascii(s); }
    void text(QStringView s) { m_out.text(s); }

    // A soft break after the very last byte of a value leaves a bare "=" once the
    // encoder has trimmed its CR LF: at the end of a property readers glue the next
    // property onto the value. The value is complete without it, so it is dropped.
    void qp(QStringView s, bool oneLine = false)
    {
        if (s.isEmpty())
            return;
        if (m_scratch.size() < s.size() * 3)
            m_scratch.resize(s.size() * 3);
        const char *end = m_utf8.appendToBuffer(m_scratch.data(), s);
        const QByteArrayView utf8(m_scratch.constData(), end - m_scratch.constData());
        char *const begin = m_out.room(quotedPrintableRoom(utf8.size()));
        char *e = encodeQuotedPrintableInto(begin, utf8, oneLine);
        if (e > begin && e[-1] == '=')
            --e;
        m_out.advanceTo(e);
    }

    // "NAME:value"; in 2.1 a value with characters beyond ASCII says it is UTF-8, which
    // readers of that version otherwise take for the system's code page.
    void property(QLatin1StringView name, QStringView value, VCardVersion version)
    {
        ascii(name);
        if (version == VCardVersion::V21 && hasNonAscii(value))
            ascii(QLatin1StringView(";CHARSET=UTF-8"));
        ascii(QLatin1StringView(":"));
        text(value);
    }

    void endLine()
    {
        if (m_fold && m_out.size() - m_lineStart > kLineOctets)
            foldCurrentLine();
        m_out.ascii(QLatin1StringView("\r\n"));
        m_lineStart = m_out.size();
    }

    // Blanks and line ends at the end of the current line, back to at most `floor`.
    void trimLineEnd(qsizetype floor)
    {
        qsizetype end = m_out.size();
        while (end > floor && m_out.byteAt(end - 1) <= 32)
            --end;
        m_out.truncate(end);
    }

    qsizetype size() const { return m_out.size(); }

private:
    static constexpr qsizetype kLineOctets = 75;

    // Breaks the open line into pieces of at most 75 octets, each continuation led by
    // one blank. A break never falls inside a UTF-8 sequence: readers that decode each
    // physical line by itself would otherwise show two broken characters.
    void foldCurrentLine()
    {
        const QByteArrayView line = m_out.bytesFrom(m_lineStart);
        m_line.resize(line.size());
        std::memcpy(m_line.data(), line.data(), size_t(line.size()));
        m_out.truncate(m_lineStart);
        qsizetype pos = 0;
        qsizetype room = kLineOctets;
        while (m_line.size() - pos > room) {
            qsizetype cut = pos + room;
            while (cut > pos + 1 && (uchar(m_line.at(cut)) & 0xC0) == 0x80)
                --cut;
            m_out.utf8(QByteArrayView(m_line).sliced(pos, cut - pos));
            m_out.ascii(QLatin1StringView("\r\n "));
            pos = cut;
            room = kLineOctets - 1;
        }
        m_out.utf8(QByteArrayView(m_line).sliced(pos));
    }

    Utf8Appender m_out;
    bool m_fold;
    qsizetype m_lineStart;
    QByteArray m_line;    // a line on its way to being folded
    QByteArray m_scratch; // a value's UTF-8 on its way to the encoder
    QStringEncoder m_utf8{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

// The type of a stored photo from its first bytes; a few dozen base64 characters
// hold more than any signature needs.
QString photoFormat(const QString &photo)
{
    return detectImageFormat(decodePhotoValue(photo.left(64)));
}

// 2.1: the stored lines folded into one entry, trailing blanks trimmed. 3.0: the
// base64 as one value that the line folding breaks. 4.0: a data: URI. Each carries
// the image's own type; a photo of no known type is written without one.
void appendPhoto(CardOut &out, const QString &photo, VCardVersion version, const QString &name,
                 const QString &params)
{
    const QString format = photoFormat(photo);
    if (version == VCardVersion::V21) {
        const QList<QStringView> lines = splitLineViews(photo);
        const qsizetype start = out.size();
        out.text(name);
        out.text(params);
        out.ascii(QLatin1StringView(";ENCODING=BASE64"));
        if (!format.isEmpty()) {
            out.ascii(QLatin1StringView(";TYPE="));
            out.text(format);
        }
        out.ascii(QLatin1StringView(":"));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QStringView line = lines.at(i);
            if (i > 0)
                out.ascii(line.isEmpty() ? QLatin1StringView("\r\n") : QLatin1StringView("\r\n "));
            out.text(line);
        }
        out.trimLineEnd(start);
        out.endLine();
        return;
    }
    QString base64(photo.size(), Qt::Uninitialized);
    QChar *end = base64.data();
    for (const QChar c : photo)
        if (c.unicode() > 32)
            *end++ = c;
    base64.truncate(end - base64.constData());
    out.text(name);
    out.text(params);
    if (version == VCardVersion::V30) {
        out.ascii(QLatin1StringView(";ENCODING=b"));
        if (!format.isEmpty()) {
            out.ascii(QLatin1StringView(";TYPE="));
            out.text(format);
        }
        out.ascii(QLatin1StringView(":"));
    } else {
        out.ascii(QLatin1StringView(":data:"));
        if (format.isEmpty())
            out.ascii(QLatin1StringView("application/octet-stream"));
        else
            out.text(QLatin1String("image/") + format.toLower());
        out.ascii(QLatin1StringView(";base64,"));
    }
    out.text(base64);
    out.endLine();
}

// A kept value (3.0/4.0 escapes) as 2.1 text: line breaks as CR LF, commas and
// backslashes as themselves; "\;" stays inside the structured values (N, ADR, ORG), the
// one place 2.1 knows it.
QString keptValueAs21(const ExtraProperty &p)
{
    const bool structured = p.isNamed(QLatin1StringView("N")) ||
                            p.isNamed(QLatin1StringView("ADR")) ||
                            p.isNamed(QLatin1StringView("ORG"));
    return unescapeExtraValue(p.value, u"\r\n", structured);
}

// The 2.1 and 3.0 TYPE of a binary value's media type ("image/jpeg" is JPEG); empty
// for a type that says nothing.
QString binaryTypeName(QStringView mediaType)
{
    if (mediaType.compare(QLatin1String("application/octet-stream"), Qt::CaseInsensitive) == 0)
        return QString();
    const qsizetype slash = mediaType.indexOf(u'/');
    return mediaType.sliced(slash + 1).toString().toUpper();
}

} // namespace

QString vcardVersionText(VCardVersion version)
{
    switch (version) {
    case VCardVersion::V21:
        return QStringLiteral("2.1");
    case VCardVersion::V30:
        return QStringLiteral("3.0");
    case VCardVersion::V40:
        break;
    }
    return QStringLiteral("4.0");
}

namespace
{

bool isNamedParam(QStringView param, QLatin1StringView key)
{
    const qsizetype eq = param.indexOf(u'=');
    return eq > 0 && param.first(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

// The parameters of a kept property in the version's own form. Converting from
// another version changes only what the target requires: 2.1 writes TYPE values as
// bare parameters, 2.1 and 3.0 say PREF as a type, 4.0 says TYPE=pref as PREF=1, and
// a "tel:" URI of 4.0 is a plain number before it.
QString convertedParams(const ExtraProperty &p, VCardVersion version, bool converting,
                        bool *plainNumber)
{
    QString header;
    *plainNumber = false;
    if (p.params.isEmpty())
        return header;
    const bool tel = p.isNamed(QLatin1StringView("TEL"));
    bool pref = false;
    for (const QString &param : splitExtraParams(p.params)) {
        const qsizetype eq = param.indexOf(u'=');
        if (version == VCardVersion::V21 && isNamedParam(param, QLatin1StringView("TYPE"))) {
            QString list = param.mid(eq + 1);
            list.remove(u'"');
            for (const QString &t : list.split(u',', Qt::SkipEmptyParts))
                header += u';' + t.trimmed();
        } else if (version != VCardVersion::V40 && isNamedParam(param, QLatin1StringView("PREF"))) {
            header +=
                version == VCardVersion::V21 ? QLatin1String(";PREF") : QLatin1String(";TYPE=pref");
        } else if (converting && version != VCardVersion::V40 && tel &&
                   isNamedParam(param, QLatin1StringView("VALUE"))) {
            *plainNumber = true; // "VALUE=uri" of a 4.0 number: 2.1 and 3.0 take the number
        } else if (converting && version == VCardVersion::V40 &&
                   isNamedParam(param, QLatin1StringView("TYPE"))) {
            QStringList types = param.mid(eq + 1).split(u',');
            const qsizetype before = types.size();
            types.removeIf([](const QString &t) {
                return t.trimmed().compare(QLatin1String("pref"), Qt::CaseInsensitive) == 0;
            });
            pref = pref || types.size() != before;
            if (!types.isEmpty())
                header += u';' + param.first(eq + 1) + types.join(u',');
        } else {
            header += u';' + param;
        }
    }
    if (pref)
        header += QLatin1String(";PREF=1");
    return header;
}

// One property of the card in the version's own form: a data: URI becomes ENCODING=b
// (3.0) or BASE64 (2.1) with its type; 2.1 writes its values unescaped,
// quoted-printable when they hold line breaks. Names and groups are written as read.
// Whether a property's parameters and value go out as they are kept: in 3.0 and 4.0
// when nothing in them is of the kind a version writes its own way (a preference,
// a value type, a binary value).
bool writtenAsKept(const ExtraProperty &p, VCardVersion version, bool converting)
{
    if (version == VCardVersion::V21)
        return false;
    if (version == VCardVersion::V40 && !converting)
        return true;
    return !p.params.contains(QLatin1StringView("PREF"), Qt::CaseInsensitive) &&
           !(converting && p.params.contains(QLatin1StringView("VALUE"), Qt::CaseInsensitive)) &&
           !(version == VCardVersion::V30 &&
             p.value.startsWith(QLatin1StringView("data:"), Qt::CaseInsensitive));
}

void appendKept(CardOut &out, const ExtraProperty &p, VCardVersion version, bool converting)
{
    if (writtenAsKept(p, version, converting)) {
        if (!p.group.isEmpty()) {
            out.text(p.group);
            out.ascii(QLatin1StringView("."));
        }
        out.text(p.name);
        if (!p.params.isEmpty()) {
            out.ascii(QLatin1StringView(";"));
            out.text(p.params);
        }
        out.ascii(QLatin1StringView(":"));
        out.text(p.value);
        out.endLine();
        return;
    }
    QString header;
    if (!p.group.isEmpty())
        header += p.group + u'.';
    header += p.name;
    bool plainNumber = false;
    header += convertedParams(p, version, converting, &plainNumber);
    QString value = p.value;
    if (plainNumber && value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        value = value.mid(4);
    const bool dataUri = value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
    const qsizetype base64At =
        dataUri ? value.indexOf(QLatin1String(";base64,"), 0, Qt::CaseInsensitive) : -1;
    if (version != VCardVersion::V40 && dataUri && base64At > 0) {
        const QString type = binaryTypeName(QStringView(value).sliced(5, base64At - 5));
        header += version == VCardVersion::V21 ? QLatin1String(";ENCODING=BASE64")
                                               : QLatin1String(";ENCODING=b");
        if (!type.isEmpty())
            header += QLatin1String(";TYPE=") + type;
        const QStringView data = QStringView(value).sliced(base64At + 8);
        const qsizetype start = out.size();
        out.text(header);
        out.ascii(QLatin1StringView(":"));
        if (version == VCardVersion::V21) {
            // As the photo: lines of 76 characters, each continuation led by a blank.
            for (qsizetype i = 0; i < data.size(); i += 76) {
                if (i > 0)
                    out.ascii(QLatin1StringView("\r\n "));
                out.text(data.sliced(i, std::min<qsizetype>(76, data.size() - i)));
            }
            out.trimLineEnd(start);
        } else {
            out.text(data);
        }
        out.endLine();
        return;
    }
    if (version == VCardVersion::V21) {
        ExtraProperty plain = p;
        plain.value = value;
        const QString text = keptValueAs21(plain);
        out.text(header);
        // A plain note's "\n" is read as a line break: a backslash of the text goes
        // quoted-printable, where it is text.
        if (hasLineBreak(text) || (p.isNamed(QLatin1StringView("NOTE")) && text.contains(u'\\') &&
                                   (text.contains(QLatin1String("\\n"), Qt::CaseInsensitive)))) {
            out.ascii(kQpParams);
            out.qp(text, true);
        } else {
            if (hasNonAscii(text))
                out.ascii(QLatin1StringView(";CHARSET=UTF-8"));
            out.ascii(QLatin1StringView(":"));
            out.text(text);
        }
    } else {
        out.text(header);
        out.ascii(QLatin1StringView(":"));
        out.text(value);
    }
    out.endLine();
}

bool isBlankText(const QString &value)
{
    return trimControlChars(value).isEmpty();
}

// The formatted name of a contact without any name: its organisation, else its first
// e-mail, else its first phone; empty when it has none of them. The list's caption for
// such a contact is no name and would come back as one.
QString nameOfNameless(const ContactValues &values)
{
    for (InfoType t : {InfoType::Organization, InfoType::Email1, InfoType::Email2, InfoType::Email3,
                       InfoType::Email4, InfoType::Email5, InfoType::Phone1, InfoType::Phone2,
                       InfoType::Phone3}) {
        const QString v = trimControlChars(singleLine(values[t]));
        if (!v.isEmpty())
            return v;
    }
    return QString();
}

// Parameter values of 4.0 in the escapes of RFC 6868: a line break as ^n, a quote as ^'.
QString quotedParamValue(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'^')
            out += QLatin1String("^^");
        else if (c == u'"')
            out += QLatin1String("^'");
        else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += QLatin1String("^n");
        } else
            out += c;
    }
    return out + u'"';
}

// 4.0 has no LABEL property: an address label of an older card becomes the LABEL
// parameter of its address (the one of its group, else of its types, else the
// first without a label), or of an empty address when the card has none.
void moveLabelsIntoAddresses(CardProperties &card)
{
    for (qsizetype i = 0; i < card.size(); ++i) {
        const ExtraProperty label = card.at(i).property;
        if (!label.isNamed(QLatin1StringView("LABEL")))
            continue;
        card.removeAt(i--);
        auto fits = [&](const ExtraProperty &adr, int how) {
            if (!adr.isNamed(QLatin1StringView("ADR")) ||
                adr.params.contains(QLatin1String("LABEL="), Qt::CaseInsensitive))
                return false;
            if (how == 0)
                return !label.group.isEmpty() &&
                       adr.group.compare(label.group, Qt::CaseInsensitive) == 0;
            if (how == 1)
                return !label.types().isEmpty() && adr.types() == label.types();
            return true;
        };
        qsizetype target = -1;
        for (int how = 0; how < 3 && target < 0; ++how)
            for (qsizetype k = 0; k < card.size() && target < 0; ++k)
                if (fits(card.at(k).property, how))
                    target = k;
        const QString param =
            QLatin1String("LABEL=") + quotedParamValue(unescapeExtraValue(label.value));
        if (target < 0) {
            ExtraProperty adr = label;
            adr.name = QStringLiteral("ADR");
            adr.value = QStringLiteral(";;;;;;");
            adr.params = label.params.isEmpty() ? param : label.params + u';' + param;
            card.insert(i + 1, CardProperty{CardRole::None, adr});
            ++i;
            continue;
        }
        ExtraProperty &adr = card[target].property;
        adr.params = adr.params.isEmpty() ? param : adr.params + u';' + param;
    }
}

// The parameters of the photo behind the Photo field, beside those the writer gives
// it (its encoding and type).
QString photoParams(const ExtraProperty &p, VCardVersion version)
{
    QString out;
    for (const QString &param : splitExtraParams(p.params)) {
        if (isNamedParam(param, QLatin1StringView("ENCODING")) ||
            (version != VCardVersion::V40 && isNamedParam(param, QLatin1StringView("VALUE"))) ||
            isNamedParam(param, QLatin1StringView("MEDIATYPE")))
            continue;
        out += u';' + param;
    }
    return out;
}

// A birthday in another version's form, from the field: "--MMDD" in 4.0, "--MM-DD"
// before; a text that is no date is marked as text in 4.0.
ExtraProperty convertedBirthday(const ExtraProperty &p, const QString &field, VCardVersion version)
{
    ExtraProperty out = p;
    bool text = false;
    out.value = cardBirthdayValue(field, version == VCardVersion::V40, &text);
    QStringList params = splitExtraParams(p.params);
    params.removeIf(
        [](const QString &param) { return isNamedParam(param, QLatin1StringView("VALUE")); });
    if (text && version == VCardVersion::V40)
        params.append(QStringLiteral("VALUE=text"));
    out.params = params.join(u';');
    return out;
}

// What a version requires of every card and the card may lack: FN (3.0, 4.0; in 2.1
// when the card has no N either, as other programs show it), N (2.1, 3.0).
void appendRequired(CardOut &out, const CardProperties &card, const ContactValues &values,
                    VCardVersion version)
{
    bool hasFormattedName = false, hasName = false, noNameMark = false;
    for (const CardProperty &c : card) {
        hasFormattedName = hasFormattedName ||
                           (c.role == CardRole::FormattedName && !isBlankText(c.property.value));
        hasName = hasName || c.role == CardRole::Name ||
                  (c.property.group.isEmpty() && c.property.isNamed(QLatin1StringView("N")));
        noNameMark = noNameMark || c.property.isNamed(kNoNameProperty);
    }
    const QString full = composeFullName(values[InfoType::FirstName], values[InfoType::MiddleName],
                                         values[InfoType::LastName]);
    if (!hasName && version != VCardVersion::V40) {
        const QString n = escapeExtraValue(singleLine(values[InfoType::LastName])) + u';' +
                          escapeExtraValue(singleLine(values[InfoType::FirstName])) + u';' +
                          escapeExtraValue(singleLine(values[InfoType::MiddleName])) +
                          QLatin1String(";;");
        appendKept(out, ExtraProperty{QString(), QStringLiteral("N"), QString(), n}, version,
                   false);
    }
    // 2.1 needs no FN beside an N that the card has.
    if (!hasFormattedName && !(version == VCardVersion::V21 && hasName)) {
        // Without any name, not even an organisation, an empty FN is the honest one.
        const QString fn = full.isEmpty() ? nameOfNameless(values) : singleLine(full);
        appendKept(out,
                   ExtraProperty{QString(), QStringLiteral("FN"), QString(), escapeExtraValue(fn)},
                   version, false);
        // Read back, that FN would become a first name the contact never had.
        if (full.isEmpty() && !fn.isEmpty() && !noNameMark) {
            out.ascii(kNoNameProperty);
            out.ascii(QLatin1StringView(":TRUE"));
            out.endLine();
        }
    }
}

void writeCard(CardOut &out, const ContactValues &values, VCardVersion version)
{
    CardProperties card = storedCard(values);
    const bool converting = cardVersion(card) != vcardVersionText(version);
    out.ascii(QLatin1StringView("BEGIN:VCARD"));
    out.endLine();
    out.ascii(QLatin1StringView("VERSION:"));
    out.text(vcardVersionText(version));
    out.endLine();
    appendRequired(out, card, values, version);
    if (converting && version == VCardVersion::V40)
        moveLabelsIntoAddresses(card);
    bool hasUid = false;
    for (const CardProperty &c : card) {
        hasUid = hasUid || c.role == CardRole::Uid;
        switch (c.role) {
        case CardRole::Version:
            break;
        case CardRole::Photo:
            if (!values[InfoType::Photo].isEmpty())
                appendPhoto(out, values[InfoType::Photo], version,
                            c.property.group.isEmpty() ? c.property.name
                                                       : c.property.group + u'.' + c.property.name,
                            photoParams(c.property, version));
            break;
        case CardRole::Birthday:
            appendKept(out,
                       converting
                           ? convertedBirthday(c.property, values[InfoType::Birthday], version)
                           : c.property,
                       version, converting);
            break;
        default:
            appendKept(out, c.property, version, converting);
        }
    }
    if (!hasUid && !values[InfoType::Uid].isEmpty())
        appendKept(out,
                   ExtraProperty{QString(), QStringLiteral("UID"), QString(),
                                 escapeExtraValue(singleLine(values[InfoType::Uid]))},
                   version, false);
    out.ascii(QLatin1StringView("END:VCARD"));
    out.endLine();
}

} // namespace

bool writeVCard(QIODevice *device, const QVector<ContactValues> &contacts, VCardVersion version)
{
    // A buffer in memory at its end (the export's, one contact per call) takes the
    // bytes straight in: no copy, no call per contact.
    if (auto *buffer = qobject_cast<QBuffer *>(device);
        buffer && (buffer->openMode() & QIODevice::WriteOnly) && buffer->pos() == buffer->size()) {
        QByteArray &target = buffer->buffer();
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            CardOut card(&target, version != VCardVersion::V21);
            writeCard(card, contacts.at(i), version);
        }
        return buffer->seek(target.size());
    }
    // Cards gather in one buffer that goes to the device whenever it holds a few
    // hundred kilobytes: one write per card would cost a call per card.
    constexpr qsizetype kFlushSize = qsizetype(1) << 19;
    QByteArray bytes;
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        {
            CardOut card(&bytes, version != VCardVersion::V21);
            writeCard(card, contacts.at(i), version);
        }
        if (bytes.size() >= kFlushSize) {
            if (device->write(bytes) != bytes.size())
                return false;
            bytes.resize(0);
        }
    }
    return bytes.isEmpty() || device->write(bytes) == bytes.size();
}
