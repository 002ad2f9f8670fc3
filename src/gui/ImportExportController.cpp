#include "gui/ImportExportController.h"

#include "csv/CsvColumnMemory.h"
#include "exchange/ContactExport.h"
#include "exchange/ContactImport.h"
#include "gui/BackgroundRunner.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"
#include "store/ContactStore.h"
#include "text/TextFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <utility>

namespace
{

// The vCard import's bar: reading and parsing fill the first fifth, storing the next
// three, the reload the rest.
constexpr int ParsedPercent = 20;
constexpr int StoringPercent = 60;
constexpr int ReloadPercent = 90;

} // namespace

// The contacts of one parsed file set and the connection that stores them. Batches run
// on pool threads one at a time; between a batch's report and the next request the
// counts are read on the main thread.
struct ImportExportController::Batches {
    Batches(const QString &databasePath, QVector<ContactValues> contacts, ExistingContacts existing)
        : store(databasePath), writer(std::move(contacts), existing)
    {
    }
    ContactStore store;
    ContactBatchWriter writer;
};

// One import while it runs.
struct ImportExportController::ImportRun {
    std::shared_ptr<Batches> batches;
    int lastStep = 0;
    bool csv = false;
    QStringList csvFiles; // the CSV files still to read, in the order given
    QString csvFileName;  // the CSV file being read, and its bytes while a
    QByteArray csvBytes;  //   person says what its columns hold
    QStringList csvHeader;
    qsizetype csvRecords = 0;   // records of the CSV file being stored, blank ones too
    ImportCounts counts;        // of the files whose storing has ended
    qint64 batchBook = 0;       // the book of the batch being stored
    qsizetype numbersTaken = 0; // of the writer's stored numbers, those in counts
    qsizetype updatesTaken = 0; // of the writer's updated contacts, those in counts
};

ImportExportController::ImportExportController(const QString &databasePath, QChar listSeparator,
                                               BackgroundRunner *runner, UserPrompts *prompts,
                                               QObject *parent)
    : QObject(parent), m_databasePath(databasePath), m_listSeparator(listSeparator),
      m_runner(runner), m_prompts(prompts)
{
    setObjectName(QStringLiteral("importExportController"));
}

ImportExportController::~ImportExportController()
{
    if (m_import)
        QApplication::restoreOverrideCursor();
}

bool ImportExportController::refuseWhileImporting()
{
    if (!isImporting())
        return false;
    Q_EMIT warning(translateText(
        QStringLiteral("An import is already running. Please wait until it has finished.")));
    return true;
}

