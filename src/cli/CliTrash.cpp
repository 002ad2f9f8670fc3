// The commands that delete contacts and keep the trash.
#include "Cli.h"

namespace
{

// Converting to a fixed offset makes the ISO text end in that offset, which the text of a plain
// local time would leave out.
QString deletedAtText(const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

// positional[0] is the command, and every later word must be a number from 1 up. Repeats are
// dropped, keeping the first order: "delete 5 5 7" gives 5 and 7. On failure, *rc holds the exit
// code and nothing has been changed yet.
bool Cli::contactNumbers(QVector<qint64> *numbers, int *rc)
{
    const QString cmd = m_o.positional.first();
    if (m_o.positional.size() < 2) {
        *rc = fail(ExitUsage, QStringLiteral("%1 takes one or more contact numbers").arg(cmd));
        return false;
    }
    for (const QString &arg : m_o.positional.mid(1)) {
        bool ok = false;
        const qint64 no = arg.toLongLong(&ok);
        if (!ok || no <= 0) {
            *rc = fail(ExitUsage, QStringLiteral("%1 is no contact number").arg(arg));
            return false;
        }
        if (!numbers->contains(no))
            numbers->append(no);
    }
    return true;
}

int Cli::cmdDelete()
{
    QVector<qint64> numbers;
    int rc = ExitOk;
    if (!contactNumbers(&numbers, &rc))
        return rc;
    // The numbers are checked before the book, so a usage error is reported even when no book can
    // be resolved.
    if ((rc = resolveBook()))
        return rc;
    // Every number is checked first: a typing error deletes nothing.
    QVector<NameRow> rows;
    if (!m_store.listNames(m_bookId, &rows))
        return storeFailure(QStringLiteral("delete"));
    QSet<qint64> present;
    for (const NameRow &r : rows)
        present.insert(r.contactNo);
    for (qint64 no : numbers) {
        if (!present.contains(no))
            return notFound(no);
    }
    // Reached only when every number is a contact of this book, so the count printed below is the
    // number of distinct contacts moved.
    if (!m_store.trashContacts(m_bookId, numbers))
        return storeFailure(QStringLiteral("delete"));
    out() << "Moved " << numbers.size() << " contacts to the trash\n";
    return ExitOk;
}

// When something was deleted, in the person's own time zone, with its offset.
int Cli::cmdTrash()
{
    if (m_o.positional.size() != 1)
        return fail(ExitUsage, QStringLiteral("trash takes no arguments"));
    QVector<TrashEntry> entries;
    // m_o.bookId is 0 when --book-id is not given, and it is passed as it stands.
    if (!m_store.listTrash(&entries, m_o.bookId))
        return storeFailure(QStringLiteral("trash"));
    for (const TrashEntry &e : entries) {
        // An entry with contact number 0 stands for a whole deleted book. restore and empty-trash
        // tell books from contacts the same way.
        if (e.contactNo == 0)
            out() << "book " << e.bookId << '\t' << oneCell(e.bookName) << " (" << e.contactCount
                  << " contacts)";
        else
            out() << e.contactNo << '\t'
                  << oneCell(composeDisplayName(e.names.first, e.names.middle, e.names.last,
                                                e.names.organization));
        out() << '\t' << deletedAtText(e.deletedAt) << '\n';
    }
    return ExitOk;
}

int Cli::cmdRestore()
{
    QVector<TrashEntry> entries;
    if (!m_store.listTrash(&entries))
        return storeFailure(QStringLiteral("restore"));
    // With --book, the whole book is restored, and any contact numbers given are refused.
    if (m_o.trashedBookId != 0) {
        if (m_o.positional.size() != 1)
            return fail(ExitUsage, QStringLiteral("restore --book takes no contact numbers"));
        // Searches among the book entries only, so that a contact of that book in the trash does
        // not count as the book.
        const auto book = std::find_if(entries.cbegin(), entries.cend(), [&](const TrashEntry &e) {
            return e.contactNo == 0 && e.bookId == m_o.trashedBookId;
        });
        if (book == entries.cend())
            return fail(ExitUsage,
                        QStringLiteral("book %1 is not in the trash").arg(m_o.trashedBookId));
        if (!m_store.restoreBook(m_o.trashedBookId))
            return storeFailure(QStringLiteral("restore"));
        out() << "Restored book " << book->bookId << '\t' << oneCell(book->bookName) << " ("
              << book->contactCount << " contacts)\n";
        return ExitOk;
    }
    QVector<qint64> numbers;
    int rc = ExitOk;
    if (!contactNumbers(&numbers, &rc))
        return rc;
    // Every number must be in the trash before any is restored, so one wrong number restores
    // nothing.
    for (qint64 no : numbers) {
        const bool listed = std::any_of(entries.cbegin(), entries.cend(),
                                        [no](const TrashEntry &e) { return e.contactNo == no; });
        if (!listed)
            return fail(ExitUsage, QStringLiteral("contact %1 is not in the trash").arg(no));
    }
    if (!m_store.restoreContacts(numbers))
        return storeFailure(QStringLiteral("restore"));
    out() << "Restored " << numbers.size() << " contacts\n";
    return ExitOk;
}

int Cli::cmdEmptyTrash()
{
    // --yes is checked before the arguments, so without it the reply is always the request for
    // --yes.
    if (!m_o.yes)
        return fail(ExitUsage, QStringLiteral("empty-trash deletes for good: add --yes"));
    if (m_o.positional.size() != 1)
        return fail(ExitUsage, QStringLiteral("empty-trash takes no arguments"));
    QVector<TrashEntry> entries;
    if (!m_store.listTrash(&entries))
        return storeFailure(QStringLiteral("empty-trash"));
    // Counted before the trash is emptied, since nothing is left to count afterwards. A trashed
    // book adds its contactCount; each trashed contact adds one.
    qint64 contacts = 0, books = 0;
    for (const TrashEntry &e : entries) {
        if (e.contactNo == 0) {
            ++books;
            contacts += e.contactCount;
        } else {
            ++contacts;
        }
    }
    if (!m_store.emptyTrash())
        return storeFailure(QStringLiteral("empty-trash"));
    out() << "Deleted " << contacts << " contacts and " << books << " books for good\n";
    return ExitOk;
}

// Contact numbers are never reused, so a number that is in no list is a typing error
// or a contact deleted meanwhile: one line that says so, as scripts expect it.
