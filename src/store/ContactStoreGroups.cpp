// The groups of contacts, and the dates the birthdays read. The store keeps, beside
// each card, a row of its groups ("Groups", one per line), written with every write of
// the card, so that the list reads them with the names and a group filter never parses
// a card.
#include "contact/ContactGroups.h"
#include "store/ContactStore.h"
#include "store/ContactStoreSql.h"
#include "store/SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>

namespace
{

// Must match the 'Groups' literal in the SQL strings below, which name the type inline rather than
// binding this constant.
constexpr const char kGroupsType[] = "Groups";
// Reads every Groups row of one book, at most one per contact as writeGroupsRow keeps it, so that
// groupMembers never parses a card.
constexpr const char kGroupRows[] =
    "SELECT CONTACTNO, INFOVALUE FROM CONTACTS WHERE BOOKNO=?1 AND INFOTYPE='Groups'";

// Birthday rows count only when they hold a value; cards count only if their text contains
// ANNIVERSARY, which LIKE matches without regard to ASCII case.
constexpr const char kDates[] =
    "SELECT CONTACTNO, INFOTYPE, INFOVALUE FROM CONTACTS WHERE BOOKNO=?1 AND "
    "((INFOTYPE='Birthday' AND INFOVALUE<>'') OR "
    "(INFOTYPE='Card' AND INFOVALUE LIKE '%ANNIVERSARY%'))";

// One table's pair: a select of its cards whose columns 3 and 4 feed the trash-only fields, and
// the insert of the matching Groups row.
struct GroupsShape {
    const char *select;
    const char *insert;
};

// The live table comes first and the trash second. For live rows the select yields 0 in columns 3
// and 4, so only the trash insert binds them.
const GroupsShape kGroupTables[] = {
    {"SELECT BOOKNO, CONTACTNO, INFOVALUE, 0, 0 FROM CONTACTS WHERE INFOTYPE='Card'",
     "INSERT INTO CONTACTS (BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE) VALUES (?1, ?2, 'Groups', ?3)"},
    {"SELECT BOOKNO, CONTACTNO, INFOVALUE, DELETEDAT, WITHBOOK FROM TRASH_CONTACTS "
     "WHERE INFOTYPE='Card'",
     "INSERT INTO TRASH_CONTACTS (BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE, DELETEDAT, WITHBOOK) "
     "VALUES (?1, ?2, 'Groups', ?3, ?4, ?5)"},
};

// Collected before any insert, so each select has finished stepping before rows are added to the
// table it reads.
struct PendingGroups {
    qint64 book = 0, contact = 0, deletedAt = 0, withBook = 0;
    QString groups;
};

} // namespace

// The row is derived from the stored card. A card with no groups yields an empty row, which
// deletes any Groups row left from an earlier write.
bool ContactStore::writeGroupsRow(qint64 bookId, qint64 contactNo, const QString &storedCard)
{
    const QString row = groupsRowValue(storedCardGroups(storedCard));
    const QString type = QString::fromLatin1(kGroupsType);
    if (row.isEmpty())
        return runValueStatement(kDeleteValue, bookId, contactNo, type, QString());
    return writeValue(bookId, contactNo, type, row);
}

// Gives every card, live or trashed, its Groups row. upgradeSchema calls it inside its
// transaction, so a failure here rolls back the whole upgrade.
bool ContactStore::giveContactsGroups()
{
    for (const GroupsShape &table : kGroupTables) {
        QList<PendingGroups> pending;
        {
            // The inner block ends this statement's scope before the inserts prepare their own.
            StatementScope s(statement(table.select));
            if (!s)
                return false;
            int rc;
            while ((rc = s->step()) == SQLITE_ROW) {
                const QString row = groupsRowValue(storedCardGroups(s->columnText(2)));
                // Cards without groups get no row at all, as writeGroupsRow leaves them.
                if (!row.isEmpty())
                    pending.append(
                        {s->columnInt(0), s->columnInt(1), s->columnInt(3), s->columnInt(4), row});
            }
            if (rc != SQLITE_DONE)
                return fail();
        }
        for (const PendingGroups &p : std::as_const(pending)) {
            StatementScope s(statement(table.insert));
            if (!s)
                return false;
            s->bind(1, p.book);
            s->bind(2, p.contact);
            s->bind(3, p.groups);
            // Comparing addresses tells the trash entry apart; only its insert has parameters 4
            // and 5.
            if (table.insert == kGroupTables[1].insert) {
                s->bind(4, p.deletedAt);
                s->bind(5, p.withBook);
            }
            if (s->step() != SQLITE_DONE)
                return fail();
        }
    }
    // Sets the file's version inside the same transaction as the rows just written.
    return exec("PRAGMA user_version = 6");
}

bool ContactStore::groupMembers(qint64 bookId, const QString &group, QVector<qint64> *numbers)
{
    numbers->clear();
    StatementScope s(statement(kGroupRows));
    if (!s)
        return false;
    s->bind(1, bookId);
    int rc;
    while ((rc = s->step()) == SQLITE_ROW) {
        if (hasGroup(groupsFromRowValue(s->columnText(1)), group))
            numbers->append(s->columnInt(0));
    }
    if (rc != SQLITE_DONE)
        return fail();
    // Sorting and dropping duplicates gives an ascending list in which a contact with more than
    // one Groups row still appears once.
    std::sort(numbers->begin(), numbers->end());
    numbers->erase(std::unique(numbers->begin(), numbers->end()), numbers->end());
    return true;
}

// Runs in one transaction. changed and before are filled only after a successful commit, in
// matching order: before[i] holds the values changed[i] had.
bool ContactStore::changeContactGroups(
    qint64 bookId, const QVector<qint64> &contactNos,
    const std::function<QStringList(const QStringList &)> &change, QVector<qint64> *changed,
    QVector<ContactValues> *before)
{
    if (!begin())
        return false;
    if (!requireLiveBook(bookId)) {
        rollback();
        return false;
    }
    QVector<qint64> done;
    QVector<ContactValues> was;
    for (qint64 no : contactNos) {
        const ContactValues old = contactValues(bookId, no);
        if (old == ContactValues())
            continue; // gone meanwhile (trashed by another window)
        ContactValues now = old;
        // change maps the current group list to the new one. When setContactGroups returns false,
        // the contact is skipped and left out of changed.
        if (!setContactGroups(&now, change(contactGroups(old))))
            continue;
        // A change of groups is an edit of the card: its REV moves on, as with any edit.
        if (!writeContact(bookId, no, now)) {
            rollback();
            return false;
        }
        done.append(no);
        was.append(old);
    }
    if (!commit())
        return false;
    if (changed)
        *changed = done;
    if (before)
        *before = was;
    return true;
}

// Calls each once per matching row, in no set order; isCard is true for card rows and false for
// Birthday rows.
bool ContactStore::datesOfContacts(
    qint64 bookId,
    const std::function<void(qint64 contactNo, bool isCard, const QString &value)> &each)
{
    StatementScope s(statement(kDates));
    if (!s)
        return false;
    s->bind(1, bookId);
    int rc;
    while ((rc = s->step()) == SQLITE_ROW)
        each(s->columnInt(0), s->columnUtf8(1) == QByteArrayView("Card"), s->columnText(2));
    return rc == SQLITE_DONE || fail();
}
