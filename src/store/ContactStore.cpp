#include "store/ContactStore.h"

#include "store/NameRow.h"
#include "store/SqliteStatement.h"

#include <QFile>
#include <QFileInfo>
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
constexpr const char kDeleteContact[] = "DELETE FROM CONTACTS WHERE BOOKNO=?1 AND CONTACTNO=?2";
constexpr const char kMaxNo[] = "SELECT MAX(CONTACTNO) AS MAXNO FROM CONTACTS";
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
    "MAX(CASE WHEN INFOTYPE = 'LastName' THEN INFOVALUE END) AS LastName "
    "FROM CONTACTS WHERE BOOKNO=?1 GROUP BY CONTACTNO ORDER BY CONTACTNO";

// Resets a statement when the scope that used it ends, also on early returns.
class Use
{
public:
    explicit Use(SqliteStatement *s) : m_s(s) {}
    ~Use()
    {
        if (m_s)
            m_s->reset();
    }
    SqliteStatement *operator->() const { return m_s; }
    SqliteStatement &operator*() const { return *m_s; }
    explicit operator bool() const { return m_s != nullptr; }

private:
    SqliteStatement *m_s;
};

// Gathers one contact's rows into its values. Rows come oldest first within a field,
// and the oldest wins, as a single-value read of the same field would give; types
// this program does not know are left out. The type is matched on the stored UTF-8.
class ValueRows
{
public:
    void add(const SqliteStatement &s, int typeColumn, int valueColumn)
    {
        static const auto names = [] {
            std::array<QByteArray, kInfoTypeCount> n;
            for (int i = 0; i < kInfoTypeCount; ++i)
                n[i] = infoTypeName(infoTypeAt(i)).toUtf8();
            return n;
        }();
        const QByteArrayView type = s.columnUtf8(typeColumn);
        for (int i = 0; i < kInfoTypeCount; ++i) {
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
        for (int i = 0; i < kInfoTypeCount; ++i) {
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
    std::array<bool, kInfoTypeCount> m_seen{};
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
    sqlite3_busy_timeout(db, 5000);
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
        m_lastError += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(reason)));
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
    // IMMEDIATE takes the write lock at once, so a number allocated inside the
    // transaction cannot be taken by another process before it is written.
    return exec("BEGIN IMMEDIATE");
}

bool ContactStore::commit()
{
    if (exec("COMMIT"))
        return true;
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

bool ContactStore::checkSchema()
{
    if (!ensureOpen())
        return false;
    Use s(statement("SELECT COUNT(*) FROM sqlite_master WHERE type='table' "
                    "AND name IN ('BOOKS','CONTACTS')"));
    if (!s)
        return false;
    if (s->step() != SQLITE_ROW)
        return fail();
    if (s->columnInt(0) != 2) {
        m_lastError = QStringLiteral("the tables BOOKS and CONTACTS are missing");
        return false;
    }
    // Older files lack the indexes that keep every statement logarithmic. A
    // read-only file simply stays as it is.
    sqlite3_exec(m_db,
                 "CREATE INDEX IF NOT EXISTS IDX_CONTACTS_BOOK_CONTACT_TYPE ON CONTACTS "
                 "(BOOKNO, CONTACTNO, INFOTYPE);"
                 "CREATE INDEX IF NOT EXISTS IDX_CONTACTS_CONTACTNO ON CONTACTS (CONTACTNO);",
                 nullptr, nullptr, nullptr);
    return true;
}

bool ContactStore::compact()
{
    if (!ensureOpen())
        return false;
    qint64 mode = 0;
    {
        Use s(statement("PRAGMA auto_vacuum"));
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
        Use s(statement(kExists));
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
    Use s(statement(sql));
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
    Use s(statement(kValue));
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
    Use s(statement(kAllValues));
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
    Use s(statement(kValuesFrom));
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
    Use s(statement(kMaxNo));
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

bool ContactStore::saveContact(qint64 bookId, qint64 *contactNo, const ContactValues &values)
{
    if (!begin())
        return false;
    qint64 number = *contactNo;
    if (number == 0) {
        bool ok = false;
        number = nextContactNo(&ok);
        if (!ok) {
            rollback();
            return false;
        }
    }
    for (int i = 0; i < kInfoTypeCount; ++i) {
        if (!writeValue(bookId, number, infoTypeName(infoTypeAt(i)), values.values[i])) {
            rollback();
            return false;
        }
    }
    if (!commit())
        return false;
    *contactNo = number;
    return true;
}

bool ContactStore::deleteContact(qint64 bookId, qint64 contactNo)
{
    Use s(statement(kDeleteContact));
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
        Use s(statement(kDeleteContact));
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
    bool ok = false;
    qint64 next = nextContactNo(&ok);
    if (!ok) {
        rollback();
        return false;
    }
    const qsizetype firstAdded = numbers ? numbers->size() : 0;
    // The type names as UTF-8 once, bound without a copy for every row.
    static const auto names = [] {
        std::array<QByteArray, kInfoTypeCount> n;
        for (int i = 0; i < kInfoTypeCount; ++i)
            n[i] = infoTypeName(infoTypeAt(i)).toUtf8();
        return n;
    }();
    SqliteStatement *insert = statement(kInsert);
    if (!insert) {
        rollback();
        return false;
    }
    for (const ContactValues &c : contacts) {
        bool any = false;
        for (int i = 0; i < kInfoTypeCount; ++i) {
            if (c.values[i].isEmpty())
                continue;
            any = true;
            // A new number has no rows yet, so a plain insert is the same as an upsert.
            bool stored;
            {
                Use s(insert);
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
        Use s(statement(kBooks));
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
            Use s(statement(kCountBooks));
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
    Use s(statement(kAddBook));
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
    Use s(statement(kRenameBook));
    if (!s)
        return false;
    s->bind(1, id);
    s->bind(2, name);
    return s->step() == SQLITE_DONE || fail();
}

qint64 ContactStore::countContacts(qint64 bookId)
{
    Use s(statement(kCountBook));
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
        Use s(statement(sql));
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
    Use s(statement(kListNames));
    if (!s)
        return false;
    s->bind(1, bookId);
    QVector<NameRow> chunk;
    chunk.reserve(kChunk);
    int rc;
    while ((rc = s->step()) == SQLITE_ROW) {
        chunk.append(
            NameRow{s->columnInt(0), s->columnText(1), s->columnText(2), s->columnText(3)});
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
            *error = QStringLiteral("%1: %2").arg(
                databasePath, QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO)));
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
        *error = QStringLiteral("%1: %2").arg(databasePath,
                                              QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// Placeholders until the trash is built.
bool ContactStore::trashContacts(qint64, const QVector<qint64> &,
                                 const std::function<bool(qsizetype)> &)
{
    m_lastError = QStringLiteral("not built yet");
    return false;
}
bool ContactStore::trashBook(qint64)
{
    m_lastError = QStringLiteral("not built yet");
    return false;
}
bool ContactStore::restoreContacts(const QVector<qint64> &)
{
    m_lastError = QStringLiteral("not built yet");
    return false;
}
bool ContactStore::restoreBook(qint64)
{
    m_lastError = QStringLiteral("not built yet");
    return false;
}
bool ContactStore::listTrash(QVector<TrashEntry> *entries, qint64)
{
    entries->clear();
    return true;
}
bool ContactStore::emptyTrash()
{
    return true;
}
bool ContactStore::mergeContacts(qint64, qint64, const ContactValues &, const QVector<qint64> &)
{
    m_lastError = QStringLiteral("not built yet");
    return false;
}
bool ContactStore::bookExists(qint64)
{
    return true;
}
