#include "contact/ContactMerge.h"

#include "contact/ContactCard.h"
#include "contact/PostalAddress.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace
{

bool isPhone(InfoType t)
{
    return t >= InfoType::Phone1 && t <= InfoType::Phone3;
}

bool isEmail(InfoType t)
{
    return t >= InfoType::Email1 && t <= InfoType::Email5;
}

bool isName(InfoType t)
{
    return t == InfoType::FirstName || t == InfoType::MiddleName || t == InfoType::LastName;
}

// "+1 (555) 010-2000" and "15550102000" are one number written twice; a value without
// any digit is compared as written.
QString comparable(InfoType t, const QString &value)
{
    const QString trimmed = value.trimmed();
    if (isPhone(t)) {
        QString digits;
        for (QChar c : trimmed) {
            if (c.isDigit())
                digits.append(c);
        }
        if (!digits.isEmpty())
            return digits;
    }
    // The group was found by names equal without regard to case, so "ANNE" is no
    // second first name beside "Anne".
    if (isName(t))
        return trimmed.toCaseFolded();
    return trimmed;
}

// Phones are compared with every phone, e-mails with every e-mail.
int seenIndex(InfoType t)
{
    if (isPhone(t))
        return int(InfoType::Phone1);
    if (isEmail(t))
        return int(InfoType::Email1);
    return int(t);
}

CardProperties cardOf(const ContactValues &values)
{
    return values[InfoType::Card].isEmpty() ? cardFromFields(values)
                                            : parseCard(values[InfoType::Card]);
}

// The property of a card that stands behind a field; a default one when the card has none.
ExtraProperty propertyBehind(const CardProperties &card, InfoType t, const QString &value)
{
    const CardRole role = cardRoleOf(t);
    for (const CardProperty &c : card)
        if (c.role == role)
            return c.property;
    ContactValues only;
    only[t] = value;
    for (const CardProperty &c : cardFromFields(only))
        if (c.role == role)
            return c.property;
    return ExtraProperty();
}

// A group name of another card that this card uses already ("item1") is renumbered,
// with every property of that group, so that Apple's labels stay with their values.
QString freeGroup(const CardProperties &card, const QString &group,
                  QHash<QString, QString> *renamed)
{
    if (group.isEmpty())
        return group;
    if (renamed->contains(group))
        return renamed->value(group);
    auto used = [&](const QString &g) {
        return std::any_of(card.cbegin(), card.cend(), [&](const CardProperty &c) {
            return c.property.group.compare(g, Qt::CaseInsensitive) == 0;
        });
    };
    QString name = group;
    for (int n = 1; used(name); ++n)
        name = QStringLiteral("item%1").arg(100 + n);
    renamed->insert(group, name);
    return name;
}

// Merges one more contact into the kept card and fields.
class CardMerger
{
public:
    explicit CardMerger(const ContactValues &first) : m_values(first), m_card(cardOf(first))
    {
        for (int i = 0; i < kInfoTypeCount; ++i)
            if (!first.values[i].trimmed().isEmpty())
                m_seen[seenIndex(infoTypeAt(i))].append(comparable(infoTypeAt(i), first.values[i]));
        for (const ExtraProperty &p : keptProperties(m_card))
            if (p.isNamed(QLatin1StringView("TEL")))
                m_seen[int(InfoType::Phone1)].append(
                    comparable(InfoType::Phone1, unescapeExtraValue(p.value)));
        if (!first[InfoType::Notes].trimmed().isEmpty())
            m_notes.append(first[InfoType::Notes]);
    }

    void add(const ContactValues &other)
    {
        m_renamed.clear();
        const CardProperties card = cardOf(other);
        for (int i = 0; i < kInfoTypeCount; ++i) {
            const InfoType t = infoTypeAt(i);
            const QString &value = other[t];
            if (value.trimmed().isEmpty() || isName(t))
                continue;
            if (t == InfoType::Notes)
                addNote(value);
            else if (t == InfoType::Photo)
                addPhoto(card, value);
            else
                addValue(card, t, value);
        }
        for (const CardProperty &c : card) {
            if (c.role != CardRole::None || c.property.isNamed(QLatin1StringView("PRODID")) ||
                c.property.isNamed(QLatin1StringView("X-PENNACARD-NO-NAME")))
                continue;
            const bool known =
                std::any_of(m_card.cbegin(), m_card.cend(), [&](const CardProperty &k) {
                    return k.property.name.compare(c.property.name, Qt::CaseInsensitive) == 0 &&
                           k.property.value == c.property.value;
                });
            if (!known)
                append(CardRole::None, c.property);
        }
    }

    ContactValues result()
    {
        ContactValues merged = m_values;
        bindCard(m_card, &merged, CardPlacement::OwnKindOnly);
        merged[InfoType::Photo] = m_values[InfoType::Photo];
        const qsizetype ownNotes = m_values[InfoType::Notes].trimmed().isEmpty() ? 0 : 1;
        if (m_notes.size() > ownNotes || !m_leftovers.isEmpty()) {
            m_notes.append(m_leftovers);
            merged[InfoType::Notes] = m_notes.join(QLatin1Char('\n'));
            updateCardFromFields(&merged);
        }
        return merged;
    }

private:
    void append(CardRole role, ExtraProperty p)
    {
        p.group = freeGroup(m_card, p.group, &m_renamed);
        m_card.append(CardProperty{role, std::move(p)});
    }

    void addNote(const QString &value)
    {
        const QString trimmed = value.trimmed();
        const bool known = std::any_of(m_notes.cbegin(), m_notes.cend(),
                                       [&](const QString &n) { return n.trimmed() == trimmed; });
        if (!known)
            m_notes.append(value);
    }

    // The first photo stays; the others stay with their contacts in the trash.
    void addPhoto(const CardProperties &card, const QString &value)
    {
        if (!m_values[InfoType::Photo].isEmpty())
            return;
        m_values[InfoType::Photo] = value;
        append(CardRole::Photo, propertyBehind(card, InfoType::Photo, value));
    }

    void addValue(const CardProperties &card, InfoType t, const QString &value)
    {
        QStringList &seen = m_seen[seenIndex(t)];
        const QString key = comparable(t, value);
        if (seen.contains(key))
            return;
        seen.append(key);
        if (isEmail(t)) {
            // E-mails have no kinds: any free slot, else a line of the notes.
            for (int e = int(InfoType::Email1); e <= int(InfoType::Email5); ++e) {
                if (m_values.values[e].trimmed().isEmpty()) {
                    m_values.values[e] = value;
                    append(cardRoleOf(infoTypeAt(e)), propertyBehind(card, t, value));
                    return;
                }
            }
            leftOver(t, value);
            return;
        }
        if (isPhone(t)) {
            // A number keeps its kind: the slot of its kind when free, else it stays a
            // number of that kind beside the slots; bind places an untyped one anywhere.
            append(CardRole::None, propertyBehind(card, t, value));
            return;
        }
        if (m_values[t].trimmed().isEmpty()) {
            m_values[t] = value;
            append(cardRoleOf(t), propertyBehind(card, t, value));
        } else {
            leftOver(t, value);
        }
    }

    void leftOver(InfoType t, const QString &value)
    {
        const QString shown = t == InfoType::Address ? addressOneLine(value) : value.trimmed();
        const QString line = infoTypeLabel(t) + QLatin1String(": ") + shown;
        if (!m_leftovers.contains(line))
            m_leftovers.append(line);
    }

    ContactValues m_values;
    CardProperties m_card;
    QVector<QStringList> m_seen = QVector<QStringList>(kInfoTypeCount);
    QStringList m_notes, m_leftovers;
    QHash<QString, QString> m_renamed;
};

} // namespace

ContactValues mergeIntoFirst(const QVector<ContactValues> &group)
{
    if (group.isEmpty())
        return {};
    CardMerger merger(group.constFirst());
    for (qsizetype g = 1; g < group.size(); ++g)
        merger.add(group.at(g));
    return merger.result();
}
