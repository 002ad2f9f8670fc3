#pragma once
// What books.db keeps of a book linked to a server address book: the link itself and,
// per contact, where its card lives on the server and what both sides last agreed on.
#include "contact/InfoType.h"

#include <QString>
#include <QVector>

struct SyncLinkRow {
    qint64 bookId = 0;
    QString url;
    QString userName;
    bool allowInsecureHttp = false;
    QString syncToken;     // the server's token after the last completed download
    qint64 lastSyncMs = 0; // UTC, ms since 1970; 0 before the first completed sync
    int lastProblem = 0;   // a SyncProblem value; 0 when the last sync completed
    QString lastError;
};

struct SyncItemRow {
    qint64 contactNo = 0;
    QString href;   // the card's path on the server
    QString etag;   // its ETag as last seen; empty when the server gave none
    QString digest; // the contact's content as last synced (see contentDigest)
};

// One batch of a sync's local writes, committed as one transaction together with the
// sync state that records them.
struct SyncChanges {
    struct Write {
        qint64 contactNo = 0;    // 0: a new contact (its number is filled in)
        bool writeValues = true; // false: only the sync state changes
        ContactValues values;
        SyncItemRow item;
        QString card; // the card as last synced, kept for merging
        // The write was worked out from the contact as it was read then (`readBefore`).
        // Someone may have saved it since (the window, another instance): then nothing
        // of this write is applied and the contact is named in changedMeanwhile, for the
        // merge to be made again from what is stored now.
        bool checkUnchanged = false;
        ContactValues readBefore;
        // The local version that lost a conflict, stored straight into the trash with
        // this write; none when its UID is empty.
        ContactValues conflictCopy;
    };
    QVector<Write> writes;
    QVector<qint64> trash;  // contacts moved to the trash, their state forgotten
    QVector<qint64> forget; // state forgotten, the contact left as it is
    bool setToken = false;
    QString syncToken;
    // Filled by the store: the contacts of writes left out because they had changed.
    QVector<qint64> changedMeanwhile;
};
