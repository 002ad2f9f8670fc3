#include "vcard/VCardWriter.h"

#include "common/TextUtil.h"
#include "vcard/QuotedPrintable.h"

static const QLatin1String kQpParams(";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:");

VCardVersion VCardVersionFromFormat(const QString &hangiFormat)
{
    if (hangiFormat == QLatin1String("VCF4.0"))
        return VCardVersion::V40;
    if (hangiFormat == QLatin1String("VCF3.0"))
        return VCardVersion::V30;
    return VCardVersion::V21;
}

// A value that was imported may hold line breaks; written raw they would end the
// property and start a bogus one in every reader, so each break becomes a space.
static QString singleLine(const QString &value)
{
    if (!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        return value;
    QString out = value;
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

// RFC 2426 / 6350 text escaping. withSemicolon is false for structured values
// whose ";" are the component separators (the stored address).
static QString escapeText(const QString &value, bool withSemicolon)
{
    bool needed = value.contains(QLatin1Char('\\')) || value.contains(QLatin1Char(','));
    if (withSemicolon)
        needed = needed || value.contains(QLatin1Char(';'));
    if (!needed)
        return value;
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar ch : value) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char(',')
            || (withSemicolon && ch == QLatin1Char(';')))
            out += QLatin1Char('\\');
        out += ch;
    }
    return out;
}

// A soft break after the very last byte of a value leaves a bare "=" once the
// encoder has trimmed its CR LF: at the end of a property readers glue the next
// property onto the value, and inside the name line they keep the "=" as text.
// The value is complete without it, so it is dropped.
static QString qpValue(const QString &value)
{
    QString encoded = QuotedPrintableYap(value);
    if (encoded.endsWith(QLatin1Char('=')))
        encoded.chop(1);
    return encoded;
}

static QString oneLineQp(const QString &value)
{
    QString encoded = QuotedPrintableOneLine(value);
    if (encoded.endsWith(QLatin1Char('=')))
        encoded.chop(1);
    return encoded;
}

static void appendSimple(QStringList *out, VCardVersion version, const char *name21,
                         const char *name30, const char *name40, const QString &value)
{
    if (value.isEmpty())
        return;
    const QString v = singleLine(value);
    switch (version) {
    case VCardVersion::V21:
        out->append(QLatin1String(name21) + QLatin1Char(':') + v);
        break;
    case VCardVersion::V30:
        out->append(QLatin1String(name30) + kQpParams + qpValue(v));
        break;
    case VCardVersion::V40:
        out->append(QLatin1String(name40) + QLatin1Char(':') + v);
        break;
    }
}

static void appendNotes(QStringList *out, const QString &notes, VCardVersion version)
{
    QStringList lines = SplitLines(notes);
    if (!lines.isEmpty() && TrimControl(lines.constLast()).isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return;
    switch (version) {
    case VCardVersion::V21:
        // Continuation lines are read as one run-on line by common readers, so a
        // note of several lines travels as one quoted-printable property.
        if (lines.size() == 1)
            out->append(QLatin1String("NOTE:") + lines.constFirst());
        else
            out->append(QLatin1String("NOTE") + kQpParams
                        + oneLineQp(lines.join(QLatin1String("\r\n"))));
        break;
    case VCardVersion::V30:
    case VCardVersion::V40: {
        QString joined;
        joined.reserve(notes.size() + lines.size() * 2 + 16);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                joined += QLatin1String("\\n");
            joined += escapeText(lines.at(i), true);
        }
        if (version == VCardVersion::V30)
            out->append(QLatin1String("NOTE") + kQpParams + qpValue(joined));
        else
            out->append(QLatin1String("NOTE:") + joined);
        break;
    }
    }
}

static void appendPhoto(QStringList *out, const QString &photo)
{
    const QStringList lines = SplitLines(photo);
    QString block;
    block.reserve(photo.size() + lines.size() * 3 + 32);
    block += QLatin1String("PHOTO;ENCODING=BASE64;JPEG:");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (i > 0) {
            block += QLatin1String("\r\n");
            if (!line.isEmpty())
                block += QLatin1Char(' ');
        }
        block += line;
    }
    qsizetype end = block.size();
    while (end > 0 && block.at(end - 1).unicode() <= 32)
        --end;
    block.truncate(end);
    out->append(block);
}

void AppendVCardLines(QStringList *out, const ContactValues &values, const QString &fullName,
                      VCardVersion version)
{
    const bool rfc = version != VCardVersion::V21;
    out->append(QStringLiteral("BEGIN:VCARD"));
    switch (version) {
    case VCardVersion::V21: out->append(QStringLiteral("VERSION:2.1")); break;
    case VCardVersion::V30: out->append(QStringLiteral("VERSION:3.0")); break;
    case VCardVersion::V40: out->append(QStringLiteral("VERSION:4.0")); break;
    }

    // A ";" inside one name is data, not a component separator.
    auto namePart = [&](InfoType t) {
        const QString v = singleLine(values[t]);
        return rfc ? escapeText(v, true) : v;
    };
    const QString last = namePart(InfoType::LastName);
    const QString first = namePart(InfoType::FirstName);
    const QString middle = namePart(InfoType::MiddleName);
    if (version == VCardVersion::V30) {
        out->append(QLatin1String("N") + kQpParams + qpValue(last) + QLatin1Char(';')
                    + qpValue(first) + QLatin1Char(';') + qpValue(middle)
                    + QLatin1String(";;"));
    } else {
        out->append(QLatin1String("N:") + last + QLatin1Char(';') + first + QLatin1Char(';')
                    + middle + QLatin1String(";;"));
    }

    if (!fullName.isEmpty()) {
        const QString fn = rfc ? escapeText(singleLine(fullName), true) : singleLine(fullName);
        if (version == VCardVersion::V30)
            out->append(QLatin1String("FN") + kQpParams + qpValue(fn));
        else
            out->append(QLatin1String("FN:") + fn);
    }

    appendSimple(out, version, "TEL;CELL", "TEL;TYPE=CELL", "TEL;TYPE=CELL", values[InfoType::Phone1]);
    appendSimple(out, version, "TEL;HOME", "TEL;TYPE=HOME", "TEL;TYPE=HOME", values[InfoType::Phone2]);
    appendSimple(out, version, "TEL;WORK", "TEL;TYPE=WORK", "TEL;TYPE=WORK", values[InfoType::Phone3]);
    for (InfoType t : {InfoType::Email1, InfoType::Email2, InfoType::Email3, InfoType::Email4,
                       InfoType::Email5})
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

    out->append(QStringLiteral("END:VCARD"));
}

QByteArray VCardFileBytes(const QStringList &entries)
{
    return CrLfFileBytes(entries);
}
