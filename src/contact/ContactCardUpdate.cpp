#include "contact/ContactCardFields.h"

#include "contact/Birthday.h"
#include "contact/ContactIdentity.h"

#include <QDateTime>

#include <algorithm>
#include <array>

using namespace CardFields;

namespace
{

ExtraProperty makeProperty(const char *name, const QString &params, const QString &value)
{
    ExtraProperty p;
    p.name = QString::fromLatin1(name);
    p.params = params;
    p.value = value;
    return p;
}

QString escapedAddress(const QString &field)
{
    QStringList parts = field.split(u';');
    for (QString &part : parts)
        part = escapeExtraValue(part);
    return parts.join(u';');
}

// A URL is no text value: its "," and ";" are its own.
QString urlValue(const QString &field)
{
    QString v = field;
    v.replace(QLatin1StringView("\r\n"), QLatin1StringView(" "));
    v.replace(u'\n', u' ');
    v.replace(u'\r', u' ');
    return v;
}

// The value a property takes for a field's new text, keeping what the field does not show.
QString encodedValue(CardRole role, const QString &field, const ExtraProperty *old,
                     bool version4 = true)
{
    switch (role) {
    case CardRole::Phone1:
    case CardRole::Phone2:
    case CardRole::Phone3:
        // A number's "," and ";" (pauses and extensions of some dialers) are its own.
        if (old && old->value.trimmed().startsWith(QLatin1StringView("tel:"), Qt::CaseInsensitive))
            return QLatin1StringView("tel:") + urlValue(field);
        return urlValue(field);
    case CardRole::Organization: {
        QStringList parts = old ? splitEscapedValue(old->value, u';') : QStringList{QString()};
        parts[0] = escapeExtraValue(urlValue(field));
        return parts.join(u';');
    }
    case CardRole::Address:
        return escapedAddress(field);
    case CardRole::Website:
        return urlValue(field);
    case CardRole::Birthday:
        return cardBirthdayValue(field, version4, nullptr);
    case CardRole::Revision:
        return field;
    case CardRole::Notes:
        return escapeExtraValue(withoutTrailingBreaks(field));
    default:
        // One line: a line break in a value of one line would read as a blank anyway.
        return escapeExtraValue(urlValue(field));
    }
}

ExtraProperty newProperty(CardRole role, const QString &field)
{
    switch (role) {
    case CardRole::Phone1:
        return makeProperty("TEL", QStringLiteral("TYPE=CELL"), encodedValue(role, field, nullptr));
    case CardRole::Phone2:
        return makeProperty("TEL", QStringLiteral("TYPE=HOME"), encodedValue(role, field, nullptr));
    case CardRole::Phone3:
        return makeProperty("TEL", QStringLiteral("TYPE=WORK"), encodedValue(role, field, nullptr));
    case CardRole::Email1:
    case CardRole::Email2:
    case CardRole::Email3:
    case CardRole::Email4:
    case CardRole::Email5:
        return makeProperty("EMAIL", QString(), encodedValue(role, field, nullptr));
    case CardRole::Address:
        return makeProperty("ADR", QString(), encodedValue(role, field, nullptr));
    case CardRole::Organization:
        return makeProperty("ORG", QString(), encodedValue(role, field, nullptr));
    case CardRole::Website:
        return makeProperty("URL", QString(), encodedValue(role, field, nullptr));
    case CardRole::Birthday: {
        bool text = false;
        const QString v = cardBirthdayValue(field, true, &text);
        return makeProperty("BDAY", text ? QStringLiteral("VALUE=text") : QString(), v);
    }
    case CardRole::Notes:
        return makeProperty("NOTE", QString(), encodedValue(role, field, nullptr));
    case CardRole::Photo:
        return makeProperty("PHOTO", QString(), QString());
    case CardRole::Uid:
        return makeProperty("UID", QString(), encodedValue(role, field, nullptr));
    case CardRole::Revision:
        return makeProperty("REV", QString(), field);
    default:
        return ExtraProperty();
    }
}

QString nameValue(const Names &names, const QStringList &kept)
{
    QStringList parts = kept;
    while (parts.size() < 5)
        parts.append(QString());
    parts[0] = escapeExtraValue(names.last);
    parts[1] = escapeExtraValue(names.first);
    parts[2] = escapeExtraValue(names.middle);
    return parts.join(u';');
}

// Editing a name composes the card's FN anew; emptying every name leaves the card
// without one (the writer names it by its organisation where a version needs an FN).
void updateNames(CardProperties &card, const Names &names)
{
    qsizetype n = indexOfRole(card, CardRole::Name);
    if (n < 0) {
        const qsizetype fn = indexOfRole(card, CardRole::FormattedName);
        const qsizetype version = indexOfRole(card, CardRole::Version);
        n = fn >= 0 ? fn + 1 : version + 1;
        card.insert(n, CardProperty{CardRole::Name, makeProperty("N", QString(), QString())});
    }
    card[n].property.value = nameValue(names, splitEscapedValue(card[n].property.value, u';'));
    const QString full = composeFullName(names.first, names.middle, names.last);
    qsizetype fn = indexOfRole(card, CardRole::FormattedName);
    card.removeIf([](const CardProperty &c) {
        return c.role == CardRole::None && named(c.property, "X-PENNACARD-NO-NAME");
    });
    fn = indexOfRole(card, CardRole::FormattedName);
    if (full.isEmpty()) {
        if (fn >= 0)
            card.removeAt(fn);
        return;
    }
    if (fn < 0) {
        card.insert(
            indexOfRole(card, CardRole::Name),
            CardProperty{CardRole::FormattedName, makeProperty("FN", QString(), QString())});
        fn = indexOfRole(card, CardRole::FormattedName);
    }
    card[fn].property.value = escapeExtraValue(full);
}

void updateSingleField(CardProperties &card, const SingleField &f, const QString &given)
{
    // A note of blanks and line breaks only is no note.
    const QString now =
        f.role == CardRole::Notes && withoutTrailingBreaks(given).isEmpty() ? QString() : given;
    const qsizetype at = indexOfRole(card, f.role);
    if (now.isEmpty()) {
        card.removeIf([&](const CardProperty &c) { return c.role == f.role; });
        return;
    }
    if (at < 0) {
        // A new UID and REV go last, where writers put them; a new field's property
        // before them.
        qsizetype before = card.size();
        if (f.role != CardRole::Uid && f.role != CardRole::Revision)
            for (qsizetype i = card.size(); i > 0 && (card.at(i - 1).role == CardRole::Uid ||
                                                      card.at(i - 1).role == CardRole::Revision);
                 --i)
                before = i - 1;
        card.insert(before, CardProperty{f.role, newProperty(f.role, now)});
        return;
    }
    const QString version = cardVersion(card);
    const bool version4 = version.isEmpty() || version == QLatin1StringView("4.0");
    card[at].property.value = encodedValue(f.role, now, &card.at(at).property, version4);
    if (f.role == CardRole::Birthday) {
        // A typed birthday that is no date is text, which 4.0 says; a date no longer is.
        bool text = false;
        cardBirthdayValue(now, true, &text);
        QStringList params = splitExtraParams(card[at].property.params);
        params.removeIf([](const QString &p) {
            return p.startsWith(QLatin1StringView("VALUE="), Qt::CaseInsensitive);
        });
        if (text && cardVersion(card) == QLatin1StringView("4.0"))
            params.append(QStringLiteral("VALUE=text"));
        card[at].property.params = params.join(u';');
    }
    if (f.role == CardRole::Notes) {
        // The field joined every note; the edited text is one note now.
        for (qsizetype i = card.size() - 1; i > at; --i)
            if (card.at(i).role == CardRole::Notes)
                card.removeAt(i);
    }
}

} // namespace

