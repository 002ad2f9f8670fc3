#pragma once
// Checking a CardDAV server and finding its address books.
//
// Blocking: the call runs its own event loop and creates its own network access, so it
// must not run on the window's thread; run it in a worker thread (QtConcurrent::run or
// a QThread). It may be called from any thread, one call per thread at a time.
#include "sync/SyncError.h"

#include <QString>
#include <QUrl>
#include <QVector>
#include <atomic>

// Where to connect and as whom. The password is used for the call and never stored.
struct CardDavAccount {
    QUrl url; // an address book's own URL, or the server's base URL
    QString userName;
    QString password;
    bool allowInsecureHttp = false; // http:// to a host other than the loopback
    int timeoutSeconds = 30;        // per request, without any answer
};

struct RemoteAddressBook {
    QUrl url;            // the collection, ending in "/"
    QString displayName; // the server's name for it; may be empty
};

struct ConnectionCheck {
    SyncError error;
    // Every address book the user can reach: the one given when the URL is an address
    // book itself, else what discovery (/.well-known/carddav, current-user-principal,
    // addressbook-home-set) found. Empty when error is set.
    QVector<RemoteAddressBook> addressBooks;
    bool urlIsAddressBook = false; // the URL given was an address book's own
};

// A server address as a person types it: a bare host name ("dav.example.org", with or
// without a path) means https://, never a silent http://. User name and password
// written into it stay in the URL, for the caller to take out.
QUrl serverUrlFromInput(const QString &text);

// The http:// rule alone, without a request: InvalidUrl, InsecureHttp or None.
SyncError checkServerUrl(const QUrl &url, bool allowInsecureHttp);

// Logs in and lists the address books. cancel, when given, may be set from any thread
// to stop at once (error Cancelled).
ConnectionCheck checkConnection(const CardDavAccount &account,
                                const std::atomic_bool *cancel = nullptr);
