#pragma once
// Reading vCard files into contacts (CSV files and the batch writer have their own
// headers, included here for the import commands).
#include "exchange/ContactBatchWriter.h"
#include "exchange/CsvImport.h"
#include "contact/InfoType.h"
#include "vcard/VCardReader.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What reading one file for an import gave.
struct ImportFileOutcome {
    bool missing = false; // no such file: skipped without a word
    bool empty = false;   // zero bytes: the user is warned, the import goes on
    bool failed = false;  // could not be read or decoded: error holds the reason
    QString error;
};

// Appends the lines of one vCard file and one empty line to importLines (the
// file's decoded text is kept there, the lines are views into it); lines read
// as Windows-1252 are recorded in options so declared charsets can be re-read.
ImportFileOutcome appendVCardFile(const QString &fileName, TextLines *importLines, VCardParseOptions *options);

// Every card of the lines as contact values (cards without any value dropped).
QVector<ContactValues> convertVCardLines(const TextLines &lines, const VCardParseOptions &options);
