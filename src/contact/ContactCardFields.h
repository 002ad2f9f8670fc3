#pragma once
// What the reading and the updating of a card share: the fields that stand behind one
// property, the names of a card, and how a property shows as its field. Private to
// the contact folder.
#include "contact/ContactCard.h"

namespace CardFields
{

// The fields that stand behind exactly one property, with their roles.
struct SingleField {
    CardRole role;
    InfoType type;
};

inline constexpr SingleField kSingleFields[] = {
    {CardRole::Address, InfoType::Address},   {CardRole::Organization, InfoType::Organization},
    {CardRole::Phone1, InfoType::Phone1},     {CardRole::Phone2, InfoType::Phone2},
    {CardRole::Phone3, InfoType::Phone3},     {CardRole::Email1, InfoType::Email1},
    {CardRole::Email2, InfoType::Email2},     {CardRole::Email3, InfoType::Email3},
    {CardRole::Email4, InfoType::Email4},     {CardRole::Email5, InfoType::Email5},
    {CardRole::Website, InfoType::Website},   {CardRole::Birthday, InfoType::Birthday},
    {CardRole::Notes, InfoType::Notes},       {CardRole::Uid, InfoType::Uid},
    {CardRole::Revision, InfoType::Revision},
};

struct Names {
    QString first, middle, last;
    bool operator==(const Names &) const = default;
};

bool named(const ExtraProperty &p, const char *upper);
// A note's text without the line breaks and blank lines at its end.
QString withoutTrailingBreaks(QString text);
QString parameterValue(const ExtraProperty &p, QLatin1StringView key);
// The field a property stands behind, as the field shows it.
QString fieldValue(CardRole role, const ExtraProperty &p);
Names namesOf(const ExtraProperty &n);
// The names the fields show (see ContactCard.cpp).
Names viewNames(const CardProperties &card);
// The fields of a card whose roles are given, but the photo.
void fillFields(const CardProperties &card, ContactValues *values);
int roleIndex(CardRole role);
qsizetype indexOfRole(const CardProperties &card, CardRole role);

} // namespace CardFields
