#include "contact/ContactMerge.h"

// Placeholder until merging is built: the first contact as it is.
ContactValues mergeContactValues(const QVector<ContactValues> &group)
{
    return group.isEmpty() ? ContactValues{} : group.constFirst();
}
