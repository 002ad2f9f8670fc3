/*
 * Gives properties of a stored card the role of the contact field they stand behind, and reads the
 * field values from them. A stored card holds one property per line, prefixed by "Tag\t" when the
 * property has a role; parseCard and joinCard read and write this form, so roles survive storage.
 * bindCard marks the roles already present and runs the placers for names, phones, address and
 * simple kinds, each taking only free slots. It then fills the fields from the placed properties
 * and stores the joined card. Properties left without a role, and the components of N and ORG that
 * no field shows, come back from keptProperties and propertiesBeyondFields.
 */
#include "contact/ContactCard.h"

#include "contact/ContactCardFields.h"

#include "common/SimdScan.h"
#include "common/TextUtil.h"
#include "contact/Birthday.h"
#include "contact/ContactIdentity.h"

#include <QDateTime>

#include <algorithm>
#include <array>

namespace CardFields
{

struct RoleEntry {
    CardRole role;
    const char *tag;
};

const RoleEntry kRoles[] = {
    {CardRole::Version, "Version"},
    {CardRole::FormattedName, "FormattedName"},
    {CardRole::Name, "Name"},
    {CardRole::Address, "Address"},
    {CardRole::Organization, "Organization"},
    {CardRole::Phone1, "Phone1"},
    {CardRole::Phone2, "Phone2"},
    {CardRole::Phone3, "Phone3"},
    {CardRole::Email1, "Email1"},
    {CardRole::Email2, "Email2"},
    {CardRole::Email3, "Email3"},
    {CardRole::Email4, "Email4"},
    {CardRole::Email5, "Email5"},
    {CardRole::Website, "Website"},
    {CardRole::Birthday, "Birthday"},
    {CardRole::Notes, "Notes"},
    {CardRole::Photo, "Photo"},
    {CardRole::Uid, "Uid"},
    {CardRole::Revision, "Revision"},
};

// An empty tag is returned for a role missing from the table.
const char *roleTag(CardRole role)
{
    for (const RoleEntry &e : kRoles)
        if (e.role == role)
            return e.tag;
    return "";
}

// An unknown tag gives None, and parseCard then leaves the whole line, tag included, to the
// property parser.
CardRole roleFromTag(QStringView tag)
{
    for (const RoleEntry &e : kRoles)
        if (tag == QLatin1StringView(e.tag))
            return e.role;
    return CardRole::None;
}

bool named(const ExtraProperty &p, const char *upper)
{
    return p.isNamed(QLatin1StringView(upper));
}

// A note keeps its blanks, a leading "=" and its inner empty lines as written; line
// breaks and lines of blanks at its end are no part of it.
QString withoutTrailingBreaks(QString text)
{
    // Each round strips trailing CR/LF and drops the last line if it is blank: "Hi\r\n\r\n  \r\n"
    // becomes "Hi". A text that is blank throughout ends empty.
    for (;;) {
        qsizetype end = text.size();
        while (end > 0 && (text.at(end - 1) == u'\r' || text.at(end - 1) == u'\n'))
            --end;
        qsizetype lineStart = end;
        while (lineStart > 0 && text.at(lineStart - 1) != u'\r' && text.at(lineStart - 1) != u'\n')
            --lineStart;
        bool blankLine = true;
        // A line is blank when it holds only codes 0 to 32; the first other character ends the
        // check.
        for (qsizetype i = lineStart; i < end && blankLine; ++i)
            blankLine = text.at(i).unicode() <= 32;
        text.truncate(blankLine ? lineStart : end);
        if (!blankLine || lineStart == 0)
            return text;
    }
}

// A text value as one line of a field: escapes undone, line breaks as blanks.
QString fieldText(QStringView value)
{
    // Line breaks left by unescaping become blanks, which cleanVCardValue then trims or collapses.
    return cleanVCardValue(unescapeExtraValue(value, u" "));
}

QString parameterValue(const ExtraProperty &p, QLatin1StringView key)
{
    return p.parameter(key).toString();
}

bool isPreferred(const ExtraProperty &p)
{
    // Either a "pref" type or a PREF parameter with any non-empty value marks the property.
    return p.hasType(QLatin1StringView("pref")) ||
           !p.parameter(QLatin1StringView("PREF")).isEmpty();
}

// Whether a text value surely shows as something: a character that is no blank,
// separator or escape, with no backslash before it. False says "look closer",
// so that placing a card's properties need not decode each value twice.
bool surelyHoldsText(QStringView value, bool firstComponentOnly = false)
{
    // '=' is skipped because cleanVCardValue drops a leading '='. With firstComponentOnly, a ';'
    // before any text means the first component may be empty, so the answer is "look closer".
    // Example: "tel:+49" is true at '+'; " ;=" is false.
    if (value.startsWith(QLatin1StringView("tel:"), Qt::CaseInsensitive))
        value = value.sliced(4);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c == u'\\')
            return false;
        if (c == u';' && firstComponentOnly)
            return false;
        if (c > 32 && c != u';' && c != u'=')
            return true;
    }
    return false;
}

