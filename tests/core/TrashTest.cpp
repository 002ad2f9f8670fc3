// The trash, merging, book identity and the schema upgrade: nothing a person deleted,
// merged or stored in a book that went away is lost.
#include "StoreFixture.h"
#include "TestSupport.h"

#include "browse/ContactListLoad.h"
#include "exchange/ContactBatchWriter.h"
#include "exchange/ContactExport.h"
#include "exchange/DuplicateFinder.h"
#include "exchange/DuplicateMerge.h"

#include <QDir>
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace
{

// The first schema, as files written before the trash hold it.
constexpr const char kSchemaV1[] =
    "PRAGMA auto_vacuum = INCREMENTAL;"
    "CREATE TABLE BOOKS (ID INTEGER PRIMARY KEY, BOOKNAME TEXT);"
    "CREATE TABLE CONTACTS (ID INTEGER PRIMARY KEY, BOOKNO INTEGER, CONTACTNO INTEGER, "
    "INFOTYPE TEXT, INFOVALUE TEXT);"
    "CREATE INDEX IF NOT EXISTS IDX_CONTACTS_BOOK_CONTACT_TYPE ON CONTACTS "
    "(BOOKNO, CONTACTNO, INFOTYPE);"
    "CREATE INDEX IF NOT EXISTS IDX_CONTACTS_CONTACTNO ON CONTACTS (CONTACTNO);"
    "PRAGMA user_version = 1;";

// Contact numbers of a book, in the order listNames gives, as strings so that whole lists compare
// in one assertion; a failed listing fails the test.
QStringList numbersOf(ContactStore &store, qint64 book)
{
    QVector<NameRow> rows;
    EXPECT_TRUE(store.listNames(book, &rows)) << store.lastError().toStdString();
    QStringList out;
    for (const NameRow &r : rows)
        out.append(QString::number(r.contactNo));
    return out;
}

// One text line per trash entry. An entry with contact number 0 stands for a whole trashed book
// and prints as "book 2 Book 2 (1)": ID, name and the count of contacts that went with it. Any
// other entry prints as "5 Dora Fox in Book 2". Book 0, the default, lists the whole trash.
QStringList trashLines(ContactStore &store, qint64 book = 0)
{
    QVector<TrashEntry> entries;
    EXPECT_TRUE(store.listTrash(&entries, book)) << store.lastError().toStdString();
    QStringList out;
    for (const TrashEntry &e : entries) {
        if (e.contactNo == 0)
            out.append(QStringLiteral("book %1 %2 (%3)")
                           .arg(e.bookId)
                           .arg(e.bookName)
                           .arg(e.contactCount));
        else
            out.append(QStringLiteral("%1 %2 %3 in %4")
                           .arg(e.contactNo)
                           .arg(e.names.first, e.names.last, e.bookName));
    }
    return out;
}

// ID of the first book with this name, or 0 when no book has it, which the tests treat as not
// found.
qint64 bookNamed(ContactStore &store, const QString &name)
{
    QVector<BookEntry> books;
    EXPECT_TRUE(store.loadBooks(&books));
    for (const BookEntry &b : books) {
        if (b.name == name)
            return b.id;
    }
    return 0;
}

} // namespace

class TrashTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        makeBooks(2);
        // Book 1: Ann 1, Bob 2, Ann (again) 3; book 2: Carl 4, Dora 5.
        ASSERT_TRUE(store.addContacts(
            1, {person("Ann", "Lee", "111"), person("Bob", "Ray"), person("Ann", "Lee", "222")}));
        // Contact numbers run across books, so book 2's contacts are 4 and 5, not 1 and 2.
        ASSERT_TRUE(store.addContacts(2, {person("Carl", "Orr"), person("Dora", "Fox")}));
    }
};

