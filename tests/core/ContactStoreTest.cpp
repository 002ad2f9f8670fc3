/*
 * Tests ContactStore against a real SQLite file through the StoreFixture's store and dbPath,
 * checking results both through the store's own calls and by counting rows of the CONTACTS table
 * directly. The row counts show one row per stored value of a contact in a book, keyed by book and
 * contact number. New contact numbers are numbered over the whole file, deletes stay within one
 * book, and books are told apart by id, not by name. The fault tests build their own files, either
 * with sqlite3 directly or from the empty.db template, to check that failures give a reason and
 * leave data alone.
 */
#include "StoreFixture.h"
#include "TestSupport.h"

#include "browse/ContactList.h"
#include "contact/ContactIdentity.h"

#include <QDir>
#include <sqlite3.h>

using ContactStoreTest = StoreFixture;

// The null, "x" and empty saves all go to one row. The last save, an empty string, reads back
// empty.
TEST_F(ContactStoreTest, SaveInsertsThenUpdatesWithoutSecondRow)
{
    for (const QString &value : {QString(), QStringLiteral("x"), QStringLiteral("")}) {
        SCOPED_TRACE(value.toStdString());
        ASSERT_TRUE(store.saveValue(1, 7, QStringLiteral("Notes"), value));
    }
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS"), 1);
    EXPECT_EQ(store.value(1, 7, QStringLiteral("Notes")), QString());
    ASSERT_TRUE(store.saveValue(1, 7, QStringLiteral("Notes"), QStringLiteral("again")));
    EXPECT_EQ(store.value(1, 7, QStringLiteral("Notes")), QStringLiteral("again"));
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS"), 1);
}

// Quotes, SQL text, control characters, an emoji, Hebrew and a text of 1 << 20 = 1,048,576
// characters must all read back unchanged. Each goes under its own number, 1 to 4, hence four
// rows.
TEST_F(ContactStoreTest, HostileValuesRoundTripUnchanged)
{
    const QString values[] = {
        QStringLiteral("O'Brien"),
        QStringLiteral("Robert'); DROP TABLE CONTACTS;--"),
        QString::fromUtf8("tab\there\r\nnul-free \x01\x1f emoji \xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C"),
        QString(1 << 20, QLatin1Char('z')),
    };
    qint64 no = 1;
    for (const QString &v : values) {
        ASSERT_TRUE(store.saveValue(1, no, QStringLiteral("FirstName"), v));
        EXPECT_EQ(store.value(1, no, QStringLiteral("FirstName")), v);
        ++no;
    }
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS"), 4);
}

// An unknown contact reads as an empty value and an empty ContactValues, not as an error.
TEST_F(ContactStoreTest, MissingValuesReadEmpty)
{
    EXPECT_EQ(store.value(1, 99, QStringLiteral("FirstName")), QString());
    EXPECT_EQ(store.contactValues(1, 99), ContactValues());
}

TEST_F(ContactStoreTest, NumbersAreUniqueOverAllBooks)
{
    // A new contact (number 0) gets one above the highest number of the whole file.
    makeBooks(3);
    const auto saveNew = [&](qint64 book) {
        qint64 no = 0;
        EXPECT_TRUE(store.saveContact(book, &no, ContactValues()))
            << store.lastError().toStdString();
        return no;
    };
    EXPECT_EQ(saveNew(1), 1);
    // no % 3 + 1 spreads numbers 2 to 41 over books 1 to 3 (2 goes to book 3, 3 to book 1, 4 to
    // book 2). The next new contact in book 2 then gets 42, one above the highest number in the
    // whole file.
    for (qint64 no = 2; no <= 41; ++no)
        ASSERT_TRUE(
            store.saveValue(no % 3 + 1, no, QStringLiteral("LastName"), QStringLiteral("x")));
    EXPECT_EQ(saveNew(2), 42);
    ASSERT_TRUE(store.deleteContact(2, 42));
    // After 42 is deleted, the highest number is 41 again, so the same number is handed out once
    // more.
    EXPECT_EQ(saveNew(3), 42);
}

