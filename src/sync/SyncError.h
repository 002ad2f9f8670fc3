#pragma once
// Why a connection check or a sync failed, as a kind the window can translate and a
// detail (the server's or the network's own words) it may add.
#include <QString>

enum class SyncProblem {
    None,
    InvalidUrl,        // not an http:// or https:// address with a host
    InsecureHttp,      // http:// to a host other than the loopback, not explicitly allowed
    HostNotFound,      // the name does not resolve
    ConnectionRefused, // nothing listens there (or the server was stopped)
    Certificate,       // the TLS certificate is not trusted or does not match
    WrongCredentials,  // 401: wrong user name or password
    Forbidden,         // 403: the user may not use that address book
    NotAnAddressBook,  // the address is no CardDAV address book and discovery found none
    Timeout,           // the server stopped answering
    ServerError,       // an unexpected HTTP status or an unreadable reply
    NetworkError,      // any other network failure
    NotLinked,         // the book has no server
    BookDeleted,       // the book is gone or in the trash
    StoreError,        // books.db could not be read or written
    Cancelled,         // the caller asked to stop
    SideEmptied,       // one side was emptied since the last sync; nothing was deleted
};

struct SyncError {
    SyncProblem problem = SyncProblem::None;
    QString detail; // English or the server's text; may be empty

    bool failed() const { return problem != SyncProblem::None; }
};

// A plain English sentence for the kind ("The user name or password is wrong."),
// for the command line; the window translates the kind itself.
QString syncProblemText(SyncProblem problem);
// syncProblemText with the detail after it, on one line.
QString syncErrorText(const SyncError &error);
