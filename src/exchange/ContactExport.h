#pragma once
// Writes the listed contacts to one vCard or CSV file: the one loop both fronts use.
#include "browse/ContactList.h"
#include "csv/CsvWriter.h"
#include "vcard/VCardWriter.h"

#include <QString>
#include <functional>

class ContactStore;

// Called after each contact with how many are done (from 1) and the list's length;
// the contacts are taken in contact-number order, not in the list's.
using ExportProgress = std::function<void(qsizetype done, qsizetype total)>;

// The kinds of file an export writes: CSV in our own layout, Google's or Outlook's, and vCard.
enum class ExportFormat { Csv, CsvGoogle, CsvOutlook, VCard21, VCard30, VCard40 };

// The vCard version a vCard format writes (2.1 for CSV, which has none).
VCardVersion vcardVersionOf(ExportFormat format);
// Whether the format is one of the CSV layouts, and which.
bool isCsvFormat(ExportFormat format);
CsvLayout csvLayoutOf(ExportFormat format);

// The file holds the contacts in the list's order, each with the list's display name.
// `path` is an output name as outputTargetFor (text/FileWriter.h) takes it: "-" is
// standard output, a pipe or device is written in place, a regular file is replaced
// atomically: on failure (the store's too) an existing file stays as it was and
// *error gives the reason ("No space left on device").
bool exportContactList(ContactStore &store, qint64 bookId, const ContactList &list,
                       ExportFormat format, QChar listSeparator, const QString &path,
                       QString *error, const ExportProgress &progress = {});
