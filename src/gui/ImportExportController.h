#pragma once
// Imports vCard and CSV files into the store and exports the list, off the main
// thread, reporting progress, counts and failures for the window to show.
#include "browse/ContactList.h"
#include "contact/InfoType.h"
#include "exchange/ContactBatchWriter.h"
#include "exchange/ContactExport.h"
#include "vcard/VCardReader.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class BackgroundRunner;
class QUrl;
class UserPrompts;

// What an import stored, from how many files, and what the store refused.
struct ImportCounts {
    qsizetype stored = 0;
    qsizetype failed = 0;
    qsizetype files = 0;
    // Cards of contacts the book already had: taken over by those contacts, or left out.
    qsizetype updated = 0;
    qsizetype skipped = 0;
    // The person cancelled when asked about those cards: nothing was stored.
    bool cancelled = false;
    // What the readers could not take in, one entry each, as they said it.
    QStringList problems;
    // Files read whole, but with some lines in a guessed code page.
    QList<VCardRecodedLines> recoded;
    // The numbers of the contacts stored, by the book that received them.
    QMap<qint64, QVector<qint64>> storedByBook;
    // CSV columns whose values went to no field (kept in the notes, or ignored).
    QStringList unusedColumns;
    // The contacts updated, by book, and what each held before (same order), for undo.
    QMap<qint64, QVector<qint64>> updatedByBook;
    QMap<qint64, QVector<ContactValues>> updatedBeforeByBook;
};

class ImportExportController : public QObject
{
    Q_OBJECT
public:
    // `runner` carries the reading, parsing and storing; the contacts go to the store
    // at `databasePath` through connections of their own.
    // `prompts` asks which files to read or write (the choose… commands).
    ImportExportController(const QString &databasePath, QChar listSeparator,
                           BackgroundRunner *runner, UserPrompts *prompts = nullptr,
                           QObject *parent = nullptr);
    ~ImportExportController() override;

    bool isImporting() const { return m_import != nullptr; }

    // The book that receives the next batch of an import: the one active at that moment.
    void setTargetBook(qint64 bookId) { m_targetBook = bookId; }

    // Reads the vCard files and stores their cards. Files that are not there are passed
    // over, empty ones warned of. Refused with a warning while an import runs.
    void importVCardFiles(const QStringList &files);
    // Reads and stores the CSV files one after another, in the order given. An unreadable
    // file ends the import; the files before it stay imported. Refused while one runs.
    void importCsvFiles(const QStringList &files);
    // Asks for the files to import, then imports them. While an import runs nothing is
    // asked: the import refuses with a warning.
    void chooseAndImportVCard();
    void chooseAndImportCsv();
    // Asks where to write, then exports; false when the person chose no file. For CSV
    // the save dialog offers the three layouts, `format` being any CSV one.
    bool chooseAndExport(ExportFormat format, qint64 bookId, const ContactList &contacts);

    // The answer to csvColumnsNeeded: the fields chosen (header name -> choice name),
    // remembered for the next file with the same header; the file is then read. With
    // `firstRowIsContact` the person said the first row is no header: the file is read
    // by position and nothing is remembered.
    void continueCsvImport(const QHash<QString, QString> &choices, bool firstRowIsContact = false);
    // The other answer: the file is passed over, the import goes on with the next.
    void skipCsvFile();
    // The vCard files among dropped URLs.
    static QStringList vCardFilesIn(const QList<QUrl> &urls);

    // Writes `contacts` of the book `bookId` to `fileName`; an existing file is replaced
    // only when the new one is whole.
    void exportContacts(const QString &fileName, ExportFormat format, qint64 bookId,
                        const ContactList &contacts);

Q_SIGNALS:
    void progressChanged(int percent);
    void progressVisibleChanged(bool visible);
    void statusChanged(const QString &text);
    // Contacts were stored: the list is stale.
    void contactsStored();
    void warning(const QString &text);
    // Something could not be read, stored or written; `reason` says what and why.
    void failed(const QString &reason);
    void importFinished(const ImportCounts &counts);
    // A CSV file's header names columns no built-in map knows: the window asks which
    // fields they are and answers with continueCsvImport or skipCsvFile. `chosen` holds
    // the choices remembered for this header. `mayBeContact`: no name of the first row
    // is known, so it may be a contact rather than a header. `headerless`: the file has
    // no header and is none of ours; `header` holds the column numbers ("1", "2", …)
    // and `samples` its first records.
    void csvColumnsNeeded(const QString &fileName, const QStringList &header,
                          const QVector<QStringList> &samples, const QVector<int> &columns,
                          const QHash<QString, QString> &chosen, bool mayBeContact,
                          bool headerless);
    // The export ended: the file is written whole, or it failed (failed() said why).
    void exportFinished(const QString &fileName, bool written);

private:
    struct ImportRun;
    struct Batches;

    // Asks for files with `filter` (already translated) and hands them to `import`.
    void chooseAndImport(const QStringList &filter,
                         void (ImportExportController::*import)(const QStringList &));
    bool refuseWhileImporting();
    void startImport(bool csv);
    void parseVCardFiles(QStringList files);
    // Counts the cards the target book already has (off the main thread), asks once what
    // to do with them, then stores.
    void countExistingAndStore(QVector<ContactValues> contacts);
    // The person's answer for `count` cards already in the book; false when cancelled.
    bool askAboutExisting(qsizetype count, ExistingContacts *existing);
    void nextCsvFile();
    void readCsvFile(const QString &fileName);
    void parseCsvBytes(const QHash<QString, QString> &choices, bool firstRowIsContact);
    struct CsvRead;
    void csvFileRead(CsvRead read);
    QString columnMemoryPath() const;
    void startStoring(QVector<ContactValues> contacts,
                      ExistingContacts existing = ExistingContacts::Update);
    void storeNextBatch();
    void batchStored();
    void finishCsvFile();
    void finishImport();
    void reportUnstored();

    QString m_databasePath;
    QChar m_listSeparator;
    BackgroundRunner *m_runner;
    UserPrompts *m_prompts;
    qint64 m_targetBook = 0;
    std::unique_ptr<ImportRun> m_import;
};
