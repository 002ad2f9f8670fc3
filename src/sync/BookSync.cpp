#include "sync/BookSync.h"

#include "contact/ContactIdentity.h"
#include "store/ContactStore.h"
#include "sync/CardDavConnection.h"
#include "sync/DavClient.h"
#include "sync/SyncContent.h"
#include "sync/SyncRequests.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QSet>

namespace
{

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

struct RemoteCard {
    QString path;
    QString etag;
};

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
    SyncError listChanges(DavReply reply, QList<RemoteCard> *changed, QStringList *removed,
                          QString *token, bool *fullListing);
    // The contacts changed here since they were last synced, or never synced.
    bool findLocalChanges();
    SyncError refuseEmptiedSide(const QList<RemoteCard> &changed, const QStringList &removed);
    // Of `numbers`, those whose content differs from what was last synced, or that were
    // never synced.
    bool changedHere(const QVector<qint64> &numbers, QVector<qint64> *changed);
    SyncError download(const QList<RemoteCard> &changed, const QStringList &removed,
                       const QString &token);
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
    // Contacts the upload looks at: changed here, or written by this sync since.
    QSet<qint64> m_toCheck;
    qsizetype m_localCount = 0;   // the book's contacts when the sync began
    qsizetype m_serverWrites = 0; // PUTs and DELETEs this sync sent
    SyncChanges m_pending;
    QElapsedTimer m_sinceCommit;
    qint64 m_done = 0;
    qint64 m_total = 0;
    int m_failedWrites = 0;
    int m_lastFailedStatus = 0;
    bool m_keptChanging = false;
};

bool SyncRun::loadState()
{
    QVector<SyncItemRow> items;
    if (!m_store.syncItems(m_bookId, &items))
        return false;
    m_items.clear();
    m_itemByPath.clear();
    for (const SyncItemRow &item : std::as_const(items)) {
        m_items.insert(item.contactNo, item);
        m_itemByPath.insert(item.href, item.contactNo);
    }
    return true;
}

bool SyncRun::flush(bool force)
{
    const qsizetype size =
        m_pending.writes.size() + m_pending.trash.size() + m_pending.forget.size();
    if (size == 0 && !m_pending.setToken)
        return true;
    if (!force && size < kWritesPerCommit && m_sinceCommit.elapsed() < kMaxMsBetweenCommits)
        return true;
    bool ok = m_store.applySyncChanges(m_bookId, &m_pending);
    if (ok)
        rememberCommitted(m_pending);
    for (int attempt = 1; ok && !m_pending.changedMeanwhile.isEmpty(); ++attempt) {
        if (attempt == kWriteAttempts) {
            // The server's token went in with the rest; without these cards it must not
            // stand, or the next sync would never ask for them again.
            m_keptChanging = true;
            SyncChanges token;
            token.setToken = m_syncCollection;
            token.syncToken = m_link.syncToken;
            if (!m_store.applySyncChanges(m_bookId, &token))
                m_keptChanging = false;
            ok = false;
            break;
        }
        QVector<SyncChanges::Write> stale;
        for (const SyncChanges::Write &write : std::as_const(m_pending.writes)) {
            if (m_pending.changedMeanwhile.contains(write.contactNo))
                stale.append(write);
        }
        m_pending = SyncChanges();
        mergeAgain(stale);
        ok = m_store.applySyncChanges(m_bookId, &m_pending);
        if (ok)
            rememberCommitted(m_pending);
    }
    m_pending = SyncChanges();
    m_sinceCommit.restart();
    return ok;
}

void SyncRun::mergeAgain(const QVector<SyncChanges::Write> &stale)
{
    for (const SyncChanges::Write &write : stale) {
        // Counted again by the new merge.
        if (write.writeValues)
            --counts.received;
        if (!write.conflictCopy[InfoType::Uid].isEmpty())
            --counts.conflicts;
        const ContactValues local = m_store.contactValues(m_bookId, write.contactNo);
        if (local[InfoType::Uid].isEmpty()) {
            // Deleted meanwhile: the server's card comes back as a contact of its own.
            m_pending.forget.append(write.contactNo);
            takeServerCard(0, ContactValues(), false, write.item.href, write.item.etag,
                           write.card.toUtf8(), nullptr);
        } else {
            takeServerCard(write.contactNo, local, true, write.item.href, write.item.etag,
                           write.card.toUtf8(), nullptr);
        }
    }
}

