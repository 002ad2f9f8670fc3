#pragma once
// Rows of the 17-column CSV layout that the export writes.
#include "contact/InfoType.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// The field text for a value: quoted, with every double quote doubled, when the
// value holds the separator, a double quote, CR or LF; otherwise the value itself.
QString CsvQuoteField(const QString &value, QChar separator);

// The notes as one field value: separator, backslash-n/N, ";" and CR LF each
// become a space, in this order.
QString CsvFlattenNotes(const QString &notes, QChar separator);

// One row: full name, first, middle, last name, birthday, address, organisation,
// three phones, five e-mails, web site, flattened notes; 17 fields joined by the
// separator, nothing after the last. The caller ends the row with CR LF.
QString CsvRow(const ContactValues &values, const QString &fullName, QChar separator);

// The same row as the file holds it, appended to out: UTF-8, then CR LF. The export
// writes rows through this.
void AppendCsvRow(QByteArray *out, const ContactValues &values, const QString &fullName,
                  QChar separator);

// The file for a list of rows: UTF-8 without byte-order mark, CR LF after every
// row, the last one too. An empty list gives no bytes.
QByteArray CsvFileBytes(const QStringList &rows);
