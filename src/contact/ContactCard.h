#pragma once
// A contact's card: every property as it was read (or as the window made it), of
// which the seventeen fields are a view. The card is stored as one text
// (InfoType::Card), one property per line in the form ExtraProperties.h describes;
// a property that stands behind a field starts with the field's role and a tab
// ("Phone1\tTEL;TYPE=CELL:+49 30 1234"), so an edit finds the property it changes
// without placing the card's properties anew. The photo behind the Photo field
// keeps its parameters here and its data in the field, so the picture is stored once.
#include "contact/CardText.h"
#include "contact/ExtraProperties.h"
#include "contact/InfoType.h"

#include <QList>
#include <QString>

// Which field a property of the card stands behind.
enum class CardRole : quint8 {
    None,          // kept beyond the fields, shown under "More"
    Version,       // the card's VERSION: which version it is written back in
    FormattedName, // FN, the name the card shows
    Name,          // N: last, first and middle name
    Address,
    Organization, // ORG: the company is the field; the units stay with the property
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
    Notes, // every NOTE: the field joins them
    Photo,
    Uid,
    Revision,
};

struct CardProperty {
    CardRole role = CardRole::None;
    ExtraProperty property;
    bool operator==(const CardProperty &) const = default;
};
using CardProperties = QList<CardProperty>;

CardProperties parseCard(const QString &stored);
QString joinCard(const CardProperties &card);

// The card's own version ("2.1", "3.0", "4.0"); empty for a card made here.
QString cardVersion(const CardProperties &card);

// The properties kept beyond the fields: the ones under "More". The card's
// VERSION and PRODID describe the card, not the contact, and are left out.
QList<ExtraProperty> keptProperties(const CardProperties &card);
QList<ExtraProperty> keptProperties(const QString &storedCard);
// Whether a property is one of those.
bool isKeptBeyondFields(const CardProperty &property);
// What the details panel and `show` list beyond the fields: the kept properties, and
// the parts of N and ORG that no field shows (a name's prefix and suffix as
// ";;;Dr.;Jr.", a company's units as ";Design").
QList<ExtraProperty> propertiesBeyondFields(const QString &storedCard);

// How properties without a role find a field.
enum class CardPlacement {
    // As read: a phone takes the slot of its kind, else any free one (a card read
    // for the first time fills the fields as far as its properties go).
    AnyFreeSlot,
    // Merged in from another card: a typed phone takes only the slot of its kind,
    // else stays a kept property of its kind; nothing is renamed.
    OwnKindOnly,
};

// Gives the card's properties without a role the fields they stand behind (the
// fields that no property stands behind yet), then fills `values` (the seventeen
// fields but the photo, whose data the reader hands over, and Uid, Revision) from
// the card, and stores the card in values[InfoType::Card].
void bindCard(CardProperties &card, ContactValues *values,
              CardPlacement placement = CardPlacement::AnyFreeSlot);

// After the fields were edited: each property behind a field that changed takes
// the new value and keeps its name, parameters and group; an emptied field's
// property goes, a new value adds a property. Editing a name composes FN anew.
// A contact without a card gets one built from its fields.
void updateCardFromFields(ContactValues *values);
// The same without storing it: the card as it is to be written. A card that lacks
// what its fields hold (given by a caller that set fields only) gets it.
CardProperties currentCard(const ContactValues &values);
// The card of a stored contact, as it is to be written. The store keeps the card in
// step with the fields on every write, so it is taken as it stands; a contact
// without one, or with one of an older Pennacard whose lines name no field, gets
// currentCard's.
CardProperties storedCard(const ContactValues &values);

// The card of a contact that has none yet: made in the window, read from CSV, or
// stored by an older Pennacard. `kept` are the properties kept beside the fields.
CardProperties cardFromFields(const ContactValues &values,
                              const QList<ExtraProperty> &kept = QList<ExtraProperty>());

// The role of the property behind a field; None for the names (N and FN stand behind
// them together) and for Uid, Revision and the card itself.
CardRole cardRoleOf(InfoType field);

// The label another program gave the property behind a field (Apple's "X-ABLabel" of
// its group: "Ateljé" for a number in the work slot); empty when it has none.
QString fieldCustomLabel(const QString &storedCard, InfoType field);
