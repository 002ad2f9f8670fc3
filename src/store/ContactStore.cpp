#include "store/ContactStore.h"

#include "common/TextUtil.h"
#include "contact/ContactCard.h"
#include "contact/ContactIdentity.h"
#include "contact/ContactMerge.h"
#include "store/NameRow.h"
#include "store/SqliteStatement.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>

namespace
{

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
// WITHBOOK marks the rows that went with their book, whose own row moves to TRASH_BOOKS.
constexpr const char kTrashContact[] =
    "INSERT INTO TRASH_CONTACTS (BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE,DELETEDAT,WITHBOOK) "
    "SELECT BOOKNO,CONTACTNO,INFOTYPE,INFOVALUE,?3,0 FROM CONTACTS "
    "WHERE BOOKNO=?1 AND CONTACTNO=?2 ORDER BY ID";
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
    "DELETE FROM TRASH_CONTACTS WHERE ID IN (SELECT ID FROM TRASH_CONTACTS LIMIT ?1)";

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

const QString &bookDeletedMessage()
{
    static const QString text = QStringLiteral("the address book was deleted");
    return text;
}

// Polls for the lock with short sleeps instead of SQLite's growing ones (up to 100 ms),
// so that a waiting writer gets in between the other's short transactions.
int waitForLock(void *, int attempt)
{
    if (attempt * kBusyPollMs >= kBusyTimeoutMs)
        return 0;
    sqlite3_sleep(kBusyPollMs);
    return 1;
}

void letOtherWritersIn()
{
    sqlite3_sleep(kPauseBetweenTransactionsMs);
}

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
    "MAX(CASE WHEN INFOTYPE = 'Organization' THEN INFOVALUE END) AS Organization "
    "FROM CONTACTS WHERE BOOKNO=?1 GROUP BY CONTACTNO ORDER BY CONTACTNO";
// The photo is never searched: leaving it out here spares reading its pages.
constexpr const char kSearchableValues[] =
    "SELECT CONTACTNO, INFOTYPE, INFOVALUE FROM CONTACTS WHERE BOOKNO=?1 "
    "AND INFOTYPE NOT IN ('Photo','Uid','Revision') ORDER BY CONTACTNO";

// Gathers one contact's rows into its values. Rows come oldest first within a field,
// and the oldest wins, as a single-value read of the same field would give; types
// this program does not know are left out. The type is matched on the stored UTF-8.
class ValueRows
{
public:
    void add(const SqliteStatement &s, int typeColumn, int valueColumn)
    {
        static const auto names = [] {
            std::array<QByteArray, kStoredInfoTypeCount> n;
            for (int i = 0; i < kStoredInfoTypeCount; ++i)
                n[i] = infoTypeName(infoTypeAt(i)).toUtf8();
            return n;
        }();
        const QByteArrayView type = s.columnUtf8(typeColumn);
        for (int i = 0; i < kStoredInfoTypeCount; ++i) {
            if (names[i] == type) {
                if (!m_seen[i]) {
                    m_seen[i] = true;
                    setText(&m_values.values[i], s.columnUtf8(valueColumn));
                }
                return;
            }
        }
    }
    const ContactValues &values() const { return m_values; }
    ContactValues result()
    {
        m_seen = {};
        return std::exchange(m_values, {});
    }
    // Emptied, with their buffers kept for the next contact's values.
    void clear()
    {
        for (int i = 0; i < kStoredInfoTypeCount; ++i) {
            if (m_seen[i])
                m_values.values[i].resize(0);
        }
        m_seen = {};
    }

private:
    // Most values are ASCII (numbers, addresses, dates): those are widened into the
    // buffer the field already has instead of a new string per row.
    static void setText(QString *field, QByteArrayView utf8)
    {
        if (std::all_of(utf8.begin(), utf8.end(),
                        [](char c) { return static_cast<signed char>(c) >= 0; })) {
            field->resize(0);
            field->append(QLatin1StringView(utf8));
        } else {
            *field = QString::fromUtf8(utf8);
        }
    }

    ContactValues m_values;
    std::array<bool, kStoredInfoTypeCount> m_seen{};
};

} // namespace

ContactStore::ContactStore(const QString &databasePath) : m_path(databasePath) {}

ContactStore::~ContactStore()
{
    close();
}

void ContactStore::setDatabasePath(const QString &path)
{
    close();
    m_path = path;
}

bool ContactStore::open()
{
    if (m_db)
        return true;
    // The store never creates books.db: start-up copies the template first, so a
    // missing file is an error here rather than an empty database without tables.
    const QByteArray path = QFile::encodeName(m_path);
    sqlite3 *db = nullptr;
    // Each connection is used by one thread only (a worker opens its own), so
    // SQLite's own locking of every call is not needed.
    const int rc = sqlite3_open_v2(path.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        m_lastError = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        if (m_path.isEmpty() || !QFile::exists(m_path))
            m_lastError = QStringLiteral("%1: %2").arg(m_path, m_lastError);
        sqlite3_close(db);
        return false;
    }
    // Two running instances share the file: wait for the other's write instead of failing.
    sqlite3_busy_handler(db, waitForLock, nullptr);
    // A file of a newer schema may hold what this program cannot keep intact: no
    // statement of ours ever runs on it.
    sqlite3_stmt *version = nullptr;
    int fileVersion = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK &&
        sqlite3_step(version) == SQLITE_ROW)
        fileVersion = sqlite3_column_int(version, 0);
    sqlite3_finalize(version);
    if (fileVersion > kSchemaVersion) {
        m_lastError = QStringLiteral("the file was written by a newer version of Pennacard "
                                     "(schema %1; this version knows up to %2) and is left "
                                     "unchanged")
                          .arg(fileVersion)
                          .arg(kSchemaVersion);
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    return true;
}

