#pragma once
// Which server address book a local book is a copy of, kept in books.db (never the
// password: the window keeps that in the keyring, the command line asks for it).
//
// These calls are quick local writes on the caller's store; run them on the thread
// that owns the store.
#include "sync/CardDavConnection.h"
#include "sync/SyncError.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVector>

class ContactStore;

struct BookLink {
    qint64 bookId = 0;
    QUrl url; // the address book's collection URL
    QString userName;
    bool allowInsecureHttp = false;
    QDateTime lastSync;  // UTC; invalid before the first sync that completed
    SyncError lastError; // of the last sync; None when it completed
};

// Links the book (replacing a link it had: the sync state of the old address book is
// forgotten, the contacts stay). Refuses a URL checkServerUrl refuses. False with
// *error (English) on failure.
bool linkBook(ContactStore &store, const BookLink &link, QString *error);
// Forgets the server; the local contacts stay as they are. True also when not linked.
bool unlinkBook(ContactStore &store, qint64 bookId, QString *error);
// False when the book has no link (or on a read error: then *error is set).
bool readBookLink(ContactStore &store, qint64 bookId, BookLink *link, QString *error = nullptr);
// Every linked book, by book ID.
bool readBookLinks(ContactStore &store, QVector<BookLink> *links, QString *error = nullptr);

// One address book of an account and the local book that is its copy.
struct AccountBook {
    qint64 bookId = 0;
    QString bookName;
    QUrl url;
    bool added = false; // a book made and linked now; else it was linked before
};

// Links each address book of an account to a local book of its own, made for it and
// named as on the server (the last part of its address when it has no name; " (2)",
// " (3)" … after a name a book already has). An address book linked before keeps its
// book. In the order given; false with *error (English) at the first failure, the
// books linked before it staying linked.
bool linkAccountBooks(ContactStore &store, const QVector<RemoteAddressBook> &books,
                      const QString &userName, bool allowInsecureHttp, QVector<AccountBook> *linked,
                      QString *error);
// The name a new book for the address book gets, given the names books have already.
QString accountBookName(const RemoteAddressBook &book, const QStringList &takenNames);
