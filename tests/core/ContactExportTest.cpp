// The export loop: the book read in one pass, the file in the list's order.
#include "StoreFixture.h"
#include "TestSupport.h"

#include "csv/CsvWriter.h"
#include "exchange/ContactExport.h"
#include "vcard/VCardWriter.h"

#include <QBuffer>
#include <QFile>

namespace
{

class ContactExportTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        makeBooks(2);
        // Two books with interleaved numbers: book 1 gets 1, 3, 5, ... 59.
        for (int i = 0; i < 30; ++i) {
            for (qint64 book : {1, 2}) {
                ContactValues v;
                v[InfoType::FirstName] = QStringLiteral("F%1-%2").arg(book).arg(i);
                v[InfoType::LastName] = QStringLiteral("Müller, Jr.");
                if (i % 3 == 0)
                    v[InfoType::Notes] = QStringLiteral("line one\r\nline; two");
                v[InfoType::Phone1] = QString::number(1000 + i);
                ASSERT_TRUE(store.addContacts(book, {v}));
            }
        }
        // A second row for a field that has one (the first stays), a second row for
        // a field without one, and a type this program does not know.
        exec("INSERT INTO CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE) VALUES "
             "(1,3,'FirstName','newer'),(1,3,'Website','w1'),(1,3,'Website','w2'),"
             "(1,3,'Bogus','x')");
    }

    void exec(const char *sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    static ContactListEntry entry(qint64 no, const QString &name)
    {
        return ContactListEntry{name, QString(), QString(), no};
    }

    // What the file must hold: each entry's own values, one query each, in list order.
    QByteArray expected(const ContactList &list, ExportFormat format, QChar sep)
    {
        ContactStore reader(dbPath);
        QVector<ContactValues> contacts;
        QStringList fullNames;
        for (const ContactListEntry &e : list) {
            contacts.append(reader.contactValues(1, e.id));
            fullNames.append(e.fullName);
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // A CSV file begins with its layout's header row.
        if (isCsvFormat(format))
            buffer.write(csvLayoutPrologue(csvLayoutOf(format), sep));
        const bool written =
            isCsvFormat(format)
                ? writeCsv(&buffer, contacts, fullNames,
                           csvLayoutSeparator(csvLayoutOf(format), sep), csvLayoutOf(format))
                : writeVCard(&buffer, contacts, vcardVersionOf(format));
        EXPECT_TRUE(written);
        return buffer.data();
    }

    QByteArray readOut()
    {
        QFile f(dir.filePath(QStringLiteral("out")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

TEST_F(ContactExportTest, ListOrderListNamesAndEveryValueOfEachContact)
{
    // Out of number order, numbers near and far apart, one of another book (its
    // rows are not this book's), one that no longer has rows, one listed twice.
    const ContactList list = {
        entry(59, QStringLiteral("Last")),  entry(1, QStringLiteral("First")),
        entry(3, QStringLiteral("Dup, A")), entry(200, QStringLiteral("Gone")),
        entry(5, QStringLiteral("Five")),   entry(4, QStringLiteral("Other book")),
        entry(3, QStringLiteral("Dup B")),  entry(31, QStringLiteral("Mid")),
        entry(33, QStringLiteral("Mid 2")),
    };
    for (ExportFormat format :
         {ExportFormat::VCard21, ExportFormat::VCard30, ExportFormat::VCard40, ExportFormat::Csv,
          ExportFormat::CsvGoogle, ExportFormat::CsvOutlook}) {
        SCOPED_TRACE(int(format));
        QString error;
        ASSERT_TRUE(exportContactList(store, 1, list, format, u';',
                                      dir.filePath(QStringLiteral("out")), &error))
            << error.toStdString();
        const QByteArray file = readOut();
        EXPECT_EQ(file.toStdString(), expected(list, format, u';').toStdString());
    }
    // The pinned points, in case both sides agree on a wrong value.
    QString error;
    ASSERT_TRUE(exportContactList(store, 1, list, ExportFormat::VCard40, u',',
                                  dir.filePath(QStringLiteral("out")), &error));
    const QString text = QString::fromUtf8(readOut());
    // Each card's FN is its own names, not the caption the list gave it.
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Müller\\, Jr.;F1-29;;;\r\nFN:F1-29 Müller\\, Jr.\r\n")));
    // A value stored beside the card (by an older Pennacard) joins it where it is written.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "N:Müller\\, Jr.;F1-1;;;\r\nFN:F1-1 Müller\\, Jr.\r\nTEL;TYPE=CELL:1001\r\nURL:w1\r\n")));
    // A contact with no values here (gone, or of another book) has no name to write:
    // the list's caption is not one.
    EXPECT_EQ(text.count(QStringLiteral("VERSION:4.0\r\nFN:\r\nEND:VCARD")), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("FN:Gone")));
    EXPECT_EQ(text.count(QStringLiteral("BEGIN:VCARD")), list.size());
    EXPECT_FALSE(text.contains(QStringLiteral("newer")));
}

TEST_F(ContactExportTest, ProgressReachesTheTotalOnce)
{
    ContactList list;
    for (qint64 no = 59; no >= 1; no -= 2)
        list.append(entry(no, QStringLiteral("n%1").arg(no)));
    std::vector<qsizetype> seen;
    QString error;
    ASSERT_TRUE(exportContactList(store, 1, list, ExportFormat::Csv, u',',
                                  dir.filePath(QStringLiteral("out")), &error,
                                  [&](qsizetype done, qsizetype total) {
                                      EXPECT_EQ(total, list.size());
                                      seen.push_back(done);
                                  }));
    ASSERT_EQ(seen.size(), size_t(list.size()));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], qsizetype(i + 1));
    // An empty list gives an empty file, not a failure.
    ASSERT_TRUE(exportContactList(store, 1, {}, ExportFormat::VCard30, u',',
                                  dir.filePath(QStringLiteral("out")), &error));
    EXPECT_TRUE(readOut().isEmpty());
}

TEST_F(ContactExportTest, FailuresKeepTheOldFileAndSayWhy)
{
    const QString out = dir.filePath(QStringLiteral("out"));
    writeFile(out, "old");
    const ContactList list = {entry(1, QStringLiteral("A"))};
    QString error;
    // A store that cannot be read writes nothing over the user's file.
    ContactStore broken(dir.filePath(QStringLiteral("missing.db")));
    EXPECT_FALSE(exportContactList(broken, 1, list, ExportFormat::VCard40, u',', out, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.db"))) << error.toStdString();
    EXPECT_EQ(readOut(), QByteArray("old"));
    // A folder that does not exist.
    error.clear();
    const QString nowhere = dir.filePath(QStringLiteral("no/such/file.vcf"));
    EXPECT_FALSE(exportContactList(store, 1, list, ExportFormat::VCard40, u',', nowhere, &error));
    EXPECT_TRUE(error.startsWith(nowhere)) << error.toStdString();
}

} // namespace