void SyncRun::rememberCommitted(const SyncChanges &applied)
{
    for (qint64 no : std::as_const(applied.trash))
        forgetItem(no);
    for (qint64 no : std::as_const(applied.forget))
        forgetItem(no);
    // A write left out because its contact was saved meanwhile changed nothing.
    for (const SyncChanges::Write &write : std::as_const(applied.writes)) {
        if (!applied.changedMeanwhile.contains(write.contactNo))
            rememberItem(write.contactNo, write.item);
    }
}

void SyncRun::rememberItem(qint64 contactNo, const SyncItemRow &item)
{
    const auto old = m_items.constFind(contactNo);
    if (old != m_items.constEnd() && old->href != item.href &&
        m_itemByPath.value(old->href) == contactNo)
        m_itemByPath.remove(old->href);
    SyncItemRow &kept = m_items[contactNo];
    kept = item;
    kept.contactNo = contactNo;
    m_itemByPath.insert(item.href, contactNo);
    // A merge may hold local values the server's card lacks.
    m_toCheck.insert(contactNo);
}

void SyncRun::forgetItem(qint64 contactNo)
{
    const auto old = m_items.constFind(contactNo);
    if (old == m_items.constEnd())
        return;
    if (m_itemByPath.value(old->href) == contactNo)
        m_itemByPath.remove(old->href);
    m_items.erase(old);
}

SyncError SyncRun::probeCollection()
{
    const DavReply reply = m_client.propfind(m_collection, 0, collectionPropertiesRequest());
    if (reply.error.failed())
        return reply.error;
    if (reply.status != 207)
        return {SyncProblem::NotAnAddressBook, QStringLiteral("HTTP %1").arg(reply.status)};
    const DavMultiStatus status = parseMultiStatus(reply.body);
    if (!status.ok || status.resources.isEmpty() || !status.resources.first().isAddressBook)
        return {SyncProblem::NotAnAddressBook, m_collection.toString()};
    const DavResource &self = status.resources.first();
    m_syncCollection = self.syncCollection && !m_control.compareETagsOnly;
    // RFC 6352: 3.0 unless the server names what it takes. 4.0 when it takes it.
    m_version = self.addressDataVersions.contains(QLatin1String("4.0")) ? VCardVersion::V40
                                                                        : VCardVersion::V30;
    return {};
}

qint64 SyncRun::startListing(bool bySyncCollection, const QString &since)
{
    if (!bySyncCollection)
        return m_client.start("PROPFIND", m_collection, etagsRequest(), {{"Depth", "1"}},
                              listingTimeout());
    return m_client.start("REPORT", m_collection, syncCollectionRequest(since), {{"Depth", "0"}},
                          listingTimeout());
}

SyncError SyncRun::listChanges(DavReply reply, QList<RemoteCard> *changed, QStringList *removed,
                               QString *token, bool *fullListing)
{
    *fullListing = !m_syncCollection || m_link.syncToken.isEmpty();
    // A token the server no longer knows: start over with a full listing.
    if (m_syncCollection && !m_link.syncToken.isEmpty() &&
        (reply.status == 400 || reply.status == 403 || reply.status == 409)) {
        reply = m_client.waitFor(startListing(true, QString()));
        *fullListing = true;
    }
    if (reply.error.failed())
        return reply.error;
    if (reply.status != 207)
        return {SyncProblem::ServerError, QStringLiteral("HTTP %1").arg(reply.status)};
    const DavMultiStatus listing = parseMultiStatus(reply.body);
    if (m_syncCollection)
        *token = listing.syncToken;
    if (!listing.ok)
        return {SyncProblem::ServerError, QStringLiteral("unreadable reply")};
    const QString own = normalizedPath(m_collection.path());
    QSet<QString> listed;
    for (const DavResource &r : std::as_const(listing.resources)) {
        const QString path = pathOf(r.href);
        if (path == own || r.isCollection)
            continue;
        // A change that is not this address book's cannot be taken; passed over, it
        // would be lost with the token that names it.
        if (!path.startsWith(own + u'/'))
            return {SyncProblem::ServerError,
                    QStringLiteral("it listed a card outside the address book: %1").arg(r.href)};
        if (r.status == 404) {
            removed->append(path);
            continue;
        }
        listed.insert(path);
        const auto known = m_itemByPath.constFind(path);
        if (known != m_itemByPath.constEnd() && !r.etag.isEmpty() &&
            m_items.value(known.value()).etag == r.etag)
            continue;
        changed->append({path, r.etag});
    }
    if (*fullListing) {
        for (auto it = m_itemByPath.constBegin(); it != m_itemByPath.constEnd(); ++it) {
            if (!listed.contains(it.key()))
                removed->append(it.key());
        }
    }
    return {};
}

