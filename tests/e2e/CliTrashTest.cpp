// pennacard-cli's trash, merge and schema commands, and two writers at once.
#include "CliSupport.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <memory>

using namespace e2e;

namespace
{

// count cards named "<prefix>First<i> <prefix>Last<i>" for i = 0 .. count-1, each name
// `copies` times in a row.
QByteArray cards(const QString &prefix, int count, int copies = 1)
{
    QByteArray all;
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < copies; ++c)
            all += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1Last%2;%1First%2;;;\r\n"
                                  "FN:%1First%2 %1Last%2\r\nTEL;TYPE=CELL:%3\r\nEND:VCARD\r\n")
                       .arg(prefix)
                       .arg(i)
                       .arg(i * 10 + c)
                       .toUtf8();
    }
    return all;
}

qint64 number(const QString &dbPath, const char *sql)
{
    sqlite3 *db = nullptr;
    qint64 n = -1;
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// pennacard-cli started on the folder and left running; the pointer owns it.
std::unique_ptr<QProcess> start(const DataFolder &d, const QStringList &args)
{
    std::unique_ptr<QProcess> p(startCli(QStringList{QStringLiteral("--data"), d.path()} + args));
    EXPECT_TRUE(p->waitForStarted(30000));
    return p;
}

const QRegularExpression
    kDeletedAt(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));

} // namespace

