#pragma once
// Finds the entries of the contact list whose full names repeat an earlier entry's.
#include "browse/ContactList.h"

#include <QVector>

// Positions (ascending) of the entries to delete: every entry whose trimmed fullName
// equals, without regard to case, that of an entry before it. The first of each name stays.
QVector<int> findDuplicatePositions(const ContactList &list);

// The same names as groups: each group the positions (ascending) of the entries that
// share one full name, the first being the one that stays. Only names that repeat.
QVector<QVector<int>> findDuplicateGroups(const ContactList &list);
