/*
 * Turns typed server addresses into URLs, checks the scheme rule, and finds the address books an
 * account can reach. checkConnection applies checkServerUrl first, then sends a Depth 0 PROPFIND
 * to the given URL through probe; if that resource is an address book, it is the only result.
 * Otherwise it follows the resource's home sets or principal, asking /.well-known/carddav only
 * when both are missing, and lists each home set with a Depth 1 PROPFIND through listHome. A
 * NotAnAddressBook answer on these discovery steps is passed over so discovery can go on, while
 * any other error ends the check at once.
 */
#include "sync/CardDavConnection.h"

#include "sync/DavClient.h"

#include <QHostAddress>

QUrl serverUrlFromInput(const QString &text)
{
    const QString typed = text.trimmed();
    return QUrl(typed.contains(QLatin1String("://")) ? typed : QStringLiteral("https://") + typed,
                QUrl::StrictMode);
}

SyncError checkServerUrl(const QUrl &url, bool allowInsecureHttp)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {SyncProblem::InvalidUrl, url.toString()};
    if (scheme == QLatin1String("http") && !allowInsecureHttp) {
        const QString host = url.host().toLower();
        const QHostAddress address(host);
        const bool loopback =
            host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
        if (!loopback)
            return {SyncProblem::InsecureHttp, url.host()};
    }
    return {};
}

namespace
{

const QByteArray kProbe = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>"
    "<d:resourcetype/><d:displayname/><d:current-user-principal/><c:addressbook-home-set/>"
    "</d:prop></d:propfind>");

// What one PROPFIND said about the resource it was sent to (the first response whose
// path is the request's, else the first response).
struct Probe {
    SyncError error;
    DavResource self;
    QList<DavResource> children;
    QUrl url; // after redirects
};

// A status other than 207, or a multistatus that does not parse or is empty, becomes
// NotAnAddressBook; transport and status errors from the client pass on unchanged.
Probe probe(DavClient &client, const QUrl &url, int depth)
{
    Probe result;
    const DavReply reply = client.propfind(url, depth, kProbe);
    result.url = reply.url;
    if (reply.error.failed()) {
        result.error = reply.error;
        return result;
    }
    if (reply.status != 207) {
        result.error = {SyncProblem::NotAnAddressBook, QStringLiteral("HTTP %1").arg(reply.status)};
        return result;
    }
    const DavMultiStatus status = parseMultiStatus(reply.body);
    if (!status.ok || status.resources.isEmpty()) {
        result.error = {SyncProblem::NotAnAddressBook, QString()};
        return result;
    }
    // The reply URL is the one after redirects, and each href is resolved against it, so both
    // sides of the comparison go through normalizedPath the same way.
    const QString own = normalizedPath(reply.url.path());
    bool found = false;
    for (const DavResource &r : status.resources) {
        if (!found && normalizedPath(resolveHref(reply.url, r.href).path()) == own) {
            result.self = r;
            found = true;
        } else {
            result.children.append(r);
        }
    }
    // When no response matched, the first stands for the resource itself, and every response, the
    // first included, is also in children.
    if (!found)
        result.self = status.resources.first();
    return result;
}

// A collection URL always ends in "/" here, as RemoteAddressBook promises: "/dav/contacts" becomes
// "/dav/contacts/".
RemoteAddressBook bookOf(const QUrl &base, const DavResource &r)
{
    QUrl url = resolveHref(base, r.href);
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return {url, r.displayName};
}

// The address books inside a home set (Depth 1).
SyncError listHome(DavClient &client, const QUrl &home, QVector<RemoteAddressBook> *books)
{
    const Probe p = probe(client, home, 1);
    if (p.error.failed())
        return p.error;
    // The home URL may be an address book itself; it is then listed ahead of its children.
    if (p.self.isAddressBook)
        books->append(bookOf(p.url, p.self));
    for (const DavResource &child : p.children) {
        if (child.isAddressBook)
            books->append(bookOf(p.url, child));
    }
    return {};
}

} // namespace

ConnectionCheck checkConnection(const CardDavAccount &account, const std::atomic_bool *cancel)
{
    ConnectionCheck check;
    check.error = checkServerUrl(account.url, account.allowInsecureHttp);
    if (check.error.failed())
        return check;
    DavClient client(account.userName, account.password, account.timeoutSeconds, cancel);
    const Probe given = probe(client, account.url, 0);
    // A URL that is not itself a DAV resource may still be a server whose address books
    // are found through the well-known address.
    // A wrong path on the server is reported as such rather than replaced by whatever
    // discovery would find; discovery starts from the server's root or a DAV resource.
    const bool root = account.url.path().isEmpty() || account.url.path() == QLatin1String("/");
    // Only a NotAnAddressBook answer for a root path ("" or "/") lets discovery go on; on any
    // other path the answer is returned, so a mistyped path is not hidden.
    if (given.error.failed() && (given.error.problem != SyncProblem::NotAnAddressBook || !root)) {
        check.error = given.error;
        return check;
    }
    if (!given.error.failed() && given.self.isAddressBook) {
        check.urlIsAddressBook = true;
        check.addressBooks.append(bookOf(given.url, given.self));
        return check;
    }
    QStringList homes = given.self.homeSets;
    QString principal = given.self.principal;
    QUrl base = given.url;
    if (homes.isEmpty() && principal.isEmpty()) {
        // Scheme, host and port come from the given URL; the path is replaced and the query
        // dropped. A NotAnAddressBook answer here leaves base at the given URL.
        QUrl wellKnown = account.url;
        wellKnown.setPath(QStringLiteral("/.well-known/carddav"));
        wellKnown.setQuery(QString());
        const Probe known = probe(client, wellKnown, 0);
        if (known.error.failed() && known.error.problem != SyncProblem::NotAnAddressBook) {
            check.error = known.error;
            return check;
        }
        if (!known.error.failed()) {
            homes = known.self.homeSets;
            principal = known.self.principal;
            base = known.url;
        }
    }
    // The principal is probed only when no home set is known yet; its href is resolved against the
    // URL of the answer that named it.
    if (homes.isEmpty() && !principal.isEmpty()) {
        const QUrl principalUrl = resolveHref(base, principal);
        const Probe p = probe(client, principalUrl, 0);
        if (p.error.failed() && p.error.problem != SyncProblem::NotAnAddressBook) {
            check.error = p.error;
            return check;
        }
        homes = p.self.homeSets;
        base = p.url;
    }
    // A home set that answers NotAnAddressBook is skipped, so the remaining home sets are still
    // listed.
    for (const QString &home : std::as_const(homes)) {
        const SyncError error = listHome(client, resolveHref(base, home), &check.addressBooks);
        if (error.failed() && error.problem != SyncProblem::NotAnAddressBook) {
            check.error = error;
            return check;
        }
    }
    // A URL that was a home set itself, or a collection of address books.
    if (check.addressBooks.isEmpty() && !given.error.failed()) {
        // The children come from the Depth 0 answer, which some servers fill; otherwise the given
        // URL is listed again with Depth 1.
        for (const DavResource &child : given.children) {
            if (child.isAddressBook)
                check.addressBooks.append(bookOf(given.url, child));
        }
        if (check.addressBooks.isEmpty()) {
            const SyncError error = listHome(client, given.url, &check.addressBooks);
            if (error.failed() && error.problem != SyncProblem::NotAnAddressBook) {
                check.error = error;
                return check;
            }
        }
    }
    // Nothing found by any route is reported with the URL as given, not the one after redirects.
    if (check.addressBooks.isEmpty())
        check.error = {SyncProblem::NotAnAddressBook, account.url.toString()};
    return check;
}
