#include "exchange/DuplicateFinder.h"

#include "common/TextUtil.h"

#include <QHash>
#include <QSet>

QVector<int> findDuplicatePositions(const ContactList &list)
{
    // Case folding is what QString::compare(..., Qt::CaseInsensitive) compares by, so two
    // names that compare equal there share one folded key here, and the walk stays linear.
    QSet<QString> seen;
    seen.reserve(list.size());
    QVector<int> duplicates;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString key = trimControlChars(list.at(i).fullName).toCaseFolded();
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
        const QString key = trimControlChars(list.at(i).fullName).toCaseFolded();
        auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            groupOf.insert(key, groups.size());
            groups.append(QVector<int>{int(i)});
        } else {
            groups[*it].append(int(i));
        }
    }
    groups.removeIf([](const QVector<int> &g) { return g.size() < 2; });
    return groups;
}
