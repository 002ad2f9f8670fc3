#pragma once
// Writing contacts as rows of the 17-column CSV layout: the one entry point of the CSV export.
#include "contact/InfoType.h"

#include <QChar>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVector>

// Writes one row per contact to the device, in order, UTF-8 without byte-order
// mark and CR LF after every row: full name (fullNames[i]), first, middle, last
// name, birthday, address, organisation, three phones, five e-mails, web site,
// flattened notes; 17 fields joined by the separator, nothing after the last. A
// value holding the separator, a double quote, CR or LF is quoted with its quotes
// doubled (line breaks in values other than the notes become blanks first).
// False when the device takes fewer bytes than it is given.
[[nodiscard]] bool writeCsv(QIODevice *device, const QVector<ContactValues> &contacts,
                            const QStringList &fullNames, QChar separator);

// The notes as one field value: separator, backslash-n/N, ";" and CR LF each
// become a space, in this order.
QString flattenCsvNotes(const QString &notes, QChar separator);