bool SyncRun::takeServerCard(qint64 contactNo, const ContactValues &local, bool localKnown,
                             const QString &path, const QString &etag, const QByteArray &card,
                             ContactValues *merged)
{
    ContactValues server;
    if (!readContactCard(card, &server))
        return false;
    SyncChanges::Write write;
    write.contactNo = contactNo;
    write.item.href = path;
    write.item.etag = etag;
    write.item.digest = contentDigest(server);
    write.card = QString::fromUtf8(card);
    write.checkUnchanged = contactNo != 0;
    write.readBefore = local;
    ContactValues result = server;
    const auto item = m_items.constFind(contactNo);
    if (contactNo != 0 && localKnown) {
        const bool recorded = item != m_items.constEnd();
        const bool changedHere = !recorded || contentDigest(local) != item->digest;
        if (sameContent(local, server)) {
            result = local;
            write.writeValues = false;
        } else if (!changedHere) {
            result = server;
        } else {
            ContactValues base;
            QString baseCard;
            if (recorded && m_store.syncItemCard(m_bookId, contactNo, &baseCard))
                readContactCard(baseCard.toUtf8(), &base);
            int conflicts = 0;
            result = mergeContactValues(base, local, server, &conflicts);
            if (conflicts > 0) {
                // The local version stays restorable from the trash, as a contact of
                // its own that the server never saw.
                write.conflictCopy = local;
                write.conflictCopy[InfoType::Uid] = newContactUid();
                ++counts.conflicts;
            }
            if (!sameContent(result, server))
                result[InfoType::Revision] = revisionStamp();
        }
    }
    if (write.writeValues) {
        if (result[InfoType::Uid].isEmpty())
            result[InfoType::Uid] = server[InfoType::Uid];
        write.values = result;
        ++counts.received;
    }
    m_pending.writes.append(write);
    if (merged)
        *merged = result;
    return true;
}

