#include "vcard/VCardWriter.h"

#include "common/TextUtil.h"
#include "vcard/QuotedPrintable.h"

#include <QStringEncoder>

#include <QBuffer>

#include <algorithm>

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

// The card as the file holds it: UTF-8 bytes with CR LF after every line. The end of
// each entry is recorded when the caller wants the entries back as lines.
class CardOut
{
public:
    explicit CardOut(QByteArray *bytes) : m_out(bytes) {}

    void ascii(QLatin1StringView s) { m_out.ascii(s); }
    void text(QStringView s) { m_out.text(s); }

    // A soft break after the very last byte of a value leaves a bare "=" once the
    // encoder has trimmed its CR LF: at the end of a property readers glue the next
    // property onto the value, and inside the name line they keep the "=" as text.
    // The value is complete without it, so it is dropped.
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

    // "NAME:value", or with encoded "NAME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"
    // and the value quoted-printable; the line is not ended.
    void property(QLatin1StringView name, QStringView value, bool encoded)
    {
        ascii(name);
        if (encoded) {
            ascii(kQpParams);
            qp(value);
        } else {
            ascii(QLatin1StringView(":"));
            text(value);
        }
    }

    void endLine() { m_out.ascii(QLatin1StringView("\r\n")); }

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
    Utf8Appender m_out;
    QByteArray m_scratch; // a value's UTF-8 on its way to the encoder
    QStringEncoder m_utf8{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

void appendSimple(CardOut &out, VCardVersion version, const char *name21, const char *name30,
                  const char *name40, const QString &value)
{
    if (value.isEmpty())
        return;
    const QString changed = hasLineBreak(value) ? singleLine(value) : QString();
    const QString &v = changed.isNull() ? value : changed;
    const char *name = version == VCardVersion::V21   ? name21
                       : version == VCardVersion::V30 ? name30
                                                      : name40;
    out.property(QLatin1StringView(name), v, version == VCardVersion::V30);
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
            out.ascii(QLatin1StringView("NOTE:"));
            out.text(lines.constFirst());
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
        out.property(QLatin1StringView("NOTE"), joined, version == VCardVersion::V30);
        break;
    }
    }
    out.endLine();
}

// The stored text's lines folded into one entry, trailing blanks trimmed.
void appendPhoto(CardOut &out, const QString &photo)
{
    const QList<QStringView> lines = splitLineViews(photo);
    const qsizetype start = out.size();
    out.ascii(QLatin1StringView("PHOTO;ENCODING=BASE64;JPEG:"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines.at(i);
        if (i > 0)
            out.ascii(line.isEmpty() ? QLatin1StringView("\r\n") : QLatin1StringView("\r\n "));
        out.text(line);
    }
    out.trimLineEnd(start);
    out.endLine();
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

    // A ";" inside one name is data, not a component separator.
    auto namePart = [&](InfoType t) {
        const QString v = singleLine(values[t]);
        return rfc ? escapeText(v, true) : v;
    };
    const QString parts[] = {namePart(InfoType::LastName), namePart(InfoType::FirstName),
                             namePart(InfoType::MiddleName)};
    if (version == VCardVersion::V30) {
        out.ascii(QLatin1StringView("N"));
        out.ascii(kQpParams);
    } else {
        out.ascii(QLatin1StringView("N:"));
    }
    for (const QString &part : parts) {
        if (version == VCardVersion::V30)
            out.qp(part);
        else
            out.text(part);
        out.ascii(QLatin1StringView(";"));
    }
    out.ascii(QLatin1StringView(";"));
    out.endLine();

    if (!fullName.isEmpty()) {
        const QString fn = rfc ? escapeText(singleLine(fullName), true) : singleLine(fullName);
        out.property(QLatin1StringView("FN"), fn, version == VCardVersion::V30);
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
    appendSimple(out, version, "BDAY", "BDAY", "BDAY", values[InfoType::Birthday]);
    appendSimple(out, version, "URL", "URL", "URL", values[InfoType::Website]);

    if (!values[InfoType::Notes].isEmpty())
        appendNotes(out, values[InfoType::Notes], version);
    if (!values[InfoType::Photo].isEmpty())
        appendPhoto(out, values[InfoType::Photo]);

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
            CardOut card(&target);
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
            CardOut card(&bytes);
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
