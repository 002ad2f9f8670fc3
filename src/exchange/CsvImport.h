#pragma once
// Reading CSV files into contacts.
#include "store/InfoType.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

// The lines of a CSV file: UTF-8 first, the 8-bit code page when that fails; a
// byte-order mark decides. False with the reason when the file cannot be read.
bool ReadCsvFile(const QString &path, QStringList *lines, QString *error);
// One contact per non-blank record. *records counts all records, blank ones too,
// for the " / " progress.
QVector<ContactValues> CsvLinesToContacts(const QStringList &lines, QChar separator,
                                          qsizetype *records = nullptr);