TEST(CliTrash, DeleteListRestoreAndEmpty)
{
    DataFolder d;
    d.addContact(1, person("Ann", "Lee", "111"));
    d.addContact(1, person("Bob", "Ray"));
    d.addContact(1, person("Cy", "Dee"));

    // Contact numbers are given in the order contacts were added, so "2" and "3" here are Bob Ray
    // and Cy Dee, and both move to the trash in one command.
    CliResult r = d.run({"delete", "2", "3"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(s(r.out), "Moved 2 contacts to the trash\n");
    EXPECT_EQ(listNumbers(d), QStringList{"1"});

    // A number that is not in the book deletes nothing, not even the valid ones.
    r = d.run({"delete", "1", "99"});
    // The whole command is refused with exit code 1: contact 1 must still be live afterwards,
    // which shows the check of every number runs before anything is moved.
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(r.err.contains(QLatin1String("contact 99: not found"))) << describe(r);
    EXPECT_EQ(listNumbers(d), QStringList{"1"});
    // An argument that is not a number also fails with exit code 1.
    EXPECT_EQ(d.run({"delete", "x"}).exitCode, 1);

    // Each trash line has three tab-separated columns: the contact number, the display name and
    // the deletion time, which must match kDeletedAt.
    r = d.run({"trash"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    QStringList lines = r.outLines();
    ASSERT_EQ(lines.size(), 2) << describe(r);
    for (const QString &line : lines) {
        const QStringList cols = line.split(u'\t');
        ASSERT_EQ(cols.size(), 3) << s(line);
        EXPECT_TRUE(kDeletedAt.match(cols[2]).hasMatch()) << s(line);
    }
    // Both contacts were deleted by one command and may share a timestamp, so the captions are
    // sorted before comparing; the check then does not depend on how ties are ordered.
    QStringList captions;
    for (const QString &line : lines)
        captions.append(line.section(u'\t', 0, 1));
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"2\tBob Ray", "3\tCy Dee"}));

    r = d.run({"restore", "2"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(s(r.out), "Restored 1 contacts\n");
    EXPECT_EQ(listNumbers(d), (QStringList{"1", "2"}));
    EXPECT_EQ(s(d.values(1, 2)[InfoType::LastName]), "Ray");
    // A second restore of the same number fails because the contact is no longer in the trash.
    r = d.run({"restore", "2"});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(r.err.contains(QLatin1String("not in the trash"))) << describe(r);

    // Without --yes, empty-trash exits 1, and the next line confirms contact 3 is still in the
    // trash.
    EXPECT_EQ(d.run({"empty-trash"}).exitCode, 1) << "needs --yes";
    EXPECT_EQ(d.run({"trash"}).outLines().size(), 1);
    r = d.run({"empty-trash", "--yes"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(s(r.out), "Deleted 1 contacts and 0 books for good\n");
    EXPECT_TRUE(d.run({"trash"}).out.isEmpty());
    EXPECT_EQ(d.run({"restore", "3"}).exitCode, 1);
    // Reads the database file directly; number returns -1 when the query cannot run, so a result
    // of 0 means the query ran and found no rows.
    EXPECT_EQ(number(d.db(), "SELECT COUNT(*) FROM CONTACTS WHERE CONTACTNO=3"), 0);
}

TEST(CliTrash, DeletedBookIsOneEntryAndComesBackWhole)
{
    DataFolder d;
    ASSERT_EQ(d.run({"add-book", "Work"}).exitCode, 0);
    // Numbers run across books: the two Work contacts get 1 and 2, and Home Body in book 1 gets 3.
    d.addContact(2, person("Wu", "One"));
    d.addContact(2, person("Wu", "Two"));
    d.addContact(1, person("Home", "Body"));
    ASSERT_EQ(d.run({"delete", "3"}).exitCode, 0);
    CliResult r = d.run({"delete-book", "2"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(s(d.run({"books"}).out), "1\tMy Address Book\n");

    r = d.run({"trash"});
    ASSERT_EQ(r.outLines().size(), 2) << describe(r);
    // Newest first; the book's contacts are not listed one by one.
    EXPECT_TRUE(r.outLines()[0].startsWith(QLatin1String("book 2\tWork (2 contacts)\t")))
        << describe(r);
    EXPECT_TRUE(kDeletedAt.match(r.outLines()[0].section(u'\t', 2)).hasMatch()) << describe(r);
    EXPECT_TRUE(r.outLines()[1].startsWith(QLatin1String("3\tHome Body\t"))) << describe(r);
    // The --book-id filter keeps the entries of one book: contact 3 for book 1, and the deleted
    // book itself for book 2.
    EXPECT_EQ(d.run({"trash", "--book-id", "1"}).outLines().size(), 1);
    EXPECT_EQ(d.run({"trash", "--book-id", "2"}).outLines().size(), 1);

    // A contact that went with its book comes back with the book.
    EXPECT_EQ(d.run({"restore", "1"}).exitCode, 1);
    // Book 7 never existed, so there is nothing to restore.
    EXPECT_EQ(d.run({"restore", "--book", "7"}).exitCode, 1);
    r = d.run({"restore", "--book", "2"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    // The output repeats the trash caption without the deletion time.
    EXPECT_EQ(s(r.out), "Restored book 2\tWork (2 contacts)\n");
    EXPECT_EQ(s(d.run({"books"}).out), "1\tMy Address Book\n2\tWork\n");
    // Contacts 1 and 2 return to book 2 under their old numbers.
    EXPECT_EQ(listNumbers(d, {"--book-id", "2"}), (QStringList{"1", "2"}));

    // The ID of a book deleted for good is never given to a new one.
    ASSERT_EQ(d.run({"delete-book", "2"}).exitCode, 0);
    ASSERT_EQ(d.run({"empty-trash", "--yes"}).exitCode, 0);
    r = d.run({"add-book", "Next"});
    // The new book gets ID 3 rather than reusing 2.
    EXPECT_EQ(s(r.out), "3\tNext\n");
    EXPECT_TRUE(listNumbers(d, {"--book-id", "3"}).isEmpty());
}

TEST(CliTrash, MergeDuplicatesKeepsEveryValue)
{
    DataFolder d;
    d.addContact(1, person("Ann", "Lee", "111"));
    d.addContact(1, person("Bob", "Ray"));
    // "ANN" differs from "Ann" only in case, yet it is merged below, so duplicate detection
    // ignores letter case.
    ContactValues second = person("ANN", "Lee", "222");
    second[InfoType::Email1] = QStringLiteral("ann@example.org");
    second[InfoType::Notes] = QStringLiteral("second");
    d.addContact(1, second);
    ContactValues third = person("Ann", "Lee", "333");
    third[InfoType::Notes] = QStringLiteral("third");
    d.addContact(1, third);

    EXPECT_EQ(d.run({"merge-duplicates"}).exitCode, 1) << "needs --yes";
    // Contacts 3 and 4 are folded into 1, the lowest number; Bob Ray (2) has no duplicate and
    // stays.
    CliResult r = d.run({"merge-duplicates", "--yes"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(s(r.out), "Merged 2 contacts into 1\n");
    EXPECT_EQ(listNumbers(d), (QStringList{"1", "2"}));
    const ContactValues kept = d.values(1, 1);
    // The kept contact's own phone stays in the first slot.
    EXPECT_EQ(s(kept[InfoType::Phone1]), "111");
    // The others' mobiles stay mobiles beside the slots; the home and work slots stay free.
    EXPECT_EQ(s(kept[InfoType::Phone2]), "");
    EXPECT_EQ(s(kept[InfoType::Phone3]), "");
    EXPECT_EQ(s(keptText(kept)), "TEL;TYPE=CELL:222\nTEL;TYPE=CELL:333");
    EXPECT_EQ(s(kept[InfoType::Email1]), "ann@example.org");
    // Notes from the merged contacts are joined with a newline, in contact-number order.
    EXPECT_EQ(s(kept[InfoType::Notes]), "second\nthird");
    // The two merged-away contacts, 3 and 4, sit in the trash.
    EXPECT_EQ(d.run({"trash"}).outLines().size(), 2);
    r = d.run({"merge-duplicates", "--yes"});
    // A second run finds no duplicates, and the counts are zero rather than an error.
    EXPECT_EQ(s(r.out), "Merged 0 contacts into 0\n");
}

TEST(CliTrash, DeleteDuplicatesBesideAnImportLosesNothing)
{
    DataFolder d;
    const int names = 5000;
    const int fresh = 10000;
    // Each of the 5000 D names appears twice in a row with different phones, e.g. DFirst7 with
    // phones 70 and 71, giving 10000 cards.
    writeFile(d.file(QStringLiteral("dups.vcf")), cards(QStringLiteral("D"), names, 2));
    writeFile(d.file(QStringLiteral("new.vcf")), cards(QStringLiteral("N"), fresh));
    CliResult r = d.run({"import-vcard", d.file(QStringLiteral("dups.vcf"))});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    ASSERT_EQ(importedCount(r), 2 * names);

    // The remover and the importer run at the same time on one books.db; both are started before
    // either is waited on.
    const auto remover = start(d, {"delete-duplicates", "--yes"});
    const auto importer = start(d, {"import-vcard", d.file(QStringLiteral("new.vcf"))});
    const CliResult removed = finish(remover.get());
    const CliResult imported = finish(importer.get());
    EXPECT_EQ(removed.exitCode, 0) << describe(removed);
    EXPECT_EQ(imported.exitCode, 0) << describe(imported);
    EXPECT_EQ(importedCount(imported), fresh) << describe(imported);
    // Exactly one copy of each D name is removed, however the two processes interleave.
    EXPECT_EQ(s(removed.out), "Deleted " + std::to_string(names) + " duplicate contacts\n");

    EXPECT_EQ(listNumbers(d).size(), names + fresh);
    // Every fresh card is stored once, none lost or merged away by the concurrent duplicate
    // removal.
    EXPECT_EQ(number(d.db(), "SELECT COUNT(DISTINCT INFOVALUE) FROM CONTACTS "
                             "WHERE INFOTYPE='FirstName' AND INFOVALUE LIKE 'NFirst%'"),
              fresh);
    // The trash holds one entry per removed D duplicate.
    EXPECT_EQ(d.run({"trash"}).outLines().size(), names);
    // Every number once, over the live contacts and the trash together.
    EXPECT_EQ(number(d.db(), "SELECT COUNT(*) FROM (SELECT CONTACTNO FROM (SELECT DISTINCT "
                             "CONTACTNO FROM CONTACTS UNION ALL SELECT DISTINCT CONTACTNO FROM "
                             "TRASH_CONTACTS) GROUP BY CONTACTNO HAVING COUNT(*) > 1)"),
              0);
}

// The import targets the new book 2 while a second process deletes that book.
TEST(CliTrash, DeletingTheBookDuringAnImportLeavesNoContactWithoutABook)
{
    DataFolder d;
    ASSERT_EQ(d.run({"add-book", "Target"}).exitCode, 0);
    const int total = 20000;
    writeFile(d.file(QStringLiteral("big.vcf")), cards(QStringLiteral("B"), total));
    const auto importer =
        start(d, {"import-vcard", d.file(QStringLiteral("big.vcf")), "--book-id", "2"});
    // As soon as the first contacts are in, the book goes.
    QElapsedTimer waited;
    waited.start();
    // Polls every 5 ms until a book 2 contact is committed, the import ends, or 60 s pass, so the
    // deletion lands mid-import.
    while (number(d.db(), "SELECT COUNT(*) FROM CONTACTS WHERE BOOKNO=2") <= 0 &&
           importer->state() != QProcess::NotRunning && waited.elapsed() < 60000)
        QThread::msleep(5);
    const CliResult deleted = d.run({"delete-book", "2"});
    const CliResult imported = finish(importer.get());
    ASSERT_EQ(deleted.exitCode, 0) << describe(deleted);
    // The import may finish before the deletion or be stopped by it; if it fails, it must be for
    // this reason.
    if (imported.exitCode != 0) {
        EXPECT_TRUE(imported.err.contains(QLatin1String("the address book was deleted")))
            << describe(imported);
    }
    const int stored = importedCount(imported);
    ASSERT_GE(stored, 0) << describe(imported);
    // No live contact may refer to a book that no longer exists.
    EXPECT_EQ(number(d.db(), "SELECT COUNT(*) FROM CONTACTS WHERE BOOKNO NOT IN "
                             "(SELECT ID FROM BOOKS)"),
              0);
    // Everything the import stored went to the trash with the book.
    const QStringList trash = d.run({"trash"}).outLines();
    ASSERT_EQ(trash.size(), 1);
    // The deleted book's trash entry must count exactly the contacts the import reported as
    // stored.
    EXPECT_TRUE(trash[0].startsWith(QStringLiteral("book 2\tTarget (%1 contacts)").arg(stored)))
        << s(trash[0]);
}

TEST(CliSchema, FirstSchemaIsUpgradedAndANewerOneRefused)
{
    QTemporaryDir dir;
    // Builds by hand a version 1 database: no trash tables, and a contact (number 2) whose book 5
    // does not exist.
    const QString db = dir.filePath(QStringLiteral("books.db"));
    {
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h,
                               "CREATE TABLE BOOKS (ID INTEGER PRIMARY KEY, BOOKNAME TEXT);"
                               "CREATE TABLE CONTACTS (ID INTEGER PRIMARY KEY, BOOKNO INTEGER, "
                               "CONTACTNO INTEGER, INFOTYPE TEXT, INFOVALUE TEXT);"
                               "INSERT INTO BOOKS VALUES (1,'Old book');"
                               "INSERT INTO CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE) "
                               "VALUES (1,1,'FirstName','Kept'),(1,1,'LastName','Row'),"
                               "(5,2,'FirstName','Orphan'),(5,2,'LastName','Row');"
                               "PRAGMA user_version = 1;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    // The first command on the old file upgrades it; only the contact with an existing book is
    // listed from book 1.
    CliResult r = runCli({"--data", dir.path(), "list"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(s(r.out), "1\tKept Row\n");
    // The upgrade keeps a copy of the file as it was, still at version 1 with all four rows.
    const QString backup = db + QStringLiteral(".v1.bak");
    EXPECT_EQ(number(backup, "PRAGMA user_version"), 1);
    EXPECT_EQ(number(backup, "SELECT COUNT(*) FROM CONTACTS"), 4);
    r = runCli({"--data", dir.path(), "books"});
    // The orphaned contact is moved into a new book "Recovered contacts", which gets ID 6.
    EXPECT_EQ(s(r.out), "1\tOld book\n6\tRecovered contacts\n");
    EXPECT_EQ(s(runCli({"--data", dir.path(), "list", "--book-id", "6"}).out), "2\tOrphan Row\n");

    {
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
        // Marks the file as written by a later schema than the program knows.
        ASSERT_EQ(sqlite3_exec(h, "PRAGMA user_version = 9;", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    // The bytes are captured so that the end of the test can prove no command touched the file.
    const QByteArray newer = fileBytes(db);
    for (const QStringList &args :
         {QStringList{"list"}, QStringList{"delete", "1"}, QStringList{"empty-trash", "--yes"}}) {
        // Reading, deleting and purging are all refused with exit code 2.
        r = runCli(QStringList{"--data", dir.path()} + args);
        EXPECT_EQ(r.exitCode, 2) << describe(r);
        EXPECT_TRUE(r.err.contains(QLatin1String("newer version"))) << describe(r);
    }
    EXPECT_EQ(fileBytes(db), newer);
}
