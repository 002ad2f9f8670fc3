#pragma once
// Writing contacts as vCard 2.1, 3.0 or 4.0: the one entry point of the vCard export.
#include "contact/InfoType.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

enum class VCardVersion { V21, V30, V40 };

// Writes one card per contact to the device, in order: UTF-8 without byte-order
// mark, CR LF after every line; 3.0 and 4.0 lines folded at 75 octets. fullNames[i]
// is contact i's display name in the list; an empty one writes no FN line. A contact
// without any name gets an FN made of its organisation, first e-mail or first phone
// instead of the list's caption. False when the device takes fewer bytes than it is
// given (its errorString() says why).
[[nodiscard]] bool writeVCard(QIODevice *device, const QVector<ContactValues> &contacts,
                              const QStringList &fullNames, VCardVersion version);
