#include "sync/SyncContent.h"

#include "browse/ContactList.h"
#include "contact/ContactCard.h"
#include "contact/ExtraProperties.h"
#include "vcard/VCardReader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <algorithm>

namespace
{

// A value as the text it stands for: "a\;b" and "a;b" of a plain text are the same
// text, and so are "A;B" and "A;B;;;" of a structured value (its empty parts at the
// end are left out); servers rewrite either.
QString comparableValue(const ExtraProperty &p)
{
    const bool structured = p.isNamed(QLatin1StringView("N")) ||
                            p.isNamed(QLatin1StringView("ADR")) ||
                            p.isNamed(QLatin1StringView("ORG"));
    if (!structured)
        return unescapeExtraValue(p.value);
    QStringList parts;
    for (QStringView part : splitEscapedViews(p.value, u';'))
        parts.append(unescapeExtraValue(part));
    while (!parts.isEmpty() && parts.constLast().isEmpty())
        parts.removeLast();
    return parts.join(QChar(0x1e));
}

// The properties kept beyond the fields in one spelling and order: names and
// parameter names upper case, groups lower case, lines sorted. The properties behind
// the fields are compared as the fields.
QString normalizedKept(const QString &card)
{
    if (card.isEmpty())
        return card;
    QStringList lines;
    for (const ExtraProperty &p : keptProperties(card)) {
        // "TYPE=home,fax" and "TYPE=HOME;TYPE=FAX" say the same.
        QStringList params;
        QStringList types;
        for (const QString &param : splitExtraParams(p.params)) {
            const qsizetype eq = param.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? QStringLiteral("TYPE") : param.left(eq).toUpper();
            const QString value = eq < 0 ? param : param.mid(eq + 1);
            if (name == QLatin1String("TYPE"))
                types += value.toLower().split(QLatin1Char(','), Qt::SkipEmptyParts);
            else
                params.append(name + QLatin1Char('=') + value.toLower());
        }
        types.sort();
        types.removeDuplicates();
        if (!types.isEmpty())
            params.append(QStringLiteral("TYPE=") + types.join(QLatin1Char(',')));
        params.sort();
        lines.append(p.group.toLower() + QLatin1Char('.') + p.name.toUpper() + QLatin1Char(';') +
                     params.join(QLatin1Char(';')) + QLatin1Char(':') + comparableValue(p));
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

QString comparable(const ContactValues &values, int index)
{
    const InfoType type = infoTypeAt(index);
    if (type == InfoType::Card)
        return normalizedKept(values[type]);
    // "20081203" of a 2.1 card and the "2008-12-03" a server gives back of it are one
    // birthday: compared in one form, a card sent and read back is no change.
    if (type == InfoType::Birthday && !values[type].isEmpty())
        return cardBirthdayValue(values[type], false, nullptr);
    // "pobox;street" and the "pobox;street;;;;;" of a server's seven parts.
    if (type == InfoType::Address) {
        QString address = values[type];
        while (address.endsWith(u';'))
            address.chop(1);
        return address;
    }
    return values[type];
}

} // namespace

QString contentDigest(const ContactValues &values)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int i = 0; i < kStoredInfoTypeCount; ++i) {
        if (infoTypeAt(i) == InfoType::Revision)
            continue;
        hash.addData(comparable(values, i).toUtf8());
        hash.addData(QByteArrayView("\x1f", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool sameContent(const ContactValues &a, const ContactValues &b)
{
    for (int i = 0; i < kStoredInfoTypeCount; ++i) {
        if (infoTypeAt(i) != InfoType::Revision && comparable(a, i) != comparable(b, i))
            return false;
    }
    return true;
}

ContactValues threeWayMerge(const ContactValues &base, const ContactValues &local,
                            const ContactValues &server, int *conflicts)
{
    ContactValues merged = server;
    int clashes = 0;
    bool localKept = false;
    for (int i = 0; i < kStoredInfoTypeCount; ++i) {
        if (infoTypeAt(i) == InfoType::Revision)
            continue;
        const QString b = comparable(base, i);
        const QString l = comparable(local, i);
        const QString s = comparable(server, i);
        if (l == b || l == s)
            continue; // unchanged here, or changed alike on both sides
        if (s == b) {
            merged.values[i] = local.values[i];
            localKept = true;
        } else {
            ++clashes;
        }
    }
    // What the server holds now differs from the merge: it gets a new revision, and
    // the server's card takes the fields changed here.
    if (localKept) {
        merged[InfoType::Revision] = local[InfoType::Revision];
        updateCardFromFields(&merged);
    }
    if (conflicts)
        *conflicts = clashes;
    return merged;
}

QByteArray contactCard(const ContactValues &values, VCardVersion version)
{
    const QString own = cardVersion(parseCard(values[InfoType::Card]));
    for (VCardVersion v : {VCardVersion::V30, VCardVersion::V40})
        if (own == vcardVersionText(v))
            version = v;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool written = writeVCard(&buffer, {values}, version);
    Q_ASSERT(written);
    Q_UNUSED(written);
    return bytes;
}

bool readContactCard(const QByteArray &card, ContactValues *values)
{
    VCardReadResult read = readVCard(card);
    if (read.contacts.isEmpty())
        return false;
    *values = std::move(read.contacts.first());
    return true;
}