void ContactStore::close()
{
    m_statements.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool ContactStore::ensureOpen()
{
    return m_db || open();
}

bool ContactStore::fail()
{
    if (!m_db)
        return false;
    m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
    // The system's reason beside SQLite's words. SQLite keeps no errno for a full disk
    // (its only cause of SQLITE_FULL short of a 4 TB file): that one is ENOSPC.
    const int code = sqlite3_extended_errcode(m_db) & 0xff;
    int reason = sqlite3_system_errno(m_db);
    if (code == SQLITE_FULL && reason == 0)
        reason = ENOSPC;
    if ((code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_CANTOPEN) && reason != 0)
        m_lastError += QStringLiteral(" (%1)").arg(systemErrorText(reason));
    return false;
}

SqliteStatement *ContactStore::statement(const char *sql)
{
    if (!ensureOpen())
        return nullptr;
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second.get();
    auto stmt = std::make_unique<SqliteStatement>(m_db, sql);
    if (!stmt->isValid()) {
        fail();
        return nullptr;
    }
    return m_statements.emplace(sql, std::move(stmt)).first->second.get();
}

bool ContactStore::exec(const char *sql)
{
    if (!ensureOpen())
        return false;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    return true;
}

bool ContactStore::begin()
{
    m_bookDeleted = false;
    if (!ensureOpen())
        return false;
    // IMMEDIATE takes the write lock at once, so a number allocated inside the
    // transaction cannot be taken by another process before it is written. Another
    // writer's long work comes in short transactions: keep asking rather than fail.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return true;
        if (rc != SQLITE_BUSY || waited.elapsed() > kWaitForWriterMs)
            return fail();
    }
}

bool ContactStore::commit()
{
    // A commit waits for readers to finish; a long read elsewhere must not cost the
    // transaction, which stays open while SQLite answers busy.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return true;
        if (rc != SQLITE_BUSY || waited.elapsed() > kWaitForWriterMs)
            break;
    }
    fail();
    rollback();
    return false;
}

void ContactStore::rollback()
{
    // The reason of the failure that led here is what the caller reports, not
    // anything the rollback itself might say.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool ContactStore::run(const char *sql, std::initializer_list<qint64> values)
{
    StatementScope s(statement(sql));
    if (!s)
        return false;
    int index = 0;
    for (qint64 v : values)
        s->bind(++index, v);
    return s->step() == SQLITE_DONE || fail();
}

qint64 ContactStore::queryInt(const char *sql, std::initializer_list<qint64> values, bool *ok)
{
    *ok = false;
    StatementScope s(statement(sql));
    if (!s)
        return 0;
    int index = 0;
    for (qint64 v : values)
        s->bind(++index, v);
    const int rc = s->step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fail();
        return 0;
    }
    *ok = true;
    return rc == SQLITE_ROW ? s->columnInt(0) : 0;
}

bool ContactStore::checkSchema()
{
    if (!ensureOpen())
        return false;
    {
        StatementScope s(statement("SELECT COUNT(*) FROM sqlite_master WHERE type='table' "
                                   "AND name IN ('BOOKS','CONTACTS')"));
        if (!s)
            return false;
        if (s->step() != SQLITE_ROW)
            return fail();
        if (s->columnInt(0) != 2) {
            m_lastError = QStringLiteral("the tables BOOKS and CONTACTS are missing");
            return false;
        }
    }
    bool ok = false;
    const qint64 version = queryInt("PRAGMA user_version", {}, &ok);
    if (!ok)
        return false;
    if (version < kSchemaVersion && !upgradeSchema(int(version)))
        return false;
    // Older files lack the indexes that keep every statement logarithmic. A
    // read-only file simply stays as it is.
    sqlite3_exec(m_db,
                 "CREATE INDEX IF NOT EXISTS IDX_CONTACTS_BOOK_CONTACT_TYPE ON CONTACTS "
                 "(BOOKNO, CONTACTNO, INFOTYPE);"
                 "CREATE INDEX IF NOT EXISTS IDX_CONTACTS_CONTACTNO ON CONTACTS (CONTACTNO);",
                 nullptr, nullptr, nullptr);
    // Contacts whose book is gone are worth a write; a file that cannot be written
    // keeps them as they are and still opens.
    recoverOrphans();
    return true;
}

QString ContactStore::keepBackup(int version)
{
    QString backup = QStringLiteral("%1.v%2.bak").arg(m_path).arg(version);
    // An earlier copy is never replaced: it may be all that is left of another file.
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = QStringLiteral("%1.v%2.%3.bak").arg(m_path).arg(version).arg(n);
    // SQLite copies its own pages under a read lock: a second descriptor of the file,
    // closed here, would drop the locks this connection holds on it.
    sqlite3 *copy = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(backup).constData(), &copy,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup *b = sqlite3_backup_init(copy, "main", m_db, "main");
        if (b) {
            rc = sqlite3_backup_step(b, -1);
            const int finished = sqlite3_backup_finish(b);
            rc = rc == SQLITE_DONE ? finished : rc;
        } else {
            rc = sqlite3_errcode(copy);
        }
    }
    QString reason = copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QString();
    if (rc != SQLITE_OK && reason == QLatin1String("not an error"))
        reason = QString::fromUtf8(sqlite3_errstr(rc));
    if (sqlite3_close(copy) == SQLITE_OK && rc == SQLITE_OK)
        return backup;
    m_lastError = QStringLiteral("cannot keep a copy of the file before upgrading it (%1): %2")
                      .arg(backup, rc == SQLITE_OK ? QStringLiteral("closing failed") : reason);
    QFile::remove(backup);
    return QString();
}

