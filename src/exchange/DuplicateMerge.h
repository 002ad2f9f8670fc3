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
                           QStringList *names);

// Reads the values of every contact of the groups (each group's first is the one kept)
// and works out the merged values. False, with the store's lastError, when reading fails.
[[nodiscard]] bool planMerge(ContactStore &store, qint64 bookId,
                             const QVector<QVector<qint64>> &numbers, const QStringList &names,
                             QVector<MergeGroup> *groups);

// Merges each group: the kept contact gets the merged values, the others go to the trash.
// Each group is its own short transaction; false at the first that fails.
[[nodiscard]] bool applyMerge(ContactStore &store, qint64 bookId,
                              const QVector<MergeGroup> &groups);
// Takes a merge back: the others come back from the trash, the kept one gets its values.
[[nodiscard]] bool undoMerge(ContactStore &store, qint64 bookId, const QVector<MergeGroup> &groups);
