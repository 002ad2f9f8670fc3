#pragma once
// The statements and limits the parts of ContactStore share (the contacts, the books,
// the trash, the schema): private to the store's own files.
#include <QtGlobal>

// Statements are keyed by the address of these constants, so each is prepared once
// per connection and reused.
constexpr const char kExists[] =
    "SELECT ID FROM CONTACTS WHERE BOOKNO=?1 AND CONTACTNO=?2 AND INFOTYPE=?3 LIMIT 1";
constexpr const char kUpdate[] =
    "UPDATE CONTACTS SET INFOVALUE=?4 WHERE BOOKNO=?1 AND CONTACTNO=?2 AND INFOTYPE=?3";
constexpr const char kInsert[] =
    "INSERT INTO CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE) VALUES (?1,?2,?3,?4)";
constexpr const char kValue[] =
    "SELECT INFOVALUE FROM CONTACTS WHERE BOOKNO=?1 AND CONTACTNO=?2 AND INFOTYPE=?3 LIMIT 1";
constexpr const char kAllValues[] =
    "SELECT INFOTYPE, INFOVALUE FROM CONTACTS WHERE BOOKNO=?1 AND CONTACTNO=?2 ORDER BY ID";
// The book's index gives this order, so no sort runs; within one field the oldest row
// comes first.
constexpr const char kValuesFrom[] =
    "SELECT CONTACTNO, INFOTYPE, INFOVALUE FROM CONTACTS WHERE BOOKNO=?1 AND CONTACTNO>=?2 "
    "ORDER BY CONTACTNO, INFOTYPE, ID";
constexpr const char kDeleteValue[] =
    "DELETE FROM CONTACTS WHERE BOOKNO=?1 AND CONTACTNO=?2 AND INFOTYPE=?3";
constexpr const char kUidsOfBook[] =
    "SELECT CONTACTNO, INFOVALUE FROM CONTACTS WHERE BOOKNO=?1 AND INFOTYPE='Uid' ORDER BY ID";
constexpr const char kDeleteContact[] = "DELETE FROM CONTACTS WHERE BOOKNO=?1 AND CONTACTNO=?2";
// Numbers are unique over the whole file, the trash included, so that a restored
// contact always finds its number free.
constexpr const char kMaxNo[] = "SELECT MAX(M) FROM (SELECT MAX(CONTACTNO) AS M FROM CONTACTS "
                                "UNION ALL SELECT MAX(CONTACTNO) FROM TRASH_CONTACTS)";
constexpr const char kBookLive[] = "SELECT COUNT(*) FROM BOOKS WHERE ID=?1";
constexpr const char kBookTrashed[] = "SELECT COUNT(*) FROM TRASH_BOOKS WHERE ID=?1";
constexpr const char kNumberLive[] =
    "SELECT COUNT(*) FROM (SELECT 1 FROM CONTACTS WHERE CONTACTNO=?1 LIMIT 1)";
constexpr const char kContactLive[] =
    "SELECT COUNT(*) FROM (SELECT 1 FROM CONTACTS WHERE BOOKNO=?1 AND CONTACTNO=?2 LIMIT 1)";
constexpr const char kNextBookNo[] = "SELECT MIN(BOOKNO) FROM CONTACTS WHERE BOOKNO>?1";
constexpr const char kFirstBookNo[] = "SELECT MIN(BOOKNO) FROM CONTACTS";
constexpr const char kNumbersOfBook[] = "SELECT DISTINCT CONTACTNO FROM CONTACTS WHERE BOOKNO=?1";
constexpr const char kMoveContact[] =
    "UPDATE CONTACTS SET BOOKNO=?3, CONTACTNO=?4 WHERE BOOKNO=?1 AND CONTACTNO=?2";
constexpr const char kBookSequenceRow[] =
    "INSERT INTO sqlite_sequence (name, seq) SELECT 'BOOKS', 0 "
    "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name='BOOKS')";
constexpr const char kRaiseBookSequence[] =
    "UPDATE sqlite_sequence SET seq=MAX(seq, ?1) WHERE name='BOOKS'";