bool ContactStore::upgradeSchema(int fromVersion)
{
    // The copy is taken before the write lock (SQLite copies from a connection only
    // while it writes nothing); a change by another instance in between is seen in
    // data_version, and then the copy is taken again.
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bool ok = false;
        const qint64 before = queryInt("PRAGMA data_version", {}, &ok);
        if (!ok)
            return false;
        const QString backup = keepBackup(fromVersion);
        if (backup.isEmpty())
            return false;
        if (!begin()) {
            m_lastError = QStringLiteral("cannot upgrade the file: %1").arg(m_lastError);
            QFile::remove(backup);
            return false;
        }
        // Another instance may have upgraded it meanwhile; the copy it made is kept.
        const qint64 version = queryInt("PRAGMA user_version", {}, &ok);
        if (ok && version >= kSchemaVersion) {
            QFile::remove(backup);
            return commit();
        }
        const qint64 after = ok ? queryInt("PRAGMA data_version", {}, &ok) : 0;
        if (!ok) {
            rollback();
            return false;
        }
        if (after != before) {
            rollback();
            QFile::remove(backup);
            continue;
        }
        if ((fromVersion < 2 && !exec(kUpgradeToV2)) || (fromVersion < 3 && !exec(kUpgradeToV3)) ||
            (fromVersion < 4 && !exec(kUpgradeToV4)) || !giveContactsCards()) {
            m_lastError = QStringLiteral("cannot upgrade the file: %1").arg(m_lastError);
            rollback();
            return false;
        }
        if (!commit())
            return false;
        // The upgrade replaced tables that cached statements were prepared on.
        m_statements.clear();
        return true;
    }
    m_lastError = QStringLiteral("cannot upgrade the file: it kept changing meanwhile");
    return false;
}

qint64 ContactStore::recoveredBook()
{
    {
        StatementScope s(statement(kBookByName));
        if (!s)
            return 0;
        s->bind(1, recoveredBookName());
        const int rc = s->step();
        if (rc == SQLITE_ROW)
            return s->columnInt(0);
        if (rc != SQLITE_DONE) {
            fail();
            return 0;
        }
    }
    return addBook(recoveredBookName());
}

bool ContactStore::recoverOrphans()
{
    // The distinct book numbers of the contacts, one index seek each: cheap enough for
    // every start. Rows of a book in the trash belong to the trash and are left alone.
    auto findOrphanBooks = [this](QVector<qint64> *orphans) {
        orphans->clear();
        bool ok = false;
        qint64 book = 0;
        bool first = true;
        for (;;) {
            {
                StatementScope s(statement(first ? kFirstBookNo : kNextBookNo));
                if (!s)
                    return false;
                if (!first)
                    s->bind(1, book);
                if (s->step() != SQLITE_ROW)
                    return fail();
                if (s->columnIsNull(0))
                    return true;
                // A book number stored as text reads as a number that does not move
                // on: the walk ends there rather than going round for ever.
                const qint64 previous = book;
                book = s->columnInt(0);
                if (!first && book <= previous)
                    return true;
                first = false;
            }
            if (queryInt(kBookLive, {book}, &ok) == 0 && ok &&
                queryInt(kBookTrashed, {book}, &ok) == 0 && ok)
                orphans->append(book);
            if (!ok)
                return false;
        }
    };
    QVector<qint64> orphans;
    if (!findOrphanBooks(&orphans) || orphans.isEmpty())
        return true;
    if (!begin())
        return false;
    // Looked for again under the lock: another instance may have done it meanwhile.
    if (!findOrphanBooks(&orphans)) {
        rollback();
        return false;
    }
    if (orphans.isEmpty())
        return commit();
    // A new book never takes a number that the rows still name.
    const qint64 highest = *std::max_element(orphans.cbegin(), orphans.cend());
    const qint64 target =
        run(kBookSequenceRow, {}) && run(kRaiseBookSequence, {highest}) ? recoveredBook() : 0;
    if (target == 0) {
        rollback();
        return false;
    }
    for (qint64 book : orphans) {
        QVector<qint64> numbers;
        {
            StatementScope s(statement(kNumbersOfBook));
            if (!s) {
                rollback();
                return false;
            }
            s->bind(1, book);
            while (s->step() == SQLITE_ROW)
                numbers.append(s->columnInt(0));
        }
        for (qint64 no : numbers) {
            bool ok = false;
            qint64 number = no;
            // Two contacts never share a number in one book.
            if (queryInt(kContactLive, {target, no}, &ok) != 0 && ok)
                number = nextContactNo(&ok);
            if (!ok || !run(kMoveContact, {book, no, target, number})) {
                rollback();
                return false;
            }
        }
    }
    return commit();
}

bool ContactStore::compact()
{
    if (!ensureOpen())
        return false;
    qint64 mode = 0;
    {
        StatementScope s(statement("PRAGMA auto_vacuum"));
        if (s && s->step() == SQLITE_ROW)
            mode = s->columnInt(0);
    }
    // A full VACUUM rewrites the whole file; with incremental auto-vacuum only the
    // free pages are handed back, which keeps a delete in a large book quick.
    return exec(mode == 2 ? "PRAGMA incremental_vacuum" : "VACUUM");
}

