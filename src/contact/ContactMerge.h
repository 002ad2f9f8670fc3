#pragma once
// Merging the contacts of one person into one without losing a value.
#include "contact/InfoType.h"

#include <QVector>

// The first contact with every value of the others added: its empty fields filled,
// differing phones and e-mails in free slots of their kind, notes joined with a line
// break, the first photo kept; what still does not fit is appended to the notes as
// "Label: value" lines.
ContactValues mergeContactValues(const QVector<ContactValues> &group);