constexpr const char kBookByName[] = "SELECT ID FROM BOOKS WHERE BOOKNAME=?1 ORDER BY ID LIMIT 1";

// The trash. A contact's rows move to TRASH_CONTACTS with the time of the delete;
// WITHBOOK is 1 for the rows that went with their book, whose own row moves to
// TRASH_BOOKS, and 2 for contacts an undo took out that only its redo brings back: they
// are not listed, and the trash is emptied around them.
constexpr const char kTrashContact[] =
    "INSERT INTO TRASH_CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE,DELETEDAT,WITHBOOK) "
    "SELECT BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE,?3,?4 FROM CONTACTS "
    "WHERE BOOKNO=?1 AND CONTACTNO=?2 ORDER BY ID";
constexpr const char kDropAllHeldForRedo[] = "DELETE FROM TRASH_CONTACTS WHERE WITHBOOK=2";
constexpr const char kDropHeldForRedo[] =
    "DELETE FROM TRASH_CONTACTS WHERE CONTACTNO=?1 AND WITHBOOK=2";
constexpr const char kTrashBook[] =
    "INSERT INTO TRASH_BOOKS (ID,BOOKNAME,DELETEDAT) SELECT ID,BOOKNAME,?2 FROM BOOKS WHERE ID=?1";
// A book's rows move in slices, in the order of the book's index (within one field
// the oldest row stays first, which is the order that matters when reading).
constexpr const char kTrashBookRows[] =
    "INSERT INTO TRASH_CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE,DELETEDAT,WITHBOOK) "
    "SELECT BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE,?2,1 FROM CONTACTS WHERE BOOKNO=?1 "
    "ORDER BY CONTACTNO,INFOTYPE,ID LIMIT ?3";
constexpr const char kDeleteTrashedBookRows[] =
    "DELETE FROM CONTACTS WHERE ID IN (SELECT ID FROM CONTACTS WHERE BOOKNO=?1 "
    "ORDER BY CONTACTNO,INFOTYPE,ID LIMIT ?3)";
constexpr const char kReturnBookRows[] =
    "INSERT INTO CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE) "
    "SELECT BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE FROM TRASH_CONTACTS "
    "WHERE BOOKNO=?1 AND WITHBOOK=1 ORDER BY CONTACTNO,ID LIMIT ?2";
constexpr const char kDropReturnedBookRows[] =
    "DELETE FROM TRASH_CONTACTS WHERE ID IN (SELECT ID FROM TRASH_CONTACTS "
    "WHERE BOOKNO=?1 AND WITHBOOK=1 ORDER BY CONTACTNO,ID LIMIT ?2)";
constexpr const char kReturnBook[] =
    "INSERT INTO BOOKS (ID,BOOKNAME) SELECT ID,BOOKNAME FROM TRASH_BOOKS WHERE ID=?1";
constexpr const char kDropTrashedBook[] = "DELETE FROM TRASH_BOOKS WHERE ID=?1";
constexpr const char kTrashedBooksOfNumber[] =
    "SELECT DISTINCT BOOKNO FROM TRASH_CONTACTS WHERE CONTACTNO=?1";
// A book whose move to the trash was cut short still has rows among the contacts.
constexpr const char kLiveRowsOfTrashedBook[] =
    "SELECT BOOKNO FROM CONTACTS WHERE CONTACTNO=?1 AND BOOKNO IN (SELECT ID FROM TRASH_BOOKS) "
    "LIMIT 1";
constexpr const char kReturnContact[] =
    "INSERT INTO CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE) "
    "SELECT ?3,?4,INFOTYPE,INFOVALUE FROM TRASH_CONTACTS WHERE BOOKNO=?1 AND CONTACTNO=?2 "
    "ORDER BY ID";
constexpr const char kDropTrashedContact[] =
    "DELETE FROM TRASH_CONTACTS WHERE BOOKNO=?1 AND CONTACTNO=?2";
