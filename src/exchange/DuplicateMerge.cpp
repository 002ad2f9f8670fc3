/*
 * Turns duplicate-name groups into contact numbers, plans each merge from values read once,
 * applies the plans through the store, and can take them back. The calls go in this order:
 * duplicateNumberGroups, then planMerge, then applyMerge. undoMerge takes the groups as applyMerge
 * left them, because it restores their rewritten keptBefore.
 */
#include "exchange/DuplicateMerge.h"

#include "contact/ContactMerge.h"
#include "exchange/DuplicateFinder.h"
#include "store/ContactStore.h"

#include <QHash>

#include <algorithm>
#include <utility>

void duplicateNumberGroups(const ContactList &list, QVector<QVector<qint64>> *numbers,
                           QStringList *names)
{
    // Each group's positions become the entries' ids. names gets the first entry's full name, so
    // numbers and names match by index.
    for (const QVector<int> &positions : findDuplicateGroups(list)) {
        QVector<qint64> group;
        for (int position : positions)
            group.append(list.at(position).id);
        numbers->append(group);
        if (names)
            names->append(list.at(positions.constFirst()).fullName);
    }
}

bool planMerge(ContactStore &store, qint64 bookId, const QVector<QVector<qint64>> &numbers,
               const QStringList &names, QVector<MergeGroup> *groups)
{
    QVector<qint64> all;
    for (const QVector<qint64> &group : numbers)
        all += group;
    // A contact named in several groups is read once: sort and unique leave each number a single
    // time, and the callback maps read index i back to all[i].
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    QHash<qint64, ContactValues> values;
    values.reserve(all.size());
    if (!store.readContacts(
            bookId, all, [&](qsizetype i, const ContactValues &v) { values.insert(all.at(i), v); }))
        return false;
    for (qsizetype g = 0; g < numbers.size(); ++g) {
        const QVector<qint64> &group = numbers.at(g);
        // Groups with fewer than two numbers are skipped, so groups can end up shorter than
        // numbers. A number absent from values yields a default ContactValues, and a missing name
        // yields an empty string.
        if (group.size() < 2)
            continue;
        MergeGroup planned;
        planned.name = names.value(g);
        planned.keptNo = group.constFirst();
        planned.keptBefore = values.value(planned.keptNo);
        QVector<ContactValues> members;
        for (qint64 no : group)
            members.append(values.value(no));
        planned.merged = mergeIntoFirst(members);
        planned.otherNos = group.mid(1);
        groups->append(std::move(planned));
    }
    return true;
}

bool applyMerge(ContactStore &store, qint64 bookId, QVector<MergeGroup> *groups, qsizetype *merged)
{
    QVector<QVector<qint64>> numbers;
    numbers.reserve(groups->size());
    for (const MergeGroup &group : std::as_const(*groups))
        numbers.append(QVector<qint64>{group.keptNo} + group.otherNos);
    QVector<ContactValues> before;
    const bool ok = store.mergeContactGroups(bookId, numbers, {}, &before);
    // before can be shorter than groups when the store stops part-way. Only the first
    // before.size() groups get keptBefore replaced, and that count is reported as merged.
    for (qsizetype i = 0; i < before.size(); ++i)
        (*groups)[i].keptBefore = before.at(i);
    if (merged)
        *merged = before.size();
    return ok;
}

bool undoMerge(ContactStore &store, qint64 bookId, const QVector<MergeGroup> &groups)
{
    for (const MergeGroup &group : groups) {
        // saveContact takes the number by pointer, so a local copy is passed. The loop stops at
        // the first failing group, leaving later groups merged.
        qint64 kept = group.keptNo;
        if (!store.restoreContacts(group.otherNos) ||
            !store.saveContact(bookId, &kept, group.keptBefore))
            return false;
    }
    return true;
}
