// Writes a deterministic synthetic address book of N contacts in every form the
// benchmarks read: books-N.db (one book), contacts-N-21/30/40.vcf and contacts-N.csv.
//   pennacard_gen N OUTDIR EMPTY_DB
#include "BenchData.h"

#include "browse/ContactList.h"
#include "csv/CsvWriter.h"
#include "store/ContactStore.h"
#include "vcard/VCardWriter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Setting the platform before the application object is built lets the program run without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: pennacard_gen N OUTDIR EMPTY_DB\n");
        return 1;
    }
    const qint64 n = QByteArray(argv[1]).toLongLong();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    const QString tag = QString::number(n);

    const QString dbPath = out + QStringLiteral("/books-%1.db").arg(tag);
    // QFile::copy does not overwrite an existing file, so an earlier book of the same size is
    // removed first.
    QFile::remove(dbPath);
    // The copy can carry the template's permissions, such as read-only. Owner read and write let
    // the store add contacts to it.
    if (!QFile::copy(QString::fromLocal8Bit(argv[3]), dbPath) ||
        !QFile::setPermissions(dbPath, QFile::ReadOwner | QFile::WriteOwner)) {
        std::fprintf(stderr, "cannot copy the template\n");
        return 2;
    }
    ContactStore store(dbPath);
    QVector<BookEntry> books;
    if (!store.loadBooks(&books)) {
        std::fprintf(stderr, "%s\n", qPrintable(store.lastError()));
        return 2;
    }
    // Every contact goes into the first book the template holds.
    const qint64 book = books.first().id;

    QFile v21(out + QStringLiteral("/contacts-%1-21.vcf").arg(tag));
    QFile v30(out + QStringLiteral("/contacts-%1-30.vcf").arg(tag));
    QFile v40(out + QStringLiteral("/contacts-%1-40.vcf").arg(tag));
    QFile csv(out + QStringLiteral("/contacts-%1.csv").arg(tag));
    // Each file is opened once and truncated, so every later chunk is appended after the previous
    // one.
    for (QFile *f : {&v21, &v30, &v40, &csv})
        if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(f->fileName()),
                         qPrintable(f->errorString()));
            return 2;
        }

    const bench::Photos photos = bench::makePhotos();
    // Contacts are built, stored and written 10,000 at a time to bound memory. For N = 25,000 the
    // chunks are 0–9,999, 10,000–19,999 and 20,000–24,999, the last ended by std::min. With N = 0
    // the files stay empty.
    const qint64 chunk = 10000;
    for (qint64 start = 0; start < n; start += chunk) {
        QVector<ContactValues> contacts;
        const qint64 end = std::min(n, start + chunk);
        for (qint64 i = start; i < end; ++i)
            contacts.append(bench::makeContact(i, photos));
        // The chunk is stored first, then written to all four files in the same order, so the book
        // and every file hold the same contacts in the same order.
        if (!store.addContacts(book, contacts)) {
            std::fprintf(stderr, "%s\n", qPrintable(store.lastError()));
            return 2;
        }
        // The CSV takes a full name per contact, composed from the same three name parts the
        // contact holds.
        QStringList fullNames;
        for (const ContactValues &c : contacts)
            fullNames.append(composeDisplayName(c[InfoType::FirstName], c[InfoType::MiddleName],
                                                c[InfoType::LastName]));
        if (!writeVCard(&v21, contacts, VCardVersion::V21) ||
            !writeVCard(&v30, contacts, VCardVersion::V30) ||
            !writeVCard(&v40, contacts, VCardVersion::V40) ||
            !writeCsv(&csv, contacts, fullNames, u',')) {
            std::fprintf(stderr, "cannot write the files in %s\n", qPrintable(out));
            return 2;
        }
    }
    store.close();
    std::printf("%lld contacts in %s\n", static_cast<long long>(n), qPrintable(out));
    return 0;
}