QString phoneNumber(QStringView value)
{
    // Trimming comes before the "tel:" check so that a padded " tel:+49 1" loses its prefix too.
    QStringView v = value.trimmed();
    if (v.startsWith(QLatin1StringView("tel:"), Qt::CaseInsensitive))
        v = v.sliced(4);
    return fieldText(v);
}

QString addressValue(const QString &value)
{
    // Without an escape the parts are the value as it stands.
    if (!value.contains(u'\\'))
        return cleanVCardValue(value);
    QString out;
    const auto parts = splitEscapedViews(value, u';');
    // Components are split at unescaped ';' and joined back with ';' after their escapes are
    // undone.
    for (qsizetype k = 0; k < parts.size(); ++k) {
        if (k > 0)
            out += u';';
        // A ";" inside a part would move every part after it in the stored form.
        out += unescapeExtraValue(parts.at(k), u" ").replace(u';', u' ');
    }
    return cleanVCardValue(out);
}

// The field a property stands behind, as the field shows it.
QString fieldValue(CardRole role, const ExtraProperty &p)
{
    switch (role) {
    case CardRole::Phone1:
    case CardRole::Phone2:
    case CardRole::Phone3:
        return phoneNumber(p.value);
    case CardRole::Organization:
        // Only the first ORG component is shown; the others are handed back by
        // propertiesBeyondFields.
        return fieldText(splitEscapedViews(p.value, u';').front());
    case CardRole::Address:
        return addressValue(p.value);
    case CardRole::Birthday:
        // The X-APPLE-OMIT-YEAR parameter names a placeholder year that normalizeVCardBirthday
        // turns into "--MM-DD".
        return normalizeVCardBirthday(unescapeExtraValue(p.value),
                                      parameterValue(p, QLatin1StringView("X-APPLE-OMIT-YEAR")));
    case CardRole::Notes:
        // Notes keep their line breaks as CRLF, unlike other text fields, which flatten them to
        // blanks.
        return withoutTrailingBreaks(unescapeExtraValue(p.value, u"\r\n"));
    case CardRole::Uid:
        return trimControlChars(unescapeExtraValue(p.value));
    case CardRole::Revision:
        // The revision value is only trimmed; its escapes stay as written.
        return trimControlChars(p.value);
    default:
        return fieldText(p.value);
    }
}

Names namesOf(const ExtraProperty &n)
{
    const auto parts = splitEscapedViews(n.value, u';');
    // Components past the end read as empty, so a short N still gives three names.
    auto part = [&](qsizetype k) { return k < parts.size() ? fieldText(parts.at(k)) : QString(); };
    // "N:Meier" is a family name like "N:Meier;;;;".
    return Names{part(1), part(2), part(0)};
}

// The names the fields show: N's, else the FN of a card whose N names nobody. A
// company's card (its FN is its organisation, or it says it shows as a company) and
// a card whose FN our writer made for a nameless contact have no names: they are
// listed by their FN.
Names viewNames(const CardProperties &card)
{
    Names names;
    const ExtraProperty *formattedName = nullptr;
    const ExtraProperty *organization = nullptr;
    bool noName = false;
    for (const CardProperty &c : card) {
        if (c.role == CardRole::Name)
            names = namesOf(c.property);
        else if (c.role == CardRole::FormattedName)
            formattedName = &c.property;
        else if (c.role == CardRole::Organization)
            organization = &c.property;
        else if (named(c.property, "X-PENNACARD-NO-NAME"))
            noName = true;
        else if (named(c.property, "X-ABSHOWAS") &&
                 c.property.value.trimmed().compare(QLatin1String("COMPANY"),
                                                    Qt::CaseInsensitive) == 0)
            noName = true;
    }
    // Any name in N, a no-name or company marker, or a missing FN keeps N's names as they are,
    // blank or not.
    if (!names.first.isEmpty() || !names.middle.isEmpty() || !names.last.isEmpty() || noName ||
        !formattedName)
        return names;
    const QString formatted = fieldText(formattedName->value);
    // An FN equal to the shown organisation counts as a company label: "FN:Acme" with
    // "ORG:Acme;Sales" leaves the names blank.
    if (!organization || formatted != fieldValue(CardRole::Organization, *organization))
        names.first = formatted;
    return names;
}

