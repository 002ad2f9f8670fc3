#include "sync/DavClient.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QXmlStreamReader>

namespace
{

constexpr int kMaxRedirects = 5;

SyncError networkError(QNetworkReply *reply, bool certificateFailed)
{
    const QString detail = reply->errorString();
    if (certificateFailed)
        return {SyncProblem::Certificate, detail};
    switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
        return {SyncProblem::HostNotFound, reply->url().host()};
    case QNetworkReply::ConnectionRefusedError:
        return {SyncProblem::ConnectionRefused, detail};
    case QNetworkReply::SslHandshakeFailedError:
        return {SyncProblem::Certificate, detail};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return {SyncProblem::Timeout, detail};
    case QNetworkReply::RemoteHostClosedError:
        return {SyncProblem::ConnectionRefused, detail};
    default:
        return {SyncProblem::NetworkError, detail};
    }
}

SyncError statusError(int status, const QUrl &url)
{
    if (status == 401)
        return {SyncProblem::WrongCredentials, QString()};
    if (status == 403)
        return {SyncProblem::Forbidden, url.path()};
    if (status >= 500)
        return {SyncProblem::ServerError, QStringLiteral("HTTP %1").arg(status)};
    return {};
}

} // namespace

DavClient::DavClient(const QString &userName, const QString &password, int timeoutSeconds,
                     const std::atomic_bool *cancel)
    : m_network(std::make_unique<QNetworkAccessManager>()), m_timeoutMs(timeoutSeconds * 1000),
      m_cancel(cancel)
{
    // Redirects are followed by hand: Qt would drop the body of a PROPFIND or REPORT.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (!userName.isEmpty() || !password.isEmpty())
        m_authorization = "Basic " + (userName + QLatin1Char(':') + password).toUtf8().toBase64();
}

DavClient::~DavClient() = default;

DavReply DavClient::send(const QByteArray &method, const QUrl &url, const QByteArray &body,
                         const QList<QPair<QByteArray, QByteArray>> &extraHeaders)
{
    QUrl target = url;
    for (int hop = 0;; ++hop) {
        QUrl redirect;
        DavReply reply = sendOnce(method, target, body, extraHeaders, &redirect);
        if (redirect.isEmpty() || hop == kMaxRedirects)
            return reply;
        // The password goes only where it went already; https never falls back to http.
        if (redirect.host() != target.host() || redirect.port() != target.port() ||
            (target.scheme() == QLatin1String("https") &&
             redirect.scheme() != QLatin1String("https")))
            return reply;
        target = redirect;
    }
}

DavReply DavClient::sendOnce(const QByteArray &method, const QUrl &url, const QByteArray &body,
                             const QList<QPair<QByteArray, QByteArray>> &extraHeaders,
                             QUrl *redirect)
{
    DavReply result;
    result.url = url;
    if (cancelled()) {
        result.error = {SyncProblem::Cancelled, QString()};
        return result;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    if (!m_authorization.isEmpty())
        request.setRawHeader("Authorization", m_authorization);
    if (!body.isEmpty()) {
        const bool card = method == "PUT";
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          card ? QByteArrayLiteral("text/vcard; charset=utf-8")
                               : QByteArrayLiteral("application/xml; charset=utf-8"));
    }
    for (const auto &header : extraHeaders)
        request.setRawHeader(header.first, header.second);

    QNetworkReply *reply = m_network->sendCustomRequest(request, method, body);
    bool certificateFailed = false;
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&certificateFailed](const QList<QSslError> &) { certificateFailed = true; });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    bool stopped = false;
    if (m_cancel) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (cancelled()) {
                stopped = true;
                reply->abort();
            }
        });
        poll.start(100);
    }
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.etag = reply->rawHeader("ETag");
    if (stopped) {
        result.error = {SyncProblem::Cancelled, QString()};
    } else if (result.status == 0) {
        result.error = networkError(reply, certificateFailed);
    } else {
        result.error = statusError(result.status, url);
        if ((result.status == 301 || result.status == 302 || result.status == 303 ||
             result.status == 307 || result.status == 308) &&
            reply->hasRawHeader("Location"))
            *redirect = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
    }
    // Deleted now rather than later: a worker thread may never return to an event
    // loop that would run a deferred delete.
    delete reply;
    return result;
}

DavReply DavClient::propfind(const QUrl &url, int depth, const QByteArray &body)
{
    return send("PROPFIND", url, body, {{"Depth", QByteArray::number(depth)}});
}

DavReply DavClient::report(const QUrl &url, int depth, const QByteArray &body)
{
    return send("REPORT", url, body, {{"Depth", QByteArray::number(depth)}});
}

QUrl resolveHref(const QUrl &base, const QString &href)
{
    return base.resolved(QUrl(href));
}

QString normalizedPath(const QString &path)
{
    QString p = QUrl::fromPercentEncoding(path.toUtf8());
    while (p.contains(QLatin1String("//")))
        p.replace(QLatin1String("//"), QLatin1String("/"));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

namespace
{

constexpr QLatin1StringView kDav("DAV:");
constexpr QLatin1StringView kCardDav("urn:ietf:params:xml:ns:carddav");

int statusCode(const QString &statusLine)
{
    // "HTTP/1.1 404 Not Found"
    const QStringList parts = statusLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

// The hrefs inside the element the reader stands on, up to its end.
QStringList readHrefs(QXmlStreamReader &xml)
{
    QStringList hrefs;
    const int depth = 1;
    int level = depth;
    while (level > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("href") && xml.namespaceUri() == kDav) {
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
            while (xml.readNextStartElement()) {
                if (xml.namespaceUri() == kCardDav && xml.name() == QLatin1String("addressbook"))
                    resource->isAddressBook = true;
                if (xml.namespaceUri() == kDav && xml.name() == QLatin1String("collection"))
                    resource->isCollection = true;
                xml.skipCurrentElement();
            }
        } else if (ns == kDav && name == QLatin1String("current-user-principal")) {
            const QStringList hrefs = readHrefs(xml);
            if (!hrefs.isEmpty())
                resource->principal = hrefs.first();
        } else if (ns == kCardDav && name == QLatin1String("addressbook-home-set")) {
            resource->homeSets = readHrefs(xml);
        } else if (ns == kCardDav && name == QLatin1String("address-data")) {
            resource->addressData = xml.readElementText().toUtf8();
        } else if (ns == kCardDav && name == QLatin1String("supported-address-data")) {
            while (xml.readNextStartElement()) {
                const QString version = xml.attributes().value(QLatin1String("version")).toString();
                if (!version.isEmpty())
                    resource->addressDataVersions.append(version);
                xml.skipCurrentElement();
            }
        } else if (ns == kDav && name == QLatin1String("supported-report-set")) {
            // <supported-report><report><sync-collection/></report></supported-report>
            int level = 1;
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
    result.ok = !xml.hasError();
    return result;
}
