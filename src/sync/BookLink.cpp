/*
 * Links local address books to server collections. A link is checked, then stored as a row without
 * the URL's user info, and rows are read back into BookLink values with their last sync time and
 * error. For an account's collections, each one reuses the book already linked to the same
 * normalized address and user, or else gets a new, uniquely named book that is then linked. All
 * storage goes through ContactStore, whose lastError becomes the reported error.
 */
#include "sync/BookLink.h"

#include "store/ContactStore.h"
#include "sync/CardDavConnection.h"
#include "sync/DavMultiStatus.h"

#include <QHash>
#include <QRegularExpression>

namespace
{

// A collection's address as links compare it: without credentials, its path as servers
// differ in writing it (see normalizedPath).
QString normalizedCollection(const QUrl &url)
{
    const int defaultPort = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80;
    return url.scheme().toLower() + QStringLiteral("://") + url.host() + u':' +
           QString::number(url.port(defaultPort)) + normalizedPath(url.path(QUrl::FullyEncoded));
}

BookLink linkFromRow(const SyncLinkRow &row)
{
    BookLink link;
    link.bookId = row.bookId;
    link.url = QUrl(row.url);
    link.userName = row.userName;
    link.allowInsecureHttp = row.allowInsecureHttp;
    // 0 leaves lastSync unset, meaning never synced.
    if (row.lastSyncMs != 0)
        link.lastSync = QDateTime::fromMSecsSinceEpoch(row.lastSyncMs, Qt::UTC);
    link.lastError.problem = static_cast<SyncProblem>(row.lastProblem);
    link.lastError.detail = row.lastError;
    return link;
}

} // namespace

bool linkBook(ContactStore &store, const BookLink &link, QString *error)
{
    // The URL is checked before the book, so a refused URL is reported even for a missing book.
    const SyncError refused = checkServerUrl(link.url, link.allowInsecureHttp);
    if (refused.failed()) {
        *error = syncErrorText(refused);
        return false;
    }
    // An empty lastError means the book is simply absent; otherwise the query itself failed.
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
    // When not found, false is returned with *link and *error untouched; error may be null.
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

QString accountBookName(const RemoteAddressBook &book, const QStringList &takenNames)
{
    QString name = book.displayName.trimmed();
    if (name.isEmpty()) {
        // Example: a path of "/dav/abooks/home/" gives "home"; a path of "/" falls back to the
        // host.
        const QStringList parts = book.url.path().split(u'/', Qt::SkipEmptyParts);
        name = parts.isEmpty() ? book.url.host() : parts.last();
    }
    // Tabs and line breaks would break the lines the command line prints.
    name.replace(QRegularExpression(QStringLiteral("[\\t\\r\\n]+")), QStringLiteral(" "));
    const QString base = name;
    // Example: with "Home" and "Home (2)" taken, the name becomes "Home (3)"; suffixes are added
    // to the trimmed, cleaned name.
    for (int n = 2; takenNames.contains(name); ++n)
        name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    return name;
}

bool linkAccountBooks(ContactStore &store, const QVector<RemoteAddressBook> &books,
                      const QString &userName, bool allowInsecureHttp, QVector<AccountBook> *linked,
                      QString *error)
{
    // On failure, linked keeps the collections handled up to that point.
    linked->clear();
    QVector<BookLink> links;
    QVector<BookEntry> entries;
    if (!readBookLinks(store, &links, error))
        return false;
    if (!store.loadBooks(&entries)) {
        *error = store.lastError();
        return false;
    }
    QStringList names;
    QHash<qint64, QString> nameOf;
    for (const BookEntry &entry : std::as_const(entries)) {
        names.append(entry.name);
        nameOf.insert(entry.id, entry.name);
    }
    for (const RemoteAddressBook &book : books) {
        AccountBook result;
        result.url = book.url;
        const QString wanted = normalizedCollection(book.url);
        // Links to books that no longer exist are ignored; the user name must match exactly, and
        // if several links match, the last one wins.
        for (const BookLink &link : std::as_const(links)) {
            if (nameOf.contains(link.bookId) && normalizedCollection(link.url) == wanted &&
                link.userName == userName)
                result.bookId = link.bookId;
        }
        if (result.bookId != 0) {
            result.bookName = nameOf.value(result.bookId);
            linked->append(result);
            continue;
        }
        result.bookName = accountBookName(book, names);
        result.bookId = store.addBook(result.bookName);
        // Books created and linked for earlier collections stay when a later one fails.
        if (result.bookId <= 0) {
            *error = store.lastError();
            return false;
        }
        // Added so a later collection with the same display name gets a suffixed name.
        names.append(result.bookName);
        nameOf.insert(result.bookId, result.bookName);
        BookLink link;
        link.bookId = result.bookId;
        link.url = book.url;
        link.userName = userName;
        link.allowInsecureHttp = allowInsecureHttp;
        // linkBook checks the URL again before saving the link.
        if (!linkBook(store, link, error))
            return false;
        // Added so a later collection with the same normalized address reuses this book rather
        // than creating another.
        links.append(link);
        result.added = true;
        linked->append(result);
    }
    return true;
}
