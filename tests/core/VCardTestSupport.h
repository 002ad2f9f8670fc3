#pragma once
// What the vCard import reads, as named fields a test can compare.
#include "contact/ContactCard.h"
#include "vcard/VCardReader.h"

#include <QFile>
#include <QString>
#include <QVector>

// One contact as the import stores it.
struct ReadContact {
    QString firstName, middleName, lastName, address, birthday, organization, phone1, phone2,
        phone3, email1, email2, email3, email4, email5, website, notes, photo;
    QString extra; // the kept properties, one per line
};

inline ReadContact readContactOf(const ContactValues &v)
{
    return {v[InfoType::FirstName], v[InfoType::MiddleName],
            v[InfoType::LastName],  v[InfoType::Address],
            v[InfoType::Birthday],  v[InfoType::Organization],
            v[InfoType::Phone1],    v[InfoType::Phone2],
            v[InfoType::Phone3],    v[InfoType::Email1],
            v[InfoType::Email2],    v[InfoType::Email3],
            v[InfoType::Email4],    v[InfoType::Email5],
            v[InfoType::Website],   v[InfoType::Notes],
            v[InfoType::Photo],     joinExtraProperties(propertiesBeyondFields(v[InfoType::Card]))};
}

inline QVector<ReadContact> readContactsOf(const VCardReadResult &result)
{
    QVector<ReadContact> out;
    for (const ContactValues &v : result.contacts)
        out.append(readContactOf(v));
    return out;
}

// The contacts of a vCard text whose lines end in "\n", read as its UTF-8 bytes.
inline QVector<ReadContact> readVCardText(const QString &text)
{
    return readContactsOf(readVCard(text.toUtf8()));
}