TEST_F(TrashTest, TrashedContactsLeaveEveryListCountExportAndDuplicateSearch)
{
    // Trashing contact 3, the second Ann, must hide it from listing, counting, reading, duplicate
    // search and export; with it gone, Ann 1 has no duplicate left.
    ASSERT_TRUE(store.trashContacts(1, {3}));
    EXPECT_EQ(numbersOf(store, 1), (QStringList{"1", "2"}));
    EXPECT_EQ(store.countContacts(1), 2);
    EXPECT_EQ(store.contactValues(1, 3), ContactValues());
    bool ok = false;
    const ContactList list =
        loadContactList(store, 1, QString(), QString(), SortOrder::FullName, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(findDuplicatePositions(list).isEmpty());
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    QString error;
    ASSERT_TRUE(exportContactList(store, 1, list, ExportFormat::Csv, u',', out, &error))
        << error.toStdString();
    const QByteArray csv = fileBytes(out);
    // Ann 1's number 111 is exported, while the trashed Ann's 222 is not.
    EXPECT_TRUE(csv.contains("111"));
    EXPECT_FALSE(csv.contains("222"));
    // The trashed number is not handed out again while the trash holds it.
    qint64 no = 0;
    ASSERT_TRUE(store.saveContact(2, &no, person("Eve", "New")));
    // Numbers 1 to 5 are taken, so Eve gets 6; once 6 sits in the trash, Fay gets 7 instead of 6.
    EXPECT_EQ(no, 6);
    ASSERT_TRUE(store.trashContacts(2, {6}));
    no = 0;
    ASSERT_TRUE(store.saveContact(2, &no, person("Fay", "New")));
    EXPECT_EQ(no, 7);
}

TEST_F(TrashTest, ListIsNewestFirstWithBooksAsOneEntry)
{
    ASSERT_TRUE(store.trashContacts(1, {2}));
    ASSERT_TRUE(store.trashContacts(2, {5}));
    ASSERT_TRUE(store.trashBook(2)); // takes Carl along; Dora went on her own before
    // Newest first: book 2 went last, so its entry leads, counting only Carl, because Dora was
    // trashed on her own and keeps her own entry.
    EXPECT_EQ(trashLines(store), (QStringList{"book 2 Book 2 (1)", "5 Dora Fox in Book 2",
                                              "2 Bob Ray in My Address Book"}));
    // Asked for one book, the list keeps only that book's entries, the book's own entry included.
    EXPECT_EQ(trashLines(store, 1), QStringList{"2 Bob Ray in My Address Book"});
    EXPECT_EQ(trashLines(store, 2), (QStringList{"book 2 Book 2 (1)", "5 Dora Fox in Book 2"}));
    QVector<TrashEntry> entries;
    ASSERT_TRUE(store.listTrash(&entries));
    // Deletion times are stored in UTC; a minute of slack allows for a slow run.
    EXPECT_EQ(entries[0].deletedAt.timeSpec(), Qt::UTC);
    EXPECT_LE(qAbs(entries[0].deletedAt.secsTo(QDateTime::currentDateTimeUtc())), 60);
    // A trashed book no longer exists as a book and leaves the book list.
    EXPECT_FALSE(store.bookExists(2));
    EXPECT_TRUE(store.bookExists(1));
    QVector<BookEntry> books;
    ASSERT_TRUE(store.loadBooks(&books));
    ASSERT_EQ(books.size(), 1);
}

TEST_F(TrashTest, RestoreFindsTheRightBook)
{
    struct Case {
        const char *name;
        // before runs after the contact is trashed and before it is restored; the restored contact
        // must land in expectedBook under expectedNumber.
        std::function<void(ContactStore &)> before; // what happened after the trash
        qint64 contact;
        const char *expectedBook;
        qint64 expectedNumber;
    };
    const Case cases[] = {
        {"book still there", [](ContactStore &) {}, 2, "My Address Book", 2},
        {"book in the trash comes back with its contacts",
         [](ContactStore &s) { ASSERT_TRUE(s.trashBook(2)); }, 5, "Book 2", 5},
        {"book gone for good", [](ContactStore &s) { ASSERT_TRUE(s.deleteBook(2)); }, 5,
         "Recovered contacts", 5},
        {"number taken meanwhile gets a new one",
         [](ContactStore &s) {
             // Writing a value under number 2 in book 1 takes that number while contact 2 sits in
             // the trash, so the restored contact gets 6, the next unused number.
             ASSERT_TRUE(s.saveValue(1, 2, QStringLiteral("FirstName"), QStringLiteral("x")));
         },
         2, "My Address Book", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh file; the old one is removed first because SetUp copies
        // empty.db, and QFile::copy does not overwrite an existing file.
        store.close();
        QFile::remove(dbPath);
        SetUp();
        // Contact 2 lives in book 1 and contact 5 in book 2.
        ASSERT_TRUE(store.trashContacts(c.contact == 2 ? 1 : 2, {c.contact}));
        c.before(store);
        ASSERT_TRUE(store.restoreContacts({c.contact})) << store.lastError().toStdString();
        const qint64 book = bookNamed(store, QString::fromUtf8(c.expectedBook));
        ASSERT_NE(book, 0);
        EXPECT_TRUE(numbersOf(store, book).contains(QString::number(c.expectedNumber)));
        // A non-empty last name shows that the values came back, not only the number.
        EXPECT_FALSE(store.contactValues(book, c.expectedNumber)[InfoType::LastName].isEmpty());
        // After a restore, nothing of the case is left in the trash, not even the entry of a book
        // restored whole.
        EXPECT_TRUE(trashLines(store).isEmpty()) << toStd(trashLines(store)).size();
    }
    // The book came back whole: Carl, who went with it, is there as well.
    ASSERT_TRUE(store.trashContacts(2, {5}));
    ASSERT_TRUE(store.trashBook(2));
    ASSERT_TRUE(store.restoreContacts({5}));
    EXPECT_EQ(numbersOf(store, 2), (QStringList{"4", "5"}));
}

TEST_F(TrashTest, RecoveredContactsBookIsMadeOnceAndReused)
{
    // Both contacts wait in the trash while their book is deleted for good, so each restore needs
    // another book to go to.
    ASSERT_TRUE(store.trashContacts(2, {4}));
    ASSERT_TRUE(store.trashContacts(2, {5}));
    ASSERT_TRUE(store.deleteBook(2));
    ASSERT_TRUE(store.restoreContacts({4}));
    ASSERT_TRUE(store.restoreContacts({5}));
    QVector<BookEntry> books;
    ASSERT_TRUE(store.loadBooks(&books));
    // The first restore makes the recovered book and the second reuses it, so there are two books:
    // book 1 and the recovered one.
    ASSERT_EQ(books.size(), 2);
    const qint64 recovered = bookNamed(store, ContactStore::recoveredBookName());
    EXPECT_EQ(numbersOf(store, recovered), (QStringList{"4", "5"}));
    EXPECT_GT(recovered, 2) << "a new book, never the deleted one's ID";
}

TEST_F(TrashTest, RestoreBookBringsEveryContactBackAndEmptyTrashDeletesForGood)
{
    ASSERT_TRUE(store.trashBook(2));
    // Trashing a book moves its rows out of CONTACTS; none are left behind.
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS WHERE BOOKNO=2"), 0);
    ASSERT_TRUE(store.restoreBook(2));
    EXPECT_EQ(numbersOf(store, 2), (QStringList{"4", "5"}));
    EXPECT_EQ(store.contactValues(2, 5)[InfoType::FirstName], QStringLiteral("Dora"));
    // A second restore finds nothing and fails with an error.
    EXPECT_FALSE(store.restoreBook(2)) << "not in the trash any more";
    EXPECT_FALSE(store.lastError().isEmpty());
    // Asking for one contact that went with its book brings the whole book back.
    ASSERT_TRUE(store.trashBook(2));
    ASSERT_TRUE(store.restoreContacts({4}));
    EXPECT_EQ(numbersOf(store, 2), (QStringList{"4", "5"}));
    EXPECT_TRUE(trashLines(store).isEmpty());

    ASSERT_TRUE(store.trashBook(2));
    ASSERT_TRUE(store.trashContacts(1, {1}));
    // Emptying deletes book 2 and Ann 1 for good; what stays is Bob and the second Ann in book 1.
    ASSERT_TRUE(store.emptyTrash());
    EXPECT_TRUE(trashLines(store).isEmpty());
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM TRASH_CONTACTS"), 0);
    // Bob's two rows and the second Ann's three stay, each with its UID and card.
    EXPECT_EQ(
        countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS WHERE INFOTYPE NOT IN ('Uid','Card')"), 5);
    // Five value rows, plus a Uid row and a Card row for each of the two contacts, make nine.
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS"), 9);
    EXPECT_EQ(numbersOf(store, 1), (QStringList{"2", "3"}));
}

TEST_F(TrashTest, TrashSurvivesClosingAndReopening)
{
    ASSERT_TRUE(store.trashContacts(1, {2}));
    ASSERT_TRUE(store.trashBook(2));
    // The text lines and the deletion times, taken before closing, must match after reopening.
    const QStringList before = trashLines(store);
    QVector<TrashEntry> entries;
    ASSERT_TRUE(store.listTrash(&entries));
    store.close();

    // A second ContactStore on the same file stands for the next start.
    ContactStore reopened(dbPath);
    ASSERT_TRUE(reopened.checkSchema()) << reopened.lastError().toStdString();
    EXPECT_EQ(trashLines(reopened), before);
    QVector<TrashEntry> again;
    ASSERT_TRUE(reopened.listTrash(&again));
    ASSERT_EQ(again.size(), entries.size());
    for (qsizetype i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].deletedAt, entries[i].deletedAt);
    // The trashed book's contacts are in the trash, not recovered as orphans.
    EXPECT_EQ(bookNamed(reopened, ContactStore::recoveredBookName()), 0);
    // Book 2 and Bob come back in full after the reopen.
    ASSERT_TRUE(reopened.restoreBook(2));
    ASSERT_TRUE(reopened.restoreContacts({2}));
    EXPECT_EQ(numbersOf(reopened, 1), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(numbersOf(reopened, 2), (QStringList{"4", "5"}));
}

TEST_F(TrashTest, BookIdsAreNeverReused)
{
    // Emptying the trash deletes book 2 for good, yet the next book gets 3, and deleting 3 still
    // leaves 4 for the next: an ID once used is not given out again.
    ASSERT_TRUE(store.trashBook(2));
    ASSERT_TRUE(store.emptyTrash());
    EXPECT_EQ(store.addBook(QStringLiteral("Next")), 3);
    ASSERT_TRUE(store.deleteBook(3));
    EXPECT_EQ(store.addBook(QStringLiteral("After")), 4);
    // Not even across a restart.
    store.close();
    ContactStore reopened(dbPath);
    ASSERT_TRUE(reopened.checkSchema());
    // The highest ID survives closing: after deleting 4, the next book is 5.
    ASSERT_TRUE(reopened.deleteBook(4));
    EXPECT_EQ(reopened.addBook(QStringLiteral("Later")), 5);
}

TEST_F(TrashTest, WritesIntoADeletedBookFailAndStoreNothing)
{
    // Both ways a book can go, to the trash or deleted for good, must refuse later writes in the
    // same way.
    for (bool forGood : {false, true}) {
        SCOPED_TRACE(forGood ? "deleted" : "in the trash");
        const qint64 book = store.addBook(QStringLiteral("Doomed"));
        ASSERT_TRUE(forGood ? store.deleteBook(book) : store.trashBook(book));
        // The row count before the attempts; every refused write must leave it unchanged.
        const qint64 rows = countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS");
        QVector<qint64> numbers;
        EXPECT_FALSE(store.addContacts(book, {person("Late", "Card")}, &numbers));
        EXPECT_EQ(store.lastError(), QStringLiteral("the address book was deleted"));
        // bookWasDeleted tells this refusal apart from other failures, and numbers stays empty.
        EXPECT_TRUE(store.bookWasDeleted());
        EXPECT_TRUE(numbers.isEmpty());
        qint64 no = 0;
        EXPECT_FALSE(store.saveContact(book, &no, person("Late", "Save")));
        EXPECT_EQ(store.lastError(), QStringLiteral("the address book was deleted"));
        EXPECT_EQ(no, 0);
        // Merging into the gone book fails as well.
        EXPECT_FALSE(store.mergeContacts(book, 1, person("x", "y"), {}));
        EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS"), rows);
    }
    // A later ordinary failure is not taken for a deleted book.
    qint64 no = 0;
    ASSERT_TRUE(store.saveContact(1, &no, person("Fine", "Save")));
    EXPECT_FALSE(store.bookWasDeleted());
}

TEST_F(TrashTest, ImportStopsWhenItsBookIsDeleted)
{
    const qint64 book = store.addBook(QStringLiteral("Import target"));
    QVector<ContactValues> cards;
    // 500 cards, stored batch by batch into a book that is trashed after the first batch.
    for (int i = 0; i < 500; ++i)
        cards.append(person(QStringLiteral("Card"), QString::number(i)));
    ContactBatchWriter writer(cards);
    writer.storeNextBatch(store, book);
    const qsizetype first = writer.stored();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(store.trashBook(book));
    // storeAll goes on until the writer reaches its end; every card after the first batch is
    // counted as failed, with the deleted-book error.
    writer.storeAll(store, book);
    EXPECT_TRUE(writer.atEnd());
    EXPECT_EQ(writer.stored(), first);
    EXPECT_EQ(writer.failed(), 500 - first);
    EXPECT_EQ(writer.lastError(), QStringLiteral("the address book was deleted"));
    // What was stored before the delete went to the trash with the book, whole.
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS WHERE BOOKNO NOT IN "
                                "(SELECT ID FROM BOOKS)"),
              0);
    // The book's trash entry, newest and so first, counts exactly the cards stored before the book
    // was trashed.
    EXPECT_EQ(trashLines(store).value(0),
              QStringLiteral("book %1 Import target (%2)").arg(book).arg(first));
}

TEST_F(TrashTest, OrphanRowsAreRecoveredAtOpen)
{
    // Rows of a book that is no more (left by an older version), one of them with a
    // number the recovered book already holds; and a book in the trash whose move was
    // cut short, whose rows stay with it. A book number stored as text must not make
    // the search go round for ever.
    ASSERT_TRUE(store.trashBook(2));
    store.close();
    // Book 9 has contacts 20 and 21, book 12 has another 21, and book 2, now in the trash, gets a
    // stray Notes row for Carl; the last row's book number is text.
    execSql(dbPath, "INSERT INTO CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE) VALUES "
                    "(9,20,'FirstName','Orphan'),(9,20,'LastName','One'),"
                    "(9,21,'FirstName','Orphan'),(12,21,'FirstName','Twin'),"
                    "(2,4,'Notes','left behind'),('odd',30,'FirstName','Text book')");
    ContactStore reopened(dbPath);
    ASSERT_TRUE(reopened.checkSchema()) << reopened.lastError().toStdString();
    const qint64 recovered = bookNamed(reopened, ContactStore::recoveredBookName());
    // The recovered book's ID must exceed 12, the highest book number the stray rows use.
    ASSERT_GT(recovered, 12) << "a new ID above every number rows still use";
    const QStringList numbers = numbersOf(reopened, recovered);
    // Three contacts: 20 and 21 from book 9 keep their numbers, and book 12's 21, which would
    // clash, is expected under the last number listed.
    ASSERT_EQ(numbers.size(), 3);
    EXPECT_EQ(reopened.contactValues(recovered, 20)[InfoType::LastName], QStringLiteral("One"));
    EXPECT_EQ(reopened.contactValues(recovered, 21)[InfoType::FirstName], QStringLiteral("Orphan"));
    EXPECT_EQ(reopened.contactValues(recovered, numbers.last().toLongLong())[InfoType::FirstName],
              QStringLiteral("Twin"));
    // No row is left under books 9 and 12.
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS WHERE BOOKNO IN (9,12)"), 0);
    // The trashed book counts its stray row and takes it back when restored.
    EXPECT_EQ(trashLines(reopened), QStringList{"book 2 Book 2 (2)"});
    ASSERT_TRUE(reopened.restoreBook(2));
    // Carl's stray note is back in his book.
    EXPECT_EQ(reopened.contactValues(2, 4)[InfoType::Notes], QStringLiteral("left behind"));
}

TEST_F(TrashTest, LongTrashRunsInShortTransactionsAndCanStop)
{
    // 1000 more contacts on top of the fixture's three in book 1.
    QVector<ContactValues> many(1000, person("Same", "Name"));
    QVector<qint64> numbers;
    ASSERT_TRUE(store.addContacts(1, many, &numbers));
    QVector<qsizetype> seen;
    // The callback gets the count done so far and returns whether to go on; here it answers yes
    // once and no at its second call, which stops the run.
    ASSERT_TRUE(store.trashContacts(1, numbers, [&](qsizetype done) {
        seen.append(done);
        return seen.size() < 2;
    }));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_GT(seen[0], 0);
    EXPECT_LT(seen[1], 1000);
    // Whatever was committed before the stop stays in the trash, the rest in the book.
    EXPECT_EQ(store.countContacts(1), 3 + 1000 - seen[1]);
    EXPECT_EQ(trashLines(store, 1).size(), seen[1]);
}

TEST_F(TrashTest, MergeKeepsEveryValueAndTheOthersCanComeBack)
{
    ContactValues a = person("Ann", "Lee", "111");
    a[InfoType::Email1] = QStringLiteral("ann@home.example");
    ContactValues b = person("ANN", "Lee", "1-1 1");
    b[InfoType::Email1] = QStringLiteral("ann@work.example");
    b[InfoType::Notes] = QStringLiteral("met at work");
    QVector<qint64> numbers;
    ASSERT_TRUE(store.addContacts(1, {a, b}, &numbers));
    // One group in book 1: contact 1, which the checks below show is kept, then 3 and the two just
    // added; every value of the others must end up in contact 1.
    ASSERT_TRUE(store.mergeContactGroups(1, {{1, 3, numbers[0], numbers[1]}}));
    const ContactValues kept = store.contactValues(1, 1);
    EXPECT_EQ(kept[InfoType::Phone1], QStringLiteral("111"));
    // The other mobile stays a mobile, beside the slots, not in the home slot.
    EXPECT_EQ(kept[InfoType::Phone2], QString());
    EXPECT_EQ(keptText(kept), QStringLiteral("TEL;TYPE=CELL:222")) << "1-1 1 is 111 again";
    EXPECT_EQ(kept[InfoType::Email1], QStringLiteral("ann@home.example"));
    // Values the kept contact lacks are added: b's e-mail in the second slot, and its notes.
    EXPECT_EQ(kept[InfoType::Email2], QStringLiteral("ann@work.example"));
    EXPECT_EQ(kept[InfoType::Notes], QStringLiteral("met at work"));
    EXPECT_EQ(numbersOf(store, 1), (QStringList{"1", "2"}));
    // The three merged-away contacts are each in the trash and can come back with their own
    // values, as contact 3 does below.
    EXPECT_EQ(trashLines(store, 1).size(), 3);
    ASSERT_TRUE(store.restoreContacts({3}));
    EXPECT_EQ(store.contactValues(1, 3)[InfoType::Phone1], QStringLiteral("222"));

    // mergeContacts writes the given values over contact 4 and trashes contact 5.
    ASSERT_TRUE(store.mergeContacts(2, 4, person("Carl", "Orr", "999"), {5}));
    EXPECT_EQ(store.contactValues(2, 4)[InfoType::Phone1], QStringLiteral("999"));
    EXPECT_EQ(numbersOf(store, 2), QStringList{"4"});
    EXPECT_EQ(trashLines(store, 2), QStringList{"5 Dora Fox in Book 2"});
}

// The window plans a merge when its dialog opens and merges when the person agrees;
// a contact saved in between (by another instance, say) is merged, not overwritten,
// and undoing gives back what it held at the merge.
TEST_F(TrashTest, MergeReadsValuesSavedAfterItsPlan)
{
    QVector<qint64> numbers;
    ASSERT_TRUE(
        store.addContacts(1, {person("Ann", "Lee", "111"), person("Ann", "Lee", "222")}, &numbers));
    QVector<MergeGroup> groups;
    // Planning reads the contacts now; the save below comes after it, as when another instance
    // writes while the dialog is open.
    ASSERT_TRUE(planMerge(store, 1, {numbers}, {QStringLiteral("Ann Lee")}, &groups));
    ASSERT_EQ(groups.size(), 1);

    qint64 kept = numbers[0];
    ContactValues edited = person("Ann", "Lee", "111");
    edited[InfoType::Notes] = QStringLiteral("typed after the plan");
    ASSERT_TRUE(store.saveContact(1, &kept, edited));

    qsizetype merged = 0;
    // The note saved after the plan survives the merge and 222 is still added, so the merge works
    // on the contact as it is when applied.
    ASSERT_TRUE(applyMerge(store, 1, &groups, &merged));
    EXPECT_EQ(merged, 1);
    const ContactValues after = store.contactValues(1, kept);
    EXPECT_EQ(after[InfoType::Notes], QStringLiteral("typed after the plan"));
    EXPECT_EQ(keptText(after), QStringLiteral("TEL;TYPE=CELL:222"));
    // keptBefore holds the contact as saved just before the merge, the note included, which is
    // what undo puts back.
    EXPECT_EQ(withoutIdentity(groups.constFirst().keptBefore), withoutIdentity(edited));

    ASSERT_TRUE(undoMerge(store, 1, groups));
    const ContactValues undone = store.contactValues(1, kept);
    EXPECT_EQ(withoutIdentity(undone), withoutIdentity(edited));
    EXPECT_EQ(undone[InfoType::Uid], after[InfoType::Uid])
        << "a merge keeps the kept contact's UID";
    EXPECT_TRUE(numbersOf(store, 1).contains(QString::number(numbers[1])))
        << "the other contact is back from the trash";
}

TEST(SchemaUpgrade, FirstSchemaIsUpgradedWithACopyKeptAndEveryRowKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.db"));
    // A file in the first schema, holding two books, 1 and 3, and five rows, among them values
    // with an apostrophe and a line break.
    execSql(path, kSchemaV1);
    // Book 2 was deleted; its number was the highest ever used.
    execSql(path, "INSERT INTO BOOKS (ID,BOOKNAME) VALUES (1,'My Address Book'),(3,'Work');"
                  "INSERT INTO CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE) VALUES "
                  "(1,1,'FirstName','Ann'),(1,1,'Phone1','111'),(3,2,'LastName','O''Brien'),"
                  "(3,2,'Notes','two\nlines'),(1,3,'FirstName','Zoë');");
    const char *rowsSql = "SELECT BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE FROM CONTACTS ORDER BY ID";
    const char *booksSql = "SELECT ID,BOOKNAME FROM BOOKS ORDER BY ID";
    const char *schemaSql = "SELECT type, name, sql FROM sqlite_master "
                            "WHERE name NOT LIKE 'sqlite_%' ORDER BY name";
    // Rows, books and schema taken before the upgrade, to compare with the copy and with the
    // upgraded file.
    const QStringList rows = dump(path, rowsSql);
    const QStringList books = dump(path, booksSql);
    const QStringList oldSchema = dump(path, schemaSql);

    ContactStore store(path);
    ASSERT_TRUE(store.checkSchema()) << store.lastError().toStdString();
    // The copy is the file as it was, in the first schema.
    const QString backup = path + QStringLiteral(".v1.bak");
    // The copy must be the old file exactly: version 1, same schema, rows and books, and intact.
    EXPECT_EQ(dump(backup, "PRAGMA user_version"), QStringList{"1"});
    EXPECT_EQ(dump(backup, schemaSql), oldSchema);
    EXPECT_EQ(dump(backup, rowsSql), rows);
    EXPECT_EQ(dump(backup, booksSql), books);
    EXPECT_EQ(dump(backup, "PRAGMA integrity_check"), QStringList{"ok"});

    EXPECT_EQ(dump(path, "PRAGMA user_version"),
              QStringList{QString::number(ContactStore::kSchemaVersion)});
    // Every row stays, and every contact gets a UID of its own.
    EXPECT_EQ(dump(path, rowsSql).mid(0, rows.size()), rows);
    // Ordered by ID, the old rows come first and keep their values; the new Uid rows follow, one
    // per contact, 36 characters each and all different.
    EXPECT_EQ(dump(path, "SELECT BOOKNO, CONTACTNO, length(INFOVALUE) FROM CONTACTS "
                         "WHERE INFOTYPE='Uid' ORDER BY BOOKNO, CONTACTNO"),
              (QStringList{"1|1|36", "1|3|36", "3|2|36"}));
    EXPECT_EQ(dump(path, "SELECT COUNT(DISTINCT INFOVALUE) FROM CONTACTS WHERE INFOTYPE='Uid'"),
              QStringList{"3"});
    EXPECT_EQ(dump(path, booksSql), books);
    // The same tables and indexes as a new file.
    EXPECT_EQ(dump(path, schemaSql),
              dump(QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), schemaSql));
    // The highest book ID is 3, so the next one is 4.
    EXPECT_EQ(store.addBook(QStringLiteral("New")), 4);
    ASSERT_TRUE(store.trashContacts(1, {3}));
    EXPECT_EQ(store.value(1, 1, QStringLiteral("Phone1")), QStringLiteral("111"));
    store.close();

    // Opened again: nothing more to do, and the copy is not made twice.
    ContactStore again(path);
    ASSERT_TRUE(again.checkSchema());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"books.db", "books.db.v1.bak"}));
}

