#include "store/ContactStore.h"

#include "common/TextUtil.h"
#include "contact/ContactCard.h"
#include "contact/ContactIdentity.h"
#include "contact/ContactMerge.h"
#include "store/ContactStoreSql.h"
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
    return writeGroupsRow(bookId, number, written[InfoType::Card]);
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
        if (any && !writeGroupsRow(bookId, next, c[InfoType::Card])) {
            rollback();
            if (numbers)
                numbers->resize(firstAdded);
            return false;
        }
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
                             s->columnText(4), s->columnText(5)});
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
