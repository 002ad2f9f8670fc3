#pragma once
// One sync of one book, as syncBook runs it: the listing, the download and the upload,
// with the state in memory kept in step with each commit. Private to the sync folder.
#include "store/ContactStore.h"
#include "sync/BookSync.h"
#include "sync/DavClient.h"
#include "sync/SyncContent.h"
#include "sync/SyncPlan.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QUrl>

// Cards asked for in one addressbook-multiget, and local writes per transaction.
constexpr qsizetype kCardsPerRequest = 100;
// A card larger than this is no address card (a video, a mail archive): it is refused
// by name rather than stored in a contact that every list and export would carry.
constexpr qsizetype kMaxCardBytes = qsizetype(20) << 20;
constexpr qsizetype kWritesPerCommit = 100;
constexpr qint64 kMaxMsBetweenCommits = 2000;
// A card someone keeps changing between our read and our write is tried this often.
constexpr int kWriteAttempts = 3;
// PUTs and DELETEs on their way at once. A server that writes one card at a time (as
// Radicale does) answers no faster with more; these hide the time between its answers.
// QNetworkAccessManager opens up to six connections to one host.
constexpr int kRequestsInFlight = 4;
// A listing makes the server read every card of the address book before it sends a
// byte: for a large book it has not read since it started (Radicale builds its cache
// then), that takes minutes, far longer than any other request may stay silent.
constexpr int kListingPatience = 10;
// A server that cuts its listing of changes short (507) is asked for the rest this often.
constexpr int kMaxListingParts = 100;

// A PUT or DELETE on its way, with what its answer is recorded against.
struct CardWrite {
    qint64 contactNo = 0;
    bool remove = false; // a DELETE
    bool known = false;  // the server holds the card: If-Match rather than If-None-Match
    SyncItemRow item;
    ContactValues local; // PUT: the contact as sent
    QByteArray card;     // PUT: the card sent
};

class SyncRun
{
public:
    SyncRun(ContactStore &store, qint64 bookId, const SyncLinkRow &link, DavClient &client,
            const SyncControl &control)
        : m_store(store), m_bookId(bookId), m_link(link), m_client(client), m_control(control),
          m_collection(QUrl(link.url))
    {
        if (!m_collection.path().endsWith(QLatin1Char('/')))
            m_collection.setPath(m_collection.path() + QLatin1Char('/'));
        m_sinceCommit.start();
    }

    SyncError run();
    SyncCounts counts;
    bool serverEmptied = false; // see SyncOutcome
    qint64 otherSideHolds = 0;

private:
    SyncError runSteps();
    SyncError probeCollection();
    // The listing of what changed on the server: by sync-collection since `since` (all
    // of it when empty), or every card's ETag.
    qint64 startListing(bool bySyncCollection, const QString &since);
    SyncError readChanges(DavReply reply, const QString &since, ServerListing *listing);
    // Every contact of the book with its content digest, into m_here.
    bool readLocalState();
    SyncError refuseEmptiedSide(const SyncPlan &plan);
    // Of `numbers`, the content digests.
    bool readDigests(const QVector<qint64> &numbers, QHash<qint64, QString> *digests);
    // Carries out the plan's steps on this side, and keeps the listing's token when
    // every card it named is here.
    SyncError download(const SyncPlan &plan, const ServerListing &listing);
    void deleteHere(const SyncStep &planned);
    SyncError upload();
    qint64 startUpload(qint64 contactNo, const SyncItemRow *recorded, CardWrite *write);
    qint64 startDelete(const SyncItemRow &item, CardWrite *write);
    SyncError uploadDone(CardWrite write, DavReply reply);
    SyncError deleteDone(const SyncItemRow &item, const DavReply &reply);
    // A card as the server holds it now; *missing when it is gone.
    SyncError fetchCard(const QString &path, QByteArray *card, QString *etag, bool *missing);
    // Takes the server's card into the local contact (merging with a local change) and
    // records it; the merge result is in *merged.
    bool takeServerCard(qint64 contactNo, const ContactValues &local, bool localKnown,
                        const QString &path, const QString &etag, const QByteArray &card,
                        ContactValues *merged);
    bool loadState();
    // Commits the pending local writes with their sync state, and keeps the state in
    // memory in step with what was committed.
    bool flush(bool force = false);
    // The writes left out because their contact was saved meanwhile, merged again with
    // what is stored now, into m_pending.
    void mergeAgain(const QVector<SyncChanges::Write> &stale);
    // The state in memory kept in step with what a commit wrote.
    void rememberCommitted(const SyncChanges &applied);
    void rememberItem(qint64 contactNo, const SyncItemRow &item);
    void forgetItem(qint64 contactNo);
    int listingTimeout() const { return m_control.timeoutSeconds * kListingPatience; }
    SyncError storeError() const
    {
        return {SyncProblem::StoreError,
                m_keptChanging ? QStringLiteral("a contact kept changing during the sync")
                               : m_store.lastError()};
    }
    QUrl urlOf(const QString &path) const
    {
        QUrl url = m_collection;
        url.setPath(path, QUrl::DecodedMode);
        return url;
    }
    QString pathOf(const QString &href) const
    {
        return normalizedPath(resolveHref(m_collection, href).path());
    }
    // One step done.
    void step()
    {
        ++m_done;
        if (m_control.progress)
            m_control.progress(m_done, m_total);
    }
    // More steps known; none may be, and none is then counted as done.
    void addSteps(qint64 more)
    {
        m_total += more;
        if (m_control.progress)
            m_control.progress(m_done, m_total);
    }
    bool cancelled() const { return m_client.cancelled(); }

    ContactStore &m_store;
    qint64 m_bookId;
    SyncLinkRow m_link;
    DavClient &m_client;
    const SyncControl &m_control;
    QUrl m_collection;
    VCardVersion m_version = VCardVersion::V30;
    bool m_syncCollection = false;

    QHash<qint64, SyncItemRow> m_items;  // by contact number
    QHash<QString, qint64> m_itemByPath; // normalised path -> contact number
    // The book's contacts and their content digests, as last read or sent.
    QHash<qint64, QString> m_here;
    // Contacts written by this sync, whose digest is read again before the upload.
    QSet<qint64> m_toCheck;
    qsizetype m_serverWrites = 0; // PUTs and DELETEs this sync sent
    SyncChanges m_pending;
    QElapsedTimer m_sinceCommit;
    qint64 m_done = 0;
    qint64 m_total = 0;
    int m_failedWrites = 0;
    int m_lastFailedStatus = 0;
    bool m_keptChanging = false;
};