// The fields of a card whose roles are given, but the photo.
void fillFields(const CardProperties &card, ContactValues *values)
{
    const Names names = viewNames(card);
    (*values)[InfoType::FirstName] = names.first;
    (*values)[InfoType::MiddleName] = names.middle;
    (*values)[InfoType::LastName] = names.last;
    // Every single field is cleared first, so a field whose property is gone ends empty rather
    // than keeping an old value.
    for (const SingleField &f : kSingleFields)
        (*values)[f.type].clear();
    QStringList notes;
    for (const CardProperty &c : card) {
        if (c.role == CardRole::Notes) {
            notes.append(fieldValue(c.role, c.property));
            continue;
        }
        // If two properties carry the same role, as stored tags allow, the later one's value
        // stands.
        for (const SingleField &f : kSingleFields)
            if (f.role == c.role)
                (*values)[f.type] = fieldValue(c.role, c.property);
    }
    (*values)[InfoType::Notes] = notes.join(QLatin1StringView("\r\n"));
}

// Indexes the 32-entry table of taken roles.
int roleIndex(CardRole role)
{
    return int(role);
}

// Places the phones without a role: the slot of their kind first, then (as read) any free one.
void placePhones(CardProperties &card, std::array<bool, 32> &taken, CardPlacement placement)
{
    const CardRole phoneSlots[3] = {CardRole::Phone1, CardRole::Phone2, CardRole::Phone3};
    // Kinds match slots by position: cell to Phone1, home to Phone2, work to Phone3.
    const char *kinds[3] = {"cell", "home", "work"};
    QList<qsizetype> waiting;
    for (qsizetype i = 0; i < card.size(); ++i) {
        CardProperty &c = card[i];
        // Only TEL properties still without a role and holding some number take part; the cheap
        // scan saves decoding most values.
        if (c.role != CardRole::None || !named(c.property, "TEL") ||
            (!surelyHoldsText(c.property.value) && phoneNumber(c.property.value).isEmpty()))
            continue;
        const ExtraProperty &tel = c.property;
        // A fax or pager number in a calling slot gets called: it stays beside them.
        if (tel.hasType(QLatin1StringView("fax")) || tel.hasType(QLatin1StringView("pager")))
            continue;
        bool typed = false;
        // A number typed both cell and home takes the cell slot if free, else the home slot; the
        // loop ends once a role is set.
        for (int s = 0; s < 3 && c.role == CardRole::None; ++s) {
            if (!tel.hasType(QLatin1StringView(kinds[s])))
                continue;
            typed = true;
            if (!taken[roleIndex(phoneSlots[s])]) {
                c.role = phoneSlots[s];
                taken[roleIndex(phoneSlots[s])] = true;
            }
        }
        // A typed number whose own slots are all taken waits only under AnyFreeSlot; untyped
        // numbers always wait.
        if (c.role == CardRole::None && (!typed || placement == CardPlacement::AnyFreeSlot))
            waiting.append(i);
    }
    // Waiting numbers fill the first free slots in read order. Example: work, untyped, cell give
    // Phone3, then Phone1, and the untyped number takes Phone2.
    for (qsizetype i : waiting) {
        for (CardRole slot : phoneSlots) {
            if (!taken[roleIndex(slot)]) {
                card[i].role = slot;
                taken[roleIndex(slot)] = true;
                break;
            }
        }
    }
}

// The address shown is the preferred one, else the first home address, else the first.
void placeAddress(CardProperties &card, std::array<bool, 32> &taken)
{
    // A stored Address role already settled which address is shown.
    if (taken[roleIndex(CardRole::Address)])
        return;
    qsizetype shown = -1, home = -1, first = -1;
    for (qsizetype i = 0; i < card.size(); ++i) {
        const CardProperty &c = card.at(i);
        // An ADR whose components are all blank, such as ";;;;;;", is no address and stays without
        // a role.
        if (c.role != CardRole::None || !named(c.property, "ADR") ||
            (!surelyHoldsText(c.property.value) &&
             QString(addressValue(c.property.value)).remove(u';').trimmed().isEmpty()))
            continue;
        if (first < 0)
            first = i;
        if (home < 0 && c.property.hasType(QLatin1StringView("home")))
            home = i;
        if (shown < 0 && isPreferred(c.property))
            shown = i;
    }
    // A preferred address wins, then the first home address, then the first address read.
    if (shown < 0)
        shown = home >= 0 ? home : first;
    if (shown >= 0) {
        card[shown].role = CardRole::Address;
        taken[roleIndex(CardRole::Address)] = true;
    }
}

