#pragma once
// Reading CSV files into contacts.
#include "contact/InfoType.h"

#include <QChar>
#include <QString>
#include <QVector>

// The text of a CSV file: UTF-8 first, the 8-bit code page when that fails; a
// byte-order mark decides. Every line ends in LF, the last one too (CR LF and CR
// become LF, also inside quoted fields). False with the reason when the file
// cannot be read.
bool readCsvText(const QString &path, QString *text, QString *error);

// One contact per non-blank record of such a text. *records counts all records,
// blank ones too, for the " / " progress.
QVector<ContactValues> csvTextToContacts(const QString &text, QChar separator,
                                         qsizetype *records = nullptr);

// Both: the contacts of one file, false with the reason when it cannot be read.
bool readCsvContacts(const QString &path, QChar separator, QVector<ContactValues> *contacts,
                     qsizetype *records, QString *error);
