#pragma once
// One card as read: its properties as the card keeps them (ContactCard.h), the
// layer between the value decoding and the reader's facade.
#include "contact/ContactCard.h"
#include "contact/InfoType.h"
#include "text/TextFile.h"

#include <QList>
#include <QString>
#include <functional>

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
                    const std::function<void(ContactValues &&)> &take);
