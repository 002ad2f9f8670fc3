// The trash: deleted contacts and books kept until it is emptied, restoring them, and
// merges, whose other contacts go there.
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

namespace
{

// Sleeps kPauseBetweenTransactionsMs milliseconds between two of this store's transactions, so
// another connection waiting for the write lock can take it.
void letOtherWritersIn()
{
    sqlite3_sleep(kPauseBetweenTransactionsMs);
}

} // namespace

// Example: a previous delete at 1000 and a clock still reading 1000 gives 1001; a clock at 1005
// gives 1005.
qint64 ContactStore::deletionTime()
{
    // Strictly later than this store's previous delete, so the trash lists two deletes
    // in the order they were made even within one millisecond.
    m_lastDeletion = std::max(QDateTime::currentMSecsSinceEpoch(), m_lastDeletion + 1);
    return m_lastDeletion;
}

// Runs inside the caller's transaction. kDeleteContact runs only if kTrashContact succeeded, and
// on false the caller must roll back. withBook goes through as a bound value; holdForRedo passes
// 2.
bool ContactStore::moveToTrash(qint64 bookId, qint64 contactNo, qint64 deletedAt, int withBook)
{
    return run(kTrashContact, {bookId, contactNo, deletedAt, withBook}) &&
           run(kDeleteContact, {bookId, contactNo});
}

// Runs slice repeatedly, each call in its own transaction, pausing only between transactions. A
// failing slice rolls back just its own transaction: the slices committed before it stay.
// committed runs after each successful commit. The slice must eventually set *finished, or the
// loop never ends.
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
    // One time for the whole call, so every contact moved here lists as one delete.
    const qint64 deletedAt = deletionTime();
    qsizetype done = 0;
    return inShortTransactions([&](bool *finished) {
        // progress is asked before every slice but the first; answering false stops the work as a
        // success, with the slices already committed left in the trash.
        if (done > 0 && progress && !progress(done)) {
            *finished = true;
            return true;
        }
        // If kContactsPerTransaction were 100, 250 contacts would go in slices of 100, 100 and 50,
        // with progress(100) and progress(200) asked in between and progress(250) reported at the
        // end, its answer ignored. An empty list finishes at once and reports progress(0).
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

bool ContactStore::holdForRedo(qint64 bookId, const QVector<qint64> &contactNos)
{
    const qint64 deletedAt = deletionTime();
    qsizetype done = 0;
    return inShortTransactions([&](bool *finished) {
        const qsizetype end = std::min(done + kContactsPerTransaction, contactNos.size());
        for (; done < end; ++done) {
            // Same slicing as trashContacts, without progress, and with withBook set to 2.
            if (!moveToTrash(bookId, contactNos.at(done), deletedAt, 2))
                return false;
        }
        *finished = done == contactNos.size();
        return true;
    });
}

bool ContactStore::dropHeldForRedo(const QVector<qint64> &contactNos)
{
    // An empty list runs kDropAllHeldForRedo as one statement instead of one per number.
    if (contactNos.isEmpty())
        return run(kDropAllHeldForRedo, {});
    qsizetype done = 0;
    return inShortTransactions([&](bool *finished) {
        const qsizetype end = std::min(done + kContactsPerTransaction, contactNos.size());
        for (; done < end; ++done) {
            if (!run(kDropHeldForRedo, {contactNos.at(done)}))
                return false;
        }
        *finished = done == contactNos.size();
        return true;
    });
}

bool ContactStore::trashBook(qint64 bookId)
{
    // Shared by the book's trash row and by every slice of its rows.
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
    // Lets another writer in after the book's own commit and before the first row slice.
    letOtherWritersIn();
    return inShortTransactions([&](bool *finished) {
        // The change count is read straight after kTrashBookRows; kDeleteTrashedBookRows would
        // overwrite it. With 200 rows and a limit of 100, slices move 100, 100, then 0, and the
        // third slice ends the loop.
        if (!run(kTrashBookRows, {bookId, deletedAt, kRowsPerTransaction}))
            return false;
        *finished = sqlite3_changes64(m_db) < kRowsPerTransaction;
        return run(kDeleteTrashedBookRows, {bookId, deletedAt, kRowsPerTransaction});
    });
}

bool ContactStore::returnBookRows(qint64 bookId, qint64 limit, qint64 *moved)
{
    // moved is read before kDropReturnedBookRows for the same reason.
    if (!run(kReturnBookRows, {bookId, limit}))
        return false;
    *moved = sqlite3_changes64(m_db);
    return run(kDropReturnedBookRows, {bookId, limit});
}

bool ContactStore::restoreBook(qint64 bookId)
{
    bool ok = false;
    // A result of 0 with ok false is a failed query, whose error is left as it is; only a clean 0
    // sets the not-in-trash message.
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
        // Only the slice that moves fewer rows than the limit also returns the book and drops its
        // trash row, inside that same transaction.
        return !*finished || (run(kReturnBook, {bookId}) && run(kDropTrashedBook, {bookId}));
    });
}

