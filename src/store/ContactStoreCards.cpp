// The upgrade that gives every contact its card (schema 5): a file of an older
// Pennacard holds the seventeen fields and, beside them, the properties it kept
// ("Extra"); each contact, in the book and in the trash, gets a card built from both.
#include "contact/ContactCard.h"
#include "store/ContactStore.h"
#include "store/SqliteStatement.h"

#include <sqlite3.h>

namespace
{

struct TableShape {
    const char *select; // rows of every contact, one contact's rows together
    const char *insert; // the card of one contact
    const char *dropKept;
};

// The trash keeps when each contact went and whether its book went with it: the card
// takes the same.
const TableShape kTables[] = {
    {"SELECT BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE, 0, 0 FROM CONTACTS "
     "ORDER BY BOOKNO, CONTACTNO, ID",
     "INSERT INTO CONTACTS (BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE) VALUES (?1, ?2, 'Card', ?3)",
     "DELETE FROM CONTACTS WHERE INFOTYPE='Extra'"},
    {"SELECT BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE, DELETEDAT, WITHBOOK FROM TRASH_CONTACTS "
     "ORDER BY BOOKNO, CONTACTNO, ID",
     "INSERT INTO TRASH_CONTACTS (BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE, DELETEDAT, WITHBOOK) "
     "VALUES (?1, ?2, 'Card', ?3, ?4, ?5)",
     "DELETE FROM TRASH_CONTACTS WHERE INFOTYPE='Extra'"},
};

struct PendingCard {
    qint64 book = 0, contact = 0, deletedAt = 0, withBook = 0;
    QString card;
};

} // namespace

bool ContactStore::giveContactsCards()
{
    for (const TableShape &table : kTables) {
        // Read first, write after: SQLite does not promise what a statement sees of rows
        // written while it steps.
        QList<PendingCard> cards;
        {
            StatementScope s(statement(table.select));
            if (!s)
                return false;
            ContactValues values;
            QString kept;
            PendingCard current;
            bool any = false;
            auto flush = [&] {
                if (!any)
                    return;
                current.card = joinCard(cardFromFields(values, parseExtraProperties(kept)));
                cards.append(current);
                values = ContactValues();
                kept.clear();
            };
            int rc;
            while ((rc = s->step()) == SQLITE_ROW) {
                const qint64 book = s->columnInt(0), contact = s->columnInt(1);
                if (!any || book != current.book || contact != current.contact) {
                    flush();
                    current = PendingCard{book, contact, s->columnInt(4), s->columnInt(5), {}};
                    any = true;
                }
                const QString type = s->columnText(2);
                InfoType t;
                if (type == QLatin1String("Extra"))
                    kept = s->columnText(3);
                else if (infoTypeFromName(type, &t) && values[t].isEmpty())
                    values[t] = s->columnText(3);
            }
            if (rc != SQLITE_DONE)
                return fail();
            flush();
        }
        for (const PendingCard &c : std::as_const(cards)) {
            StatementScope s(statement(table.insert));
            if (!s)
                return false;
            s->bind(1, c.book);
            s->bind(2, c.contact);
            s->bind(3, c.card);
            if (table.insert == kTables[1].insert) {
                s->bind(4, c.deletedAt);
                s->bind(5, c.withBook);
            }
            if (s->step() != SQLITE_DONE)
                return fail();
        }
        if (!exec(table.dropKept))
            return false;
    }
    return exec("PRAGMA user_version = 5");
}
