/*
 * Maps each InfoType to a stored name and a display label through one table indexed by the type's
 * integer value, so the table's order must follow the enum's numbering. The reverse lookup
 * searches that table by exact, case-sensitive name. Photo has an empty label.
 */
#include "store/InfoType.h"

namespace {
struct Entry {
    const char *name;
    const char *label;
};
// Sized by kInfoTypeCount, so a table with more entries than that fails to compile; fewer leaves
// the remaining entries zeroed.
constexpr Entry kEntries[kInfoTypeCount] = {
    {"FirstName", "First Name"},     {"MiddleName", "Middle Name"},   {"LastName", "Last Name"},
    {"Address", "Address"},          {"Organization", "Organization"}, {"Phone1", "Phone (Cell)"},
    {"Phone2", "Phone (Home)"},      {"Phone3", "Phone (Work)"},      {"Email1", "Email 1"},
    {"Email2", "Email 2"},           {"Email3", "Email 3"},           {"Email4", "Email 4"},
    {"Email5", "Email 5"},           {"Website", "Website"},          {"Birthday", "Birthday"},
    {"Notes", "Notes"},              {"Photo", ""},
};
} // namespace

QString infoTypeName(InfoType type)
{
    return QString::fromLatin1(kEntries[static_cast<int>(type)].name);
}

bool infoTypeFromName(const QString &name, InfoType *type)
{
    // A linear search; on no match *type is left as it was and false is returned.
    for (int i = 0; i < kInfoTypeCount; ++i) {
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