void updateCardFromFields(ContactValues *values)
{
    (*values)[InfoType::Card] = joinCard(currentCard(*values));
}

CardProperties storedCard(const ContactValues &v)
{
    CardProperties card = parseCard(v[InfoType::Card]);
    // A field with no property behind it, or a property whose field is empty, says
    // the two went apart outside Pennacard (rows written by hand, an older
    // version): the card is brought in step with the fields then.
    std::array<bool, 32> held{};
    for (const CardProperty &c : card)
        held[roleIndex(c.role)] = true;
    bool inStep = held[roleIndex(CardRole::Name)] || held[roleIndex(CardRole::FormattedName)] ||
                  (v[InfoType::FirstName].isEmpty() && v[InfoType::MiddleName].isEmpty() &&
                   v[InfoType::LastName].isEmpty());
    inStep = inStep && held[roleIndex(CardRole::Photo)] == !v[InfoType::Photo].isEmpty();
    for (const SingleField &f : kSingleFields)
        inStep = inStep && held[roleIndex(f.role)] == !v[f.type].isEmpty();
    return inStep && !card.isEmpty() ? card : currentCard(v);
}

CardProperties currentCard(const ContactValues &v)
{
    if (v[InfoType::Card].isEmpty())
        return cardFromFields(v);
    CardProperties card = parseCard(v[InfoType::Card]);
    // Properties none of which stands behind a field are what a caller keeps beside
    // the fields (as older Pennacards did): the card is built around them.
    if (std::none_of(card.cbegin(), card.cend(),
                     [](const CardProperty &c) { return c.role != CardRole::None; })) {
        QList<ExtraProperty> kept;
        for (CardProperty &c : card)
            kept.append(std::move(c.property));
        return cardFromFields(v, kept);
    }
    ContactValues shown;
    fillFields(card, &shown);
    const Names names{v[InfoType::FirstName], v[InfoType::MiddleName], v[InfoType::LastName]};
    if (names != viewNames(card))
        updateNames(card, names);
    for (const SingleField &f : kSingleFields)
        if (shown[f.type] != v[f.type])
            updateSingleField(card, f, v[f.type]);
    const bool photoHeld = indexOfRole(card, CardRole::Photo) >= 0;
    if (v[InfoType::Photo].isEmpty() && photoHeld)
        card.removeIf([](const CardProperty &c) { return c.role == CardRole::Photo; });
    else if (!v[InfoType::Photo].isEmpty() && !photoHeld)
        card.append(CardProperty{CardRole::Photo, newProperty(CardRole::Photo, QString())});
    return card;
}

