#include "exchange/ContactExport.h"

#include "csv/CsvWriter.h"
#include "store/ContactStore.h"
#include "vcard/VCardWriter.h"

#include <QSaveFile>

QByteArray ExportBytes(ContactStore &store, qint64 bookno, const ContactList &list,
                       const QString &hangiFormat, QChar listSeparator,
                       const ExportProgress &progress)
{
    const bool vcard = hangiFormat.startsWith(QLatin1String("VCF"));
    const VCardVersion version = VCardVersionFromFormat(hangiFormat);
    QStringList entries;
    entries.reserve(vcard ? list.size() * 8 : list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const TMyRecord &entry = list.at(i);
        const ContactValues values = store.contactValues(bookno, entry.FNo.toLongLong());
        if (vcard)
            AppendVCardLines(&entries, values, entry.FFullName, version);
        else
            entries.append(CsvRow(values, entry.FFullName, listSeparator));
        if (progress)
            progress(i + 1, list.size());
    }
    return vcard ? VCardFileBytes(entries) : CsvFileBytes(entries);
}

bool ExportContacts(ContactStore &store, qint64 bookno, const ContactList &list,
                    const QString &hangiFormat, QChar listSeparator, const QString &path,
                    QString *error, const ExportProgress &progress)
{
    const QByteArray bytes = ExportBytes(store, bookno, list, hangiFormat, listSeparator, progress);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}
