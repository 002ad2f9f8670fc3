#pragma once
// The parts of WebDAV multistatus answers that CardDAV needs, and the paths they name:
// the protocol without the network, so that it can be tried on answers alone.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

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

// A href of a reply resolved against the URL it came from.
QUrl resolveHref(const QUrl &base, const QString &href);
// Paths compared the way servers differ in writing them: decoded, trailing "/" ignored.
QString normalizedPath(const QString &path);