// The same number 5 in two books makes two separate contacts; the delete touches only the book it
// names.
TEST_F(ContactStoreTest, DeleteRemovesOneBooksRowsOnly)
{
    ASSERT_TRUE(store.saveValue(1, 5, QStringLiteral("FirstName"), QStringLiteral("a")));
    ASSERT_TRUE(store.saveValue(2, 5, QStringLiteral("FirstName"), QStringLiteral("b")));
    ASSERT_TRUE(store.deleteContact(1, 5));
    EXPECT_EQ(store.value(1, 5, QStringLiteral("FirstName")), QString());
    EXPECT_EQ(store.value(2, 5, QStringLiteral("FirstName")), QStringLiteral("b"));
}

TEST_F(ContactStoreTest, SaveContactWritesSeventeenRowsAsOneContact)
{
    makeBooks(3);
    ContactValues v;
    v[InfoType::LastName] = QStringLiteral("Smith");
    v[InfoType::Card] = QStringLiteral("TITLE:Engineer");
    qint64 no = 0;
    ASSERT_TRUE(store.saveContact(3, &no, v));
    // A number of 0 asks for a new number, which is written back through the pointer.
    EXPECT_EQ(no, 1);
    // The seventeen fields, the kept properties, a new UID and the REV of the save.
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS WHERE CONTACTNO=1"), 20);
    const ContactValues first = store.contactValues(3, 1);
    // A 36-character UID, the length of a UUID in its hyphenated text form; the revision ends in
    // 'Z'.
    EXPECT_EQ(first[InfoType::Uid].size(), 36);
    EXPECT_TRUE(first[InfoType::Revision].endsWith(u'Z'));

    // A second save keeps the UID; a contact given without its card gets one made of
    // its fields, and kept properties taken away are gone from it.
    ContactValues edited = first;
    edited[InfoType::FirstName] = QStringLiteral("John");
    edited[InfoType::Card].clear();
    ASSERT_TRUE(store.saveContact(3, &no, edited));
    EXPECT_EQ(no, 1);
    // Still 20 rows in the whole table: the second save updates contact 1 and adds nothing.
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS"), 20);
    const ContactValues second = store.contactValues(3, 1);
    EXPECT_EQ(second[InfoType::Uid], first[InfoType::Uid]);
    EXPECT_EQ(withoutIdentity(second), withoutIdentity(edited));
}

TEST_F(ContactStoreTest, AddContactsSkipsEmptyCardsAndNumbersInOrder)
{
    makeBooks(1);
    ContactValues a, empty, b;
    a[InfoType::FirstName] = QStringLiteral("A");
    b[InfoType::Email1] = QStringLiteral("b@example.org");
    QVector<qint64> numbers;
    ContactValues onlyIdentity;
    onlyIdentity[InfoType::Uid] = QStringLiteral("uid-without-values");
    // The empty contact and the one with nothing but a UID are skipped, so only a and b get
    // numbers, and they are numbered 1 and 2 in the order given.
    ASSERT_TRUE(store.addContacts(1, {a, empty, onlyIdentity, b}, &numbers));
    EXPECT_EQ(numbers, (QVector<qint64>{1, 2}));
    // A contact without a UID gets the one its values give, the same at every import.
    ContactValues expected = b;
    // contentContactUid depends on the values alone, so importing the same card again gives the
    // same UID.
    expected[InfoType::Uid] = contentContactUid(b);
    const ContactValues stored = store.contactValues(1, 2);
    EXPECT_EQ(stored[InfoType::Uid], expected[InfoType::Uid]);
    EXPECT_EQ(withoutIdentity(stored), withoutIdentity(expected));
    // Each contact's value, its UID and the card made of its fields.
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS"), 6);
}

