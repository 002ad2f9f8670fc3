#pragma once
// Contacts compared, merged and turned into cards by content: a server may reorder a
// card's properties and change the case of their names without changing the contact.
#include "contact/InfoType.h"
#include "vcard/VCardWriter.h"

#include <QByteArray>
#include <QString>

// Equal for two contacts that hold the same values (the revision aside), however the
// card that brought them ordered or spelled its properties.
QString contentDigest(const ContactValues &values);
bool sameContent(const ContactValues &a, const ContactValues &b);

// The three-way merge of a contact changed on both sides since base: a field changed
// on one side only takes that side's value; a field both changed to different values
// takes the server's and counts as a conflict (*conflicts, when given).
ContactValues threeWayMerge(const ContactValues &base, const ContactValues &local,
                            const ContactValues &server, int *conflicts = nullptr);

// One card, as the whole-card writer writes it: in the version the card came in from
// the server (a 4.0 card stays 4.0), else in `version`.
QByteArray contactCard(const ContactValues &values, VCardVersion version);
// The first card of the bytes; false when they hold none.
bool readContactCard(const QByteArray &card, ContactValues *values);
