/*
 * Reads and writes a contact's groups, which live as the values of the card's CATEGORIES
 * properties. Names pass through appendGroup, which flattens line breaks, trims, drops empties and
 * skips case-insensitive duplicates. cardGroups works on a parsed card, while storedCardGroups
 * scans the stored text and parses only the lines that may hold CATEGORIES. setCardGroups folds
 * all CATEGORIES into one property, and setContactGroups applies it to the card that storedCard
 * brings in step with the fields.
 */
#include "contact/ContactGroups.h"

#include "contact/ExtraProperties.h"

namespace
{

bool isCategories(const ExtraProperty &p)
{
    return p.isNamed(QLatin1StringView("CATEGORIES"));
}

void appendGroup(QStringList *groups, QString name)
{
    // A line break inside a label would split the stored row: it reads as a blank.
    name.replace(u'\r', u' ').replace(u'\n', u' ');
    name = name.trimmed();
    if (!name.isEmpty() && !hasGroup(*groups, name))
        groups->append(name);
}

void appendValues(QStringList *groups, const QString &value, bool semicolons)
{
    // Splits on unescaped commas, so "Work,Family\,Friends" gives "Work" and "Family,Friends". A
    // 2.1 card also splits on semicolons, so "Work;Home" gives two groups.
    for (QStringView part : splitEscapedViews(value, u',')) {
        if (!semicolons) {
            appendGroup(groups, unescapeExtraValue(part));
            continue;
        }
        for (QStringView piece : splitEscapedViews(part, u';'))
            appendGroup(groups, unescapeExtraValue(piece));
    }
}

// "[Role\t][group.]NAME[;params]:value": whether NAME is CATEGORIES, without parsing.
bool mayBeCategoriesLine(QStringView line)
{
    // A loose filter that can also match other lines, such as a note mentioning categories. The
    // caller parses the line and checks its name before using it.
    return line.contains(QLatin1StringView("CATEGORIES"), Qt::CaseInsensitive);
}

} // namespace

QStringList cardGroups(const CardProperties &card)
{
    QStringList groups;
    const bool semicolons = cardVersion(card) == QLatin1String("2.1");
    for (const CardProperty &c : card)
        if (isCategories(c.property))
            appendValues(&groups, c.property.value, semicolons);
    return groups;
}

QStringList storedCardGroups(const QString &storedCard)
{
    if (!storedCard.contains(QLatin1StringView("CATEGORIES"), Qt::CaseInsensitive))
        return {};
    QStringList groups;
    bool semicolons = false;
    // The Version line must come before the CATEGORIES lines for its 2.1 to switch on semicolon
    // splitting.
    for (QStringView line : QStringView(storedCard).split(u'\n')) {
        const qsizetype tab = line.indexOf(u'\t');
        const qsizetype colon = line.indexOf(u':');
        // A tab before any colon marks a role prefix, which is stripped so the rest parses as a
        // property. A tab inside a value after the colon is left alone.
        if (tab >= 0 && (colon < 0 || tab < colon)) {
            if (line.startsWith(QLatin1StringView("Version\t")))
                semicolons = line.endsWith(QLatin1StringView(":2.1"));
            line = line.mid(tab + 1);
        }
        if (!mayBeCategoriesLine(line))
            continue;
        ExtraProperty p;
        if (parseExtraProperty(line, &p) && isCategories(p))
            appendValues(&groups, p.value, semicolons);
    }
    return groups;
}

QStringList parseGroupList(QStringView text)
{
    QStringList groups;
    // Commas here are not escapes, so a group name typed with a comma splits into two.
    for (QStringView part : text.split(u','))
        appendGroup(&groups, part.toString());
    return groups;
}

QString groupListText(const QStringList &groups)
{
    return groups.join(QLatin1String(", "));
}

bool sameGroup(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString groupKey(QStringView name)
{
    return name.toString().toCaseFolded();
}

bool hasGroup(const QStringList &groups, QStringView name)
{
    for (const QString &g : groups)
        if (sameGroup(g, name))
            return true;
    return false;
}

bool setCardGroups(CardProperties *card, const QStringList &groups)
{
    // The comparison is exact in order and case, so reordering or recasing a group still rewrites
    // the card.
    if (cardGroups(*card) == groups)
        return false;
    QStringList escaped;
    for (const QString &g : groups)
        escaped.append(escapeExtraValue(g));
    const QString value = escaped.join(u',');
    bool placed = false;
    for (qsizetype i = 0; i < card->size();) {
        ExtraProperty &p = (*card)[i].property;
        if (!isCategories(p)) {
            ++i;
            continue;
        }
        // Only the first CATEGORIES keeps its place and takes every group; later ones are removed.
        // An empty list removes them all.
        if (placed || groups.isEmpty()) {
            card->removeAt(i);
            continue;
        }
        p.value = value;
        placed = true;
        ++i;
    }
    if (!placed && !groups.isEmpty()) {
        CardProperty added;
        added.property.name = propertyName(u"CATEGORIES");
        added.property.value = value;
        // Before the UID and REV that close the cards Pennacard writes, else at the end.
        qsizetype at = card->size();
        while (at > 0 && (card->at(at - 1).role == CardRole::Uid ||
                          card->at(at - 1).role == CardRole::Revision))
            --at;
        card->insert(at, added);
    }
    return true;
}

QStringList contactGroups(const ContactValues &values)
{
    return storedCardGroups(values[InfoType::Card]);
}

bool setContactGroups(ContactValues *values, const QStringList &groups)
{
    CardProperties card = storedCard(*values);
    if (!setCardGroups(&card, groups))
        return false;
    (*values)[InfoType::Card] = joinCard(card);
    return true;
}

QStringList withGroup(QStringList groups, const QString &name)
{
    appendGroup(&groups, name);
    return groups;
}

QStringList withoutGroup(QStringList groups, QStringView name)
{
    groups.removeIf([name](const QString &g) { return sameGroup(g, name); });
    return groups;
}

QStringList renamedGroup(const QStringList &groups, QStringView from, const QString &to)
{
    QStringList out;
    // Going through appendGroup merges a renamed group into an existing one, so renaming "work" to
    // "Friends" in ["Work","Friends"] gives ["Friends"].
    for (const QString &g : groups)
        appendGroup(&out, sameGroup(g, from) ? to : g);
    return out;
}

QString groupsRowValue(const QStringList &groups)
{
    // appendGroup has already turned line breaks into blanks, so the newline separator splits back
    // into the same names.
    return groups.join(u'\n');
}

QStringList groupsFromRowValue(QStringView row)
{
    QStringList groups;
    // Without this check, splitting an empty row would yield one empty group.
    if (row.isEmpty())
        return groups;
    for (QStringView g : row.split(u'\n'))
        groups.append(g.toString());
    return groups;
}
