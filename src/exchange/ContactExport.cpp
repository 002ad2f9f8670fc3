#include "exchange/ContactExport.h"

#include "csv/CsvWriter.h"
#include "store/ContactStore.h"
#include "vcard/VCardWriter.h"

#include <QSaveFile>

#include <algorithm>
#include <utility>
#include <vector>


bool ExportContacts(ContactStore &store, qint64 bookno, const ContactList &list,
                    const QString &hangiFormat, QChar listSeparator, const QString &path,
                    QString *error, const ExportProgress &progress)
{
    // The store is read in one pass in contact-number order (reading in list order
    // would search the index once per contact, several times slower on a large
    // book); each value lands at its list entries' places.
    const qsizetype total = list.size();
    std::vector<std::pair<qint64, qsizetype>> byNumber(total);
    for (qsizetype i = 0; i < total; ++i)
        byNumber[i] = {list.at(i).FNo.toLongLong(), i};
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

    QVector<ContactValues> contacts(total);
    QStringList fullNames;
    fullNames.reserve(total);
    for (qsizetype i = 0; i < total; ++i)
        fullNames.append(list.at(i).FFullName);
    qsizetype done = 0;
    const bool read = store.readContacts(bookno, numbers, [&](qsizetype n, const ContactValues &values) {
        for (qsizetype k = firstEntry[n]; k < firstEntry[n + 1]; ++k) {
            contacts[byNumber[k].second] = values;
            if (progress)
                progress(++done, total);
        }
    });
    if (!read) {
        *error = store.lastError();
        return false;
    }

    // Replaced atomically: on failure an existing file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const bool written = hangiFormat.startsWith(QLatin1String("VCF"))
                             ? writeVCard(&file, contacts, fullNames, vcardVersionFromFormat(hangiFormat))
                             : writeCsv(&file, contacts, fullNames, listSeparator);
    if (!written || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}
