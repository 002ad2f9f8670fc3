#include "vcard/VCardWriter.h"

#include "common/TextUtil.h"
#include "contact/Birthday.h"
#include "contact/ExtraProperties.h"
#include "contact/PhotoCodec.h"
#include "vcard/QuotedPrintable.h"
#include "vcard/VCardCard.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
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

// RFC 2426 / 6350 text escaping. withSemicolon is false for structured values
// whose ";" are the component separators (the stored address).
bool isEscaped(char16_t c, bool withSemicolon)
{
    return c == u'\\' || c == u',' || (withSemicolon && c == u';');
}

void appendEscaped(QString *out, QStringView value, bool withSemicolon)
{
    const qsizetype at = out->size();
    out->resize(at + value.size() * 2);
    QChar *o = out->data() + at;
    for (const QChar ch : value) {
        if (isEscaped(ch.unicode(), withSemicolon))
            *o++ = QLatin1Char('\\');
        *o++ = ch;
    }
    out->truncate(o - out->constData());
}

QString escapeText(const QString &value, bool withSemicolon)
{
    const bool needed = std::any_of(value.cbegin(), value.cend(), [&](QChar ch) {
        return isEscaped(ch.unicode(), withSemicolon);
    });
    if (!needed)
        return value;
    QString out;
    appendEscaped(&out, value, withSemicolon);
    return out;
}

bool hasNonAscii(QStringView value)
{
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() > 0x7F; });
}

// 2.1 knows one escape, "\;" inside a part of a structured value; without it a ";" in
// a name would move every following part.
QString escapeSemicolons(const QString &value)
{
    if (!value.contains(QLatin1Char(';')))
        return value;
    QString out = value;
    out.replace(QLatin1String(";"), QLatin1String("\\;"));
    return out;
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

void appendSimple(CardOut &out, VCardVersion version, const char *name21, const char *name30,
                  const char *name40, const QString &value)
{
    if (value.isEmpty())
        return;
    const char *name = version == VCardVersion::V21   ? name21
                       : version == VCardVersion::V30 ? name30
                                                      : name40;
    out.property(QLatin1StringView(name), singleLine(value), version);
    out.endLine();
}

void appendNotes(CardOut &out, const QString &notes, VCardVersion version)
{
    QList<QStringView> lines = splitLineViews(notes);
    if (!lines.isEmpty() && trimControlChars(lines.constLast().toString()).isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return;
    switch (version) {
    case VCardVersion::V21:
        // Continuation lines are read as one run-on line by common readers, so a
        // note of several lines travels as one quoted-printable property.
        if (lines.size() == 1) {
            out.property(QLatin1StringView("NOTE"), lines.constFirst(), version);
        } else {
            QString joined;
            joined.reserve(notes.size() + lines.size());
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    joined += QLatin1String("\r\n");
                joined += lines.at(i);
            }
            out.ascii(QLatin1StringView("NOTE"));
            out.ascii(kQpParams);
            out.qp(joined, true);
        }
        break;
    case VCardVersion::V30:
    case VCardVersion::V40: {
        QString joined;
        joined.reserve(notes.size() + lines.size() * 2 + 16);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                joined += QLatin1String("\\n");
            appendEscaped(&joined, lines.at(i), true);
        }
        out.property(QLatin1StringView("NOTE"), joined, version);
        break;
    }
    }
    out.endLine();
}

// The type of a stored photo from its first bytes; a few dozen base64 characters
// hold more than any signature needs.
QString photoFormat(const QString &photo)
{
    return detectImageFormat(decodePhotoValue(photo.left(64)));
}