SyncError SyncRun::download(const QList<RemoteCard> &changed, const QStringList &removed,
                            const QString &token)
{
    addSteps(changed.size() + removed.size());
    QHash<QString, qint64> byUid;
    if (!changed.isEmpty() && !m_store.contactsByUid(m_bookId, &byUid))
        return storeError();
    QSet<qint64> claimed; // contacts a card of this download went to
    QSet<QString> delivered;
    for (const QString &path : removed) {
        const auto it = m_itemByPath.constFind(path);
        if (it != m_itemByPath.constEnd()) {
            bool ok = true;
            const ContactValues local = m_store.contactValues(m_bookId, it.value());
            ok = !local[InfoType::Uid].isEmpty();
            if (ok) {
                m_pending.trash.append(it.value());
                ++counts.deleted;
            } else {
                m_pending.forget.append(it.value());
            }
        }
        step();
    }
    for (qsizetype from = 0; from < changed.size(); from += kCardsPerRequest) {
        if (cancelled())
            return {SyncProblem::Cancelled, QString()};
        QStringList paths;
        const qsizetype to = std::min(changed.size(), from + kCardsPerRequest);
        for (qsizetype i = from; i < to; ++i)
            paths.append(urlOf(changed.at(i).path).path(QUrl::FullyEncoded));
        const DavReply reply = m_client.report(m_collection, 1, multigetRequest(paths));
        if (reply.error.failed())
            return reply.error;
        if (reply.status != 207)
            return {SyncProblem::ServerError, QStringLiteral("HTTP %1").arg(reply.status)};
        const DavMultiStatus cards = parseMultiStatus(reply.body);
        if (!cards.ok)
            return {SyncProblem::ServerError, QStringLiteral("unreadable reply")};
        for (const DavResource &r : cards.resources) {
            const QString path = pathOf(r.href);
            if (r.addressData.isEmpty())
                continue; // not delivered: counted below
            if (r.addressData.size() > kMaxCardBytes)
                return {SyncProblem::ServerError, QStringLiteral("a card larger than %1 MB: %2")
                                                      .arg(kMaxCardBytes >> 20)
                                                      .arg(r.href)};
            delivered.insert(path);
            qint64 contactNo = m_itemByPath.value(path, 0);
            ContactValues local;
            bool localKnown = false;
            if (contactNo != 0) {
                local = m_store.contactValues(m_bookId, contactNo);
                localKnown = !local[InfoType::Uid].isEmpty();
                if (!localKnown) {
                    // Deleted here, changed there: the change wins and comes back as a
                    // new contact.
                    m_pending.forget.append(contactNo);
                    contactNo = 0;
                }
            }
            if (contactNo == 0) {
                ContactValues server;
                if (!readContactCard(r.addressData, &server))
                    continue;
                // A card this book sent before an interruption, or one both sides got
                // from the same file: the contact with its UID, when no card holds it.
                const qint64 same = byUid.value(server[InfoType::Uid], 0);
                if (same != 0 && !m_items.contains(same) && !claimed.contains(same)) {
                    contactNo = same;
                    local = m_store.contactValues(m_bookId, same);
                    localKnown = true;
                }
            }
            if (contactNo != 0)
                claimed.insert(contactNo);
            if (!takeServerCard(contactNo, local, localKnown, path, r.etag, r.addressData, nullptr))
                continue;
            step();
        }
        if (!flush())
            return storeError();
    }
    // The token says that everything it listed is here: while a listed card is
    // missing (an error for it, left out of the answer, gone meanwhile), it is not kept,
    // so the next sync asks for the same changes again.
    QStringList missing;
    for (const RemoteCard &card : changed)
        if (!delivered.contains(card.path))
            missing.append(card.path);
    if (!missing.isEmpty()) {
        if (!flush(true))
            return storeError();
        QString named = missing.mid(0, 3).join(QLatin1String(", "));
        if (missing.size() > 3)
            named += QStringLiteral(" and %1 more").arg(missing.size() - 3);
        return {SyncProblem::ServerError,
                QStringLiteral("cards it listed were not delivered: %1").arg(named)};
    }
    m_pending.setToken = m_syncCollection && !token.isEmpty();
    m_pending.syncToken = token;
    if (!flush(true))
        return storeError();
    return {};
}

SyncError SyncRun::fetchCard(const QString &path, QByteArray *card, QString *etag, bool *missing)
{
    *missing = false;
    const DavReply reply = m_client.send("GET", urlOf(path));
    if (reply.status == 404 || reply.status == 410) {
        *missing = true;
        return {};
    }
    if (reply.error.failed())
        return reply.error;
    if (reply.status != 200)
        return {SyncProblem::ServerError, QStringLiteral("HTTP %1").arg(reply.status)};
    *card = reply.body;
    *etag = QString::fromUtf8(reply.etag);
    return {};
}

DavClient::Headers writeHeaders(const CardWrite &write)
{
    if (!write.known)
        return {{"If-None-Match", "*"}};
    if (!write.item.etag.isEmpty())
        return {{"If-Match", write.item.etag.toUtf8()}};
    return {};
}

qint64 SyncRun::startUpload(qint64 contactNo, const SyncItemRow *recorded, CardWrite *write)
{
    write->contactNo = contactNo;
    write->local = m_store.contactValues(m_bookId, contactNo);
    write->known = recorded != nullptr;
    if (write->known)
        write->item = *recorded;
    else
        write->item.href =
            normalizedPath(m_collection.path() + cardFileName(write->local[InfoType::Uid]));
    write->card = contactCard(write->local, m_version);
    return m_client.start("PUT", urlOf(write->item.href), write->card, writeHeaders(*write));
}