bool ContactStore::writeValue(qint64 bookId, qint64 contactNo, const QString &infoType,
                              const QString &infoValue)
{
    bool exists = false;
    {
        StatementScope s(statement(kExists));
        if (!s)
            return false;
        s->bind(1, bookId);
        s->bind(2, contactNo);
        s->bind(3, infoType);
        const int rc = s->step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return fail();
        exists = rc == SQLITE_ROW;
    }
    return runValueStatement(exists ? kUpdate : kInsert, bookId, contactNo, infoType, infoValue);
}

bool ContactStore::runValueStatement(const char *sql, qint64 bookId, qint64 contactNo,
                                     const QString &infoType, const QString &infoValue)
{
    // The update and the insert take the same four values in the same places.
    StatementScope s(statement(sql));
    if (!s)
        return false;
    s->bind(1, bookId);
    s->bind(2, contactNo);
    s->bind(3, infoType);
    s->bind(4, infoValue);
    return s->step() == SQLITE_DONE || fail();
}

bool ContactStore::saveValue(qint64 bookId, qint64 contactNo, const QString &infoType,
                             const QString &infoValue)
{
    return writeValue(bookId, contactNo, infoType, infoValue);
}

QString ContactStore::value(qint64 bookId, qint64 contactNo, const QString &infoType)
{
    StatementScope s(statement(kValue));
    if (!s)
        return QString();
    s->bind(1, bookId);
    s->bind(2, contactNo);
    s->bind(3, infoType);
    if (s->step() != SQLITE_ROW)
        return QString();
    return s->columnText(0);
}

ContactValues ContactStore::contactValues(qint64 bookId, qint64 contactNo)
{
    ValueRows rows;
    StatementScope s(statement(kAllValues));
    if (!s)
        return {};
    s->bind(1, bookId);
    s->bind(2, contactNo);
    while (s->step() == SQLITE_ROW)
        rows.add(*s, 0, 1);
    return rows.result();
}

bool ContactStore::readContacts(qint64 bookId, const QVector<qint64> &numbers,
                                const std::function<void(qsizetype, const ContactValues &)> &each)
{
    if (numbers.isEmpty())
        return true;
    StatementScope s(statement(kValuesFrom));
    if (!s)
        return false;
    auto seek = [&](qint64 from) {
        s->reset();
        s->bind(1, bookId);
        s->bind(2, from);
        return s->step();
    };
    // A new search costs about as much as stepping over a few contacts' rows: a
    // list that skips more than this many numbers searches again.
    constexpr qint64 kStepOver = 8;
    ValueRows rows;
    int rc = seek(numbers.constFirst());
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const qint64 wanted = numbers.at(i);
        while (rc == SQLITE_ROW) {
            const qint64 no = s->columnInt(0);
            if (no > wanted)
                break;
            if (no == wanted)
                rows.add(*s, 1, 2);
            rc = s->step();
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return fail();
        each(i, rows.values());
        rows.clear();
        if (rc == SQLITE_ROW && i + 1 < numbers.size() &&
            numbers.at(i + 1) - s->columnInt(0) > kStepOver)
            rc = seek(numbers.at(i + 1));
    }
    return true;
}

qint64 ContactStore::nextContactNo(bool *ok)
{
    *ok = false;
    StatementScope s(statement(kMaxNo));
    if (!s)
        return 0;
    if (s->step() != SQLITE_ROW) {
        fail();
        return 0;
    }
    *ok = true;
    // Numbers are unique over the whole file, not per book; an empty table gives 1.
    return s->columnInt(0) + 1;
}

bool ContactStore::requireLiveBook(qint64 bookId)
{
    bool ok = false;
    const qint64 live = queryInt(kBookLive, {bookId}, &ok);
    if (!ok)
        return false;
    if (live == 0) {
        m_bookDeleted = true;
        m_lastError = bookDeletedMessage();
        return false;
    }
    return true;
}

bool ContactStore::writeContact(qint64 bookId, qint64 number, const ContactValues &values,
                                bool stamp)
{
    ContactValues written = values;
    if (written[InfoType::Uid].isEmpty())
        written[InfoType::Uid] = newContactUid();
    // A card that came without a REV gets none when it is only put back (an undo).
    if (stamp || (written[InfoType::Revision].isEmpty() && written[InfoType::Card].isEmpty()))
        written[InfoType::Revision] = revisionStamp();
    // The card follows the fields: only the properties behind changed fields change.
    updateCardFromFields(&written);
    for (int i = 0; i < kStoredInfoTypeCount; ++i) {
        const QString type = infoTypeName(infoTypeAt(i));
        // The seventeen fields keep a row even when empty, as they always have; the
        // rest of the card has a row only while it holds something.
        if (i >= kInfoTypeCount && written.values[i].isEmpty()) {
            if (!runValueStatement(kDeleteValue, bookId, number, type, QString()))
                return false;
        } else if (!writeValue(bookId, number, type, written.values[i])) {
            return false;
        }
    }
    return true;
}

bool ContactStore::contactsByUid(qint64 bookId, QHash<QString, qint64> *byUid)
{
    byUid->clear();
    StatementScope s(statement(kUidsOfBook));
    if (!s)
        return false;
    s->bind(1, bookId);
    int rc;
    while ((rc = s->step()) == SQLITE_ROW) {
        // The oldest row of a contact counts, as when its values are read.
        const QString uid = s->columnText(1);
        if (!uid.isEmpty() && !byUid->contains(uid))
            byUid->insert(uid, s->columnInt(0));
    }
    return rc == SQLITE_DONE || fail();
}

