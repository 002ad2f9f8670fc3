/*
 * Turns the XML body of a WebDAV multistatus answer into DavResource records, and gives the two
 * path helpers used to match the hrefs it names. parseMultiStatus checks the root and hands each
 * response to readResponse. readResponse reads the href and status, and takes properties only from
 * a propstat whose status is 2xx, through readProp. readProp reads the known DAV and CardDAV
 * properties and uses readHrefs for those that hold hrefs. All of them move one QXmlStreamReader
 * forward, each leaving it on the end tag of the element it was given, so the caller's loop goes
 * on with the next sibling.
 */
#include "sync/DavMultiStatus.h"

#include <QXmlStreamReader>

// A relative href such as "/dav/card.vcf" keeps the base's scheme, host and port, while an
// absolute href replaces the base whole.
QUrl resolveHref(const QUrl &base, const QString &href)
{
    return base.resolved(QUrl(href));
}

QString normalizedPath(const QString &path)
{
    // Example: "/a%20b//c/" is decoded, collapsed and trimmed to "/a b/c".
    QString p = QUrl::fromPercentEncoding(path.toUtf8());
    // Matches do not overlap, so one replace pass turns "///" into "//"; the loop repeats until no
    // double slash is left.
    while (p.contains(QLatin1String("//")))
        p.replace(QLatin1String("//"), QLatin1String("/"));
    // The size check keeps the root "/" as it is.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

namespace
{

// Elements are matched by namespace URI, so whatever prefixes the server picks ("d:", "C:") make
// no difference.
constexpr QLatin1StringView kDav("DAV:");
constexpr QLatin1StringView kCardDav("urn:ietf:params:xml:ns:carddav");

int statusCode(const QString &statusLine)
{
    // "HTTP/1.1 404 Not Found"
    const QStringList parts = statusLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Fewer than two fields, or a second field that is not a number, gives 0, which the propstat
    // check treats as not successful.
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

// The hrefs inside the element the reader stands on, up to its end.
QStringList readHrefs(QXmlStreamReader &xml)
{
    QStringList hrefs;
    const int depth = 1;
    // level counts open elements, starting at 1 for the one the reader stands on; the loop ends on
    // that element's own end tag.
    int level = depth;
    while (level > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("href") && xml.namespaceUri() == kDav) {
                // readElementText leaves the reader on the href's end tag, so the level is not
                // changed for it; hrefs at any depth are collected in document order.
                hrefs.append(xml.readElementText().trimmed());
                continue;
            }
            ++level;
        } else if (token == QXmlStreamReader::EndElement) {
            --level;
        }
    }
    return hrefs;
}

// One <prop> of a successful propstat, into the resource.
void readProp(QXmlStreamReader &xml, DavResource *resource)
{
    // Each pass handles one child of <prop>; properties not listed are skipped whole, and the loop
    // ends on </prop>.
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        const auto ns = xml.namespaceUri();
        if (ns == kDav && name == QLatin1String("getetag")) {
            resource->etag = xml.readElementText().trimmed();
        } else if (ns == kDav && name == QLatin1String("displayname")) {
            resource->displayName = xml.readElementText().trimmed();
        } else if (ns == kDav && name == QLatin1String("sync-token")) {
            resource->syncToken = xml.readElementText().trimmed();
        } else if (ns == kDav && name == QLatin1String("resourcetype")) {
            // Each child of resourcetype is a marker element, checked and skipped; both flags can
            // be set on one resource.
            while (xml.readNextStartElement()) {
                if (xml.namespaceUri() == kCardDav && xml.name() == QLatin1String("addressbook"))
                    resource->isAddressBook = true;
                if (xml.namespaceUri() == kDav && xml.name() == QLatin1String("collection"))
                    resource->isCollection = true;
                xml.skipCurrentElement();
            }
        } else if (ns == kDav && name == QLatin1String("current-user-principal")) {
            const QStringList hrefs = readHrefs(xml);
            // Only the first href is kept as the principal.
            if (!hrefs.isEmpty())
                resource->principal = hrefs.first();
        } else if (ns == kCardDav && name == QLatin1String("addressbook-home-set")) {
            resource->homeSets = readHrefs(xml);
        } else if (ns == kCardDav && name == QLatin1String("address-data")) {
            // The card's text, with entities and CDATA already decoded by the reader, kept as
            // UTF-8 bytes.
            resource->addressData = xml.readElementText().toUtf8();
        } else if (ns == kCardDav && name == QLatin1String("supported-address-data")) {
            while (xml.readNextStartElement()) {
                const QString version = xml.attributes().value(QLatin1String("version")).toString();
                // Children without a version attribute add nothing to the list.
                if (!version.isEmpty())
                    resource->addressDataVersions.append(version);
                xml.skipCurrentElement();
            }
        } else if (ns == kDav && name == QLatin1String("supported-report-set")) {
            // <supported-report><report><sync-collection/></report></supported-report>
            int level = 1;
            // sync-collection may sit at any depth inside the set, so it is walked by level, as
            // readHrefs does, rather than child by child.
            while (level > 0 && !xml.atEnd()) {
                const auto token = xml.readNext();
                if (token == QXmlStreamReader::StartElement) {
                    if (xml.namespaceUri() == kDav &&
                        xml.name() == QLatin1String("sync-collection"))
                        resource->syncCollection = true;
                    ++level;
                } else if (token == QXmlStreamReader::EndElement) {
                    --level;
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
}

void readResponse(QXmlStreamReader &xml, DavMultiStatus *result)
{
    // The resource is appended even when the response held no href, so each <response> gives
    // exactly one entry.
    DavResource resource;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (xml.namespaceUri() != kDav) {
            xml.skipCurrentElement();
        } else if (name == QLatin1String("href")) {
            resource.href = xml.readElementText().trimmed();
        } else if (name == QLatin1String("status")) {
            resource.status = statusCode(xml.readElementText().trimmed());
        } else if (name == QLatin1String("propstat")) {
            DavResource props;
            int status = 0;
            bool hadProp = false;
            while (xml.readNextStartElement()) {
                if (xml.namespaceUri() == kDav && xml.name() == QLatin1String("prop")) {
                    readProp(xml, &props);
                    hadProp = true;
                } else if (xml.namespaceUri() == kDav && xml.name() == QLatin1String("status")) {
                    status = statusCode(xml.readElementText().trimmed());
                } else {
                    xml.skipCurrentElement();
                }
            }
            // A propstat for properties the server lacks (a 404, say) is read and then dropped, so
            // those fields keep their defaults; a successful one replaces the properties but keeps
            // the href and status read before it.
            if (hadProp && status >= 200 && status < 300) {
                props.href = resource.href;
                props.status = resource.status;
                resource = props;
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    result->resources.append(resource);
}

} // namespace

DavMultiStatus parseMultiStatus(const QByteArray &bytes)
{
    DavMultiStatus result;
    QXmlStreamReader xml(bytes);
    // Any root other than a DAV multistatus gives an empty result with ok false.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("multistatus") ||
        xml.namespaceUri() != kDav)
        return result;
    while (xml.readNextStartElement()) {
        if (xml.namespaceUri() == kDav && xml.name() == QLatin1String("response"))
            readResponse(xml, &result);
        else if (xml.namespaceUri() == kDav && xml.name() == QLatin1String("sync-token"))
            result.syncToken = xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    // Malformed XML makes ok false, but the responses read before the error stay in the list.
    result.ok = !xml.hasError();
    return result;
}