TEST_F(ContactStoreTest, BooksKeepTheirOwnIdentity)
{
    QVector<BookEntry> books;
    ASSERT_TRUE(store.loadBooks(&books));
    ASSERT_EQ(books.size(), 1);
    // A new file starts with a single default book.
    EXPECT_EQ(books[0].name, QStringLiteral("My Address Book"));
    const qint64 work = store.addBook(QStringLiteral("Work"));
    const qint64 work2 = store.addBook(QStringLiteral("work"));
    // Two books may end up with the same name; they stay apart by their ids.
    ASSERT_TRUE(store.renameBook(work2, QStringLiteral("Work")));
    ASSERT_TRUE(store.loadBooks(&books));
    ASSERT_EQ(books.size(), 3);
    EXPECT_EQ(books[0].name, QStringLiteral("My Address Book"));
    EXPECT_NE(books[1].id, books[2].id);
    EXPECT_TRUE((books[1].id == work || books[2].id == work));

    ASSERT_TRUE(store.saveValue(work, 1, QStringLiteral("FirstName"), QStringLiteral("x")));
    ASSERT_TRUE(store.saveValue(work, 1, QStringLiteral("LastName"), QStringLiteral("y")));
    ASSERT_TRUE(store.saveValue(work, 2, QStringLiteral("LastName"), QStringLiteral("z")));
    EXPECT_EQ(store.countContacts(work), 2);
    EXPECT_EQ(store.countContacts(work2), 0);
    // Deleting a book removes all of its contacts' rows, here all three in the file.
    ASSERT_TRUE(store.deleteBook(work));
    EXPECT_EQ(countRows(dbPath, "SELECT COUNT(*) FROM CONTACTS"), 0);
    ASSERT_TRUE(store.loadBooks(&books));
    EXPECT_EQ(books.size(), 2);
}

TEST_F(ContactStoreTest, DeletingTheLastBookRecreatesTheDefault)
{
    QVector<BookEntry> books;
    ASSERT_TRUE(store.loadBooks(&books));
    const qint64 first = books[0].id;
    // Deleting the only book leaves a new default book in its place.
    ASSERT_TRUE(store.deleteBook(first));
    ASSERT_TRUE(store.loadBooks(&books));
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books[0].name, QStringLiteral("My Address Book"));
}

TEST_F(ContactStoreTest, ListNamesPivotsInNumberOrder)
{
    ASSERT_TRUE(store.saveValue(1, 10, QStringLiteral("LastName"), QStringLiteral("Smith")));
    ASSERT_TRUE(store.saveValue(1, 2, QStringLiteral("FirstName"), QStringLiteral("Ann")));
    ASSERT_TRUE(store.saveValue(1, 2, QStringLiteral("MiddleName"), QStringLiteral("Q")));
    ASSERT_TRUE(store.saveValue(2, 3, QStringLiteral("FirstName"), QStringLiteral("other book")));
    QVector<NameRow> rows;
    // listNames gives one NameRow per contact of book 1, in number order: 2 comes before 10 though
    // 10 was saved first. Book 2's contact is left out, and fields never saved read empty.
    ASSERT_TRUE(store.listNames(1, &rows));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].contactNo, 2);
    EXPECT_EQ(rows[0].first, QStringLiteral("Ann"));
    EXPECT_EQ(rows[0].middle, QStringLiteral("Q"));
    EXPECT_EQ(rows[0].last, QString());
    EXPECT_EQ(rows[1].contactNo, 10);
    EXPECT_EQ(rows[1].last, QStringLiteral("Smith"));
}

TEST_F(ContactStoreTest, VacuumShrinksTheFileAfterDeletes)
{
    makeBooks(1);
    // 2000 contacts with 500-character notes make the file large enough for the size check to mean
    // something.
    QVector<ContactValues> many(2000);
    for (ContactValues &c : many)
        c[InfoType::Notes] = QString(500, QLatin1Char('n'));
    ASSERT_TRUE(store.addContacts(1, many));
    // The store is closed before each size is read, so the file on disk holds all writes.
    store.close();
    const qint64 big = QFileInfo(dbPath).size();
    QVector<qint64> all;
    for (qint64 i = 1; i <= 2000; ++i)
        all.append(i);
    ASSERT_TRUE(store.deleteContacts(1, all));
    ASSERT_TRUE(store.compact());
    store.close();
    // The file must shrink below a quarter of its full size once compact has run after the
    // deletes.
    EXPECT_LT(QFileInfo(dbPath).size(), big / 4);
}