TEST(SchemaUpgrade, SecondSchemaGivesEveryContactAUidTheTrashIncluded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.db"));
    // A file in the second schema: the shipped empty file with user_version set back to 2, Bob
    // already holding a Uid, and Cy in the trash.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    execSql(path,
            "INSERT INTO BOOKS (ID,BOOKNAME) VALUES (1,'Home');"
            "INSERT INTO CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE) VALUES "
            "(1,1,'FirstName','Ann'),(1,2,'FirstName','Bob'),(1,2,'Uid','kept-uid');"
            "INSERT INTO TRASH_CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE,DELETEDAT,WITHBOOK) "
            "VALUES (1,3,'FirstName','Cy',1000,0);"
            "PRAGMA user_version = 2;");
    ContactStore store(path);
    ASSERT_TRUE(store.checkSchema()) << store.lastError().toStdString();
    EXPECT_EQ(dump(path + QStringLiteral(".v2.bak"), "PRAGMA user_version"), QStringList{"2"});
    EXPECT_EQ(dump(path, "PRAGMA user_version"),
              QStringList{QString::number(ContactStore::kSchemaVersion)});
    // An existing Uid is kept; Ann, who had none, gets a new 36-character one.
    EXPECT_EQ(store.contactValues(1, 2)[InfoType::Uid], QStringLiteral("kept-uid"));
    EXPECT_EQ(store.contactValues(1, 1)[InfoType::Uid].size(), 36);
    // A contact in the trash comes back with its UID and its time of deletion.
    EXPECT_EQ(dump(path, "SELECT CONTACTNO, DELETEDAT, WITHBOOK, length(INFOVALUE) FROM "
                         "TRASH_CONTACTS WHERE INFOTYPE='Uid'"),
              QStringList{"3|1000|0|36"});
    ASSERT_TRUE(store.restoreContacts({3}));
    EXPECT_EQ(store.contactValues(1, 3)[InfoType::Uid].size(), 36);
}

