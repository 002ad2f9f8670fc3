#pragma once
// One card as read, and the mapping of a card's properties to the seventeen
// stored fields: the layer between the value decoding and the reader's facade.
#include "contact/InfoType.h"
#include "text/TextFile.h"

#include <QList>
#include <QString>
#include <functional>

// One card as read. `photo` is already in the stored form (base64 in lines of
// 76 characters, see photoValueFromBytes); phones are in their slots (1 cell,
// 2 home, 3 work).
struct VCardCard {
    QString formattedName, givenName, middleName, familyName, address, birthday, organization,
        phone1, phone2, phone3, email1, email2, email3, email4, email5, url, note, photo;
    QString uid, revision;
    QString extra; // the properties kept beyond the fields (ExtraProperties.h)
    bool operator==(const VCardCard &) const = default;

    bool isEmpty() const;
    // The seventeen fields: FirstName is the given name, else the formatted name
    // when N gives no name at all; then UID (made from the values when the card
    // has none), REV and the kept properties.
    // Moves the values out: a card read for an import is not needed afterwards.
    ContactValues takeValues();
};

// The property our writer adds to the card of a contact without a name: its FN was
// made from the organisation, e-mail or phone and is no first name.
inline constexpr QLatin1StringView kNoNameProperty("X-PENNACARD-NO-NAME");

// Lines [first, first + count) of the input that were read as "ANSI"
// (Windows-1252) because their file was not valid UTF-8. A property there that
// declares a CHARSET is re-read from its original bytes in that charset.
struct VCardLineRange {
    qsizetype first = 0;
    qsizetype count = 0;
};

struct VCardCardOptions {
    QList<VCardLineRange> ansiRanges; // sorted, not overlapping
};

// Reads every card of the lines (the lines of any number of files, each file
// followed by an empty line). Cards are handed to `take` in file order as soon
// as each is read; a card ends at its END line, at the next BEGIN line or at
// the end of the input, and is handed on only when it holds at least one value.
void readVCardCards(const TextLines &lines, const VCardCardOptions &options,
                    const std::function<void(VCardCard &&)> &take);

// The stored birthday for a BDAY value: placeholder years (1604 or
// `omitYear`) and year-less forms become "--MM-DD"; a date-time keeps its date.
QString normalizeVCardBirthday(const QString &value, const QString &omitYear = QString());