constexpr const char kTrashedContacts[] =
    "SELECT BOOKNO, CONTACTNO, MAX(DELETEDAT), MAX(ID), "
    "MAX(CASE WHEN INFOTYPE = 'FirstName' THEN INFOVALUE END), "
    "MAX(CASE WHEN INFOTYPE = 'MiddleName' THEN INFOVALUE END), "
    "MAX(CASE WHEN INFOTYPE = 'LastName' THEN INFOVALUE END), "
    "MAX(CASE WHEN INFOTYPE = 'Organization' THEN INFOVALUE END) "
    "FROM TRASH_CONTACTS WHERE WITHBOOK=0 AND (?1=0 OR BOOKNO=?1) GROUP BY BOOKNO, CONTACTNO";
constexpr const char kTrashedBooks[] =
    "SELECT ID, BOOKNAME, DELETEDAT FROM TRASH_BOOKS WHERE (?1=0 OR ID=?1)";
constexpr const char kTrashedBookCount[] =
    "SELECT COUNT(*) FROM (SELECT CONTACTNO FROM TRASH_CONTACTS WHERE BOOKNO=?1 AND WITHBOOK=1 "
    "UNION SELECT CONTACTNO FROM CONTACTS WHERE BOOKNO=?1)";
constexpr const char kAllBookNames[] =
    "SELECT ID, BOOKNAME FROM BOOKS UNION ALL SELECT ID, BOOKNAME FROM TRASH_BOOKS";
constexpr const char kEmptyTrashSlice[] =
    "DELETE FROM TRASH_CONTACTS WHERE ID IN (SELECT ID FROM TRASH_CONTACTS "
    "WHERE WITHBOOK IS NOT 2 LIMIT ?1)";

// The tables and indexes the trash adds to a file of the first schema; schema.sql
// declares the same for new files.
constexpr const char kUpgradeToV2[] =
    "ALTER TABLE BOOKS RENAME TO BOOKS_V1;"
    "CREATE TABLE BOOKS (ID INTEGER PRIMARY KEY AUTOINCREMENT, BOOKNAME TEXT);"
    "INSERT INTO BOOKS (ID, BOOKNAME) SELECT ID, BOOKNAME FROM BOOKS_V1 ORDER BY ID;"
    "DROP TABLE BOOKS_V1;"
    // A book number that rows still name is never handed out again either.
    "INSERT INTO sqlite_sequence (name, seq) SELECT 'BOOKS', 0 "
    "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name='BOOKS');"
    "UPDATE sqlite_sequence SET seq=MAX(seq, IFNULL((SELECT MAX(ID) FROM BOOKS), 0), "
    "IFNULL((SELECT MAX(BOOKNO) FROM CONTACTS), 0)) WHERE name='BOOKS';"
    "CREATE TABLE TRASH_BOOKS (ID INTEGER PRIMARY KEY, BOOKNAME TEXT, DELETEDAT INTEGER);"
    "CREATE TABLE TRASH_CONTACTS (ID INTEGER PRIMARY KEY, BOOKNO INTEGER, CONTACTNO INTEGER, "
    "INFOTYPE TEXT, INFOVALUE TEXT, DELETEDAT INTEGER, WITHBOOK INTEGER);"
    "CREATE INDEX IDX_TRASH_CONTACTS_BOOK_CONTACT ON TRASH_CONTACTS (BOOKNO, CONTACTNO);"
    "CREATE INDEX IDX_TRASH_CONTACTS_CONTACTNO ON TRASH_CONTACTS (CONTACTNO);"
    "PRAGMA user_version = 2;";

// Every contact gets a UID (random, as a new contact would), in the trash too.
#define PENNACARD_RANDOM_UID                                                                       \
    "lower(hex(randomblob(4))||'-'||hex(randomblob(2))||'-4'||substr(hex(randomblob(2)),2)||'-'||" \
    "substr('89ab',1+abs(random())%4,1)||substr(hex(randomblob(2)),2)||'-'||hex(randomblob(6)))"
