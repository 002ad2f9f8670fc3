#pragma once
// The two-way sync of one linked book with its server address book.
//
// Blocking: syncBook runs its own event loop for the network and opens its own
// connection to books.db (given by path), so it belongs in a worker thread
// (QtConcurrent::run or a QThread), never on the window's thread. The window keeps its
// own store; after the call it reloads the book, whose contacts may have changed, and
// reads the book's link again for the last sync time or error (readBookLink). Two
// syncs of the same book must not run at once.
//
// Interrupted at any moment (cancel, network gone, process killed), the book stays
// sound; the next sync completes the work without duplicates.
#include "sync/SyncError.h"

#include <QString>
#include <atomic>
#include <functional>

struct SyncCounts {
    qint64 sent = 0;      // contacts written to the server (new or changed)
    qint64 received = 0;  // contacts written locally from the server (new or changed)
    qint64 deleted = 0;   // deletes carried either way
    qint64 conflicts = 0; // contacts changed on both sides in the same field
};

// "Sent N, received M, deleted K, conflicts C"
QString syncCountsText(const SyncCounts &counts);

struct SyncOutcome {
    SyncError error;   // None when the sync completed
    SyncCounts counts; // what was done, also when it failed half-way
    // With SyncProblem::SideEmptied: which side was emptied, and how much the other holds.
    bool serverEmptied = false;
    qint64 otherSideHolds = 0;
};

struct SyncControl {
    // Called on the calling thread with the steps done and the steps known so far
    // (total may grow as the server's changes become known). Forward it to the window
    // with a queued call.
    std::function<void(qint64 done, qint64 total)> progress;
    // Set from any thread to stop soon (error Cancelled).
    const std::atomic_bool *cancel = nullptr;
    int timeoutSeconds = 30; // per request, without any answer
    // Lists the server's cards and compares their ETags even where the server offers
    // sync-collection, as with a server that does not (for tests).
    bool compareETagsOnly = false;
    // What to do when one side was emptied since the last sync while the other still
    // holds what was synced: refuse (SideEmptied), carry the deletes over, or forget
    // what was synced and bring both sides together again, deleting nothing.
    enum class WhenSideEmptied { Refuse, DeleteOnOtherSide, SendAgain };
    WhenSideEmptied whenSideEmptied = WhenSideEmptied::Refuse;
};

// Syncs the book with the address book it is linked to, logging in with the password.
// The result (time or error) is also stored in the link (readBookLink).
SyncOutcome syncBook(const QString &databasePath, qint64 bookId, const QString &password,
                     const SyncControl &control = {});