// 2.1: the stored lines folded into one entry, trailing blanks trimmed. 3.0: the
// base64 as one value that the line folding breaks. 4.0: a data: URI. Each carries
// the image's own type; a photo of no known type is written without one.
void appendPhoto(CardOut &out, const QString &photo, VCardVersion version)
{
    const QString format = photoFormat(photo);
    if (version == VCardVersion::V21) {
        const QList<QStringView> lines = splitLineViews(photo);
        const qsizetype start = out.size();
        out.ascii(QLatin1StringView("PHOTO;ENCODING=BASE64"));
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
    if (version == VCardVersion::V30) {
        out.ascii(QLatin1StringView("PHOTO;ENCODING=b"));
        if (!format.isEmpty()) {
            out.ascii(QLatin1StringView(";TYPE="));
            out.text(format);
        }
        out.ascii(QLatin1StringView(":"));
    } else {
        out.ascii(QLatin1StringView("PHOTO:data:"));
        if (format.isEmpty())
            out.ascii(QLatin1StringView("application/octet-stream"));
        else
            out.text(QLatin1String("image/") + format.toLower());
        out.ascii(QLatin1StringView(";base64,"));
    }
    out.text(base64);
    out.endLine();
}

// A birthday every reader understands: an ISO date when the text is one the birthday
// field reads, whatever form it was typed in; "--MMDD" (4.0) or "--MM-DD" without a
// year. Any other text stays as typed, marked as text in 4.0.
// The local time read once a second at most: each reading looks at the time zone file
// again, which an export of many cards would otherwise do once per card.
QDateTime currentDateTimeOncePerSecond()
{
    thread_local QDateTime now;
    thread_local QElapsedTimer age;
    if (!age.isValid() || age.elapsed() >= 1000) {
        now = QDateTime::currentDateTime();
        age.start();
    }
    return now;
}

void appendBirthday(CardOut &out, const QString &stored, VCardVersion version)
{
    if (stored.isEmpty())
        return;
    int month = 0;
    int day = 0;
    QDate date;
    if (parseYearlessBirthday(stored, &month, &day)) {
        out.ascii(QLatin1StringView("BDAY:"));
        const QString md = QStringLiteral("%1%2%3")
                               .arg(month, 2, 10, QLatin1Char('0'))
                               .arg(version == VCardVersion::V40 ? QString() : QStringLiteral("-"))
                               .arg(day, 2, 10, QLatin1Char('0'));
        out.ascii(QLatin1StringView("--"));
        out.text(md);
    } else if (parseBirthday(stored, BirthdayContext{currentDateTimeOncePerSecond(), QString()},
                             &date)) {
        out.ascii(QLatin1StringView("BDAY:"));
        out.text(date.toString(Qt::ISODate));
    } else if (version == VCardVersion::V40) {
        out.ascii(QLatin1StringView("BDAY;VALUE=text:"));
        out.text(escapeText(singleLine(stored), true));
    } else {
        out.property(QLatin1StringView("BDAY"), singleLine(stored), version);
    }
    out.endLine();
}

// A kept value (3.0/4.0 escapes) as 2.1 text: line breaks as CR LF, commas and
// backslashes as themselves; "\;" stays, as 2.1 knows it inside structured values.
QString keptValueAs21(QStringView value)
{
    return unescapeExtraValue(value, u"\r\n", true);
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

// One kept property in the version's own form: a data: URI becomes ENCODING=b (3.0) or
// BASE64 (2.1) with its type; 2.1 writes TYPE values as bare parameters and its values
// unescaped, quoted-printable when they hold line breaks; 3.0 says PREF as TYPE=pref.
// A property or group name as every reader takes it: letters, digits and "-" (some
// writers put "/" or blanks in their X- names, which make strict readers give up on
// the whole file).
QString validName(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-')
            c = u'-';
    return out;
}

void appendKept(CardOut &out, const ExtraProperty &p, VCardVersion version)
{
    QString header;
    if (!p.group.isEmpty())
        header += validName(p.group) + u'.';
    header += validName(p.name);
    for (const QString &param : splitExtraParams(p.params)) {
        const qsizetype eq = param.indexOf(u'=');
        const QStringView key = eq < 0 ? QStringView() : QStringView(param).first(eq);
        if (version == VCardVersion::V21 && eq > 0 &&
            key.compare(QLatin1String("TYPE"), Qt::CaseInsensitive) == 0) {
            QString list = param.mid(eq + 1);
            list.remove(u'"');
            for (const QString &t : list.split(u',', Qt::SkipEmptyParts))
                header += u';' + t.trimmed().toUpper();
        } else if (version != VCardVersion::V40 && eq > 0 &&
                   key.compare(QLatin1String("PREF"), Qt::CaseInsensitive) == 0) {
            header +=
                version == VCardVersion::V21 ? QLatin1String(";PREF") : QLatin1String(";TYPE=pref");
        } else {
            header += u';' + param;
        }
    }
    const QString &value = p.value;
    const qsizetype base64At = value.indexOf(QLatin1String(";base64,"), 0, Qt::CaseInsensitive);
    if (version != VCardVersion::V40 &&
        value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) && base64At > 0) {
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
        const QString text = keptValueAs21(value);
        out.text(header);
        if (hasLineBreak(text)) {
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

void writeCard(CardOut &out, const ContactValues &values, const QString &fullName,
               VCardVersion version)
{
    const bool rfc = version != VCardVersion::V21;
    out.ascii(QLatin1StringView("BEGIN:VCARD"));
    out.endLine();
    switch (version) {
    case VCardVersion::V21:
        out.ascii(QLatin1StringView("VERSION:2.1"));
        break;
    case VCardVersion::V30:
        out.ascii(QLatin1StringView("VERSION:3.0"));
        break;
    case VCardVersion::V40:
        out.ascii(QLatin1StringView("VERSION:4.0"));
        break;
    }
    out.endLine();

    const QList<ExtraProperty> kept = values[InfoType::Extra].isEmpty()
                                          ? QList<ExtraProperty>()
                                          : parseExtraProperties(values[InfoType::Extra]);
    // The name's prefix and suffix are kept as an N of their own: they go back into N.
    QString prefix, suffix;
    for (const ExtraProperty &p : kept) {
        if (p.group.isEmpty() && p.isNamed(QLatin1StringView("N"))) {
            const QStringList parts = splitEscapedValue(p.value, u';');
            prefix = parts.value(3);
            suffix = parts.value(4);
            if (!rfc) {
                prefix = escapeSemicolons(unescapeExtraValue(prefix));
                suffix = escapeSemicolons(unescapeExtraValue(suffix));
            }
            break;
        }
    }
    // A ";" inside one name is data, not a component separator.
    auto namePart = [&](InfoType t) {
        const QString v = singleLine(values[t]);
        return rfc ? escapeText(v, true) : escapeSemicolons(v);
    };
    const QString name = namePart(InfoType::LastName) + QLatin1Char(';') +
                         namePart(InfoType::FirstName) + QLatin1Char(';') +
                         namePart(InfoType::MiddleName) + QLatin1Char(';') + prefix +
                         QLatin1Char(';') + suffix;
    out.property(QLatin1StringView("N"), name, version);
    out.endLine();

    const bool nameless = isBlankText(values[InfoType::FirstName]) &&
                          isBlankText(values[InfoType::MiddleName]) &&
                          isBlankText(values[InfoType::LastName]);
    QString fn;
    if (nameless || !fullName.isEmpty()) {
        fn = singleLine(nameless ? nameOfNameless(values) : fullName);
        out.property(QLatin1StringView("FN"), rfc ? escapeText(fn, true) : fn, version);
        out.endLine();
    }
    if (nameless && !fn.isEmpty()) {
        // Read back, that FN would become a first name the contact never had.
        out.ascii(kNoNameProperty);
        out.ascii(QLatin1StringView(":TRUE"));
        out.endLine();
    }

    appendSimple(out, version, "TEL;CELL", "TEL;TYPE=CELL", "TEL;TYPE=CELL",
                 values[InfoType::Phone1]);
    appendSimple(out, version, "TEL;HOME", "TEL;TYPE=HOME", "TEL;TYPE=HOME",
                 values[InfoType::Phone2]);
    appendSimple(out, version, "TEL;WORK", "TEL;TYPE=WORK", "TEL;TYPE=WORK",
                 values[InfoType::Phone3]);
    for (InfoType t :
         {InfoType::Email1, InfoType::Email2, InfoType::Email3, InfoType::Email4, InfoType::Email5})
        appendSimple(out, version, "EMAIL", "EMAIL", "EMAIL;TYPE=OTHER;TYPE=INTERNET", values[t]);

    const QString &org = values[InfoType::Organization];
    if (!org.isEmpty())
        appendSimple(out, version, "ORG", "ORG", "ORG",
                     rfc ? escapeText(singleLine(org), true) : org);
    const QString &adr = values[InfoType::Address];
    if (!adr.isEmpty())
        appendSimple(out, version, "ADR", "ADR", "ADR",
                     rfc ? escapeText(singleLine(adr), false) : adr);
    appendBirthday(out, values[InfoType::Birthday], version);
    appendSimple(out, version, "URL", "URL", "URL", values[InfoType::Website]);

    if (!values[InfoType::Notes].isEmpty())
        appendNotes(out, values[InfoType::Notes], version);
    if (!values[InfoType::Photo].isEmpty())
        appendPhoto(out, values[InfoType::Photo], version);
    bool nameParts = true;
    for (const ExtraProperty &p : kept) {
        // The first plain N went into the name above.
        if (nameParts && p.group.isEmpty() && p.isNamed(QLatin1StringView("N"))) {
            nameParts = false;
            continue;
        }
        appendKept(out, p, version);
    }
    if (!values[InfoType::Uid].isEmpty()) {
        out.ascii(QLatin1StringView("UID:"));
        out.text(singleLine(values[InfoType::Uid]));
        out.endLine();
    }
    if (!values[InfoType::Revision].isEmpty()) {
        out.ascii(QLatin1StringView("REV:"));
        out.text(singleLine(values[InfoType::Revision]));
        out.endLine();
    }

    out.ascii(QLatin1StringView("END:VCARD"));
    out.endLine();
}

} // namespace

bool writeVCard(QIODevice *device, const QVector<ContactValues> &contacts,
                const QStringList &fullNames, VCardVersion version)
{
    Q_ASSERT(contacts.size() == fullNames.size());
    // A buffer in memory at its end (the export's, one contact per call) takes the
    // bytes straight in: no copy, no call per contact.
    if (auto *buffer = qobject_cast<QBuffer *>(device);
        buffer && (buffer->openMode() & QIODevice::WriteOnly) && buffer->pos() == buffer->size()) {
        QByteArray &target = buffer->buffer();
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            CardOut card(&target, version != VCardVersion::V21);
            writeCard(card, contacts.at(i), fullNames.at(i), version);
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
            writeCard(card, contacts.at(i), fullNames.at(i), version);
        }
        if (bytes.size() >= kFlushSize) {
            if (device->write(bytes) != bytes.size())
                return false;
            bytes.resize(0);
        }
    }
    return bytes.isEmpty() || device->write(bytes) == bytes.size();
}
