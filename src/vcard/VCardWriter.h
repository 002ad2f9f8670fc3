#pragma once
// Turns one contact's values into the lines of a vCard 2.1, 3.0 or 4.0 card.
#include "contact/InfoType.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class VCardVersion { V21, V30, V40 };

// "VCF4.0" gives 4.0, "VCF3.0" gives 3.0, any other format name 2.1.
VCardVersion VCardVersionFromFormat(const QString &format);

// Appends the card of one contact to out: one entry per property line, except the
// photo, whose folded block is one entry holding CR LF between its physical lines.
// fullName is the list's display name ("(Unnamed)" for a contact without names);
// an empty fullName writes no FN line.
void AppendVCardLines(QStringList *out, const ContactValues &values, const QString &fullName,
                      VCardVersion version);

// The same card as the file holds it, appended to out: UTF-8 without byte-order mark,
// CR LF after every entry. The export writes cards through this; the entries above
// are its lines.
void AppendVCardBytes(QByteArray *out, const ContactValues &values, const QString &fullName,
                      VCardVersion version);

// The file for a list of entries: UTF-8 without byte-order mark, CR LF after every
// entry, the last one too. An empty list gives no bytes.
QByteArray VCardFileBytes(const QStringList &entries);