SyncError SyncRun::uploadDone(CardWrite write, DavReply reply)
{
    const qint64 contactNo = write.contactNo;
    for (int attempt = 1;; ++attempt) {
        if (reply.status == 200 || reply.status == 201 || reply.status == 204) {
            SyncChanges::Write done;
            done.contactNo = contactNo;
            done.writeValues = false;
            done.item = write.item;
            done.item.etag = QString::fromUtf8(reply.etag);
            done.item.digest = contentDigest(write.local);
            done.card = QString::fromUtf8(write.card);
            m_pending.writes.append(done);
            m_items.insert(contactNo, done.item);
            ++counts.sent;
            return {};
        }
        if (reply.status != 412) {
            if (reply.error.failed())
                return reply.error;
            // The server refuses this card: the others still go.
            ++m_failedWrites;
            m_lastFailedStatus = reply.status;
            return {};
        }
        // Someone changed or created the card meanwhile: take theirs, merge, try again.
        QByteArray serverCard;
        QString etag;
        bool missing = false;
        const SyncError error = fetchCard(write.item.href, &serverCard, &etag, &missing);
        if (error.failed())
            return error;
        if (missing) {
            write.known = false;
        } else {
            if (!flush(true))
                return storeError();
            if (!takeServerCard(contactNo, write.local, true, write.item.href, etag, serverCard,
                                nullptr))
                return {SyncProblem::ServerError,
                        QStringLiteral("unreadable card %1").arg(write.item.href)};
            if (!flush(true))
                return storeError();
            write.item = m_items.value(contactNo);
            write.known = true;
            write.local = m_store.contactValues(m_bookId, contactNo);
            if (contentDigest(write.local) == write.item.digest)
                return {}; // the server's card holds the merge already
        }
        if (attempt == kWriteAttempts)
            break;
        write.card = contactCard(write.local, m_version);
        reply = m_client.send("PUT", urlOf(write.item.href), write.card, writeHeaders(write));
    }
    ++m_failedWrites;
    m_lastFailedStatus = 412;
    return {};
}

qint64 SyncRun::startDelete(const SyncItemRow &item, CardWrite *write)
{
    write->contactNo = item.contactNo;
    write->remove = true;
    write->known = true;
    write->item = item;
    return m_client.start("DELETE", urlOf(item.href), {}, writeHeaders(*write));
}

SyncError SyncRun::deleteDone(const SyncItemRow &item, const DavReply &reply)
{
    if (reply.status == 200 || reply.status == 204 || reply.status == 404 || reply.status == 410) {
        m_pending.forget.append(item.contactNo);
        if (reply.status != 404 && reply.status != 410)
            ++counts.deleted;
        return {};
    }
    if (reply.status == 412) {
        // Changed there after it was deleted here: the change comes back as a contact.
        QByteArray card;
        QString etag;
        bool missing = false;
        const SyncError error = fetchCard(item.href, &card, &etag, &missing);
        if (error.failed())
            return error;
        m_pending.forget.append(item.contactNo);
        if (!missing)
            takeServerCard(0, ContactValues(), false, item.href, etag, card, nullptr);
        return {};
    }
    if (reply.error.failed())
        return reply.error;
    ++m_failedWrites;
    m_lastFailedStatus = reply.status;
    return {};
}

