/*
 * Carries out one sync of one book against a CardDAV collection. It probes the collection, lists
 * the server's changes and downloads the planned cards, merging each with its local contact. Local
 * changes are queued in m_pending and committed in batches by flush. m_items and m_itemByPath
 * mirror the stored sync rows; apart from loadState, they change only through rememberCommitted
 * after a commit succeeds, so memory never runs ahead of the store. The counts are adjusted as
 * writes are queued and merged again.
 */
#include "sync/SyncRun.h"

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

bool SyncRun::loadState()
{
    QVector<SyncItemRow> items;
    // On a failed read the maps are left as they were, since they are cleared only after it
    // succeeds.
    if (!m_store.syncItems(m_bookId, &items))
        return false;
    m_items.clear();
    m_itemByPath.clear();
    // If two rows share an href, the later one wins in m_itemByPath.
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
    // Nothing is pending: no card writes, trash or forget entries, and no token to store.
    if (size == 0 && !m_pending.setToken)
        return true;
    // Without force, changes collect until there are 100 of them or 2000 ms have passed since the
    // last commit. For example, 40 writes after 500 ms wait, while the same 40 after 2100 ms are
    // committed.
    if (!force && size < kWritesPerCommit && m_sinceCommit.elapsed() < kMaxMsBetweenCommits)
        return true;
    // Writes whose contact was saved between the read and this commit are left out and named in
    // changedMeanwhile.
    bool ok = m_store.applySyncChanges(m_bookId, &m_pending);
    if (ok)
        rememberCommitted(m_pending);
    // Each pass merges the left-out writes again with what is stored now and commits them. With
    // kWriteAttempts at 3, there are at most two such passes, and the third pass gives up.
    for (int attempt = 1; ok && !m_pending.changedMeanwhile.isEmpty(); ++attempt) {
        if (attempt == kWriteAttempts) {
            // The server's token went in with the rest; without these cards it must not
            // stand, or the next sync would never ask for them again.
            m_keptChanging = true;
            // Only the token is committed here, taken from the link the sync started with, so the
            // newer token from the first commit is replaced. If this commit fails, m_keptChanging
            // is reset so storeError reports the store's own message.
            SyncChanges token;
            token.setToken = m_syncCollection;
            token.syncToken = m_link.syncToken;
            if (!m_store.applySyncChanges(m_bookId, &token))
                m_keptChanging = false;
            ok = false;
            break;
        }
        // Collected before m_pending is reset, because mergeAgain needs their cards and hrefs.
        QVector<SyncChanges::Write> stale;
        for (const SyncChanges::Write &write : std::as_const(m_pending.writes)) {
            if (m_pending.changedMeanwhile.contains(write.contactNo))
                stale.append(write);
        }
        // Emptied first because takeServerCard appends its new writes to m_pending.
        m_pending = SyncChanges();
        mergeAgain(stale);
        ok = m_store.applySyncChanges(m_bookId, &m_pending);
        if (ok)
            rememberCommitted(m_pending);
    }
    // Cleared and the timer restarted on failure too, so the next flush starts a fresh batch.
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
        // A write with a conflict copy was counted as a conflict once already.
        if (!write.conflictCopy[InfoType::Uid].isEmpty())
            --counts.conflicts;
        const ContactValues local = m_store.contactValues(m_bookId, write.contactNo);
        // An empty UID means the contact no longer exists.
        if (local[InfoType::Uid].isEmpty()) {
            // Deleted meanwhile: the server's card comes back as a contact of its own.
            m_pending.forget.append(write.contactNo);
            // Number 0 with localKnown false makes the card a contact of its own; forget drops the
            // old number's sync row in the same commit.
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
    // Trashed and forgotten contacts no longer have a card on record.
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
    // The old path is unindexed only while it still points at this contact, so a contact that has
    // since taken that path keeps it.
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
    // Unknown contacts are left alone.
    if (old == m_items.constEnd())
        return;
    if (m_itemByPath.value(old->href) == contactNo)
        m_itemByPath.remove(old->href);
    m_items.erase(old);
}

SyncError SyncRun::probeCollection()
{
    // Depth 0 asks about the collection alone, so the first resource answered is taken to be the
    // collection itself.
    const DavReply reply = m_client.propfind(m_collection, 0, collectionPropertiesRequest());
    if (reply.error.failed())
        return reply.error;
    if (reply.status != 207)
        return {SyncProblem::NotAnAddressBook, QStringLiteral("HTTP %1").arg(reply.status)};
    const DavMultiStatus status = parseMultiStatus(reply.body);
    if (!status.ok || status.resources.isEmpty() || !status.resources.first().isAddressBook)
        return {SyncProblem::NotAnAddressBook, m_collection.toString()};
    const DavResource &self = status.resources.first();
    // sync-collection is used only when the server lists it and the control does not ask for ETag
    // comparison.
    m_syncCollection = self.syncCollection && !m_control.compareETagsOnly;
    // RFC 6352: 3.0 unless the server names what it takes. 4.0 when it takes it.
    m_version = self.addressDataVersions.contains(QLatin1String("4.0")) ? VCardVersion::V40
                                                                        : VCardVersion::V30;
    return {};
}

qint64 SyncRun::startListing(bool bySyncCollection, const QString &since)
{
    // PROPFIND needs Depth 1 to list each card. The sync-collection REPORT uses Depth 0 and gets
    // its depth from sync-level. Both wait timeoutSeconds × 10.
    if (!bySyncCollection)
        return m_client.start("PROPFIND", m_collection, etagsRequest(), {{"Depth", "1"}},
                              listingTimeout());
    return m_client.start("REPORT", m_collection, syncCollectionRequest(since), {{"Depth", "0"}},
                          listingTimeout());
}

SyncError SyncRun::readChanges(DavReply reply, const QString &since, ServerListing *listing)
{
    // The listing names every card when it is a PROPFIND or a sync-collection without a token.
    bool complete = !m_syncCollection || since.isEmpty();
    // A token the server no longer knows: start over with a full listing.
    if (!complete && (reply.status == 400 || reply.status == 403 || reply.status == 409)) {
        // The retry asks with an empty token, so the answer is complete, and synced cards it does
        // not list are taken as removed. Its own error and status are checked below.
        reply = m_client.waitFor(startListing(true, QString()));
        complete = true;
    }
    if (reply.error.failed())
        return reply.error;
    if (reply.status != 207)
        return {SyncProblem::ServerError, QStringLiteral("HTTP %1").arg(reply.status)};
    const DavMultiStatus answer = parseMultiStatus(reply.body);
    if (!answer.ok)
        return {SyncProblem::ServerError, QStringLiteral("unreadable reply")};
    QString why;
    if (!readListing(answer, m_collection, complete, listing, &why))
        return {SyncProblem::ServerError, why};
    // A PROPFIND answer carries no token, so none is stored from it.
    if (!m_syncCollection)
        listing->syncToken.clear();
    return {};
}

bool SyncRun::takeServerCard(qint64 contactNo, const ContactValues &local, bool localKnown,
                             const QString &path, const QString &etag, const QByteArray &card,
                             ContactValues *merged)
{
    ContactValues server;
    // An unreadable card queues nothing and returns false.
    if (!readContactCard(card, &server))
        return false;
    SyncChanges::Write write;
    write.contactNo = contactNo;
    write.item.href = path;
    write.item.etag = etag;
    write.item.digest = contentDigest(server);
    write.card = QString::fromUtf8(card);
    // Existing contacts are checked at commit against readBefore, so a contact saved meanwhile is
    // left out and shows up in changedMeanwhile.
    write.checkUnchanged = contactNo != 0;
    write.readBefore = local;
    ContactValues result = server;
    const auto item = m_items.constFind(contactNo);
    // A new contact (number 0) takes the server's values as they are.
    if (contactNo != 0 && localKnown) {
        const bool recorded = item != m_items.constEnd();
        // A contact matched by UID with no sync row counts as changed here, so it is merged with
        // an empty base.
        const bool changedHere = !recorded || contentDigest(local) != item->digest;
        // Equal content writes only the sync row; the contact's values are not written again.
        if (sameContent(local, server)) {
            result = local;
            write.writeValues = false;
        } else if (!changedHere) {
            result = server;
        } else {
            ContactValues base;
            QString baseCard;
            // The base is the card last synced; without one the merge starts from empty values.
            if (recorded && m_store.syncItemCard(m_bookId, contactNo, &baseCard))
                readContactCard(baseCard.toUtf8(), &base);
            int conflicts = 0;
            result = threeWayMerge(base, local, server, &conflicts);
            if (conflicts > 0) {
                // The local version stays restorable from the trash, as a contact of
                // its own that the server never saw.
                write.conflictCopy = local;
                write.conflictCopy[InfoType::Uid] = newContactUid();
                ++counts.conflicts;
            }
            // A new revision is set only when the merge differs from the server's card, which is
            // the case where this side must send it back.
            if (!sameContent(result, server))
                result[InfoType::Revision] = revisionStamp();
        }
    }
    if (write.writeValues) {
        // A merge that leaves the UID empty takes the server's UID.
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

void SyncRun::deleteHere(const SyncStep &planned)
{
    // Only a DeleteHere whose contact still exists goes to the trash. A Forget, or a contact
    // already deleted here, only drops its sync row.
    if (planned.action == SyncAction::DeleteHere) {
        // Deleted here meanwhile: nothing left to put in the trash.
        const ContactValues local = m_store.contactValues(m_bookId, planned.contactNo);
        if (!local[InfoType::Uid].isEmpty()) {
            m_pending.trash.append(planned.contactNo);
            ++counts.deleted;
            return;
        }
    }
    m_pending.forget.append(planned.contactNo);
}

SyncError SyncRun::download(const SyncPlan &plan, const ServerListing &listing)
{
    QHash<QString, const SyncStep *> toFetch; // by path
    QStringList paths;
    QVector<const SyncStep *> toDelete;
    for (const SyncStep &planned : plan.steps) {
        // Deletions are queued before any card is fetched, so they commit with the first batch.
        if (planned.action == SyncAction::DeleteHere || planned.action == SyncAction::Forget) {
            toDelete.append(&planned);
        } else if (planned.action == SyncAction::Download ||
                   planned.action == SyncAction::Conflict) {
            toFetch.insert(planned.path, &planned);
            paths.append(planned.path);
        }
    }
    addSteps(toDelete.size() + paths.size());
    for (const SyncStep *planned : std::as_const(toDelete)) {
        deleteHere(*planned);
        step();
    }
    QHash<QString, qint64> byUid;
    // The UID index is read only when a card is to be fetched.
    if (!paths.isEmpty() && !m_store.contactsByUid(m_bookId, &byUid))
        return storeError();
    // claimed stops two cards from landing on the same contact in one download. delivered stops a
    // card that is answered twice from being taken twice.
    QSet<qint64> claimed; // contacts a card of this download went to
    QSet<QString> delivered;
    for (qsizetype from = 0; from < paths.size(); from += kCardsPerRequest) {
        if (cancelled())
            return {SyncProblem::Cancelled, QString()};
        QStringList encoded;
        const qsizetype to = std::min(paths.size(), from + kCardsPerRequest);
        for (qsizetype i = from; i < to; ++i)
            encoded.append(urlOf(paths.at(i)).path(QUrl::FullyEncoded));
        const DavReply reply = m_client.report(m_collection, 1, multigetRequest(encoded));
        if (reply.error.failed())
            return reply.error;
        if (reply.status != 207)
            return {SyncProblem::ServerError, QStringLiteral("HTTP %1").arg(reply.status)};
        const DavMultiStatus cards = parseMultiStatus(reply.body);
        if (!cards.ok)
            return {SyncProblem::ServerError, QStringLiteral("unreadable reply")};
        for (const DavResource &r : cards.resources) {
            const QString path = pathOf(r.href);
            const SyncStep *planned = toFetch.value(path);
            if (!planned || r.addressData.isEmpty() || delivered.contains(path))
                continue; // not asked for, or not delivered: counted below
            // With kMaxCardBytes at 20 << 20, the message reads "larger than 20 MB".
            if (r.addressData.size() > kMaxCardBytes)
                return {SyncProblem::ServerError, QStringLiteral("a card larger than %1 MB: %2")
                                                      .arg(kMaxCardBytes >> 20)
                                                      .arg(r.href)};
            delivered.insert(path);
            qint64 contactNo = planned->contactNo;
            ContactValues local;
            bool localKnown = false;
            if (contactNo != 0) {
                local = m_store.contactValues(m_bookId, contactNo);
                localKnown = !local[InfoType::Uid].isEmpty();
                if (!localKnown) {
                    // Deleted here meanwhile, changed there: the change wins and comes
                    // back as a new contact.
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
                // A UID match is used only for a contact that has no card on record and was not
                // already claimed by another card here.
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
        // Not forced: the batch commits only when flush's count or time limit is reached.
        if (!flush())
            return storeError();
    }
    // The token says that everything it listed is here: while a listed card is
    // missing (an error for it, left out of the answer, gone meanwhile), it is not kept,
    // so the next sync asks for the same changes again.
    QStringList missing;
    for (const QString &path : std::as_const(paths))
        if (!delivered.contains(path))
            missing.append(path);
    if (!missing.isEmpty()) {
        // The delivered cards are kept, but no token is set, so the next listing repeats the same
        // changes.
        if (!flush(true))
            return storeError();
        // Up to three paths are named. For example, five missing paths give "a, b, c and 2 more".
        QString named = missing.mid(0, 3).join(QLatin1String(", "));
        if (missing.size() > 3)
            named += QStringLiteral(" and %1 more").arg(missing.size() - 3);
        return {SyncProblem::ServerError,
                QStringLiteral("cards it listed were not delivered: %1").arg(named)};
    }
    // The token is stored only with sync-collection and a non-empty token, in the same forced
    // commit as the last writes.
    m_pending.setToken = m_syncCollection && !listing.syncToken.isEmpty();
    m_pending.syncToken = listing.syncToken;
    if (!flush(true))
        return storeError();
    return {};
}

SyncError SyncRun::fetchCard(const QString &path, QByteArray *card, QString *etag, bool *missing)
{
    *missing = false;
    const DavReply reply = m_client.send("GET", urlOf(path));
    // 404 and 410 count as a missing card, not a failure, and are checked before the reply's
    // error.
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