void ImportExportController::startImport(bool csv)
{
    m_import = std::make_unique<ImportRun>();
    m_import->csv = csv;
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

// ---- vCard ----------------------------------------------------------------------

void ImportExportController::importVCardFiles(const QStringList &files)
{
    if (refuseWhileImporting())
        return;
    // Only the cheap checks run here; reading and decoding the files (seconds for a
    // large one) happen on a worker thread.
    QStringList toRead;
    for (const QString &file : files) {
        if (!QFileInfo(file).isFile())
            continue;
        if (fileSizeOf(file) == 0) {
            Q_EMIT warning(
                translateText(QStringLiteral("The file is empty!")) + QStringLiteral("\n\n") +
                translateText(QStringLiteral("Filename: %s"), file) + QStringLiteral("\n\n") +
                translateText(
                    QStringLiteral("Verify that the file has not been corrupted and that the file "
                                   "extension matches the format of the file.")));
        }
        toRead.append(file);
    }
    startImport(false);
    m_import->counts.files = toRead.size();
    Q_EMIT progressVisibleChanged(true);
    Q_EMIT statusChanged(translateText(QStringLiteral("Importing...")));
    Q_EMIT progressChanged(0);
    parseVCardFiles(std::move(toRead));
}

void ImportExportController::parseVCardFiles(QStringList files)
{
    struct Parsed {
        QVector<ContactValues> contacts;
        QString error;
        QStringList unreadable;
        QList<VCardRecodedLines> recoded;
    };
    // The store is only touched once parsing has reported, batch by batch.
    m_runner->run(
        [files = std::move(files)]() mutable {
            Parsed parsed;
            try {
                VCardReadResult result = readVCardFiles(files);
                parsed.contacts = std::move(result.contacts);
                parsed.unreadable = std::move(result.warnings);
                parsed.recoded = std::move(result.recoded);
            } catch (const std::exception &e) {
                parsed.error = QString::fromLocal8Bit(e.what());
            }
            return parsed;
        },
        [this](Parsed parsed) {
            // A file that could not be read adds nothing; the others are imported, and
            // the summary at the end lists what was left out.
            m_import->counts.problems += parsed.unreadable;
            m_import->counts.recoded += parsed.recoded;
            if (!parsed.error.isEmpty()) {
                // The conversion ends here and says why.
                Q_EMIT failed(parsed.error);
                finishImport();
                return;
            }
            Q_EMIT progressChanged(ParsedPercent);
            countExistingAndStore(std::move(parsed.contacts));
        });
}

void ImportExportController::countExistingAndStore(QVector<ContactValues> contacts)
{
    struct Counted {
        QVector<ContactValues> contacts;
        qsizetype existing = 0;
    };
    // The contacts travel to the counting thread and back: moved, never copied.
    m_runner->run(
        [contacts = std::move(contacts), path = m_databasePath, book = m_targetBook]() mutable {
            Counted counted;
            ContactStore store(path);
            // A book that cannot be read is not asked about; storing then says what failed.
            if (!ContactBatchWriter::countExisting(store, book, contacts, &counted.existing))
                counted.existing = 0;
            counted.contacts = std::move(contacts);
            return counted;
        },
        [this](Counted counted) {
            ExistingContacts existing = ExistingContacts::Update;
            if (counted.existing > 0 && !askAboutExisting(counted.existing, &existing)) {
                m_import->counts.cancelled = true;
                finishImport();
                return;
            }
            startStoring(std::move(counted.contacts), existing);
        });
}

bool ImportExportController::askAboutExisting(qsizetype count, ExistingContacts *existing)
{
    if (!m_prompts)
        return true;
    // The busy cursor would stand over the question.
    QApplication::restoreOverrideCursor();
    // Cancel is what Enter and Escape give: each of the others changes the book. An
    // update takes the file's card whole, so the question says what goes.
    const QMessageBox::StandardButton answer = m_prompts->question(
        count == 1
            ? translateText(QStringLiteral("Replace 1 contact with the card from the file? Values "
                                           "that the file does not hold are removed."))
            : translateText(QStringLiteral("Replace %s contacts with the cards from the file? "
                                           "Values that the file does not hold are removed."),
                            formatCount(count)),
        QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard | QMessageBox::Cancel,
        translateText(QStringLiteral("Confirmation")),
        {translateText(QStringLiteral("Update them")),
         translateText(QStringLiteral("Add them as new")),
         translateText(QStringLiteral("Skip them")), translateText(QStringLiteral("Cancel"))},
        QMessageBox::Cancel);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    switch (answer) {
    case QMessageBox::Yes:
        *existing = ExistingContacts::Update;
        return true;
    case QMessageBox::No:
        *existing = ExistingContacts::Add;
        return true;
    case QMessageBox::Discard:
        *existing = ExistingContacts::Skip;
        return true;
    default:
        return false;
    }
}

void ImportExportController::chooseAndImport(
    const QStringList &filter, void (ImportExportController::*import)(const QStringList &))
{
    // While an import runs nothing is asked: the import itself refuses with a warning.
    QStringList files;
    if (!isImporting()) {
        files = m_prompts->openFileNames(QString(), filter);
        if (files.isEmpty())
            return;
    }
    (this->*import)(files);
}

void ImportExportController::chooseAndImportVCard()
{
    chooseAndImport({translateText(QStringLiteral("VCF File (*.vcf)"))},
                    &ImportExportController::importVCardFiles);
}

void ImportExportController::chooseAndImportCsv()
{
    chooseAndImport({translateText(QStringLiteral("CSV File (*.csv)"))},
                    &ImportExportController::importCsvFiles);
}

QStringList ImportExportController::vCardFilesIn(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (QFileInfo(path).suffix().compare(QLatin1String("vcf"), Qt::CaseInsensitive) == 0)
            files.append(path);
    }
    return files;
}