TEST(SchemaUpgrade, AnEarlierCopyIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.db"));
    execSql(path, kSchemaV1);
    // A copy under the first name already exists and must survive; the new copy goes to the next
    // free name, .v1.2.bak.
    writeFile(path + QStringLiteral(".v1.bak"), "an older copy");
    ContactStore store(path);
    ASSERT_TRUE(store.checkSchema()) << store.lastError().toStdString();
    EXPECT_EQ(fileBytes(path + QStringLiteral(".v1.bak")), QByteArray("an older copy"));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".v1.2.bak")));
}

TEST(SchemaUpgrade, NewerFileIsRefusedAndLeftUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A stray row for book 7 would be recovered at a normal open, so an unchanged file also shows
    // that no recovery ran.
    execSql(path, "INSERT INTO BOOKS (BOOKNAME) VALUES ('Future');"
                  "INSERT INTO CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE) "
                  "VALUES (7,1,'FirstName','Orphan in a newer file');");
    // One above the version this code knows marks the file as written by a newer version.
    execSql(path, QByteArray("PRAGMA user_version = " +
                             QByteArray::number(ContactStore::kSchemaVersion + 1))
                      .constData());
    const QByteArray original = fileBytes(path);
    ContactStore store(path);
    EXPECT_FALSE(store.checkSchema());
    EXPECT_TRUE(store.lastError().contains(QLatin1String("newer version")))
        << store.lastError().toStdString();
    qint64 no = 0;
    // After the refusal, neither writes nor reads work.
    EXPECT_FALSE(store.saveContact(1, &no, person("Not", "Stored")));
    QVector<BookEntry> books;
    EXPECT_FALSE(store.loadBooks(&books));
    store.close();
    EXPECT_EQ(fileBytes(path), original);
    // No upgrade copy is made.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"books.db"});
}

