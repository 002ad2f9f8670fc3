#pragma once
// The seventeen fields of a contact, in the order the details panel writes them,
// then what a contact keeps beside them: the card's UID and REV, and the card
// itself (ContactCard.h), of which the fields are a view.
#include <QString>
#include <QTypeInfo>
#include <array>

enum class InfoType {
    FirstName,
    MiddleName,
    LastName,
    Address,
    Organization,
    Phone1,
    Phone2,
    Phone3,
    Email1,
    Email2,
    Email3,
    Email4,
    Email5,
    Website,
    Birthday,
    Notes,
    Photo,
    Uid,
    Revision,
    Card,
};

// The seventeen fields the details panel and the CSV columns show.
inline constexpr int kInfoTypeCount = 17;
// Every stored type: the fields, then Uid, Revision and the whole card (ContactCard.h).
inline constexpr int kStoredInfoTypeCount = 20;

// The INFOTYPE text stored in the database ("FirstName", "Phone1", ...).
QString infoTypeName(InfoType type);
// The reverse; returns false for a text that is no info type.
bool infoTypeFromName(const QString &name, InfoType *type);
// The English label of the details panel ("Phone (Cell)", ...); empty for Photo and
// the types beyond the seventeen.
QString infoTypeLabel(InfoType type);

// One contact's values, indexed by InfoType. Empty means "no value".
struct ContactValues {
    std::array<QString, kStoredInfoTypeCount> values;

    QString &operator[](InfoType t) { return values[static_cast<int>(t)]; }
    const QString &operator[](InfoType t) const { return values[static_cast<int>(t)]; }
    bool operator==(const ContactValues &) const = default;
};
// Strings move by their pointers: a growing list of contacts is moved with memcpy,
// not one string constructor at a time.
Q_DECLARE_TYPEINFO(ContactValues, Q_RELOCATABLE_TYPE);

inline InfoType infoTypeAt(int index)
{
    return static_cast<InfoType>(index);
}
