#pragma once
// Splits CSV text into records (RFC 4180 quoting) and maps a record to the 17 fields.
#include "contact/InfoType.h"

#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>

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
    // Columns past the limit are read over but not kept (no limit by default).
    void setColumnLimit(qsizetype limit) { m_columnLimit = limit; }

    // Characters consumed so far and in total, for progress by position.
    qsizetype position() const { return m_pos; }
    qsizetype size() const { return m_text.size(); }

private:
    // Skips one line terminator at m_pos if there is one; returns whether it did.
    bool skipTerminator();
    static void appendRun(QString *field, const char16_t *run, qsizetype length);

    QString m_text;
    QChar m_separator;
    qsizetype m_pos = 0;
    qsizetype m_columnLimit = std::numeric_limits<qsizetype>::max();
};

// How to read a CSV file: the separator (none: found from the first record, among
// ",", ";" and tab; `fallbackSeparator` when the record holds none of them), and the
// fields a person chose for header names (header -> choice name, csvChoiceNames).
struct CsvReadOptions {
    QChar separator;
    QChar fallbackSeparator = QLatin1Char(',');
    QHash<QString, QString> chosenFields;
    // The person said the first record is a contact: every record is read by position.
    bool firstRecordIsContact = false;
};

// What reading a CSV file gave: one contact per record that holds a value, in
// file order; how many records there were, blank ones and the header too (for the
// " / " progress); why the file could not be read. With a header: its names, and
// those of the columns that held values no field or kept property took (kept in the
// notes, or ignored as the person chose), in file order. `unknownHeader`: the first
// record looks like a header whose names no map knows (its names are in `header`), and
// nothing was read: read by position, its values would go to fields they do not belong
// to, so the person names its columns or says the first record is a contact.
struct CsvReadResult {
    QVector<ContactValues> contacts;
    qsizetype records = 0;
    QStringList warnings;
    QChar separator;
    bool hasHeader = false;
    QStringList header;
    QStringList unusedColumns;
    bool unknownHeader = false;
    // The file has no header and its first record is none of ours (a value where our
    // columns hold none like it, or another number of columns): nothing was read, and
    // these say why ("column 3 holds an e-mail address where the middle name belongs").
    // Fields chosen by column number ("1" -> "FirstName") read such a file.
    QStringList misfits;
    // The legacy code page the text was read in; empty for Unicode.
    QByteArray codePage;
};

// Reads the contacts of CSV bytes, decoded as text of an unknown encoding
// (decodeTextOfUnknownEncoding: a byte-order mark, UTF-16 without one, UTF-8, else
// the code page the bytes look like); line breaks inside quoted fields are kept as
// they stand. When the first record is a header (mapCsvHeader) it is no contact and its
// names say where each column goes. Values the seventeen fields have no place for
// (a fax, a job title, a second address) become kept properties (InfoType::Extra);
// the values of columns no map knows become "Header: value" lines of the notes.
// Without one, a file of our own seventeen columns maps by position: column 1 the
// full name (the first name when the record has no name), column 2 first name, then
// middle and last name, birthday, address, organisation, three phones, five e-mails,
// web site, notes; but a first record with an e-mail address in the fifth column (our
// birthday's) is Thunderbird's column order, which is read as if it had its header.
// Any other file without a header is read only by the fields chosen for its column
// numbers; without them it gives no contact and `misfits` says why.
// A record without any value gives no contact. Bytes that decode to
// text holding a NUL character are refused with a warning and give no contact.
[[nodiscard]] CsvReadResult readCsv(const QByteArray &bytes, const CsvReadOptions &options);
// With a fixed separator and no chosen fields.
[[nodiscard]] CsvReadResult readCsv(const QByteArray &bytes, QChar separator);
// The same for the file at `path` (readWholeFile: "-" is standard input, a
// directory or FIFO is refused); a file that cannot be read gives a warning.
[[nodiscard]] CsvReadResult readCsvFile(const QString &path, const CsvReadOptions &options);
[[nodiscard]] CsvReadResult readCsvFile(const QString &path, QChar separator);

// The start of a CSV file, for a person to say what its columns hold: the separator,
// the header if the first record is one, the first three records after it, and the
// columns whose names no built-in map or chosen field knows. `unknownHeader`: the first
// record looks like a header but names nothing a map knows (readCsv reads it by
// position unless fields are chosen for its names); `header` and `samples` are filled.
struct CsvPreview {
    QString error;
    QChar separator;
    bool hasHeader = false;
    bool unknownHeader = false;
    // No header, and the first record does not fit our own columns: `header` holds the
    // column numbers ("1", "2", …) under which fields are chosen, `samples` the first
    // records, the first one too.
    bool headerless = false;
    QStringList header;
    QVector<QStringList> samples;
    QVector<int> unknownColumns;
};
[[nodiscard]] CsvPreview previewCsv(const QByteArray &bytes, const CsvReadOptions &options);

// Parses a --map text, "Header=Field,Header=Field", into header -> choice names; false,
// with the reason, for an entry without "=" or a field that is no choice name.
bool parseCsvFieldMap(const QString &text, QHash<QString, QString> *chosen, QString *error);
