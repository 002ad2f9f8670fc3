#pragma once
// Splits CSV text into records (RFC 4180 quoting) and maps a record to the 17 fields.
#include "contact/InfoType.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

// Reads records one at a time from a whole text. A record ends at CR LF, CR or LF
// outside quotes. A field that begins with a double quote runs to its closing
// quote: "" inside stands for one quote, separators and line breaks inside are part
// of the value, text after the closing quote up to the separator is kept as it
// stands; an unclosed quote takes the rest of the text. Any other field is taken
// exactly as it stands, quotes included. A record whose text is blank (only
// characters of code 32 or less) is returned with no columns, so the caller can
// count it for progress and skip it.
class CsvReader
{
public:
    CsvReader(const QString &text, QChar separator);

    // Reads the next record into columns; false at the end of the text.
    bool readRecord(QStringList *columns);

    // Physical line (from 1) on which the record just read begins.
    int recordFirstLine() const { return m_recordFirstLine; }
    // Characters consumed so far and in total, for progress by position.
    qsizetype position() const { return m_pos; }
    qsizetype size() const { return m_text.size(); }

    // The number of physical lines of a text, as a line splitter counts them: a
    // terminator at the very end starts no further line.
    static int physicalLineCount(const QString &text);

private:
    // Skips one line terminator at m_pos if there is one; returns whether it did.
    bool skipTerminator();
    static void appendRun(QString *field, const char16_t *run, qsizetype length);

    QString m_text;
    QChar m_separator;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_recordFirstLine = 0;
};

// All records of lines that were split at their terminators (as a text reader
// gives them); a quoted field running over several lines gets LF between them.
// recordFirstLine, when given, receives each record's first line (from 1); the
// progress total stays lines.size(). Blank records have no columns.
QVector<QStringList> SplitCsvRecords(const QStringList &lines, QChar separator,
                                     QVector<int> *recordFirstLine = nullptr);
// The same over a whole text, line breaks inside quoted fields kept exactly.
QVector<QStringList> SplitCsvRecords(const QString &text, QChar separator,
                                     QVector<int> *recordFirstLine = nullptr);

// Maps a record's columns to a contact: column 1 first name, column 2 first name
// when not empty, then middle and last name, birthday, address, organisation,
// three phones, five e-mails, web site, notes. Columns past 17 are ignored; empty
// columns give no value. Returns false (values untouched) for a record that gives
// no value at all: a blank line, or every column empty.
bool CsvRecordToValues(const QStringList &columns, ContactValues *values);
