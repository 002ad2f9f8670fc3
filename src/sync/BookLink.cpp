#include "sync/BookLink.h"

#include "store/ContactStore.h"
#include "sync/CardDavConnection.h"

namespace
{

BookLink linkFromRow(const SyncLinkRow &row)
{
    BookLink link;
    link.bookId = row.bookId;
    link.url = QUrl(row.url);
    link.userName = row.userName;
    link.allowInsecureHttp = row.allowInsecureHttp;
    if (row.lastSyncMs != 0)
        link.lastSync = QDateTime::fromMSecsSinceEpoch(row.lastSyncMs, Qt::UTC);
    link.lastError.problem = static_cast<SyncProblem>(row.lastProblem);
    link.lastError.detail = row.lastError;
    return link;
}

} // namespace

bool linkBook(ContactStore &store, const BookLink &link, QString *error)
{
    const SyncError refused = checkServerUrl(link.url, link.allowInsecureHttp);
    if (refused.failed()) {
        *error = syncErrorText(refused);
        return false;
    }
    if (!store.bookExists(link.bookId)) {
        *error = store.lastError().isEmpty()
                     ? QStringLiteral("no address book has ID %1").arg(link.bookId)
                     : store.lastError();
        return false;
    }
    SyncLinkRow row;
    row.bookId = link.bookId;
    // A password written into the URL is never stored, and neither is a user name
    // beside the one the link keeps.
    row.url = link.url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
    row.userName = link.userName;
    row.allowInsecureHttp = link.allowInsecureHttp;
    if (!store.saveSyncLink(row)) {
        *error = store.lastError();
        return false;
    }
    return true;
}

bool unlinkBook(ContactStore &store, qint64 bookId, QString *error)
{
    if (!store.removeSyncLink(bookId)) {
        *error = store.lastError();
        return false;
    }
    return true;
}

bool readBookLink(ContactStore &store, qint64 bookId, BookLink *link, QString *error)
{
    SyncLinkRow row;
    bool found = false;
    if (!store.syncLink(bookId, &row, &found)) {
        if (error)
            *error = store.lastError();
        return false;
    }
    if (found)
        *link = linkFromRow(row);
    return found;
}

bool readBookLinks(ContactStore &store, QVector<BookLink> *links, QString *error)
{
    links->clear();
    QVector<SyncLinkRow> rows;
    if (!store.syncLinks(&rows)) {
        if (error)
            *error = store.lastError();
        return false;
    }
    for (const SyncLinkRow &row : std::as_const(rows))
        links->append(linkFromRow(row));
    return true;
}
