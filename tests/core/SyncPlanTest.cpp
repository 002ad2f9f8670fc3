// What a sync decides, from the three states alone (here, there, last synced), without
// a server: each row is one contact's situation and the step it must get.
#include "sync/SyncPlan.h"

#include <gtest/gtest.h>

namespace
{

// The book's folder on the server; every card path is built under it, and planText strips it off
// again so that expected plans name only the file.
const QString kBook = QStringLiteral("/dav/ann/book");

// Full server path of a card file, e.g. card("a") gives "/dav/ann/book/a.vcf".
QString card(const char *name)
{
    return kBook + u'/' + QLatin1String(name) + QStringLiteral(".vcf");
}

// The record kept from the last sync for one contact: its number, card path, the ETag the server
// gave then and the digest of its content then, with the braces following SyncItemRow's field
// order.
SyncItemRow synced(qint64 contactNo, const char *name, const char *etag, const char *digest)
{
    return {contactNo, card(name), QLatin1String(etag), QLatin1String(digest)};
}

// Indexes last-sync records by contact number, the form planSync takes; a repeated number keeps
// the later record, since QHash::insert replaces.
QHash<qint64, SyncItemRow> byContact(const QVector<SyncItemRow> &items)
{
    QHash<qint64, SyncItemRow> result;
    for (const SyncItemRow &item : items)
        result.insert(item.contactNo, item);
    return result;
}

// A fixed word for each action, so that a plan reads as plain text; "?" is reached only by a value
// outside the listed cases.
const char *actionName(SyncAction action)
{
    switch (action) {
    case SyncAction::Nothing:
        return "nothing";
    case SyncAction::Upload:
        return "upload";
    case SyncAction::Download:
        return "download";
    case SyncAction::DeleteHere:
        return "delete here";
    case SyncAction::DeleteThere:
        return "delete there";
    case SyncAction::Conflict:
        return "conflict";
    case SyncAction::Forget:
        return "forget";
    }
    return "?";
}

// The plan as "action contact path" lines, paths without the book's folder.
std::string planText(const SyncPlan &plan)
{
    // An empty plan gives the empty string, which is what the cases expecting no step compare
    // against.
    std::string text;
    for (const SyncStep &step : plan.steps) {
        QString path = step.path;
        // Drops the book folder, so "/dav/ann/book/a.vcf" becomes "a.vcf".
        path.remove(kBook + u'/');
        // One line per step: a Download of a new card for contact 0 gives "download 0 b.vcf\n",
        // and an empty path, as for a contact never uploaded, leaves the line at two words,
        // "upload 2\n".
        text += std::string(actionName(step.action)) + ' ' + std::to_string(step.contactNo) +
                (path.isEmpty() ? "" : ' ' + path.toStdString()) + '\n';
    }
    return text;
}

// Contact 1 was synced as a.vcf with ETag "e1" and content "d1".
struct Case {
    const char *name;
    // Contact number to the digest of its content now; a number missing from it means the contact
    // was deleted here.
    QHash<qint64, QString> here;
    // What the server reports: changed cards by path with their ETags, removed paths, and whether
    // the listing is complete.
    ServerListing there;
    // The expected planText output, "" when no step is due.
    const char *plan;
};

// A listing of changes only: a card absent from it counts as unchanged there, and a path in
// removed counts as deleted there; complete keeps ServerListing's default, which everything()
// overrides.
ServerListing changes(QHash<QString, QString> cards, QVector<QString> removed = {})
{
    ServerListing listing;
    listing.cards = std::move(cards);
    listing.removed = std::move(removed);
    return listing;
}

// A complete listing: a synced card missing from it counts as deleted there, as the case "a full
// listing without the card" expects.
ServerListing everything(QHash<QString, QString> cards)
{
    ServerListing listing = changes(std::move(cards));
    listing.complete = true;
    return listing;
}

} // namespace