// Another instance holding the file past the busy timeout (5 s) costs no write: the
// writer waits for the lock, and a commit waits for a long reader.
TEST_F(TrashTest, WritesWaitForAnotherInstancePastTheBusyTimeout)
{
    const struct {
        const char *name;
        const char *hold; // run by the other instance, which then waits
    } holders[] = {
        {"another writer", "BEGIN IMMEDIATE"},
        {"a long reader", "BEGIN; SELECT COUNT(*) FROM CONTACTS"},
    };
    for (const auto &h : holders) {
        SCOPED_TRACE(h.name);
        // A second connection on the same file stands for the other instance.
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath).constData(), &other), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once; BEGIN followed by a SELECT keeps a read
        // transaction open until COMMIT.
        ASSERT_EQ(sqlite3_exec(other, h.hold, nullptr, nullptr, nullptr), SQLITE_OK);
        std::thread release([other] {
            // The lock is held for 5.5 seconds, past the 5-second busy timeout, so addContacts
            // must wait longer than that to succeed.
            std::this_thread::sleep_for(std::chrono::milliseconds(5500));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
        QVector<qint64> numbers;
        EXPECT_TRUE(store.addContacts(1, {person("Waited", "Long")}, &numbers))
            << store.lastError().toStdString();
        release.join();
        sqlite3_close(other);
        EXPECT_EQ(numbers.size(), 1);
    }
    // The fixture's three contacts in book 1, plus one from each holder, make five.
    EXPECT_EQ(store.countContacts(1), 5);
}