constexpr const char kUpgradeToV3[] =
    "INSERT INTO CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE) "
    "SELECT BOOKNO, CONTACTNO, 'Uid', " PENNACARD_RANDOM_UID " FROM CONTACTS "
    "GROUP BY BOOKNO, CONTACTNO HAVING SUM(INFOTYPE='Uid')=0;"
    "INSERT INTO TRASH_CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE,DELETEDAT,WITHBOOK) "
    "SELECT BOOKNO, CONTACTNO, 'Uid', " PENNACARD_RANDOM_UID
    ", MAX(DELETEDAT), MAX(WITHBOOK) FROM TRASH_CONTACTS "
    "GROUP BY BOOKNO, CONTACTNO HAVING SUM(INFOTYPE='Uid')=0;"
    "PRAGMA user_version = 3;";
#undef PENNACARD_RANDOM_UID

// A book linked to a server address book, and the sync state of each of its contacts.
constexpr const char kUpgradeToV4[] =
    "CREATE TABLE IF NOT EXISTS SYNC_BOOKS (BOOKNO INTEGER PRIMARY KEY, URL TEXT, USERNAME TEXT, "
    "ALLOWHTTP INTEGER, SYNCTOKEN TEXT, LASTSYNC INTEGER, LASTPROBLEM INTEGER, LASTERROR TEXT);"
    "CREATE TABLE IF NOT EXISTS SYNC_CONTACTS (BOOKNO INTEGER, CONTACTNO INTEGER, HREF TEXT, "
    "ETAG TEXT, DIGEST TEXT, CARD TEXT, PRIMARY KEY (BOOKNO, CONTACTNO));"
    "CREATE INDEX IF NOT EXISTS IDX_SYNC_CONTACTS_HREF ON SYNC_CONTACTS (BOOKNO, HREF);"
    "PRAGMA user_version = 4;";

// Long work moves this many rows (a few hundred contacts) or contacts per transaction.
constexpr qint64 kRowsPerTransaction = 4000;
constexpr qsizetype kContactsPerTransaction = 250;
// A writer waiting for the lock looks again this often...
constexpr int kBusyPollMs = 2;
constexpr int kBusyTimeoutMs = 5000;
// ...so that a pause this long between two short transactions lets it in.
constexpr int kPauseBetweenTransactionsMs = 5;
// begin() and commit() wait this long for another writer before giving up.
constexpr qint64 kWaitForWriterMs = 60000;

constexpr const char kBooks[] =
    "SELECT ID, BOOKNAME FROM BOOKS ORDER BY BOOKNAME COLLATE NOCASE ASC";
constexpr const char kCountBooks[] = "SELECT COUNT(*) FROM BOOKS";
constexpr const char kAddBook[] = "INSERT INTO BOOKS (BOOKNAME) VALUES (?1)";
constexpr const char kRenameBook[] = "UPDATE BOOKS SET BOOKNAME=?2 WHERE ID=?1";
constexpr const char kCountBook[] =
    "SELECT COUNT(DISTINCT CONTACTNO) AS TOTALNUMBER FROM CONTACTS WHERE BOOKNO=?1";
constexpr const char kDeleteBookContacts[] = "DELETE FROM CONTACTS WHERE BOOKNO=?1";
constexpr const char kDeleteBook[] = "DELETE FROM BOOKS WHERE ID=?1";
constexpr const char kListNames[] =
    "SELECT CONTACTNO, MAX(CASE WHEN INFOTYPE = 'FirstName' THEN INFOVALUE END) AS FirstName, "
    "MAX(CASE WHEN INFOTYPE = 'MiddleName' THEN INFOVALUE END) AS MiddleName, "
    "MAX(CASE WHEN INFOTYPE = 'LastName' THEN INFOVALUE END) AS LastName, "
    "MAX(CASE WHEN INFOTYPE = 'Organization' THEN INFOVALUE END) AS Organization, "
    "MAX(CASE WHEN INFOTYPE = 'Groups' THEN INFOVALUE END) AS Groups "
    "FROM CONTACTS WHERE BOOKNO=?1 GROUP BY CONTACTNO ORDER BY CONTACTNO";
// The photo is never searched: leaving it out here spares reading its pages.
constexpr const char kSearchableValues[] =
    "SELECT CONTACTNO, INFOTYPE, INFOVALUE FROM CONTACTS WHERE BOOKNO=?1 "
    "AND INFOTYPE NOT IN ('Photo','Uid','Revision') ORDER BY CONTACTNO";
