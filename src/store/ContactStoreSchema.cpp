// Opening a file of an older schema: the copy kept first, the upgrade in one step, and
// contacts whose book is gone moved to a book of their own.
#include "common/TextUtil.h"
#include "contact/ContactMerge.h"
#include "store/ContactStore.h"
#include "store/ContactStoreSql.h"
#include "store/SqliteStatement.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <sqlite3.h>
#include <unistd.h>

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
            (fromVersion < 4 && !exec(kUpgradeToV4)) || (fromVersion < 5 && !giveContactsCards()) ||
            !giveContactsGroups()) {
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