bool ImportExportController::chooseAndExport(ExportFormat format, qint64 bookId,
                                             const ContactList &contacts)
{
    const bool csv = isCsvFormat(format);
    // The CSV layouts are the save dialog's file types: ours, then Google's and Outlook's.
    const QStringList filter =
        csv ? QStringList{translateText(QStringLiteral("CSV Files (*.csv)")),
                          translateText(QStringLiteral("Google Contacts CSV (*.csv)")),
                          translateText(QStringLiteral("Outlook CSV (*.csv)"))}
            : QStringList{translateText(QStringLiteral("VCF Files (*.vcf)"))};
    int chosenType = 0;
    const QString path = m_prompts->saveFileName(
        QString(), filter, csv ? QStringLiteral("csv") : QStringLiteral("vcf"), true, &chosenType);
    if (path.isEmpty())
        return false;
    if (csv)
        format = chosenType == 1   ? ExportFormat::CsvGoogle
                 : chosenType == 2 ? ExportFormat::CsvOutlook
                                   : ExportFormat::Csv;
    exportContacts(path, format, bookId, contacts);
    return true;
}

// ---- CSV ------------------------------------------------------------------------

void ImportExportController::importCsvFiles(const QStringList &files)
{
    if (refuseWhileImporting())
        return;
    startImport(true);
    m_import->csvFiles = files;
    nextCsvFile();
}

void ImportExportController::nextCsvFile()
{
    // Files that are not there are passed over; the import ends after the last one.
    while (!m_import->csvFiles.isEmpty() && !QFileInfo(m_import->csvFiles.constFirst()).isFile())
        m_import->csvFiles.removeFirst();
    if (m_import->csvFiles.isEmpty()) {
        finishImport();
        return;
    }
    readCsvFile(m_import->csvFiles.takeFirst());
}

struct ImportExportController::CsvRead {
    bool ok = false;
    QString error;
    QByteArray bytes;
    CsvPreview preview;
    bool needsColumns = false;
    QVector<ContactValues> contacts;
    qsizetype records = 0;
    QStringList unusedColumns;

    // What reading the whole file gave.
    void take(CsvReadResult &&result)
    {
        ok = result.warnings.isEmpty();
        error = result.warnings.join(u'\n');
        records = result.records;
        unusedColumns = std::move(result.unusedColumns);
        contacts = std::move(result.contacts);
    }
};

QString ImportExportController::columnMemoryPath() const
{
    // Beside the database, in a file of its own: settings.ini keeps its four keys.
    return QFileInfo(m_databasePath).absoluteDir().filePath(QStringLiteral("csv-columns.json"));
}

void ImportExportController::readCsvFile(const QString &fileName)
{
    m_import->csvFileName = fileName;
    m_runner->run(
        [fileName, separator = m_listSeparator] {
            CsvRead read;
            if (!readWholeFile(fileName, &read.bytes, &read.error))
                return read;
            CsvReadOptions options;
            options.fallbackSeparator = separator;
            read.preview = previewCsv(read.bytes, options);
            if (!read.preview.error.isEmpty()) {
                read.error = read.preview.error;
                return read;
            }
            read.ok = true;
            // Columns no map knows, or no header on a file that is none of ours: a person
            // says what they hold before anything is stored.
            if ((read.preview.hasHeader && !read.preview.unknownColumns.isEmpty()) ||
                read.preview.unknownHeader || read.preview.headerless) {
                read.needsColumns = true;
                return read;
            }
            read.take(readCsv(read.bytes, options));
            read.bytes.clear();
            return read;
        },
        [this](CsvRead read) { csvFileRead(std::move(read)); });
}

