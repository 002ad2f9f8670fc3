// A data folder of the previous schema (the fields, and the properties kept beside them
// as "Extra") opens with a card for every contact, the trash's too: every value intact,
// the sync state untouched, a copy of the old file beside it.
#include "TestSupport.h"
#include "store/ContactStore.h"
#include "testconfig.h"
#include "vcard/VCardWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace
{

// Ann (with a title, a fax, a name prefix and a department kept beside her fields),
// Bob in the trash with his own kept property, and Ann's place on a server.
constexpr const char kPreviousSchemaData[] =
    "PRAGMA user_version = 4;"
    "INSERT INTO BOOKS (ID, BOOKNAME) VALUES (1, 'My Address Book');"
    "INSERT INTO CONTACTS (BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE) VALUES "
    "(1, 1, 'FirstName', 'Ann'), (1, 1, 'LastName', 'Lee'), (1, 1, 'Organization', 'Acme'),"
    "(1, 1, 'Phone1', '+1 555 0100'), (1, 1, 'Email1', 'ann@example.org'),"
    "(1, 1, 'Notes', 'two' || char(13) || char(10) || 'lines'), (1, 1, 'Uid', 'ann-uid'),"
    "(1, 1, 'Revision', '20260101T000000Z'),"
    "(1, 1, 'Extra', 'N:;;;Dr.;' || char(10) || 'ORG:;Design' || char(10) || "
    "'TITLE:Engineer' || char(10) || 'TEL;TYPE=fax,work:+1 555 0199');"
    "INSERT INTO TRASH_CONTACTS (BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE, DELETEDAT, WITHBOOK) "
    "VALUES (1, 2, 'FirstName', 'Bob', 1700000000000, 0), (1, 2, 'Uid', 'bob-uid', "
    "1700000000000, 0), (1, 2, 'Extra', 'NICKNAME:Bobby', 1700000000000, 0);"
    "INSERT INTO SYNC_BOOKS (BOOKNO, URL, USERNAME, ALLOWHTTP, SYNCTOKEN, LASTSYNC) VALUES "
    "(1, 'https://dav.example.org/ann/contacts/', 'ann', 0, 'token-7', 1700000000000);"
    "INSERT INTO SYNC_CONTACTS (BOOKNO, CONTACTNO, HREF, ETAG, DIGEST, CARD) VALUES "
    "(1, 1, '/ann/contacts/ann.vcf', '\"e1\"', 'd1', 'BEGIN:VCARD');";

} // namespace

TEST(CardUpgrade, EveryContactGetsItsCardAndNothingIsLost)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    execSql(path, kPreviousSchemaData);
    const char *syncSql = "SELECT * FROM SYNC_BOOKS UNION ALL SELECT BOOKNO, CONTACTNO, HREF, "
                          "ETAG, DIGEST, CARD, NULL, NULL FROM SYNC_CONTACTS";
    const QStringList syncBefore = dump(path, syncSql);
    const QStringList contactsBefore =
        dump(path, "SELECT BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE FROM CONTACTS ORDER BY ID");

    ContactStore store(path);
    ASSERT_TRUE(store.checkSchema()) << store.lastError().toStdString();
    EXPECT_EQ(dump(path + QStringLiteral(".v4.bak"), "PRAGMA user_version"), QStringList{"4"});
    EXPECT_EQ(dump(path + QStringLiteral(".v4.bak"),
                   "SELECT BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE FROM CONTACTS ORDER BY ID"),
              contactsBefore);
    EXPECT_EQ(dump(path, "PRAGMA user_version"),
              QStringList{QString::number(ContactStore::kSchemaVersion)});
    EXPECT_EQ(dump(path, "SELECT COUNT(*) FROM CONTACTS WHERE INFOTYPE='Extra'"), QStringList{"0"});
    EXPECT_EQ(dump(path, "SELECT COUNT(*) FROM TRASH_CONTACTS WHERE INFOTYPE='Extra'"),
              QStringList{"0"});
    EXPECT_EQ(dump(path, syncSql), syncBefore) << "the sync state is left as it was";

    // Ann: every field as it was, what was kept beside them now in her card.
    const ContactValues ann = store.contactValues(1, 1);
    EXPECT_EQ(ann[InfoType::FirstName], QStringLiteral("Ann"));
    EXPECT_EQ(ann[InfoType::Organization], QStringLiteral("Acme"));
    EXPECT_EQ(ann[InfoType::Notes], QStringLiteral("two\r\nlines"));
    EXPECT_EQ(ann[InfoType::Uid], QStringLiteral("ann-uid"));
    EXPECT_EQ(ann[InfoType::Revision], QStringLiteral("20260101T000000Z"));
    EXPECT_EQ(keptText(ann), QStringLiteral("N:;;;Dr.;\nORG:;Design\nTITLE:Engineer\n"
                                            "TEL;TYPE=fax,work:+1 555 0199"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeVCard(&out, {ann}, VCardVersion::V30));
    const QString card = QString::fromUtf8(out.data());
    for (const char *line : {"N:Lee;Ann;;Dr.;\r\n", "FN:Ann Lee\r\n", "ORG:Acme;Design\r\n",
                             "TITLE:Engineer\r\n", "TEL;TYPE=fax,work:+1 555 0199\r\n",
                             "UID:ann-uid\r\n", "REV:20260101T000000Z\r\n", "NOTE:two\\nlines\r\n"})
        EXPECT_TRUE(card.contains(QString::fromUtf8(line))) << line << "\n" << card.toStdString();

    // Bob, in the trash, comes back with his card.
    ASSERT_TRUE(store.restoreContacts({2}));
    const ContactValues bob = store.contactValues(1, 2);
    EXPECT_EQ(bob[InfoType::FirstName], QStringLiteral("Bob"));
    EXPECT_EQ(keptText(bob), QStringLiteral("NICKNAME:Bobby"));
    EXPECT_TRUE(bob[InfoType::Card].contains(QLatin1String("FN:Bob")));
}
