#include "exchange/ContactImport.h"

#include "csv/CsvReader.h"
#include "store/ContactStore.h"
#include "vcard/TextFile.h"
#include "vcard/VCardFile.h"

#include <QElapsedTimer>
#include <QFileInfo>

ImportFileOutcome VCFEkle(const QString &inputfile, QStringList *importLines,
                          VCardParseOptions *options)
{
    ImportFileOutcome outcome;
    if (!QFileInfo(inputfile).isFile()) {
        outcome.missing = true;
        return outcome;
    }
    outcome.empty = FileSizeByName(inputfile) == 0;
    QStringList lines;
    TextEncoding used = TextEncoding::Utf8;
    if (!ReadVCardFileLines(inputfile, &lines, &outcome.error, &used)) {
        // Nothing of a file that cannot be read is added.
        outcome.failed = true;
        return outcome;
    }
    if (used == TextEncoding::Ansi && !lines.isEmpty())
        options->ansiRanges.append(VCardLineRange{importLines->size(), lines.size()});
    importLines->append(lines);
    importLines->append(QString());
    return outcome;
}

QVector<ContactValues> ConvertVCardLines(const QStringList &lines, const VCardParseOptions &options)
{
    const QVector<VCardCard> cards = ParseVCardLines(lines, options);
    QVector<ContactValues> contacts;
    contacts.reserve(cards.size());
    for (const VCardCard &card : cards) {
        if (!VCardCardIsEmpty(card))
            contacts.append(VCardCardToValues(card));
    }
    return contacts;
}

bool ReadCsvFile(const QString &path, QStringList *lines, QString *error)
{
    // A byte-order mark wins over the requested encoding inside LoadTextLines.
    if (LoadTextLines(path, TextEncoding::Utf8, lines, error))
        return true;
    if (!QFileInfo(path).isReadable() || !QFileInfo(path).isFile())
        return false;
    return LoadTextLines(path, TextEncoding::Ansi, lines, error);
}

QVector<ContactValues> CsvLinesToContacts(const QStringList &lines, QChar separator,
                                          qsizetype *records)
{
    const QVector<QStringList> all = SplitCsvRecords(lines, separator);
    if (records)
        *records = all.size();
    QVector<ContactValues> contacts;
    contacts.reserve(all.size());
    for (const QStringList &columns : all) {
        ContactValues values;
        if (CsvRecordToValues(columns, &values))
            contacts.append(values);
    }
    return contacts;
}

ContactBatchWriter::ContactBatchWriter(QVector<ContactValues> contacts)
    : m_contacts(std::move(contacts))
{
}

void ContactBatchWriter::storeNextBatch(ContactStore &store, qint64 bookno)
{
    if (atEnd())
        return;
    const qsizetype n = std::min(m_batch, m_contacts.size() - m_next);
    QElapsedTimer timer;
    timer.start();
    if (store.addContacts(bookno, m_contacts.mid(m_next, n)))
        m_stored += n;
    else {
        m_failed += n;
        m_lastError = store.lastError();
    }
    m_next += n;
    // Aim at about kBatchAimMs per batch: long enough to make commits rare, short enough
    // that the window repaints between batches.
    const qint64 ms = std::max<qint64>(1, timer.elapsed());
    // The size at most doubles or halves per batch: one quick commit must not make
    // the next batch eight times larger and stall the window on a slow disk.
    const qsizetype aimed = m_batch * kBatchAimMs / ms;
    m_batch = std::clamp<qsizetype>(std::clamp<qsizetype>(aimed, m_batch / 2, m_batch * 2), 16, 20000);
}

void ContactBatchWriter::storeAll(ContactStore &store, qint64 bookno)
{
    while (!atEnd())
        storeNextBatch(store, bookno);
}