bool ContactStore::updateContacts(qint64 bookId, const QVector<qint64> &contactNos,
                                  const QVector<ContactValues> &values,
                                  QVector<ContactValues> *before)
{
    Q_ASSERT(contactNos.size() == values.size());
    if (!begin())
        return false;
    if (!requireLiveBook(bookId)) {
        rollback();
        return false;
    }
    QVector<ContactValues> was;
    for (qsizetype i = 0; i < contactNos.size(); ++i) {
        if (before)
            was.append(contactValues(bookId, contactNos.at(i)));
        if (!writeContact(bookId, contactNos.at(i), values.at(i), false)) {
            rollback();
            return false;
        }
    }
    if (!commit())
        return false;
    if (before)
        *before += was;
    return true;
}

bool ContactStore::saveContact(qint64 bookId, qint64 *contactNo, const ContactValues &values)
{
    if (!begin())
        return false;
    // Checked under the write lock: a book deleted by another window or process
    // meanwhile must not get a contact that nothing lists.
    if (!requireLiveBook(bookId)) {
        rollback();
        return false;
    }
    qint64 number = *contactNo;
    if (number == 0) {
        bool ok = false;
        number = nextContactNo(&ok);
        if (!ok) {
            rollback();
            return false;
        }
    }
    if (!writeContact(bookId, number, values)) {
        rollback();
        return false;
    }
    if (!commit())
        return false;
    *contactNo = number;
    return true;
}

bool ContactStore::deleteContact(qint64 bookId, qint64 contactNo)
{
    StatementScope s(statement(kDeleteContact));
    if (!s)
        return false;
    s->bind(1, bookId);
    s->bind(2, contactNo);
    return s->step() == SQLITE_DONE || fail();
}

bool ContactStore::deleteContacts(qint64 bookId, const QVector<qint64> &contactNos)
{
    if (!begin())
        return false;
    for (qint64 no : contactNos) {
        StatementScope s(statement(kDeleteContact));
        if (!s) {
            rollback();
            return false;
        }
        s->bind(1, bookId);
        s->bind(2, no);
        if (s->step() != SQLITE_DONE) {
            fail();
            rollback();
            return false;
        }
    }
    return commit();
}

bool ContactStore::addContacts(qint64 bookId, const QVector<ContactValues> &contacts,
                               QVector<qint64> *numbers)
{
    if (contacts.isEmpty())
        return true;
    if (!begin())
        return false;
    if (!requireLiveBook(bookId)) {
        rollback();
        return false;
    }
    bool ok = false;
    qint64 next = nextContactNo(&ok);
    if (!ok) {
        rollback();
        return false;
    }
    const qsizetype firstAdded = numbers ? numbers->size() : 0;
    // The type names as UTF-8 once, bound without a copy for every row.
    static const auto names = [] {
        std::array<QByteArray, kStoredInfoTypeCount> n;
        for (int i = 0; i < kStoredInfoTypeCount; ++i)
            n[i] = infoTypeName(infoTypeAt(i)).toUtf8();
        return n;
    }();
    SqliteStatement *insert = statement(kInsert);
    if (!insert) {
        rollback();
        return false;
    }
    for (const ContactValues &given : contacts) {
        // A UID or REV alone is no contact.
        bool holdsValue = false;
        for (int i = 0; i < kStoredInfoTypeCount && !holdsValue; ++i) {
            const InfoType t = infoTypeAt(i);
            holdsValue = t != InfoType::Uid && t != InfoType::Revision && !given[t].isEmpty();
        }
        if (!holdsValue)
            continue;
        // A contact without a UID gets one made from its values, so that the same
        // contact stored again is recognised.
        // A contact given by its fields alone gets its card.
        ContactValues derived;
        const bool needsUid = given[InfoType::Uid].isEmpty();
        const bool needsCard = given[InfoType::Card].isEmpty();
        if (needsUid || needsCard) {
            derived = given;
            if (needsUid)
                derived[InfoType::Uid] = contentContactUid(given);
            if (needsCard)
                updateCardFromFields(&derived);
        }
        const ContactValues &c = needsUid || needsCard ? derived : given;
        bool any = false;
        for (int i = 0; i < kStoredInfoTypeCount; ++i) {
            if (c.values[i].isEmpty())
                continue;
            any = true;
            // A new number has no rows yet, so a plain insert is the same as an upsert.
            bool stored;
            {
                StatementScope s(insert);
                s->bind(1, bookId);
                s->bind(2, next);
                s->bindStaticUtf8(3, names[i]);
                s->bind(4, c.values[i]);
                stored = s->step() == SQLITE_DONE || fail();
            }
            if (!stored) {
                rollback();
                if (numbers)
                    numbers->resize(firstAdded);
                return false;
            }
        }
        // A card without any value uses no number: the next one gets it.
        if (any) {
            if (numbers)
                numbers->append(next);
            ++next;
        }
    }
    if (!commit()) {
        if (numbers)
            numbers->resize(firstAdded);
        return false;
    }
    return true;
}

bool ContactStore::loadBooks(QVector<BookEntry> *books)
{
    books->clear();
    {
        StatementScope s(statement(kBooks));
        if (!s)
            return false;
        int rc;
        while ((rc = s->step()) == SQLITE_ROW)
            books->append(BookEntry{s->columnInt(0), s->columnText(1)});
        if (rc != SQLITE_DONE) {
            books->clear();
            return fail();
        }
    }
    if (books->isEmpty()) {
        // Two instances starting on a new file would each add the default book:
        // the check is repeated under the write lock, and the list read again.
        if (!begin())
            return false;
        qint64 existing = -1;
        {
            StatementScope s(statement(kCountBooks));
            if (s && s->step() == SQLITE_ROW)
                existing = s->columnInt(0);
            else if (s)
                fail();
        }
        if (existing < 0 || (existing == 0 && addBook(defaultBookName()) == 0)) {
            rollback();
            return false;
        }
        if (!commit())
            return false;
        return loadBooks(books);
    }
    return true;
}

