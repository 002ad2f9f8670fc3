#pragma once
// What one sync does, decided from three states alone: the contacts here, the server's
// listing and what both sides last agreed on. No store, no network: the sync reads the
// three, asks for the plan and then only carries it out, so every decision can be
// tried in a table without a server.
#include "store/SyncState.h"
#include "sync/DavMultiStatus.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <QVector>

// What the server's listing said, in paths as normalizedPath writes them.
struct ServerListing {
    // Every card of the address book is listed (a PROPFIND of ETags, or the first
    // sync-collection): a synced card not listed is gone. Otherwise only the changes
    // since the last token are.
    bool complete = false;
    QHash<QString, QString> cards; // path -> ETag (empty when the server gave none)
    QVector<QString> removed;      // paths reported as removed
    QString syncToken;             // sync-collection's new token; empty without
    // The server cut the changes short (507 on the address book itself): more are
    // there, to be asked for with the new token.
    bool truncated = false;
};

// The listing in a multistatus answer about the collection at `collection`; false with
// *error when it names something the sync cannot take (a card outside the collection).
bool readListing(const DavMultiStatus &answer, const QUrl &collection, bool complete,
                 ServerListing *listing, QString *error);

enum class SyncAction {
    Nothing,
    Upload,      // changed or new here: the card goes to the server
    Download,    // changed or new there (or deleted here and changed there): it comes here
    DeleteHere,  // deleted there: the contact goes to the trash
    DeleteThere, // deleted here: the card is deleted on the server
    Conflict,    // changed on both sides: merged, the merge goes both ways
    Forget,      // gone from both sides: only what was synced is dropped
};

struct SyncStep {
    SyncAction action = SyncAction::Nothing;
    qint64 contactNo = 0; // 0: a card new to this book
    QString path;         // the card on the server
    QString etag;         // Download, Conflict: the ETag listed
};

struct SyncPlan {
    // One step per contact or card that needs one; what is not named needs nothing.
    // A card new there that matches a contact new here by UID is only known once its
    // content is read: both are planned as new, and the download pairs them.
    QVector<SyncStep> steps;
    // Everything synced is gone from one side while the other still holds cards: more
    // often a mistake (a wrong restore, a merge gone wrong) than a wish to delete
    // everything, so a sync asks first.
    enum class Emptied { Neither, Server, Here };
    Emptied emptied = Emptied::Neither;
    qint64 otherSideHolds = 0; // with Emptied: what the other side still holds
};

// `here`: every contact of the book, by number, with its contentDigest. `synced`: what
// was last synced, by contact number.
SyncPlan planSync(const QHash<qint64, QString> &here, const ServerListing &there,
                  const QHash<qint64, SyncItemRow> &synced);
