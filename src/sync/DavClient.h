#pragma once
// Blocking WebDAV requests over Qt Network, and the parts of multistatus replies that
// CardDAV needs. One client per thread; each call runs an event loop until its reply.
#include "sync/SyncError.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <memory>

struct DavReply {
    int status = 0;  // HTTP status; 0 when no answer came
    SyncError error; // the network's failure, or a status that is one (401, 403, 5xx)
    QByteArray body;
    QByteArray etag; // the ETag header, as sent (quotes included)
    QUrl url;        // where the request ended after redirects
};

// One <response> of a multistatus reply, with what its successful propstat held.
struct DavResource {
    QString href;   // decoded path, as the server wrote it
    int status = 0; // the response's own status (sync-collection: 404 for removed)
    QString etag;
    QByteArray addressData; // the card, from addressbook-multiget
    QString displayName;
    bool isAddressBook = false;
    bool isCollection = false;
    QString principal;               // current-user-principal
    QStringList homeSets;            // addressbook-home-set
    QStringList addressDataVersions; // supported-address-data versions ("3.0", "4.0")
    bool syncCollection = false;     // supported-report-set holds sync-collection
    QString syncToken;               // the collection's sync-token property
};

struct DavMultiStatus {
    QList<DavResource> resources;
    QString syncToken; // sync-collection's new token
    bool ok = false;
};

DavMultiStatus parseMultiStatus(const QByteArray &xml);

class DavClient
{
public:
    DavClient(const QString &userName, const QString &password, int timeoutSeconds,
              const std::atomic_bool *cancel);
    ~DavClient();

    // extraHeaders: name, value pairs. Redirects are followed on the same host, with
    // the same method and body.
    DavReply send(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                  const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});
    DavReply propfind(const QUrl &url, int depth, const QByteArray &body);
    DavReply report(const QUrl &url, int depth, const QByteArray &body);

    bool cancelled() const { return m_cancel && m_cancel->load(); }

private:
    DavReply sendOnce(const QByteArray &method, const QUrl &url, const QByteArray &body,
                      const QList<QPair<QByteArray, QByteArray>> &extraHeaders, QUrl *redirect);

    std::unique_ptr<QNetworkAccessManager> m_network;
    QByteArray m_authorization;
    int m_timeoutMs;
    const std::atomic_bool *m_cancel;
};

// A href of a reply resolved against the URL it came from.
QUrl resolveHref(const QUrl &base, const QString &href);
// Paths compared the way servers differ in writing them: decoded, trailing "/" ignored.
QString normalizedPath(const QString &path);