qint64 ContactStore::addBook(const QString &name)
{
    StatementScope s(statement(kAddBook));
    if (!s)
        return 0;
    s->bind(1, name);
    if (s->step() != SQLITE_DONE) {
        fail();
        return 0;
    }
    return sqlite3_last_insert_rowid(m_db);
}

bool ContactStore::renameBook(qint64 id, const QString &name)
{
    StatementScope s(statement(kRenameBook));
    if (!s)
        return false;
    s->bind(1, id);
    s->bind(2, name);
    return s->step() == SQLITE_DONE || fail();
}

qint64 ContactStore::countContacts(qint64 bookId)
{
    StatementScope s(statement(kCountBook));
    if (!s)
        return -1;
    s->bind(1, bookId);
    const int rc = s->step();
    if (rc == SQLITE_DONE)
        return 0;
    if (rc != SQLITE_ROW) {
        fail();
        return -1;
    }
    return s->columnInt(0);
}

bool ContactStore::deleteBook(qint64 id)
{
    if (!begin())
        return false;
    for (const char *sql : {kDeleteBookContacts, kDeleteBook}) {
        StatementScope s(statement(sql));
        bool ok = bool(s);
        if (ok) {
            s->bind(1, id);
            ok = s->step() == SQLITE_DONE || fail();
        }
        if (!ok) {
            rollback();
            return false;
        }
    }
    return commit();
}

bool ContactStore::listNames(qint64 bookId, QVector<NameRow> *rows)
{
    rows->clear();
    const bool ok = listNames(bookId, [rows](QVector<NameRow> &&chunk) {
        if (rows->isEmpty())
            *rows = std::move(chunk);
        else
            rows->append(chunk);
    });
    if (!ok)
        rows->clear();
    return ok;
}

bool ContactStore::listNames(qint64 bookId,
                             const std::function<void(QVector<NameRow> &&chunk)> &sink)
{
    constexpr qsizetype kChunk = 2048;
    StatementScope s(statement(kListNames));
    if (!s)
        return false;
    s->bind(1, bookId);
    QVector<NameRow> chunk;
    chunk.reserve(kChunk);
    int rc;
    while ((rc = s->step()) == SQLITE_ROW) {
        chunk.append(NameRow{s->columnInt(0), s->columnText(1), s->columnText(2), s->columnText(3),
                             s->columnText(4)});
        if (chunk.size() == kChunk) {
            sink(std::move(chunk));
            chunk = QVector<NameRow>();
            chunk.reserve(kChunk);
        }
    }
    if (rc != SQLITE_DONE)
        return fail();
    if (!chunk.isEmpty())
        sink(std::move(chunk));
    return true;
}

bool ContactStore::searchableValues(
    qint64 bookId,
    const std::function<void(qint64 contactNo, QByteArrayView infoType, QByteArrayView value)>
        &each)
{
    StatementScope s(statement(kSearchableValues));
    if (!s)
        return false;
    s->bind(1, bookId);
    int rc;
    while ((rc = s->step()) == SQLITE_ROW)
        each(s->columnInt(0), s->columnUtf8(1), s->columnUtf8(2));
    if (rc != SQLITE_DONE)
        return fail();
    return true;
}

bool ContactStore::createFromTemplate(const QString &databasePath, const QString &templatePath,
                                      QString *error)
{
    if (QFileInfo::exists(databasePath))
        return true;
    if (templatePath.isEmpty() || !QFileInfo::exists(templatePath)) {
        *error = QStringLiteral("empty.db is missing beside the program");
        return false;
    }
    QTemporaryFile temp(databasePath + QLatin1String(".XXXXXX"));
    if (!temp.open()) {
        *error = QStringLiteral("%1: %2").arg(databasePath, temp.errorString());
        return false;
    }
    QFile source(templatePath);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(templatePath, source.errorString());
        return false;
    }
    const QByteArray bytes = source.readAll();
    // Straight to the descriptor, so that a full disk is named by its errno: Qt calls
    // a write that got only part of its bytes out an "Unknown error".
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(temp.handle(), data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error =
                QStringLiteral("%1: %2").arg(databasePath, systemErrorText(n < 0 ? errno : EIO));
            return false;
        }
        data += n;
        left -= n;
    }
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (::link(QFile::encodeName(temp.fileName()).constData(),
               QFile::encodeName(databasePath).constData()) != 0 &&
        errno != EEXIST) {
        *error = QStringLiteral("%1: %2").arg(databasePath, systemErrorText(errno));
        return false;
    }
    return true;
}

qint64 ContactStore::deletionTime()
{
    // Strictly later than this store's previous delete, so the trash lists two deletes
    // in the order they were made even within one millisecond.
    m_lastDeletion = std::max(QDateTime::currentMSecsSinceEpoch(), m_lastDeletion + 1);
    return m_lastDeletion;
}

bool ContactStore::moveToTrash(qint64 bookId, qint64 contactNo, qint64 deletedAt)
{
    return run(kTrashContact, {bookId, contactNo, deletedAt}) &&
           run(kDeleteContact, {bookId, contactNo});
}

