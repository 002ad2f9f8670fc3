#pragma once
// Merging the contacts of one person into one without losing a value.
#include "contact/InfoType.h"

#include <QVector>

// The first contact with every value of the others added, card and all: its empty
// fields filled, each with the other card's property (its types, parameters and
// group); a differing phone in the free slot of its kind, else kept as a number of
// that kind beside the slots; e-mails in free slots; notes joined with a line break;
// the others' kept properties added; the first photo kept. What still does not fit
// is appended to the notes as "Label: value" lines.
ContactValues mergeIntoFirst(const QVector<ContactValues> &group);