// Properties that stand behind the first free field of their kind.
void placeSimple(CardProperties &card, std::array<bool, 32> &taken)
{
    struct Kind {
        const char *name;
        std::initializer_list<CardRole> roles;
    };
    const Kind kinds[] = {
        {"FN", {CardRole::FormattedName}},
        {"EMAIL",
         {CardRole::Email1, CardRole::Email2, CardRole::Email3, CardRole::Email4,
          CardRole::Email5}},
        {"URL", {CardRole::Website}},
        {"ORG", {CardRole::Organization}},
        {"BDAY", {CardRole::Birthday}},
        {"UID", {CardRole::Uid}},
        {"REV", {CardRole::Revision}},
        {"VERSION", {CardRole::Version}},
    };
    // Every NOTE gets the Notes role, so several notes are all shown, joined by fillFields.
    for (CardProperty &c : card) {
        if (c.role != CardRole::None)
            continue;
        if (named(c.property, "NOTE")) {
            c.role = CardRole::Notes;
            continue;
        }
        for (const Kind &k : kinds) {
            if (!named(c.property, k.name))
                continue;
            const CardRole first = *k.roles.begin();
            // A birthday's value is read as a date: only that says whether it holds one.
            const bool surely = first != CardRole::Birthday &&
                                surelyHoldsText(c.property.value, first == CardRole::Organization);
            // Properties with empty values get no role and stay beyond the fields; VERSION is
            // placed even when blank.
            if (first != CardRole::Version && !surely && fieldValue(first, c.property).isEmpty())
                break;
            // The first free slot of the kind is taken; a sixth EMAIL finds none and keeps no
            // role.
            for (CardRole r : k.roles) {
                if (!taken[roleIndex(r)]) {
                    c.role = r;
                    taken[roleIndex(r)] = true;
                    break;
                }
            }
            break;
        }
    }
}

// The N that names the card: the last one naming somebody ("N:;;;;" names nobody and
// leaves an earlier N be), else the first.
void placeName(CardProperties &card, std::array<bool, 32> &taken)
{
    if (taken[roleIndex(CardRole::Name)])
        return;
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < card.size(); ++i) {
        const CardProperty &c = card.at(i);
        // A grouped N, such as "item1.N", is never chosen.
        if (c.role != CardRole::None || !c.property.group.isEmpty() || !named(c.property, "N"))
            continue;
        // The first N is the fallback; later ones replace it only if they name somebody.
        if (chosen < 0) {
            chosen = i;
            continue;
        }
        const Names n = namesOf(c.property);
        if (!(n.first.isEmpty() && n.middle.isEmpty() && n.last.isEmpty()))
            chosen = i;
    }
    if (chosen >= 0) {
        card[chosen].role = CardRole::Name;
        taken[roleIndex(CardRole::Name)] = true;
    }
}

qsizetype indexOfRole(const CardProperties &card, CardRole role)
{
    for (qsizetype i = 0; i < card.size(); ++i)
        if (card.at(i).role == role)
            return i;
    return -1;
}

} // namespace CardFields

using namespace CardFields;

CardProperties parseCard(const QString &stored)
{
    CardProperties card;
    // One entry per line is reserved, an upper bound since empty lines are skipped.
    card.reserve(stored.count(u'\n') + 1);
    for (QStringView line : QStringView(stored).tokenize(u'\n', Qt::SkipEmptyParts)) {
        CardProperty c;
        const qsizetype tab = line.indexOf(u'\t');
        // tab > 0 rules out an empty tag. Only a known tag is stripped, so any other text before a
        // tab stays part of the property line.
        if (tab > 0) {
            const CardRole role = roleFromTag(line.first(tab));
            if (role != CardRole::None) {
                c.role = role;
                line = line.sliced(tab + 1);
            }
        }
        // Lines the property parser rejects are dropped from the card.
        if (parseExtraProperty(line, &c.property))
            card.append(std::move(c));
    }
    return card;
}