bool ContactStore::inShortTransactions(const std::function<bool(bool *finished)> &slice,
                                       const std::function<void()> &committed)
{
    for (bool first = true;; first = false) {
        if (!first)
            letOtherWritersIn();
        if (!begin())
            return false;
        bool finished = false;
        if (!slice(&finished)) {
            rollback();
            return false;
        }
        if (!commit())
            return false;
        if (committed)
            committed();
        if (finished)
            return true;
    }
}

bool ContactStore::trashContacts(qint64 bookId, const QVector<qint64> &contactNos,
                                 const std::function<bool(qsizetype)> &progress)
{
    const qint64 deletedAt = deletionTime();
    qsizetype done = 0;
    return inShortTransactions([&](bool *finished) {
        if (done > 0 && progress && !progress(done)) {
            *finished = true;
            return true;
        }
        const qsizetype end = std::min(done + kContactsPerTransaction, contactNos.size());
        for (; done < end; ++done) {
            if (!moveToTrash(bookId, contactNos.at(done), deletedAt))
                return false;
        }
        *finished = done == contactNos.size();
        if (*finished && progress)
            progress(done);
        return true;
    });
}

bool ContactStore::trashBook(qint64 bookId)
{
    const qint64 deletedAt = deletionTime();
    if (!begin())
        return false;
    // The book leaves the list first, so that an import into it stops at its next
    // batch; its rows follow in short transactions. Rows not moved yet (the program
    // stopped half-way) still belong to the trashed book: they come back with it and
    // go when the trash is emptied.
    if (!requireLiveBook(bookId) || !run(kTrashBook, {bookId, deletedAt}) ||
        !run(kDeleteBook, {bookId}) || !commit()) {
        rollback();
        return false;
    }
    letOtherWritersIn();
    return inShortTransactions([&](bool *finished) {
        if (!run(kTrashBookRows, {bookId, deletedAt, kRowsPerTransaction}))
            return false;
        *finished = sqlite3_changes64(m_db) < kRowsPerTransaction;
        return run(kDeleteTrashedBookRows, {bookId, deletedAt, kRowsPerTransaction});
    });
}

bool ContactStore::returnBookRows(qint64 bookId, qint64 limit, qint64 *moved)
{
    if (!run(kReturnBookRows, {bookId, limit}))
        return false;
    *moved = sqlite3_changes64(m_db);
    return run(kDropReturnedBookRows, {bookId, limit});
}

bool ContactStore::restoreBook(qint64 bookId)
{
    bool ok = false;
    if (queryInt(kBookTrashed, {bookId}, &ok) == 0) {
        if (ok)
            m_lastError = QStringLiteral("book %1 is not in the trash").arg(bookId);
        return false;
    }
    // The contacts come back in short transactions while the book is still in the
    // trash (so they stay out of sight); the book itself comes back with the last ones.
    return inShortTransactions([&](bool *finished) {
        qint64 moved = 0;
        if (!returnBookRows(bookId, kRowsPerTransaction, &moved))
            return false;
        *finished = moved < kRowsPerTransaction;
        return !*finished || (run(kReturnBook, {bookId}) && run(kDropTrashedBook, {bookId}));
    });
}

bool ContactStore::restoreOne(qint64 contactNo)
{
    QVector<qint64> books;
    {
        StatementScope s(statement(kTrashedBooksOfNumber));
        if (!s)
            return false;
        s->bind(1, contactNo);
        int rc;
        while ((rc = s->step()) == SQLITE_ROW)
            books.append(s->columnInt(0));
        if (rc != SQLITE_DONE)
            return fail();
    }
    bool ok = false;
    if (books.isEmpty()) {
        // The contact went with a book whose move to the trash was cut short.
        const qint64 book = queryInt(kLiveRowsOfTrashedBook, {contactNo}, &ok);
        if (!ok)
            return false;
        if (book != 0)
            books.append(book);
    }
    for (qint64 book : books) {
        qint64 target = book;
        const bool live = queryInt(kBookLive, {book}, &ok) != 0;
        if (!ok)
            return false;
        if (!live) {
            const bool trashed = queryInt(kBookTrashed, {book}, &ok) != 0;
            if (!ok)
                return false;
            if (trashed) {
                // The book comes back as it went, with the contacts that went with it.
                qint64 moved = 0;
                if (!returnBookRows(book, -1, &moved) || !run(kReturnBook, {book}) ||
                    !run(kDropTrashedBook, {book}))
                    return false;
            } else if ((target = recoveredBook()) == 0) {
                return false;
            }
        }
        // Numbers stay unique: one saved meanwhile under this number keeps it.
        qint64 number = contactNo;
        if (queryInt(kNumberLive, {contactNo}, &ok) != 0) {
            number = nextContactNo(&ok);
            if (!ok)
                return false;
        }
        if (!ok || !run(kReturnContact, {book, contactNo, target, number}) ||
            !run(kDropTrashedContact, {book, contactNo}))
            return false;
    }
    return true;
}

bool ContactStore::restoreContacts(const QVector<qint64> &contactNos)
{
    // Books in the trash that the contacts need come back first, in short transactions
    // of their own; one trashed meanwhile still comes back inside restoreOne.
    QSet<qint64> books;
    for (qint64 no : contactNos) {
        StatementScope s(statement(kTrashedBooksOfNumber));
        if (!s)
            return false;
        s->bind(1, no);
        int rc;
        while ((rc = s->step()) == SQLITE_ROW)
            books.insert(s->columnInt(0));
        if (rc != SQLITE_DONE)
            return fail();
    }
    for (qint64 book : std::as_const(books)) {
        bool ok = false;
        const bool trashed = queryInt(kBookTrashed, {book}, &ok) != 0;
        if (!ok || (trashed && !restoreBook(book)))
            return false;
    }
    qsizetype done = 0;
    return inShortTransactions([&](bool *finished) {
        const qsizetype end = std::min(done + kContactsPerTransaction, contactNos.size());
        for (; done < end; ++done) {
            if (!restoreOne(contactNos.at(done)))
                return false;
        }
        *finished = done == contactNos.size();
        return true;
    });
}

