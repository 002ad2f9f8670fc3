/*
 * Finds the entries of a contact list whose full names repeat, in one pass that keys each entry on
 * its trimmed, search-folded full name. The flat form gives each later repeat, and the grouped
 * form gives every repeated name's positions with the first one kept.
 */
#include "exchange/DuplicateFinder.h"

#include "browse/TextFolding.h"
#include "common/TextUtil.h"

#include <QHash>
#include <QSet>

QVector<int> findDuplicatePositions(const ContactList &list)
{
    // Names that the search takes for one ("Müller", "MULLER") share one folded key,
    // and the walk stays linear.
    QSet<QString> seen;
    seen.reserve(list.size());
    QVector<int> duplicates;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString key = foldForSearch(trimControlChars(list.at(i).fullName));
        // For example, names "Ann", "Bob", "Ann" give positions {2} here and groups {{0, 2}}
        // below.
        if (seen.contains(key))
            duplicates.append(int(i));
        else
            seen.insert(key);
    }
    return duplicates;
}

QVector<QVector<int>> findDuplicateGroups(const ContactList &list)
{
    QHash<QString, qsizetype> groupOf;
    QVector<QVector<int>> groups;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString key = foldForSearch(trimControlChars(list.at(i).fullName));
        auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            // groupOf maps a key to its group's index, so a repeat appends in constant time.
            // Groups stay in the order of each name's first appearance.
            groupOf.insert(key, groups.size());
            groups.append(QVector<int>{int(i)});
        } else {
            groups[*it].append(int(i));
        }
    }
    // Single-entry groups are dropped only after the walk, because removing them earlier would
    // shift the indices stored in groupOf.
    groups.removeIf([](const QVector<int> &g) { return g.size() < 2; });
    return groups;
}