SyncError SyncRun::upload()
{
    // The state in memory is what the download committed: flush keeps it in step. A
    // contact saved after the local changes were looked for goes with the next sync.
    QVector<qint64> numbers;
    if (!m_store.contactNumbers(m_bookId, &numbers))
        return storeError();
    const QSet<qint64> live(numbers.cbegin(), numbers.cend());
    QVector<qint64> toCheck;
    for (qint64 no : std::as_const(numbers)) {
        if (m_toCheck.contains(no) || !m_items.contains(no))
            toCheck.append(no);
    }
    QVector<qint64> toSend;
    if (!changedHere(toCheck, &toSend))
        return storeError();
    QVector<SyncItemRow> toDelete;
    for (const SyncItemRow &item : std::as_const(m_items)) {
        if (!live.contains(item.contactNo))
            toDelete.append(item);
    }
    addSteps(toSend.size() + toDelete.size());
    // Several requests on their way at once, each answer recorded as it comes (a sync
    // stopped at any moment keeps them). Every DELETE is answered before the first PUT
    // goes: a contact sent anew may take the name of a card deleted here.
    QHash<qint64, CardWrite> onTheirWay; // by request
    qsizetype deletesStarted = 0;
    qsizetype sendsStarted = 0;
    int deletesOnTheirWay = 0;
    SyncError failure;
    for (;;) {
        if (cancelled() && !failure.failed())
            failure = {SyncProblem::Cancelled, QString()};
        while (!failure.failed() && onTheirWay.size() < kRequestsInFlight) {
            CardWrite write;
            qint64 request = 0;
            if (deletesStarted < toDelete.size()) {
                request = startDelete(toDelete.at(deletesStarted++), &write);
                ++deletesOnTheirWay;
            } else if (deletesOnTheirWay == 0 && sendsStarted < toSend.size()) {
                const qint64 no = toSend.at(sendsStarted++);
                const auto item = m_items.constFind(no);
                const SyncItemRow recorded = item != m_items.constEnd() ? *item : SyncItemRow();
                request = startUpload(no, item != m_items.constEnd() ? &recorded : nullptr, &write);
            } else {
                break;
            }
            onTheirWay.insert(request, std::move(write));
        }
        if (onTheirWay.isEmpty())
            break;
        qint64 request = 0;
        const DavReply reply = m_client.takeFinished(&request);
        const auto it = onTheirWay.find(request);
        if (it == onTheirWay.end())
            break; // cannot be: every started request is answered
        CardWrite write = std::move(it.value());
        onTheirWay.erase(it);
        if (write.remove)
            --deletesOnTheirWay;
        SyncError error =
            write.remove ? deleteDone(write.item, reply) : uploadDone(std::move(write), reply);
        if (!error.failed() && !flush())
            error = storeError();
        if (error.failed()) {
            // The requests still on their way are answered and recorded all the same.
            if (!failure.failed())
                failure = error;
            continue;
        }
        step();
    }
    m_serverWrites = deletesStarted + sendsStarted;
    return failure;
}

SyncError SyncRun::run()
{
    SyncError error = runSteps();
    // What was done before a failure is recorded all the same.
    if (!flush(true) && !error.failed())
        error = storeError();
    return error;
}

bool SyncRun::changedHere(const QVector<qint64> &numbers, QVector<qint64> *changed)
{
    return m_store.readContacts(m_bookId, numbers, [&](qsizetype i, const ContactValues &values) {
        const auto item = m_items.constFind(numbers.at(i));
        if (item == m_items.constEnd() || item->digest != contentDigest(values))
            changed->append(numbers.at(i));
    });
}

bool SyncRun::findLocalChanges()
{
    QVector<qint64> numbers;
    QVector<qint64> changed;
    if (!m_store.contactNumbers(m_bookId, &numbers) || !changedHere(numbers, &changed))
        return false;
    m_toCheck = QSet<qint64>(changed.cbegin(), changed.cend());
    m_localCount = numbers.size();
    return true;
}

SyncError SyncRun::refuseEmptiedSide(const QList<RemoteCard> &changed, const QStringList &removed)
{
    using When = SyncControl::WhenSideEmptied;
    if (m_control.whenSideEmptied == When::DeleteOnOtherSide || m_items.isEmpty())
        return {};
    qsizetype goneThere = 0;
    for (const QString &path : removed)
        goneThere += m_itemByPath.contains(path) ? 1 : 0;
    const QLocale c = QLocale::c();
    // Everything synced is gone from the server, and nothing came instead.
    if (goneThere == m_items.size() && changed.isEmpty() && m_localCount > 0) {
        serverEmptied = true;
        otherSideHolds = m_localCount;
        return {SyncProblem::SideEmptied,
                QStringLiteral("the address book on the server is empty; %1 contacts here")
                    .arg(c.toString(m_localCount))};
    }
    // Everything synced is gone from here while the server keeps it.
    if (m_localCount == 0 && goneThere < m_items.size()) {
        otherSideHolds = m_items.size() - goneThere;
        return {SyncProblem::SideEmptied,
                QStringLiteral("this address book is empty; %1 cards on the server")
                    .arg(c.toString(otherSideHolds))};
    }
    return {};
}