TEST(SyncPlanTest, EachSituationOfAContactGetsItsStep)
{
    // Contact 9 (z.vcf) stays as synced on both sides: no case empties a side.
    const QHash<qint64, SyncItemRow> last =
        byContact({synced(1, "a", "e1", "d1"), synced(9, "z", "e9", "d9")});
    const QString d1 = QStringLiteral("d1");
    const QString d2 = QStringLiteral("d2");
    const QString e1 = QStringLiteral("e1");
    const QString e2 = QStringLiteral("e2");
    const QString a = card("a");
    // Contact 1's digest d1 and ETag e1 match the last sync, so d2 means changed here and e2
    // changed there; e.g. "deleted here, changed there" has no digest for 1 and e2 for a.vcf, so
    // the card comes down as new contact 0 and the old record is forgotten.
    const Case cases[] = {
        {"unchanged on both sides", {{1, d1}}, changes({}), ""},
        {"changed here", {{1, d2}}, changes({}), "upload 1 a.vcf\n"},
        {"changed there", {{1, d1}}, changes({{a, e2}}), "download 1 a.vcf\n"},
        {"changed on both sides", {{1, d2}}, changes({{a, e2}}), "conflict 1 a.vcf\n"},
        {"deleted there", {{1, d1}}, changes({}, {a}), "delete here 1 a.vcf\n"},
        {"deleted there, changed here: to the trash",
         {{1, d2}},
         changes({}, {a}),
         "delete here 1 a.vcf\n"},
        {"deleted here", {}, changes({}), "delete there 1 a.vcf\n"},
        {"deleted here, changed there: comes back as a new contact",
         {},
         changes({{a, e2}}),
         "download 0 a.vcf\nforget 1 a.vcf\n"},
        {"deleted on both sides", {}, changes({}, {a}), "forget 1 a.vcf\n"},
        {"new here", {{1, d1}, {2, d1}}, changes({}), "upload 2\n"},
        {"new there", {{1, d1}}, changes({{card("b"), e1}}), "download 0 b.vcf\n"},
        {"this sync's own upload listed with the ETag it got", {{1, d1}}, changes({{a, e1}}), ""},
        {"listed without an ETag: read again",
         {{1, d1}},
         changes({{a, QString()}}),
         "download 1 a.vcf\n"},
        {"removal of a card never synced", {{1, d1}}, changes({}, {card("x")}), ""},
        {"a full listing without the card: deleted there",
         {{1, d1}, {2, d1}},
         everything({{card("b"), e1}}),
         "download 0 b.vcf\ndelete here 1 a.vcf\nupload 2\n"},
        {"a full listing with the card as synced", {{1, d1}}, everything({{a, e1}}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Contact 9 is added here unchanged in every case, so that this side never counts as
        // emptied.
        QHash<qint64, QString> here = c.here;
        here.insert(9, QStringLiteral("d9"));
        ServerListing there = c.there;
        // Only a complete listing must name z.vcf with its old ETag; left out of it, contact 9
        // would be deleted there, whereas a changes listing that omits it means no change.
        if (there.complete)
            there.cards.insert(card("z"), QStringLiteral("e9"));
        const SyncPlan plan = planSync(here, there, last);
        EXPECT_EQ(planText(plan), c.plan);
        // With contact 9 on both sides, no case may report an emptied side.
        EXPECT_EQ(plan.emptied, SyncPlan::Emptied::Neither);
    }
}

// Everything synced gone from one side while the other still holds cards: the plan
// says so, with what the other side holds.
TEST(SyncPlanTest, AnEmptiedSideIsNamedWithWhatTheOtherHolds)
{
    const QHash<qint64, SyncItemRow> last =
        byContact({synced(1, "a", "e1", "d1"), synced(2, "b", "e1", "d1")});
    const QString d1 = QStringLiteral("d1");
    const QString a = card("a");
    const QString b = card("b");
    // otherSideHolds is how many contacts or cards the side that was not emptied still holds, and
    // 0 when nothing is emptied; e.g. the first case empties the server while three contacts stay
    // here.
    struct Emptied {
        const char *name;
        QHash<qint64, QString> here;
        ServerListing there;
        SyncPlan::Emptied emptied;
        qint64 otherSideHolds;
    };
    const Emptied cases[] = {
        {"server emptied (full listing)",
         {{1, d1}, {2, d1}, {3, d1}},
         everything({}),
         SyncPlan::Emptied::Server,
         3},
        {"server emptied (changes)",
         {{1, d1}, {2, d1}},
         changes({}, {a, b}),
         SyncPlan::Emptied::Server,
         2},
        {"server emptied, but a new card came",
         {{1, d1}, {2, d1}},
         everything({{card("c"), QStringLiteral("e9")}}),
         SyncPlan::Emptied::Neither,
         0},
        {"one card deleted there",
         {{1, d1}, {2, d1}},
         changes({}, {a}),
         SyncPlan::Emptied::Neither,
         0},
        {"book emptied here", {}, changes({}), SyncPlan::Emptied::Here, 2},
        {"book emptied here, one card deleted there too",
         {},
         changes({}, {a}),
         SyncPlan::Emptied::Here,
         1},
        {"both emptied", {}, everything({}), SyncPlan::Emptied::Neither, 0},
        {"one contact deleted here", {{1, d1}}, changes({}), SyncPlan::Emptied::Neither, 0},
    };
    for (const Emptied &c : cases) {
        SCOPED_TRACE(c.name);
        const SyncPlan plan = planSync(c.here, c.there, last);
        EXPECT_EQ(plan.emptied, c.emptied);
        EXPECT_EQ(plan.otherSideHolds, c.otherSideHolds);
    }
    // Nothing synced yet: a first sync into an empty book is no emptied side.
    EXPECT_EQ(planSync({}, everything({{a, QStringLiteral("e")}}), {}).emptied,
              SyncPlan::Emptied::Neither);
    // The mirror case: contacts here and an empty complete listing there still give no emptied
    // side.
    EXPECT_EQ(planSync({{1, d1}}, everything({}), {}).emptied, SyncPlan::Emptied::Neither);
}

// The same three states give the same plan, in the order of the contacts.
TEST(SyncPlanTest, ThePlanIsTheSameForTheSameStates)
{
    // 500 contacts, all with digest "d" here; even numbers were synced, those divisible by 4 with
    // the same digest and the rest as "old" (changed here); multiples of 3 are listed there with
    // ETag "new", unlike the synced "e", so the mix yields uploads, downloads and conflicts.
    QHash<qint64, QString> here;
    QHash<qint64, SyncItemRow> last;
    ServerListing there;
    for (qint64 no = 1; no <= 500; ++no) {
        const QByteArray name = QByteArray::number(no);
        here.insert(no, QStringLiteral("d"));
        if (no % 2 == 0)
            last.insert(no, synced(no, name.constData(), "e", no % 4 == 0 ? "d" : "old"));
        if (no % 3 == 0)
            there.cards.insert(card(name.constData()), QStringLiteral("new"));
    }
    const SyncPlan first = planSync(here, there, last);
    ASSERT_FALSE(first.steps.isEmpty());
    // A second plan built from the same inputs must read the same, step for step.
    EXPECT_EQ(planText(planSync(here, there, last)), planText(first));
    // Contact numbers never go down; steps for new cards carry number 0 and so come first, as in
    // the full-listing case above.
    for (qsizetype i = 1; i < first.steps.size(); ++i)
        EXPECT_LE(first.steps.at(i - 1).contactNo, first.steps.at(i).contactNo);
}
