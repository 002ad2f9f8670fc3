#pragma once
// Finds the entries of the contact list whose full names repeat an earlier entry's.
#include "browse/ContactList.h"

#include <QVector>

// Positions (ascending) of the entries to delete: every entry whose trimmed fullName
// equals, without regard to case, that of an entry before it. The first of each name stays.
QVector<int> findDuplicatePositions(const ContactList &list);
