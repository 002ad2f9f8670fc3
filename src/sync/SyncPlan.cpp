#include "sync/SyncPlan.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <vector>

bool readListing(const DavMultiStatus &answer, const QUrl &collection, bool complete,
                 ServerListing *listing, QString *error)
{
    *listing = ServerListing();
    listing->complete = complete;
    listing->syncToken = answer.syncToken;
    const QString own = normalizedPath(collection.path());
    for (const DavResource &r : answer.resources) {
        const QString path = normalizedPath(resolveHref(collection, r.href).path());
        if (path == own) {
            // RFC 6578: the collection itself answered 507 when the server listed only
            // part of the changes.
            listing->truncated = listing->truncated || r.status == 507;
            continue;
        }
        if (r.isCollection)
            continue;
        // A change that is not this address book's cannot be taken; passed over, it
        // would be lost with the token that names it.
        if (!path.startsWith(own + u'/')) {
            *error = QStringLiteral("it listed a card outside the address book: %1").arg(r.href);
            return false;
        }
        if (r.status == 404 || r.status == 410) {
            listing->removed.append(path);
        } else if (r.status >= 300) {
            *error = QStringLiteral("it answered HTTP %1 for %2").arg(r.status).arg(r.href);
            return false;
        } else {
            listing->cards.insert(path, r.etag);
        }
    }
    // A part of the cards says nothing of those it leaves out.
    if (listing->truncated)
        listing->complete = false;
    return true;
}

namespace
{

enum class There { Unchanged, Changed, Removed };

// The table of one synced contact: how it stands here against how it stands there.
SyncAction decide(bool liveHere, bool changedHere, There there)
{
    if (!liveHere) {
        switch (there) {
        case There::Unchanged:
            return SyncAction::DeleteThere;
        case There::Changed:
            // The change wins over the delete: it comes back as a contact.
            return SyncAction::Download;
        case There::Removed:
            return SyncAction::Forget;
        }
    }
    switch (there) {
    case There::Unchanged:
        return changedHere ? SyncAction::Upload : SyncAction::Nothing;
    case There::Changed:
        return changedHere ? SyncAction::Conflict : SyncAction::Download;
    case There::Removed:
        // Also when changed here: the contact goes to the trash, where the change can
        // be restored from, rather than bringing back what another device deleted.
        return SyncAction::DeleteHere;
    }
    return SyncAction::Nothing;
}

} // namespace

SyncPlan planSync(const QHash<qint64, QString> &here, const ServerListing &there,
                  const QHash<qint64, SyncItemRow> &synced)
{
    SyncPlan plan;
    const QSet<QString> removed(there.removed.cbegin(), there.removed.cend());
    // The listed cards that are synced ones, by the address of their key in the listing:
    // sorted and searched, far cheaper than hashing the paths again for the hundred
    // thousand cards of a full listing.
    std::vector<const QString *> listedSynced;
    listedSynced.reserve(std::min(synced.size(), there.cards.size()));
    qsizetype goneThere = 0;
    qsizetype changedThere = 0;
    for (auto it = synced.constBegin(); it != synced.constEnd(); ++it) {
        const SyncItemRow &item = it.value();
        const auto local = here.constFind(it.key());
        const bool liveHere = local != here.constEnd();
        const bool changedHere = liveHere && local.value() != item.digest;
        There state = There::Unchanged;
        QString etag = item.etag;
        const auto listed = there.cards.constFind(item.href);
        if (listed != there.cards.constEnd()) {
            listedSynced.push_back(&listed.key());
            etag = listed.value();
            // Without an ETag the card cannot be told unchanged: it is read again.
            if (etag.isEmpty() || etag != item.etag) {
                state = There::Changed;
                ++changedThere;
            }
        } else if (there.complete || removed.contains(item.href)) {
            state = There::Removed;
            ++goneThere;
        }
        const SyncAction action = decide(liveHere, changedHere, state);
        if (action == SyncAction::Nothing)
            continue;
        // A card that comes back after its contact was deleted here becomes a new one.
        const qint64 contactNo = action == SyncAction::Download && !liveHere ? qint64(0) : it.key();
        if (contactNo == 0)
            plan.steps.append({SyncAction::Forget, it.key(), item.href, QString()});
        plan.steps.append({action, contactNo, item.href, etag});
    }
    std::sort(listedSynced.begin(), listedSynced.end(), std::less<const QString *>());
    for (auto it = there.cards.constBegin();
         qsizetype(listedSynced.size()) < there.cards.size() && it != there.cards.constEnd();
         ++it) {
        if (std::binary_search(listedSynced.cbegin(), listedSynced.cend(), &it.key(),
                               std::less<const QString *>()))
            continue;
        ++changedThere;
        plan.steps.append({SyncAction::Download, 0, it.key(), it.value()});
    }
    for (auto it = here.constBegin(); it != here.constEnd(); ++it) {
        if (!synced.contains(it.key()))
            plan.steps.append({SyncAction::Upload, it.key(), QString(), QString()});
    }
    // In the order of the contacts, then of the cards: the same plan for the same states.
    std::sort(plan.steps.begin(), plan.steps.end(), [](const SyncStep &a, const SyncStep &b) {
        if (a.contactNo != b.contactNo)
            return a.contactNo < b.contactNo;
        if (a.path != b.path)
            return a.path < b.path;
        return a.action < b.action;
    });
    if (!synced.isEmpty()) {
        if (goneThere == synced.size() && changedThere == 0 && !here.isEmpty()) {
            plan.emptied = SyncPlan::Emptied::Server;
            plan.otherSideHolds = here.size();
        } else if (here.isEmpty() && goneThere < synced.size()) {
            plan.emptied = SyncPlan::Emptied::Here;
            plan.otherSideHolds = synced.size() - goneThere;
        }
    }
    return plan;
}