bool ContactStore::listTrash(QVector<TrashEntry> *entries, qint64 bookId)
{
    entries->clear();
    QHash<qint64, QString> names;
    {
        StatementScope s(statement(kAllBookNames));
        if (!s)
            return false;
        int rc;
        while ((rc = s->step()) == SQLITE_ROW)
            names.insert(s->columnInt(0), s->columnText(1));
        if (rc != SQLITE_DONE)
            return fail();
    }
    // Entries deleted in the same moment keep the order of their rows.
    QVector<std::pair<qint64, TrashEntry>> found;
    auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    {
        StatementScope s(statement(kTrashedContacts));
        if (!s)
            return false;
        s->bind(1, bookId);
        int rc;
        while ((rc = s->step()) == SQLITE_ROW) {
            TrashEntry e;
            e.bookId = s->columnInt(0);
            e.contactNo = s->columnInt(1);
            e.deletedAt = at(s->columnInt(2));
            e.names = NameRow{e.contactNo, s->columnText(4), s->columnText(5), s->columnText(6),
                              s->columnText(7)};
            e.bookName = names.value(e.bookId);
            found.append({s->columnInt(3), e});
        }
        if (rc != SQLITE_DONE)
            return fail();
    }
    QVector<TrashEntry> books;
    {
        StatementScope s(statement(kTrashedBooks));
        if (!s)
            return false;
        s->bind(1, bookId);
        int rc;
        while ((rc = s->step()) == SQLITE_ROW) {
            TrashEntry e;
            e.bookId = s->columnInt(0);
            e.bookName = s->columnText(1);
            e.deletedAt = at(s->columnInt(2));
            books.append(e);
        }
        if (rc != SQLITE_DONE)
            return fail();
    }
    for (TrashEntry &e : books) {
        bool ok = false;
        e.contactCount = queryInt(kTrashedBookCount, {e.bookId}, &ok);
        if (!ok)
            return false;
        found.append({0, e});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        if (a.second.deletedAt != b.second.deletedAt)
            return a.second.deletedAt > b.second.deletedAt;
        return a.first > b.first;
    });
    entries->reserve(found.size());
    for (auto &f : found)
        entries->append(std::move(f.second));
    return true;
}

bool ContactStore::emptyTrash()
{
    const bool emptied = inShortTransactions([&](bool *finished) {
        if (!run(kEmptyTrashSlice, {kRowsPerTransaction * 4}))
            return false;
        *finished = sqlite3_changes64(m_db) < kRowsPerTransaction * 4;
        // Books last, with any of their rows a cut-short move left behind.
        return !*finished ||
               exec("DELETE FROM CONTACTS WHERE BOOKNO IN (SELECT ID FROM TRASH_BOOKS);"
                    "DELETE FROM TRASH_BOOKS;");
    });
    return emptied && compact();
}

bool ContactStore::mergeContacts(qint64 bookId, qint64 keptNo, const ContactValues &mergedValues,
                                 const QVector<qint64> &otherNos)
{
    if (!begin())
        return false;
    if (!requireLiveBook(bookId) || !writeContact(bookId, keptNo, mergedValues)) {
        rollback();
        return false;
    }
    const qint64 deletedAt = deletionTime();
    for (qint64 no : otherNos) {
        if (no != keptNo && !moveToTrash(bookId, no, deletedAt)) {
            rollback();
            return false;
        }
    }
    return commit();
}

bool ContactStore::mergeContactGroups(qint64 bookId, const QVector<QVector<qint64>> &groups,
                                      const std::function<bool(qsizetype)> &progress,
                                      QVector<ContactValues> *keptBefore)
{
    const qint64 deletedAt = deletionTime();
    qsizetype done = 0;
    // What a slice read counts only once its transaction is committed.
    QVector<ContactValues> staged;
    const auto keep = [&] {
        if (keptBefore)
            *keptBefore += std::exchange(staged, {});
    };
    return inShortTransactions(
        [&](bool *finished) {
            staged.clear();
            if (done > 0 && progress && !progress(done)) {
                *finished = true;
                return true;
            }
            if (done < groups.size() && !requireLiveBook(bookId))
                return false;
            qsizetype contacts = 0;
            for (; done < groups.size() && contacts < kContactsPerTransaction; ++done) {
                const QVector<qint64> &group = groups.at(done);
                if (group.size() < 2) {
                    staged.append(ContactValues{});
                    continue;
                }
                QVector<ContactValues> values;
                values.reserve(group.size());
                for (qint64 no : group)
                    values.append(contactValues(bookId, no));
                staged.append(values.constFirst());
                if (!writeContact(bookId, group.constFirst(), mergeIntoFirst(values)))
                    return false;
                for (qsizetype i = 1; i < group.size(); ++i) {
                    if (!moveToTrash(bookId, group.at(i), deletedAt))
                        return false;
                }
                contacts += group.size();
            }
            *finished = done == groups.size();
            if (*finished && progress)
                progress(done);
            return true;
        },
        keep);
}

bool ContactStore::bookExists(qint64 bookId)
{
    bool ok = false;
    return queryInt(kBookLive, {bookId}, &ok) != 0 && ok;
}
