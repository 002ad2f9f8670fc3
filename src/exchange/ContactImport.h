#pragma once
// Reading vCard and CSV files into contacts, and storing them in batches.
#include "store/InfoType.h"
#include "vcard/VCardReader.h"

#include <QString>
#include <QStringList>
#include <QVector>

class ContactStore;

// What reading one file for an import gave.
struct ImportFileOutcome {
    bool missing = false; // no such file: skipped without a word
    bool empty = false;   // zero bytes: the user is warned, the import goes on
    bool failed = false;  // could not be read or decoded: error holds the reason
    QString error;
};

// Appends the lines of one vCard file and one empty line to importLines; lines
// read as Windows-1252 are recorded in options so declared charsets can be re-read.
ImportFileOutcome VCFEkle(const QString &inputfile, QStringList *importLines,
                          VCardParseOptions *options);

// Every card of the lines as contact values (cards without any value dropped).
QVector<ContactValues> ConvertVCardLines(const QStringList &lines, const VCardParseOptions &options);

// The lines of a CSV file: UTF-8 first, the 8-bit code page when that fails; a
// byte-order mark decides. False with the reason when the file cannot be read.
bool ReadCsvFile(const QString &path, QStringList *lines, QString *error);
// One contact per non-blank record. *records counts all records, blank ones too,
// for the " / " progress.
QVector<ContactValues> CsvLinesToContacts(const QStringList &lines, QChar separator,
                                          qsizetype *records = nullptr);

// Stores contacts as new contacts in batches, each batch one transaction, so an
// import of many cards costs few commits yet the window gets control between them.
class ContactBatchWriter
{
public:
    explicit ContactBatchWriter(QVector<ContactValues> contacts);

    // Stores the next batch into bookno; a batch that fails is rolled back whole,
    // counted and reported, and the next batch is still tried.
    void storeNextBatch(ContactStore &store, qint64 bookno);
    // Stores everything at once into one book.
    void storeAll(ContactStore &store, qint64 bookno);

    bool atEnd() const { return m_next >= m_contacts.size(); }
    qsizetype total() const { return m_contacts.size(); }
    qsizetype done() const { return m_next; }
    qsizetype stored() const { return m_stored; }
    qsizetype failed() const { return m_failed; }
    const QString &lastError() const { return m_lastError; }

private:
    QVector<ContactValues> m_contacts;
    qsizetype m_next = 0;
    qsizetype m_stored = 0;
    qsizetype m_failed = 0;
    static constexpr qint64 kBatchAimMs = 30;
    qsizetype m_batch = 64;
    QString m_lastError;
};
