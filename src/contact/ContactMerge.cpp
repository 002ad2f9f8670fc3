#include "contact/ContactMerge.h"

#include "contact/PostalAddress.h"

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

// One kind of slot (the phones, the e-mails): fills the free slots of the kept contact
// with values it does not hold yet; what does not fit is handed back.
class Slots
{
public:
    Slots(ContactValues *kept, InfoType first, InfoType last) : m_kept(kept)
    {
        for (int i = int(first); i <= int(last); ++i) {
            m_slots.append(infoTypeAt(i));
            const QString &v = (*kept)[infoTypeAt(i)];
            if (!v.trimmed().isEmpty())
                m_seen.append(comparable(infoTypeAt(i), v));
        }
    }

    // Places the other contact's values of this kind: into the slot of the same kind
    // (home phone to home phone) where that is free, then into any free one. Returns
    // the slots whose values are new but found no room, in slot order.
    QVector<InfoType> take(const ContactValues &other)
    {
        QVector<InfoType> waiting;
        for (InfoType t : m_slots) {
            const QString &value = other[t];
            if (value.trimmed().isEmpty())
                continue;
            const QString key = comparable(t, value);
            if (m_seen.contains(key))
                continue;
            m_seen.append(key);
            if ((*m_kept)[t].trimmed().isEmpty())
                (*m_kept)[t] = value;
            else
                waiting.append(t);
        }
        QVector<InfoType> leftOver;
        for (InfoType from : waiting) {
            const auto free = std::find_if(m_slots.cbegin(), m_slots.cend(), [&](InfoType t) {
                return (*m_kept)[t].trimmed().isEmpty();
            });
            if (free != m_slots.cend())
                (*m_kept)[*free] = other[from];
            else
                leftOver.append(from);
        }
        return leftOver;
    }

private:
    ContactValues *m_kept;
    QVector<InfoType> m_slots;
    QStringList m_seen;
};

} // namespace

ContactValues mergeContactValues(const QVector<ContactValues> &group)
{
    if (group.isEmpty())
        return {};
    ContactValues kept = group.constFirst();
    Slots phones(&kept, InfoType::Phone1, InfoType::Phone3);
    Slots emails(&kept, InfoType::Email1, InfoType::Email5);
    QStringList notes;
    if (!kept[InfoType::Notes].trimmed().isEmpty())
        notes.append(kept[InfoType::Notes]);
    QStringList leftovers;
    auto leftOver = [&](InfoType t, const QString &value) {
        const QString shown = t == InfoType::Address ? addressOneLine(value) : value.trimmed();
        const QString line = infoTypeLabel(t) + QLatin1String(": ") + shown;
        if (!leftovers.contains(line))
            leftovers.append(line);
    };
    // Second values of single fields, compared with what the kept contact holds.
    QVector<QStringList> seen(kInfoTypeCount);
    for (int i = 0; i < kInfoTypeCount; ++i) {
        if (!kept.values[i].trimmed().isEmpty())
            seen[i].append(comparable(infoTypeAt(i), kept.values[i]));
    }

    for (qsizetype g = 1; g < group.size(); ++g) {
        const ContactValues &other = group.at(g);
        for (Slots *kind : {&phones, &emails}) {
            for (InfoType t : kind->take(other))
                leftOver(t, other[t]);
        }
        for (int i = 0; i < kInfoTypeCount; ++i) {
            const InfoType t = infoTypeAt(i);
            const QString &value = other[t];
            if (value.trimmed().isEmpty() || isPhone(t) || isEmail(t))
                continue;
            if (t == InfoType::Notes) {
                const QString trimmed = value.trimmed();
                const bool known = std::any_of(notes.cbegin(), notes.cend(), [&](const QString &n) {
                    return n.trimmed() == trimmed;
                });
                if (!known)
                    notes.append(value);
            } else if (t == InfoType::Photo) {
                // The first photo stays; the others stay with their contacts in the trash.
                if (kept[t].isEmpty())
                    kept[t] = value;
            } else {
                const QString key = comparable(t, value);
                if (seen[i].contains(key))
                    continue;
                seen[i].append(key);
                if (kept[t].trimmed().isEmpty())
                    kept[t] = value;
                else
                    leftOver(t, value);
            }
        }
    }
    // The kept contact keeps its UID; the other cards' kept properties join its own.
    QStringList extraLines = kept[InfoType::Extra].split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype g = 1; g < group.size(); ++g) {
        for (const QString &line : group.at(g)[InfoType::Extra].split(u'\n', Qt::SkipEmptyParts))
            if (!extraLines.contains(line))
                extraLines.append(line);
    }
    kept[InfoType::Extra] = extraLines.join(u'\n');
    const qsizetype ownNotes = kept[InfoType::Notes].trimmed().isEmpty() ? 0 : 1;
    if (notes.size() > ownNotes || !leftovers.isEmpty()) {
        notes.append(leftovers);
        kept[InfoType::Notes] = notes.join(QLatin1Char('\n'));
    }
    return kept;
}
