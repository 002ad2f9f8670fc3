/*
 * Maps each InfoType to the name stored in the database and to its panel label through one table
 * indexed by the enum's value, and maps a stored name back to its type.
 */
#include "contact/InfoType.h"

#include "common/TextNoop.h"

namespace
{
struct Entry {
    const char *name;
    const char *label;
};
// Rows must stay in InfoType's order, because every lookup indexes this table by the enumerator's
// value. Photo and the three types after the seventeen fields have empty labels.
constexpr Entry kEntries[kStoredInfoTypeCount] = {
    {"FirstName", TEXT_NOOP("First Name")},
    {"MiddleName", TEXT_NOOP("Middle Name")},
    {"LastName", TEXT_NOOP("Last Name")},
    {"Address", TEXT_NOOP("Address")},
    {"Organization", TEXT_NOOP("Organization")},
    {"Phone1", TEXT_NOOP("Phone (Cell)")},
    {"Phone2", TEXT_NOOP("Phone (Home)")},
    {"Phone3", TEXT_NOOP("Phone (Work)")},
    {"Email1", TEXT_NOOP("Email 1")},
    {"Email2", TEXT_NOOP("Email 2")},
    {"Email3", TEXT_NOOP("Email 3")},
    {"Email4", TEXT_NOOP("Email 4")},
    {"Email5", TEXT_NOOP("Email 5")},
    {"Website", TEXT_NOOP("Website")},
    {"Birthday", TEXT_NOOP("Birthday")},
    {"Notes", TEXT_NOOP("Notes")},
    {"Photo", TEXT_NOOP("")},
    {"Uid", TEXT_NOOP("")},
    {"Revision", TEXT_NOOP("")},
    {"Card", TEXT_NOOP("")},
};
} // namespace

QString infoTypeName(InfoType type)
{
    return QString::fromLatin1(kEntries[static_cast<int>(type)].name);
}

bool infoTypeFromName(const QString &name, InfoType *type)
{
    // A linear, case-sensitive search over all twenty names; `type` is written only when a name
    // matches, and is left untouched on false.
    for (int i = 0; i < kStoredInfoTypeCount; ++i) {
        if (name == QLatin1String(kEntries[i].name)) {
            *type = infoTypeAt(i);
            return true;
        }
    }
    return false;
}

QString infoTypeLabel(InfoType type)
{
    return QString::fromLatin1(kEntries[static_cast<int>(type)].label);
}
