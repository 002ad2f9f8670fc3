#include "browse/GroupFilter.h"

#include "browse/ContactList.h"
#include "browse/NameCollation.h"

#include <QHash>

#include <algorithm>

bool GroupFilter::accepts(QStringView groups) const
{
    switch (mode) {
    case Mode::All:
        return true;
    case Mode::NoGroup:
        return groups.isEmpty();
    case Mode::InGroup:
        break;
    }
    if (groups.isEmpty())
        return false;
    for (QStringView g : groups.split(u'\n'))
        if (g.compare(group, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

GroupCounts countGroups(const QVector<ContactListEntry> &list)
{
    GroupCounts counts;
    counts.total = list.size();
    // Most contacts of a group share the very same row of groups: count the rows first,
    // and split each distinct row once.
    // The rows in the order they first come, so that a group is spelt as the first of
    // its contacts in the list spells it.
    QHash<QString, qint64> rows;
    QVector<QString> order;
    for (const ContactListEntry &e : list) {
        if (e.groups.isEmpty()) {
            ++counts.ungrouped;
            continue;
        }
        qint64 &n = rows[e.groups];
        if (n++ == 0)
            order.append(e.groups);
    }
    QHash<QString, qsizetype> byKey;
    for (const QString &row : std::as_const(order)) {
        const qint64 inRow = rows.value(row);
        for (QStringView g : QStringView(row).split(u'\n')) {
            const QString key = g.toString().toCaseFolded();
            auto found = byKey.constFind(key);
            if (found == byKey.cend()) {
                byKey.insert(key, counts.groups.size());
                counts.groups.append(GroupCount{g.toString(), inRow});
            } else {
                counts.groups[*found].count += inRow;
            }
        }
    }
    const NameCollation collator(listLocale());
    std::sort(counts.groups.begin(), counts.groups.end(),
              [&](const GroupCount &a, const GroupCount &b) {
                  return collator.compare(a.name, b.name) < 0;
              });
    return counts;
}
