#include "sync/BookSync.h"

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

namespace
{

DavClient::Headers writeHeaders(const CardWrite &write)
{
    if (!write.known)
        return {{"If-None-Match", "*"}};
    if (!write.item.etag.isEmpty())
        return {{"If-Match", write.item.etag.toUtf8()}};
    return {};
}

} // namespace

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
            m_here.insert(contactNo, done.item.digest);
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
    // contact saved after the local changes were read goes with the next sync. The
    // upload is planned again from what the download left: a merge may hold values the
    // server's card lacks, and a new contact may have been paired with a new card.
    QVector<qint64> numbers;
    if (!m_store.contactNumbers(m_bookId, &numbers))
        return storeError();
    QHash<qint64, QString> here;
    here.reserve(numbers.size());
    QVector<qint64> toRead;
    for (qint64 no : std::as_const(numbers)) {
        const auto known = m_here.constFind(no);
        if (m_toCheck.contains(no) || known == m_here.constEnd())
            toRead.append(no);
        else
            here.insert(no, known.value());
    }
    if (!readDigests(toRead, &here))
        return storeError();
    m_here = here;
    m_toCheck.clear();
    // Nothing more is known of the server than the download took in.
    const SyncPlan plan = planSync(m_here, ServerListing(), m_items);
    QVector<qint64> toSend;
    QVector<SyncItemRow> toDelete;
    for (const SyncStep &planned : plan.steps) {
        if (planned.action == SyncAction::Upload)
            toSend.append(planned.contactNo);
        else if (planned.action == SyncAction::DeleteThere)
            toDelete.append(m_items.value(planned.contactNo));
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

bool SyncRun::readDigests(const QVector<qint64> &numbers, QHash<qint64, QString> *digests)
{
    return m_store.readContacts(m_bookId, numbers, [&](qsizetype i, const ContactValues &values) {
        digests->insert(numbers.at(i), contentDigest(values));
    });
}

bool SyncRun::readLocalState()
{
    QVector<qint64> numbers;
    m_here.clear();
    m_here.reserve(m_items.size());
    return m_store.contactNumbers(m_bookId, &numbers) && readDigests(numbers, &m_here);
}

SyncError SyncRun::refuseEmptiedSide(const SyncPlan &plan)
{
    if (m_control.whenSideEmptied == SyncControl::WhenSideEmptied::DeleteOnOtherSide ||
        plan.emptied == SyncPlan::Emptied::Neither)
        return {};
    const QLocale c = QLocale::c();
    serverEmptied = plan.emptied == SyncPlan::Emptied::Server;
    otherSideHolds = plan.otherSideHolds;
    if (serverEmptied)
        return {SyncProblem::SideEmptied,
                QStringLiteral("the address book on the server is empty; %1 contacts here")
                    .arg(c.toString(otherSideHolds))};
    return {SyncProblem::SideEmptied, QStringLiteral("this address book is empty; %1 cards on "
                                                     "the server")
                                          .arg(c.toString(otherSideHolds))};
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
    if (!loadState() || !readLocalState())
        return storeError();
    ServerListing there;
    error = readChanges(m_client.waitFor(listing), m_link.syncToken, &there);
    if (error.failed())
        return error;
    const SyncPlan plan = planSync(m_here, there, m_items);
    // An emptied side is more often a mistake (a wrong restore, a merge gone wrong)
    // than a wish to delete everything on the other: it is asked about first.
    error = refuseEmptiedSide(plan);
    if (error.failed())
        return error;
    error = download(plan, there);
    // A server that lists changes a part at a time: the rest, from the token of each part.
    for (int part = 1; !error.failed() && there.truncated && !there.syncToken.isEmpty(); ++part) {
        if (part > kMaxListingParts)
            return {
                SyncProblem::ServerError,
                QStringLiteral("it listed changes in more than %1 parts").arg(kMaxListingParts)};
        const QString since = there.syncToken;
        error = readChanges(m_client.waitFor(startListing(true, since)), since, &there);
        if (!error.failed())
            error = download(planSync(m_here, there, m_items), there);
    }
    if (error.failed())
        return error;
    error = upload();
    if (error.failed())
        return error;
    if (m_syncCollection && m_serverWrites > 0 && !there.syncToken.isEmpty()) {
        // The token came with the listing, before this sync's own writes; a change
        // another client made meanwhile would be reported together with them next
        // time, and some servers fold the two (a card sent here and deleted there is
        // then never reported). The changes since it are taken once more: this sync's
        // own are known by their ETags and pass, the others come in, and the token
        // kept is one from after the writes.
        if (!flush(true)) // the writes' items, where the listing looks for them
            return storeError();
        const QString since = there.syncToken;
        ServerListing after;
        error = readChanges(m_client.waitFor(startListing(true, since)), since, &after);
        if (error.failed())
            return error;
        error = download(planSync(m_here, after, m_items), after);
        if (error.failed())
            return error;
    }
    if (m_failedWrites > 0)
        return {SyncProblem::ServerError, QStringLiteral("%1 contacts were refused (HTTP %2)")
                                              .arg(m_failedWrites)
                                              .arg(m_lastFailedStatus)};
    return {};
}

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
