// The address books: listed, added, renamed, counted and deleted.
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

// Lists, adds, renames, counts and deletes address books, each through a cached statement held by
// StatementScope; a failure goes through fail(), which records lastError. loadBooks seeds the
// default book on an empty table, and deleteBook removes a book's contacts and then the book in
// one transaction.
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
        // A step ending in anything but SQLITE_DONE leaves a partial list, so it is cleared before
        // reporting the failure.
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
        // existing < 0 means the count failed and fail() has already recorded why; 0 means the
        // table is still empty under the lock, so the default book is added, and addBook's 0 marks
        // a failed insert.
        if (existing < 0 || (existing == 0 && addBook(defaultBookName()) == 0)) {
            rollback();
            return false;
        }
        if (!commit())
            return false;
        // The table now holds at least one book, so this second read stops the recursion.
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
    // fail() returns false, so this is true only when the step finished.
    return s->step() == SQLITE_DONE || fail();
}

qint64 ContactStore::countContacts(qint64 bookId)
{
    StatementScope s(statement(kCountBook));
    if (!s)
        return -1;
    s->bind(1, bookId);
    const int rc = s->step();
    // A step with no row reads as zero contacts.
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
    // Contacts go before their book; a failure in either rolls back both.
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

bool ContactStore::bookExists(qint64 bookId)
{
    bool ok = false;
    // ok is checked too, so a failed query reads as false.
    return queryInt(kBookLive, {bookId}, &ok) != 0 && ok;
}
