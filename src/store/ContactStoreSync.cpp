// The statements of the sync state: which server address book a book is linked to,
// and per contact its card's place on the server and the last agreed content.
#include "store/ContactStore.h"
#include "store/SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>

namespace
{

// Column order must match the indexes linkFromRow reads.
constexpr const char kSelectLink[] =
    "SELECT BOOKNO, URL, USERNAME, ALLOWHTTP, SYNCTOKEN, LASTSYNC, LASTPROBLEM, LASTERROR "
    "FROM SYNC_BOOKS WHERE BOOKNO=?1";
constexpr const char kSelectLinks[] =
    "SELECT BOOKNO, URL, USERNAME, ALLOWHTTP, SYNCTOKEN, LASTSYNC, LASTPROBLEM, LASTERROR "
    "FROM SYNC_BOOKS ORDER BY BOOKNO";
// BOOKNO is the primary key, so this replaces a book's existing link rather than adding a second
// one.
constexpr const char kInsertLink[] =
    "INSERT OR REPLACE INTO SYNC_BOOKS "
    "(BOOKNO, URL, USERNAME, ALLOWHTTP, SYNCTOKEN, LASTSYNC, LASTPROBLEM, LASTERROR) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr const char kDeleteLink[] = "DELETE FROM SYNC_BOOKS WHERE BOOKNO=?1";
constexpr const char kDeleteItems[] = "DELETE FROM SYNC_CONTACTS WHERE BOOKNO=?1";
// Empties the token but keeps the link's URL, user and last outcome.
constexpr const char kForgetToken[] = "UPDATE SYNC_BOOKS SET SYNCTOKEN='' WHERE BOOKNO=?1";
// A lastSyncMs of 0 keeps the stored time. For example, a failed sync passing 0 records its
// problem and error while LASTSYNC still shows the last success.
constexpr const char kSaveOutcome[] =
    "UPDATE SYNC_BOOKS SET LASTSYNC=CASE WHEN ?2=0 THEN LASTSYNC ELSE ?2 END, LASTPROBLEM=?3, "
    "LASTERROR=?4 WHERE BOOKNO=?1";
constexpr const char kSaveToken[] = "UPDATE SYNC_BOOKS SET SYNCTOKEN=?2 WHERE BOOKNO=?1";
constexpr const char kSelectItems[] =
    "SELECT CONTACTNO, HREF, ETAG, DIGEST FROM SYNC_CONTACTS WHERE BOOKNO=?1 ORDER BY CONTACTNO";
constexpr const char kSelectCard[] =
    "SELECT CARD FROM SYNC_CONTACTS WHERE BOOKNO=?1 AND CONTACTNO=?2";
// Keyed by (BOOKNO, CONTACTNO), so saving a contact again overwrites its href, etag, digest and
// card.
constexpr const char kSaveItem[] =
    "INSERT OR REPLACE INTO SYNC_CONTACTS (BOOKNO, CONTACTNO, HREF, ETAG, DIGEST, CARD) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char kForgetItem[] = "DELETE FROM SYNC_CONTACTS WHERE BOOKNO=?1 AND CONTACTNO=?2";
constexpr const char kContactNumbers[] =
    "SELECT DISTINCT CONTACTNO FROM CONTACTS WHERE BOOKNO=?1 ORDER BY CONTACTNO";

// Shared by syncLink and syncLinks, whose selects list the same columns in the same order.
SyncLinkRow linkFromRow(const SqliteStatement &s)
{
    SyncLinkRow link;
    link.bookId = s.columnInt(0);
    link.url = s.columnText(1);
    link.userName = s.columnText(2);
    link.allowInsecureHttp = s.columnInt(3) != 0;
    link.syncToken = s.columnText(4);
    link.lastSyncMs = s.columnInt(5);
    link.lastProblem = int(s.columnInt(6));
    link.lastError = s.columnText(7);
    return link;
}

} // namespace

