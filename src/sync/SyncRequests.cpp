/*
 * Builds the XML bodies of the WebDAV and CardDAV requests and the file name of a new card. The
 * two PROPFIND bodies are fixed and returned as they are. The sync-collection and multiget bodies
 * are built by joining text around the token or paths, which are escaped first. cardFileName turns
 * a UID into a stable name.
 */
#include "sync/SyncRequests.h"

#include <QCryptographicHash>

namespace
{

const QByteArray kCollectionProps = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>"
    "<d:resourcetype/><d:supported-report-set/><c:supported-address-data/>"
    "</d:prop></d:propfind>");
const QByteArray kEtags =
    QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                      "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/></d:prop></d:propfind>");

// toHtmlEscaped replaces &, <, > and the double quote with entities, so a token or path holding
// them cannot break the XML; the result is UTF-8.
QByteArray xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

QByteArray collectionPropertiesRequest()
{
    return kCollectionProps;
}

QByteArray etagsRequest()
{
    return kEtags;
}

QByteArray syncCollectionRequest(const QString &token)
{
    // An empty token gives an empty sync-token element, which asks for everything. sync-level 1
    // limits the report to the collection's direct members.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" +
           xmlEscaped(token) +
           "</d:sync-token><d:sync-level>1</d:sync-level>"
           "<d:prop><d:getetag/></d:prop></d:sync-collection>";
}

QByteArray multigetRequest(const QStringList &paths)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                      "<c:addressbook-multiget xmlns:d=\"DAV:\" "
                      "xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
                      "<d:prop><d:getetag/><c:address-data/></d:prop>";
    // The paths come percent-encoded, so escaping only has to cover XML's own characters, such as
    // & in a query-like path.
    for (const QString &path : paths)
        body += "<d:href>" + xmlEscaped(path) + "</d:href>";
    return body + "</c:addressbook-multiget>";
}

QString cardFileName(const QString &uid)
{
    static const QString safe =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.@");
    // A UID is kept as the name only when it is non-empty, at most 100 characters, does not start
    // with a dot and uses only the listed characters. For example, "abc-1" becomes "abc-1.vcf",
    // while "a b" holds a space and becomes the 40 hex digits of its SHA-1 plus ".vcf". The same
    // UID always gives the same name either way.
    bool plain = !uid.isEmpty() && uid.size() <= 100 && !uid.startsWith(QLatin1Char('.'));
    for (QChar c : uid)
        plain = plain && safe.contains(c);
    if (plain)
        return uid + QStringLiteral(".vcf");
    return QString::fromLatin1(
               QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".vcf");
}