SyncError SyncRun::runSteps()
{
    // A large address book keeps the server busy with its listing for a while: the
    // local changes are looked for meanwhile. A book that was synced by token asks for
    // the listing before the probe, whose answer only confirms how to ask.
    const bool byTokenBefore = !m_link.syncToken.isEmpty() && !m_control.compareETagsOnly;
    qint64 listing = byTokenBefore ? startListing(true, m_link.syncToken) : 0;
    SyncError error = probeCollection();
    if (error.failed())
        return error;
    if (listing != 0 && !m_syncCollection) {
        m_client.waitFor(listing); // the server no longer offers it
        listing = 0;
    }
    if (listing == 0)
        listing = startListing(m_syncCollection, m_link.syncToken);
    m_client.waitUntilSent(listing);
    if (!loadState() || !findLocalChanges())
        return storeError();
    QList<RemoteCard> changed;
    QStringList removed;
    QString token;
    bool fullListing = false;
    error = listChanges(m_client.waitFor(listing), &changed, &removed, &token, &fullListing);
    if (error.failed())
        return error;
    // An emptied side is more often a mistake (a wrong restore, a merge gone wrong)
    // than a wish to delete everything on the other: it is asked about first.
    error = refuseEmptiedSide(changed, removed);
    if (error.failed())
        return error;
    error = download(changed, removed, token);
    if (error.failed())
        return error;
    error = upload();
    if (error.failed())
        return error;
    if (m_syncCollection && m_serverWrites > 0 && !token.isEmpty()) {
        // The token came with the listing, before this sync's own writes; a change
        // another client made meanwhile would be reported together with them next
        // time, and some servers fold the two (a card sent here and deleted there is
        // then never reported). The changes since it are taken once more: this sync's
        // own are known by their ETags and pass, the others come in, and the token
        // kept is one from after the writes.
        if (!flush(true)) // the writes' items, where the listing looks for them
            return storeError();
        m_link.syncToken = token;
        QList<RemoteCard> after;
        QStringList gone;
        QString newer;
        error = listChanges(m_client.waitFor(startListing(true, token)), &after, &gone, &newer,
                            &fullListing);
        if (error.failed())
            return error;
        error = download(after, gone, newer);
        if (error.failed())
            return error;
    }
    if (m_failedWrites > 0)
        return {SyncProblem::ServerError, QStringLiteral("%1 contacts were refused (HTTP %2)")
                                              .arg(m_failedWrites)
                                              .arg(m_lastFailedStatus)};
    return {};
}

} // namespace

SyncOutcome syncBook(const QString &databasePath, qint64 bookId, const QString &password,
                     const SyncControl &control)
{
    SyncOutcome outcome;
    ContactStore store(databasePath);
    if (!store.open() || !store.checkSchema()) {
        outcome.error = {SyncProblem::StoreError, store.lastError()};
        return outcome;
    }
    if (control.whenSideEmptied == SyncControl::WhenSideEmptied::SendAgain &&
        !store.forgetSyncState(bookId)) {
        outcome.error = {SyncProblem::StoreError, store.lastError()};
        return outcome;
    }
    SyncLinkRow link;
    bool found = false;
    if (!store.syncLink(bookId, &link, &found)) {
        outcome.error = {SyncProblem::StoreError, store.lastError()};
        return outcome;
    }
    if (!found) {
        outcome.error = {SyncProblem::NotLinked, QString()};
        return outcome;
    }
    if (!store.bookExists(bookId)) {
        outcome.error = {SyncProblem::BookDeleted, QString()};
    } else {
        outcome.error = checkServerUrl(QUrl(link.url), link.allowInsecureHttp);
    }
    if (!outcome.error.failed()) {
        DavClient client(link.userName, password, control.timeoutSeconds, control.cancel);
        SyncRun run(store, bookId, link, client, control);
        outcome.error = run.run();
        outcome.counts = run.counts;
        outcome.serverEmptied = run.serverEmptied;
        outcome.otherSideHolds = run.otherSideHolds;
        // What was done before a failure is kept, and recorded with it.
    }
    const qint64 now = outcome.error.failed() ? 0 : QDateTime::currentMSecsSinceEpoch();
    if (!store.saveSyncOutcome(bookId, now, int(outcome.error.problem), outcome.error.detail) &&
        !outcome.error.failed())
        outcome.error = {SyncProblem::StoreError, store.lastError()};
    return outcome;
}
