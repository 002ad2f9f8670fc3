#pragma once
// Writing contacts as vCard 2.1, 3.0 or 4.0: the one entry point of the vCard export.
#include "contact/InfoType.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

enum class VCardVersion { V21, V30, V40 };

// Writes each contact's card to the device, in order: UTF-8 without byte-order
// mark, CR LF after every line; 3.0 and 4.0 lines folded at 75 octets. A card is
// written as it is kept, converted only where the version requires it (ContactCard.h);
// one that lacks an FN gets one made of its names, else its organisation, first
// e-mail or first phone. The output is a function of the card alone, so a card
// written twice is written the same. False when the device takes fewer bytes than
// it is given (its errorString() says why).
[[nodiscard]] bool writeVCard(QIODevice *device, const QVector<ContactValues> &contacts,
                              VCardVersion version);
// The version's name as VERSION writes it ("3.0").
QString vcardVersionText(VCardVersion version);
