#pragma once
// Writes the listed contacts to one vCard or CSV file: the one loop both fronts use.
#include "browse/ContactList.h"

#include <QString>
#include <functional>

class ContactStore;

// Called after each contact with the position (from 1) and the list's length.
using ExportProgress = std::function<void(qsizetype done, qsizetype total)>;

// hangiFormat: "CSV", or "VCF2.1" / "VCF3.0" / "VCF4.0". The file is replaced
// atomically: on failure an existing file stays as it was and *error gives the reason.
bool ExportContacts(ContactStore &store, qint64 bookno, const ContactList &list,
                    const QString &hangiFormat, QChar listSeparator, const QString &path,
                    QString *error, const ExportProgress &progress = {});

// The file's bytes without writing them (the same loop).
QByteArray ExportBytes(ContactStore &store, qint64 bookno, const ContactList &list,
                       const QString &hangiFormat, QChar listSeparator,
                       const ExportProgress &progress = {});
