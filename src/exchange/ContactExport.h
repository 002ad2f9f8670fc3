#pragma once
// Writes the listed contacts to one vCard or CSV file: the one loop both fronts use.
#include "browse/ContactList.h"

#include <QString>
#include <functional>

class ContactStore;

// Called after each contact with how many are done (from 1) and the list's length;
// the contacts are taken in contact-number order, not in the list's.
using ExportProgress = std::function<void(qsizetype done, qsizetype total)>;

// hangiFormat: "CSV", or "VCF2.1" / "VCF3.0" / "VCF4.0". The file holds the contacts
// in the list's order, each with the list's display name. It is replaced atomically:
// on failure (the store's too) an existing file stays as it was and *error gives the
// reason.
bool ExportContacts(ContactStore &store, qint64 bookno, const ContactList &list,
                    const QString &hangiFormat, QChar listSeparator, const QString &path,
                    QString *error, const ExportProgress &progress = {});
