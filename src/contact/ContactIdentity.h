#pragma once
// A contact's identity across files and devices: its UID, and the REV stamp that
// says when it last changed.
#include "contact/ContactCard.h"
#include "contact/InfoType.h"

#include <QDateTime>
#include <QString>

// A new random UID ("0b6f…-…"), for a contact created here.
QString newContactUid();

// The UID of a card that brought none, made from its values (the fields and the kept
// properties, not Uid or Revision): the same card read twice gets the same UID, so
// importing a file again finds the contacts it added the first time.
QString contentContactUid(const ContactValues &values);
// The same from the card already parsed (values[InfoType::Card] is `card` joined).
QString contentContactUid(const ContactValues &values, const CardProperties &card);

// The REV form of a moment: "20261217T101500Z" (UTC, whole seconds).
QString revisionStamp(const QDateTime &when = QDateTime::currentDateTimeUtc());