// Runs inside the caller's transaction and opens none of its own. One number can be in the trash
// under several books, and each is restored; with none found, nothing changes and true is
// returned.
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
        // A live book is the target as it stands.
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
                // The whole book comes back here, inside this transaction, with all of its
                // remaining trashed rows (limit -1).
                if (!returnBookRows(book, -1, &moved) || !run(kReturnBook, {book}) ||
                    !run(kDropTrashedBook, {book}))
                    return false;
            } else if ((target = recoveredBook()) == 0) {
                return false;
            }
        }
        // Numbers stay unique: one saved meanwhile under this number keeps it.
        qint64 number = contactNo;
        // A number taken by a live contact gets a new one from nextContactNo().
        if (queryInt(kNumberLive, {contactNo}, &ok) != 0) {
            number = nextContactNo(&ok);
            if (!ok)
                return false;
        }
        // ok here also covers the kNumberLive query when it returned 0 without a renumbering.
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
    // Books shared by several contacts are gathered once, through the set.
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
        // Checked again because restoreBook fails on a book that is not in the trash.
        if (!ok || (trashed && !restoreBook(book)))
            return false;
    }
    qsizetype done = 0;
    // Contacts then follow in slices of kContactsPerTransaction numbers. A failure leaves the
    // slices already committed restored.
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
        // Names of all books, so each contact entry can name its book; a book missing from this
        // map gives an empty name.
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
        // bookId is only bound here; the query decides how it filters.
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
            // Column 3 is the sort key for entries deleted at the same time; book entries get 0.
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
        // A book entry counts the contacts kTrashedBookCount finds for it.
        e.contactCount = queryInt(kTrashedBookCount, {e.bookId}, &ok);
        if (!ok)
            return false;
        found.append({0, e});
    }
    // Newest deletion first. At equal times, higher keys come first, so contacts (key above 0)
    // list before a book deleted in the same moment; the stable sort keeps equal pairs in the
    // order they were found.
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
        // Each slice deletes up to four times kRowsPerTransaction rows; fewer than that means the
        // trash holds no more of them.
        if (!run(kEmptyTrashSlice, {kRowsPerTransaction * 4}))
            return false;
        *finished = sqlite3_changes64(m_db) < kRowsPerTransaction * 4;
        // Books last, with any of their rows a cut-short move left behind.
        return !*finished ||
               exec("DELETE FROM CONTACTS WHERE BOOKNO IN (SELECT ID FROM TRASH_BOOKS);"
                    "DELETE FROM TRASH_BOOKS;");
    });
    // compact() runs only after every slice has committed.
    return emptied && compact();
}

// All in one transaction: the kept contact is written first, then the others are trashed under one
// time, and any failure rolls back the whole merge.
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
        // keptNo may appear in otherNos; it is skipped, so the kept contact is never trashed.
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
            // Cleared at the start of every slice, so a slice stopped by progress adds nothing.
            staged.clear();
            if (done > 0 && progress && !progress(done)) {
                *finished = true;
                return true;
            }
            // Checked in every slice that still has groups, so a book trashed between slices makes
            // the next slice fail.
            if (done < groups.size() && !requireLiveBook(bookId))
                return false;
            qsizetype contacts = 0;
            // A group is never split across slices, so a slice can pass the limit: with a limit of
            // 100, groups of 60 and 60 both go in one slice, 120 contacts.
            for (; done < groups.size() && contacts < kContactsPerTransaction; ++done) {
                const QVector<qint64> &group = groups.at(done);
                if (group.size() < 2) {
                    // An empty entry for a group of fewer than two keeps keptBefore aligned with
                    // groups index by index.
                    staged.append(ContactValues{});
                    continue;
                }
                QVector<ContactValues> values;
                values.reserve(group.size());
                for (qint64 no : group)
                    values.append(contactValues(bookId, no));
                staged.append(values.constFirst());
                // Values are all read before the write, so mergeIntoFirst sees the first contact
                // as it was.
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
