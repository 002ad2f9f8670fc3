#include "exchange/ContactExport.h"

#include "common/HugePages.h"
#include "csv/CsvWriter.h"
#include "store/ContactStore.h"
#include "text/FileWriter.h"
#include "vcard/VCardWriter.h"

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

// Where each list entry's card or row lies in the buffer.
struct Piece {
    qsizetype offset = 0;
    qsizetype size = 0;
};

// Writes the card or row of every list entry into *bytes. The store is read in one
// pass in contact-number order (reading in list order would search the index once
// per contact, several times slower on a large book), so the pieces land in that
// order and pieces[i] says where list entry i's is.
bool renderPieces(ContactStore &store, qint64 bookId, const ContactList &list, ExportFormat format,
                  QChar listSeparator, const ExportProgress &progress, QByteArray *bytes,
                  std::vector<Piece> *pieces, QString *error)
{
    const bool vcard = !isCsvFormat(format);
    const VCardVersion version = vcardVersionOf(format);
    const CsvLayout layout = csvLayoutOf(format);
    const QChar separator = csvLayoutSeparator(layout, listSeparator);
    // Each card or row is written by itself through a buffer over *bytes, so that
    // only the file's bytes are held, not every contact's values.
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    const qsizetype total = list.size();
    std::vector<std::pair<qint64, qsizetype>> byNumber(total);
    for (qsizetype i = 0; i < total; ++i)
        byNumber[i] = {list.at(i).id, i};
    std::sort(byNumber.begin(), byNumber.end());
    QVector<qint64> numbers;
    std::vector<qsizetype> firstEntry; // into byNumber, per number
    for (qsizetype k = 0; k < total; ++k) {
        if (k == 0 || byNumber[k].first != byNumber[k - 1].first) {
            numbers.append(byNumber[k].first);
            firstEntry.push_back(k);
        }
    }
    firstEntry.push_back(total);

    pieces->assign(total, Piece());
    qsizetype done = 0;
    const bool ok =
        store.readContacts(bookId, numbers, [&](qsizetype n, const ContactValues &values) {
            // Each entry gets its own piece: the list's name is part of it.
            for (qsizetype k = firstEntry[n]; k < firstEntry[n + 1]; ++k) {
                const qsizetype at = byNumber[k].second;
                const qsizetype before = bytes->size();
                const QVector<ContactValues> one{values};
                const QStringList name{list.at(at).fullName};
                // A buffer in memory takes every byte it is given.
                const bool written = vcard ? writeVCard(&buffer, one, version)
                                           : writeCsv(&buffer, one, name, separator, layout);
                Q_ASSERT(written);
                Q_UNUSED(written);
                (*pieces)[at] = {before, bytes->size() - before};
                if (progress)
                    progress(++done, total);
            }
        });
    if (!ok)
        *error = store.lastError();
    return ok;
}

} // namespace

bool exportContactList(ContactStore &store, qint64 bookId, const ContactList &list,
                       ExportFormat format, QChar listSeparator, const QString &path,
                       QString *error, const ExportProgress &progress)
{
    // The whole file is reserved up front (pages not written to cost nothing), in huge
    // pages where the system gives them: growing it by copies and faulting it in page
    // by page were a third of a large export's time. The guess is generous; a file that
    // outgrows it simply grows on.
    QByteArray bytes;
    const qint64 guess = 2 * QFileInfo(store.databasePath()).size() + (qint64(1) << 20);
    bytes.reserve(qsizetype(std::min<qint64>(guess, qint64(1) << 30)));
    adviseHugePages(bytes.data(), bytes.capacity());
    std::vector<Piece> pieces;
    // A CSV file begins with its header row (and the byte-order mark Outlook needs).
    qsizetype prologue = 0;
    if (isCsvFormat(format)) {
        bytes.append(csvLayoutPrologue(csvLayoutOf(format), listSeparator));
        prologue = bytes.size();
    }
    if (!renderPieces(store, bookId, list, format, listSeparator, progress, &bytes, &pieces, error))
        return false;
    // Every write and the final flush are checked before the file is renamed into place:
    // a full disk must not leave an empty file where the old export was.
    FileWriter file(path);
    if (!file.open()) {
        *error = file.errorString();
        return false;
    }
    std::vector<QByteArrayView> views;
    views.reserve(pieces.size() + 1);
    views.emplace_back(bytes.constData(), prologue);
    for (const Piece &piece : pieces)
        views.emplace_back(bytes.constData() + piece.offset, piece.size);
    file.write(views);
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

VCardVersion vcardVersionOf(ExportFormat format)
{
    switch (format) {
    case ExportFormat::VCard40:
        return VCardVersion::V40;
    case ExportFormat::VCard30:
        return VCardVersion::V30;
    case ExportFormat::VCard21:
    case ExportFormat::Csv:
    case ExportFormat::CsvGoogle:
    case ExportFormat::CsvOutlook:
        break;
    }
    return VCardVersion::V21;
}

bool isCsvFormat(ExportFormat format)
{
    return format == ExportFormat::Csv || format == ExportFormat::CsvGoogle ||
           format == ExportFormat::CsvOutlook;
}

CsvLayout csvLayoutOf(ExportFormat format)
{
    return format == ExportFormat::CsvGoogle    ? CsvLayout::Google
           : format == ExportFormat::CsvOutlook ? CsvLayout::Outlook
                                                : CsvLayout::Pennacard;
}
