#pragma once
// The groups a contact is in: the values of its card's CATEGORIES (Google's labels, KDE's
// and Outlook's categories), read, compared and written back as other programs expect.
#include "contact/ContactCard.h"

#include <QString>
#include <QStringList>

// The groups a card names: every value of every CATEGORIES property, split at the commas
// no backslash escapes (and, in a 2.1 card, at semicolons, as phones write it), escapes
// undone, blanks at either end removed; empty values and repeats (compared without
// regard to case) left out, the first spelling kept.
QStringList cardGroups(const CardProperties &card);
// The same from a stored card, looking only at its CATEGORIES lines.
QStringList storedCardGroups(const QString &storedCard);

// A list typed by a person ("Family, Choir"): split at commas, trimmed, without repeats.
QStringList parseGroupList(QStringView text);
// The list as a person reads it: "Family, Choir".
QString groupListText(const QStringList &groups);

// Two names are one group when they differ only in case ("family", "Family").
bool sameGroup(QStringView a, QStringView b);
QString groupKey(QStringView name);
bool hasGroup(const QStringList &groups, QStringView name);

// Gives the card exactly these groups: the first CATEGORIES keeps its group prefix and
// parameters and takes the new values, further ones go, an empty list removes them; a
// card without one gets a CATEGORIES line. False when the card already had these groups.
bool setCardGroups(CardProperties *card, const QStringList &groups);
// The same on a contact's values (its card, made from the fields when it has none).
bool setContactGroups(ContactValues *values, const QStringList &groups);
QStringList contactGroups(const ContactValues &values);

// The changes a person makes to a contact's groups.
QStringList withGroup(QStringList groups, const QString &name);
QStringList withoutGroup(QStringList groups, QStringView name);
// `from` becomes `to` where it was; a contact in both keeps one.
QStringList renamedGroup(const QStringList &groups, QStringView from, const QString &to);

// What the store keeps beside each contact for the list: the groups one per line.
QString groupsRowValue(const QStringList &groups);
QStringList groupsFromRowValue(QStringView row);