// found is cleared first. A missing link returns true with found false and link untouched.
bool ContactStore::syncLink(qint64 bookId, SyncLinkRow *link, bool *found)
{
    *found = false;
    SqliteStatement *s = statement(kSelectLink);
    if (!s)
        return false;
    StatementScope reset(s);
    s->bind(1, bookId);
    const int rc = s->step();
    if (rc == SQLITE_ROW) {
        *link = linkFromRow(*s);
        *found = true;
        return true;
    }
    return rc == SQLITE_DONE || fail();
}

bool ContactStore::syncLinks(QVector<SyncLinkRow> *links)
{
    links->clear();
    SqliteStatement *s = statement(kSelectLinks);
    if (!s)
        return false;
    StatementScope reset(s);
    int rc;
    while ((rc = s->step()) == SQLITE_ROW)
        links->append(linkFromRow(*s));
    return rc == SQLITE_DONE || fail();
}

// Read and write share one transaction, so the old state compared here is the one replaced.
bool ContactStore::saveSyncLink(const SyncLinkRow &link)
{
    if (!begin())
        return false;
    SyncLinkRow old;
    bool found = false;
    if (!syncLink(link.bookId, &old, &found)) {
        rollback();
        return false;
    }
    // Another address book (or the same one seen as someone else) shares nothing with
    // what the old state recorded.
    const bool sameServer = found && old.url == link.url && old.userName == link.userName;
    if (!sameServer && !run(kDeleteItems, {link.bookId})) {
        rollback();
        return false;
    }
    SqliteStatement *s = statement(kInsertLink);
    if (!s) {
        rollback();
        return false;
    }
    {
        StatementScope reset(s);
        s->bind(1, link.bookId);
        s->bind(2, link.url);
        s->bind(3, link.userName);
        s->bind(4, qint64(link.allowInsecureHttp ? 1 : 0));
        s->bind(5, sameServer ? old.syncToken : QString());
        s->bind(6, sameServer ? old.lastSyncMs : qint64(0));
        s->bind(7, qint64(sameServer ? old.lastProblem : 0));
        s->bind(8, sameServer ? old.lastError : QString());
        if (s->step() != SQLITE_DONE) {
            fail();
            rollback();
            return false;
        }
    }
    return commit();
}

// Drops the per-contact rows and the link together, so no items outlive their link.
bool ContactStore::removeSyncLink(qint64 bookId)
{
    if (!begin())
        return false;
    if (!run(kDeleteItems, {bookId}) || !run(kDeleteLink, {bookId})) {
        rollback();
        return false;
    }
    return commit();
}

// The link stays, but every per-contact row goes and the token is emptied.
bool ContactStore::forgetSyncState(qint64 bookId)
{
    if (!begin())
        return false;
    if (!run(kDeleteItems, {bookId}) || !run(kForgetToken, {bookId})) {
        rollback();
        return false;
    }
    return commit();
}

bool ContactStore::saveSyncOutcome(qint64 bookId, qint64 lastSyncMs, int problem,
                                   const QString &error)
{
    SqliteStatement *s = statement(kSaveOutcome);
    if (!s)
        return false;
    StatementScope reset(s);
    s->bind(1, bookId);
    s->bind(2, lastSyncMs);
    s->bind(3, qint64(problem));
    s->bind(4, error);
    return s->step() == SQLITE_DONE || fail();
}

bool ContactStore::syncItems(qint64 bookId, QVector<SyncItemRow> *items)
{
    items->clear();
    SqliteStatement *s = statement(kSelectItems);
    if (!s)
        return false;
    StatementScope reset(s);
    s->bind(1, bookId);
    int rc;
    while ((rc = s->step()) == SQLITE_ROW) {
        SyncItemRow item;
        item.contactNo = s->columnInt(0);
        item.href = s->columnText(1);
        item.etag = s->columnText(2);
        item.digest = s->columnText(3);
        items->append(item);
    }
    return rc == SQLITE_DONE || fail();
}

