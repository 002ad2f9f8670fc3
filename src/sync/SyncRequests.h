#pragma once
// The bodies of the WebDAV and CardDAV requests a sync sends, and the name a new card
// gets on the server.
#include <QByteArray>
#include <QString>
#include <QStringList>

// PROPFIND of the collection itself: is it an address book, which reports it knows.
QByteArray collectionPropertiesRequest();
// PROPFIND Depth 1 of every card's ETag, for servers without sync-collection.
QByteArray etagsRequest();
// REPORT sync-collection: what changed since the token (empty: everything).
QByteArray syncCollectionRequest(const QString &token);
// REPORT addressbook-multiget of the cards at these paths (already percent-encoded).
QByteArray multigetRequest(const QStringList &paths);

// A card's name on the server, from its UID when that is a safe file name, so that a
// card sent again after an interruption lands on the same name instead of a second one.
QString cardFileName(const QString &uid);