CardProperties cardFromFields(const ContactValues &values, const QList<ExtraProperty> &kept)
{
    CardProperties card;
    QList<ExtraProperty> others = kept;
    // A name's prefix and suffix, and a company's units, come as an N and an ORG of
    // their own (as CSV columns and older Pennacards keep them): they join the
    // properties behind the fields.
    QStringList nameParts, units;
    for (qsizetype i = 0; i < others.size(); ++i) {
        const ExtraProperty &p = others.at(i);
        if (!p.group.isEmpty())
            continue;
        if (nameParts.isEmpty() && named(p, "N")) {
            nameParts = splitEscapedValue(p.value, u';');
            others.removeAt(i--);
        } else if (units.isEmpty() && named(p, "ORG") && p.value.startsWith(u';') &&
                   !values[InfoType::Organization].isEmpty()) {
            units = splitEscapedValue(p.value, u';');
            others.removeAt(i--);
        }
    }
    const Names names{values[InfoType::FirstName], values[InfoType::MiddleName],
                      values[InfoType::LastName]};
    const QString full = composeFullName(names.first, names.middle, names.last);
    if (!full.isEmpty() || !nameParts.isEmpty())
        card.append({CardRole::Name, makeProperty("N", QString(), nameValue(names, nameParts))});
    if (!full.isEmpty())
        card.append(
            {CardRole::FormattedName, makeProperty("FN", QString(), escapeExtraValue(full))});
    // The order every version of our writer has used: numbers, e-mails, the company,
    // the address, the birthday, the web site, the notes.
    const SingleField order[] = {
        {CardRole::Phone1, InfoType::Phone1},
        {CardRole::Phone2, InfoType::Phone2},
        {CardRole::Phone3, InfoType::Phone3},
        {CardRole::Email1, InfoType::Email1},
        {CardRole::Email2, InfoType::Email2},
        {CardRole::Email3, InfoType::Email3},
        {CardRole::Email4, InfoType::Email4},
        {CardRole::Email5, InfoType::Email5},
        {CardRole::Organization, InfoType::Organization},
        {CardRole::Address, InfoType::Address},
        {CardRole::Birthday, InfoType::Birthday},
        {CardRole::Website, InfoType::Website},
        {CardRole::Notes, InfoType::Notes},
    };
    for (const SingleField &f : order) {
        if (values[f.type].isEmpty() ||
            (f.role == CardRole::Notes && withoutTrailingBreaks(values[f.type]).isEmpty()))
            continue;
        card.append({f.role, newProperty(f.role, values[f.type])});
        if (f.role == CardRole::Organization && !units.isEmpty()) {
            units[0] = card.constLast().property.value;
            card.last().property.value = units.join(u';');
        }
    }
    if (!values[InfoType::Photo].isEmpty())
        card.append({CardRole::Photo, newProperty(CardRole::Photo, QString())});
    for (ExtraProperty &p : others)
        card.append({CardRole::None, std::move(p)});
    for (CardRole r : {CardRole::Uid, CardRole::Revision}) {
        const InfoType t = r == CardRole::Uid ? InfoType::Uid : InfoType::Revision;
        if (!values[t].isEmpty())
            card.append({r, newProperty(r, values[t])});
    }
    return card;
}