// The card is cleared first, so a contact with no stored card yields an empty string and true.
bool ContactStore::syncItemCard(qint64 bookId, qint64 contactNo, QString *card)
{
    card->clear();
    SqliteStatement *s = statement(kSelectCard);
    if (!s)
        return false;
    StatementScope reset(s);
    s->bind(1, bookId);
    s->bind(2, contactNo);
    const int rc = s->step();
    if (rc == SQLITE_ROW)
        *card = s->columnText(0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE || fail();
}

bool ContactStore::contactNumbers(qint64 bookId, QVector<qint64> *numbers)
{
    numbers->clear();
    SqliteStatement *s = statement(kContactNumbers);
    if (!s)
        return false;
    StatementScope reset(s);
    s->bind(1, bookId);
    int rc;
    while ((rc = s->step()) == SQLITE_ROW)
        numbers->append(s->columnInt(0));
    return rc == SQLITE_DONE || fail();
}

// Applies one sync round's result in a single transaction. Any failure rolls back everything,
// including the moves to the trash.
bool ContactStore::applySyncChanges(qint64 bookId, SyncChanges *changes)
{
    if (!begin())
        return false;
    auto abandon = [this] {
        rollback();
        return false;
    };
    if (!requireLiveBook(bookId))
        return abandon();
    // changedMeanwhile lists the writes skipped because the contact was edited since it was read.
    changes->changedMeanwhile.clear();
    const bool anyCopy = std::any_of(
        changes->writes.cbegin(), changes->writes.cend(),
        [](const SyncChanges::Write &w) { return !w.conflictCopy[InfoType::Uid].isEmpty(); });
    // One deletion time is shared by everything trashed in this call, and it is read only when
    // something goes to the trash: trashed contacts or conflict copies.
    const qint64 deletedAt = changes->trash.isEmpty() && !anyCopy ? 0 : deletionTime();
    for (qint64 no : std::as_const(changes->trash)) {
        // A trashed contact also loses its sync item, so the next round does not treat it as still
        // on the server.
        if (!moveToTrash(bookId, no, deletedAt) || !run(kForgetItem, {bookId, no}))
            return abandon();
    }
    // forget drops only the sync item; the contact itself stays.
    for (qint64 no : std::as_const(changes->forget)) {
        if (!run(kForgetItem, {bookId, no}))
            return abandon();
    }
    for (SyncChanges::Write &write : changes->writes) {
        // Read and written in this one transaction: a save in between cannot be lost.
        if (write.checkUnchanged && write.contactNo != 0 &&
            contactValues(bookId, write.contactNo) != write.readBefore) {
            changes->changedMeanwhile.append(write.contactNo);
            continue;
        }
        // A conflict copy is written under a fresh number and then sent straight to the trash,
        // where it can be restored; it gets no sync item.
        if (!write.conflictCopy[InfoType::Uid].isEmpty()) {
            bool ok = false;
            const qint64 no = nextContactNo(&ok);
            if (!ok || !writeContact(bookId, no, write.conflictCopy, false) ||
                !moveToTrash(bookId, no, deletedAt))
                return abandon();
        }
        if (write.contactNo == 0) {
            bool ok = false;
            // The new number is stored back into the write, so the caller sees which contact was
            // created.
            write.contactNo = nextContactNo(&ok);
            if (!ok)
                return abandon();
        }
        // With writeValues false, only the sync item below is saved and the contact's values stay
        // as they are.
        if (write.writeValues && !writeContact(bookId, write.contactNo, write.values, false))
            return abandon();
        SqliteStatement *s = statement(kSaveItem);
        if (!s)
            return abandon();
        StatementScope reset(s);
        s->bind(1, bookId);
        s->bind(2, write.contactNo);
        s->bind(3, write.item.href);
        s->bind(4, write.item.etag);
        s->bind(5, write.item.digest);
        s->bind(6, write.card);
        if (s->step() != SQLITE_DONE) {
            fail();
            return abandon();
        }
    }
    // The token is saved last, after every write it covers has succeeded in this transaction.
    if (changes->setToken) {
        SqliteStatement *s = statement(kSaveToken);
        if (!s)
            return abandon();
        StatementScope reset(s);
        s->bind(1, bookId);
        s->bind(2, changes->syncToken);
        if (s->step() != SQLITE_DONE) {
            fail();
            return abandon();
        }
    }
    return commit();
}
