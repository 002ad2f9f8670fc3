#pragma once
// Merging groups of contacts of one book into their first contact: first the plan (what
// each merge keeps, read before anything changes, so it can be shown and taken back),
// then the merge itself.
#include "browse/ContactList.h"
#include "contact/InfoType.h"

#include <QString>
#include <QVector>

class ContactStore;

// One contact merged with others: the kept one before and after, the ones trashed.
// The plan's values are what the dialog shows; the merge itself reads them again.
struct MergeGroup {
    QString name; // the shown name of the group
    qint64 keptNo = 0;
    ContactValues keptBefore;
    ContactValues merged;
    QVector<qint64> otherNos;
};

// The groups of equal full names among the list's entries (as the duplicate search
// finds them), as contact numbers in list order with the shown name of each group.
void duplicateNumberGroups(const ContactList &list, QVector<QVector<qint64>> *numbers,
                           QStringList *names = nullptr);

// Reads the values of every contact of the groups (each group's first is the one kept)
// and works out the merged values. False, with the store's lastError, when reading fails.
[[nodiscard]] bool planMerge(ContactStore &store, qint64 bookId,
                             const QVector<QVector<qint64>> &numbers, const QStringList &names,
                             QVector<MergeGroup> *groups);

// Merges each group through ContactStore::mergeContactGroups, which reads the values
// inside its transactions, so a change saved since the plan was made is merged too
// rather than overwritten. Each merged group's keptBefore becomes what its kept
// contact held just before; *merged tells how many groups (in order) were merged,
// also when it fails part-way.
[[nodiscard]] bool applyMerge(ContactStore &store, qint64 bookId, QVector<MergeGroup> *groups,
                              qsizetype *merged = nullptr);
// Takes a merge back: the others come back from the trash, the kept one gets its values.
[[nodiscard]] bool undoMerge(ContactStore &store, qint64 bookId, const QVector<MergeGroup> &groups);