void ImportExportController::csvFileRead(CsvRead read)
{
    if (!read.ok) {
        // An unreadable file ends the import; the files before it stay imported.
        Q_EMIT failed(read.error);
        finishImport();
        return;
    }
    if (read.needsColumns) {
        m_import->csvBytes = std::move(read.bytes);
        m_import->csvHeader = read.preview.header;
        // The person chooses with the usual pointer; the busy one comes back after.
        QApplication::restoreOverrideCursor();
        const CsvColumnMemory memory(columnMemoryPath());
        Q_EMIT csvColumnsNeeded(m_import->csvFileName, read.preview.header, read.preview.samples,
                                read.preview.unknownColumns, memory.choicesFor(read.preview.header),
                                read.preview.unknownHeader, read.preview.headerless);
        return;
    }
    Q_EMIT progressChanged(0);
    Q_EMIT progressVisibleChanged(true);
    Q_EMIT statusChanged(translateText(QStringLiteral("Importing...")));
    ++m_import->counts.files;
    m_import->csvRecords = read.records;
    for (const QString &column : std::as_const(read.unusedColumns))
        if (!m_import->counts.unusedColumns.contains(column))
            m_import->counts.unusedColumns.append(column);
    startStoring(std::move(read.contacts));
}

void ImportExportController::continueCsvImport(const QHash<QString, QString> &choices,
                                               bool firstRowIsContact)
{
    if (!m_import || m_import->csvBytes.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (firstRowIsContact) {
        // A row of one contact's values says nothing about the next file.
        parseCsvBytes({}, true);
        return;
    }
    CsvColumnMemory memory(columnMemoryPath());
    QString error;
    if (!memory.remember(m_import->csvHeader, choices, &error))
        Q_EMIT warning(
            translateText(QStringLiteral("The chosen fields could not be remembered: %s"), error));
    parseCsvBytes(choices, false);
}

void ImportExportController::skipCsvFile()
{
    if (!m_import || m_import->csvBytes.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_import->csvBytes.clear();
    nextCsvFile();
}

void ImportExportController::parseCsvBytes(const QHash<QString, QString> &choices,
                                           bool firstRowIsContact)
{
    m_runner->run(
        [bytes = std::exchange(m_import->csvBytes, QByteArray()), choices, firstRowIsContact,
         separator = m_listSeparator] {
            CsvRead read;
            CsvReadOptions options;
            options.fallbackSeparator = separator;
            options.chosenFields = choices;
            options.firstRecordIsContact = firstRowIsContact;
            read.take(readCsv(bytes, options));
            return read;
        },
        [this](CsvRead read) { csvFileRead(std::move(read)); });
}

void ImportExportController::finishCsvFile()
{
    Q_EMIT contactsStored();
    Q_EMIT progressVisibleChanged(false);
    reportUnstored();
    nextCsvFile();
}

// ---- storing --------------------------------------------------------------------

void ImportExportController::startStoring(QVector<ContactValues> contacts,
                                          ExistingContacts existing)
{
    m_import->batches = std::make_shared<Batches>(m_databasePath, std::move(contacts), existing);
    m_import->lastStep = 0;
    m_import->numbersTaken = 0;
    m_import->updatesTaken = 0;
    storeNextBatch();
}

void ImportExportController::storeNextBatch()
{
    if (m_import->batches->writer.atEnd()) {
        if (m_import->csv)
            finishCsvFile();
        else
            finishImport();
        return;
    }
    // The book active now receives the batch, as it would receive each card.
    m_import->batchBook = m_targetBook;
    m_runner->run([batches = m_import->batches,
                   book = m_targetBook] { batches->writer.storeNextBatch(batches->store, book); },
                  [this] { batchStored(); });
}

void ImportExportController::batchStored()
{
    const ContactBatchWriter &writer = m_import->batches->writer;
    // Undo takes the whole import back: every number stored, with its book.
    const QVector<qint64> &numbers = writer.storedNumbers();
    if (numbers.size() > m_import->numbersTaken) {
        m_import->counts.storedByBook[m_import->batchBook] += numbers.mid(m_import->numbersTaken);
        m_import->numbersTaken = numbers.size();
    }
    const QVector<qint64> &updated = writer.updatedNumbers();
    if (updated.size() > m_import->updatesTaken) {
        const qsizetype from = m_import->updatesTaken;
        m_import->counts.updatedByBook[m_import->batchBook] += updated.mid(from);
        m_import->counts.updatedBeforeByBook[m_import->batchBook] +=
            writer.updatedBefore().mid(from);
        m_import->updatesTaken = updated.size();
    }
    if (m_import->csv) {
        const qsizetype records = m_import->csvRecords;
        const qsizetype shown = writer.total() ? records * writer.done() / writer.total() : records;
        Q_EMIT statusChanged(QStringLiteral("%1 / %2").arg(shown).arg(records));
        Q_EMIT progressChanged(writer.total() ? int(100 * writer.done() / writer.total()) : 100);
    } else {
        const int step =
            int(std::nearbyint(StoringPercent * double(writer.done()) / double(writer.total())));
        if (step != m_import->lastStep) {
            m_import->lastStep = step;
            Q_EMIT progressChanged(step + ParsedPercent);
        }
    }
    storeNextBatch();
}

void ImportExportController::reportUnstored()
{
    if (!m_import->batches)
        return;
    const ContactBatchWriter &writer = m_import->batches->writer;
    m_import->counts.stored += writer.stored();
    m_import->counts.failed += writer.failed();
    m_import->counts.updated += writer.updated();
    m_import->counts.skipped += writer.skipped();
    // An import never fails in silence: what the store refused is counted and named.
    if (writer.failed() > 0) {
        Q_EMIT failed(translateText(QStringLiteral("%s contacts could not be stored."),
                                    QString::number(writer.failed())) +
                      QStringLiteral("\n\n") + writer.lastError());
    }
    m_import->batches.reset();
}

void ImportExportController::finishImport()
{
    if (!m_import->csv) {
        Q_EMIT progressChanged(ReloadPercent);
        Q_EMIT contactsStored();
        QApplication::restoreOverrideCursor();
        Q_EMIT progressChanged(0);
        Q_EMIT progressVisibleChanged(false);
        reportUnstored();
    } else {
        QApplication::restoreOverrideCursor();
    }
    const ImportCounts counts = m_import->counts;
    m_import.reset();
    Q_EMIT importFinished(counts);
}

// ---- export ---------------------------------------------------------------------

void ImportExportController::exportContacts(const QString &fileName, ExportFormat format,
                                            qint64 bookId, const ContactList &contacts)
{
    struct Written {
        bool ok = false;
        QString error;
    };
    m_runner->run(
        [this, fileName, format, bookId, contacts, path = m_databasePath,
         separator = m_listSeparator] {
            Written written;
            ContactStore reader(path);
            QElapsedTimer shown;
            shown.start();
            written.ok = exportContactList(
                reader, bookId, contacts, format, separator, fileName, &written.error,
                [&](qsizetype done, qsizetype total) {
                    if (shown.elapsed() < 50 && done < total)
                        return;
                    shown.restart();
                    // Posted: the controller lives on the main thread.
                    QMetaObject::invokeMethod(
                        this,
                        [this, done, total] {
                            Q_EMIT statusChanged(QStringLiteral("%1 / %2").arg(done).arg(total));
                        },
                        Qt::QueuedConnection);
                });
            return written;
        },
        [this, fileName](Written written) {
            if (!written.ok)
                Q_EMIT failed(written.error);
            Q_EMIT exportFinished(fileName, written.ok);
            Q_EMIT statusChanged(QString());
        });
}
