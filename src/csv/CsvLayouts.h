#pragma once
// The Google Contacts and Outlook layouts of a CSV export: their header rows, and the
// cells of one contact under them, taken from its card so that what the seventeen
// fields have no place for (a job title, a fax, a second address, labels) goes to the
// columns those programs have for it. Private to the csv folder; CsvWriter uses it.
#include "contact/InfoType.h"

#include <QStringList>

// The header row of Google Contacts' current export.
const QStringList &googleCsvHeader();
// The header row of Outlook's export, and our fourth and fifth e-mail after its last column.
const QStringList &outlookCsvHeader();

// The cells of one contact under googleCsvHeader and outlookCsvHeader.
QStringList googleCsvCells(const ContactValues &values);
QStringList outlookCsvCells(const ContactValues &values);