QString joinCard(const CardProperties &card)
{
    qsizetype size = 0;
    for (const CardProperty &c : card) {
        const ExtraProperty &p = c.property;
        // The extra 20 per property is an estimate for the tag, tab, separators and newline;
        // reserve only avoids regrowth.
        size += p.group.size() + p.name.size() + p.params.size() + p.value.size() + 20;
    }
    QString out;
    out.reserve(size);
    for (const CardProperty &c : card) {
        // Lines are separated by '\n' with none at the end, the form parseCard splits.
        if (!out.isEmpty())
            out += u'\n';
        // Only placed properties carry a tag, so their roles survive the next parseCard.
        if (c.role != CardRole::None) {
            out += QLatin1StringView(roleTag(c.role));
            out += u'\t';
        }
        c.property.appendLine(out);
    }
    return out;
}

QString cardVersion(const CardProperties &card)
{
    const qsizetype at = indexOfRole(card, CardRole::Version);
    // The Version role's value is trimmed; the result is empty when the card has no placed
    // VERSION.
    return at < 0 ? QString() : card.at(at).property.value.trimmed();
}

bool isKeptBeyondFields(const CardProperty &c)
{
    const ExtraProperty &p = c.property;
    // PRODID, PROFILE and the no-name marker are dropped, as are blank values; every other
    // unplaced property is kept.
    return c.role == CardRole::None && !named(p, "PRODID") && !named(p, "PROFILE") &&
           !named(p, "X-PENNACARD-NO-NAME") && !QStringView(p.value).trimmed().isEmpty();
}

QList<ExtraProperty> keptProperties(const CardProperties &card)
{
    QList<ExtraProperty> out;
    for (const CardProperty &c : card)
        if (isKeptBeyondFields(c))
            out.append(c.property);
    return out;
}

QList<ExtraProperty> propertiesBeyondFields(const QString &storedCard)
{
    const CardProperties card = parseCard(storedCard);
    QList<ExtraProperty> out;
    for (const CardProperty &c : card) {
        if (c.role != CardRole::Name && c.role != CardRole::Organization)
            continue;
        QStringList parts = splitEscapedValue(c.property.value, u';');
        // N shows three components and ORG shows one. Example: "N:Meier;Anna;;Dr.;" is kept as
        // ";;;Dr.;" because a later component holds text.
        const qsizetype shown = c.role == CardRole::Name ? 3 : 1;
        bool more = false;
        for (qsizetype k = 0; k < parts.size(); ++k) {
            if (k < shown)
                parts[k].clear();
            else
                more = more || !parts.at(k).trimmed().isEmpty();
        }
        if (!more)
            continue;
        ExtraProperty p = c.property;
        p.value = parts.join(u';');
        out.append(p);
    }
    out += keptProperties(card);
    return out;
}

QList<ExtraProperty> keptProperties(const QString &storedCard)
{
    return keptProperties(parseCard(storedCard));
}

void bindCard(CardProperties &card, ContactValues *values, CardPlacement placement)
{
    // Roles read from stored tags are marked first, so the placers never give a second property
    // the same slot.
    std::array<bool, 32> taken{};
    for (const CardProperty &c : card)
        taken[roleIndex(c.role)] = true;
    // The placers touch only properties still without a role. Fields are filled after all
    // placement, and the card is joined with its new roles.
    placeName(card, taken);
    placePhones(card, taken, placement);
    placeAddress(card, taken);
    placeSimple(card, taken);
    fillFields(card, values);
    (*values)[InfoType::Card] = joinCard(card);
}

CardRole cardRoleOf(InfoType field)
{
    // The photo is checked first because fillFields leaves the photo out and kSingleFields is not
    // searched for it.
    if (field == InfoType::Photo)
        return CardRole::Photo;
    for (const SingleField &f : kSingleFields)
        if (f.type == field)
            return f.role;
    return CardRole::None;
}

QString fieldCustomLabel(const QString &storedCard, InfoType field)
{
    const CardRole role = cardRoleOf(field);
    // Fields without a role, and empty cards, have no label.
    if (role == CardRole::None || storedCard.isEmpty())
        return QString();
    const CardProperties card = parseCard(storedCard);
    const qsizetype at = indexOfRole(card, role);
    // Only a grouped property, such as "item1.TEL", can carry a label: the X-ABLABEL of the same
    // group, compared case-insensitively, supplies it.
    if (at < 0 || card.at(at).property.group.isEmpty())
        return QString();
    for (const CardProperty &c : card)
        if (named(c.property, "X-ABLABEL") &&
            c.property.group.compare(card.at(at).property.group, Qt::CaseInsensitive) == 0)
            return appleLabelText(c.property.value);
    return QString();
}