TEST(ContactStoreFaults, FileWithoutTablesReadsEmptyAndReportsWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.db"));
    {
        // A valid database whose only table is unrelated, made directly with sqlite3.
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db, "CREATE TABLE OTHER (X);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ContactStore store(path);
    EXPECT_FALSE(store.checkSchema());
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_EQ(store.value(1, 1, QStringLiteral("FirstName")), QString());
    qint64 no = 0;
    EXPECT_FALSE(store.saveContact(1, &no, ContactValues()));
    // A failed save leaves the number at 0.
    EXPECT_EQ(no, 0);
    EXPECT_FALSE(store.saveValue(1, 1, QStringLiteral("FirstName"), QStringLiteral("x")));
    // The error text passes SQLite's own message through.
    EXPECT_TRUE(store.lastError().contains(QLatin1String("no such table")));
}

TEST(ContactStoreFaults, GarbageAndMissingFilesGiveAReason)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage.db"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are not an SQLite database.
    f.write(QByteArray(4096, 'x'));
    f.close();
    for (const QString &path : {garbage, dir.filePath(QStringLiteral("missing.db"))}) {
        SCOPED_TRACE(path.toStdString());
        ContactStore store(path);
        EXPECT_FALSE(store.checkSchema());
        EXPECT_FALSE(store.lastError().isEmpty());
        QVector<BookEntry> books;
        EXPECT_FALSE(store.loadBooks(&books));
    }
    // Opening a missing path must not create the file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.db"))));
}

TEST(ContactStoreFaults, ReadOnlyFileReportsWritesAndKeepsData)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), path));
    {
        // The copy is made writable first so the save below can succeed, whatever permissions it
        // came with.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ContactStore store(path);
        ASSERT_TRUE(store.saveValue(1, 1, QStringLiteral("FirstName"), QStringLiteral("kept")));
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    // Where file permissions are not enforced, the read-only part cannot be tested.
    if (QFileInfo(path).isWritable())
        GTEST_SKIP() << "running with privileges that ignore file permissions";
    ContactStore store(path);
    EXPECT_TRUE(store.checkSchema());
    EXPECT_FALSE(store.saveValue(1, 1, QStringLiteral("FirstName"), QStringLiteral("lost")));
    EXPECT_FALSE(store.lastError().isEmpty());
    // The refused write leaves the earlier value in place.
    EXPECT_EQ(store.value(1, 1, QStringLiteral("FirstName")), QStringLiteral("kept"));
}

TEST(ContactStoreTemplate, CreatesOnceAndNeverReplaces)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("books.db"));
    const QString tmpl = QStringLiteral(PENNACARD_BIN_DIR "/empty.db");
    QString error;
    // The template is copied only when the target is missing.
    ASSERT_TRUE(ContactStore::createFromTemplate(db, tmpl, &error)) << error.toStdString();
    ContactStore store(db);
    ASSERT_TRUE(store.checkSchema());
    ASSERT_TRUE(store.saveValue(1, 1, QStringLiteral("FirstName"), QStringLiteral("kept")));
    store.close();
    // A second start (or a second instance) finds the file and leaves it alone.
    ASSERT_TRUE(ContactStore::createFromTemplate(db, tmpl, &error));
    EXPECT_EQ(store.value(1, 1, QStringLiteral("FirstName")), QStringLiteral("kept"));
    // Only books.db remains in the directory: the second call left no other file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("books.db")});

    const QString other = dir.filePath(QStringLiteral("other.db"));
    // A missing template fails with a reason and creates no target file.
    EXPECT_FALSE(ContactStore::createFromTemplate(other, dir.filePath(QStringLiteral("missing.db")),
                                                  &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(other));
}
