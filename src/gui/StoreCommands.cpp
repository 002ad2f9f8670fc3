/*
 * Runs store commands on a BackgroundRunner: each worker opens its own ContactStore on the
 * database path and returns a result, which the done handler turns into signals. beginWork and
 * endWork keep a count of running work. The first beginWork arms a 300 ms timer that shows an
 * indeterminate progress bar, and the last endWork stops the timer and hides the bar if this
 * object showed it. Commands that change the store emit stepDone with their undo step only when
 * they succeed, and before their result signal.
 */
#include "gui/StoreCommands.h"

#include "exchange/DuplicateMerge.h"
#include "gui/BackgroundRunner.h"
#include "i18n/Translator.h"
#include "store/ContactStore.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>

#include <memory>

namespace
{

// What a command gives back: its verdict, a count where it counts, and its
// connection's reason when it failed.
struct Outcome {
    // The defaults read as a failure: a worker that never sets ok reports false, and count -1 is
    // the negative count that contactsCounted treats as not counted.
    bool ok = false;
    qint64 count = -1;
    QString error;
    // A change of groups: the contacts written and what they held before.
    QVector<qint64> numbers = {};
    QVector<ContactValues> before = {};
};

} // namespace

StoreCommands::StoreCommands(const QString &databasePath, BackgroundRunner *runner,
                             QProgressBar *progressBar, QObject *parent)
    : QObject(parent), m_databasePath(databasePath), m_runner(runner), m_progressBar(progressBar),
      m_showBar(new QTimer(this))
{
    // Single shot, 300 ms: the bar appears once per run of overlapping work, and work that ends
    // sooner never shows it.
    m_showBar->setSingleShot(true);
    m_showBar->setInterval(300);
    connect(m_showBar, &QTimer::timeout, this, [this] {
        // An import showing its own progress keeps the bar.
        if (m_progressBar->isVisible())
            return;
        // A range of 0 to 0 makes QProgressBar show a busy indicator with no value.
        m_progressBar->setRange(0, 0);
        m_progressBar->show();
        // Remembered so that endWork hides only a bar this timer showed, never one an import is
        // using.
        m_barShown = true;
    });
}

void StoreCommands::beginWork()
{
    // Post-increment: only the step from 0 to 1 starts the timer. With two overlapping commands,
    // the first starts it and the second only raises the count to 2.
    if (m_busy++ == 0)
        m_showBar->start();
    // Override cursors stack, so each beginWork pushes one and each endWork pops one; the two
    // calls must come in pairs.
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void StoreCommands::endWork()
{
    QApplication::restoreOverrideCursor();
    // Only the last endWork, bringing the count back to 0, stops the timer and the bar; with two
    // jobs, the first end leaves the count at 1 and the bar running.
    if (--m_busy > 0)
        return;
    m_showBar->stop();
    if (m_barShown) {
        m_progressBar->hide();
        // The bar gets back its 0 to 100 range for a use that shows a value, such as an import's
        // progress.
        m_progressBar->setRange(0, 100);
        m_barShown = false;
    }
}

// Each job opens its own store on the database path inside the worker; the path is captured by
// value, so the worker reads no member of this object.
template <typename Work, typename Done> void StoreCommands::run(Work work, Done done)
{
    beginWork();
    m_runner->run(
        [work = std::move(work), path = m_databasePath] {
            ContactStore own(path);
            return work(own);
        },
        [this, done = std::move(done)](const Outcome &outcome) {
            // endWork runs before done, so a handler that starts another command begins its work
            // from the lowered count.
            endWork();
            done(outcome);
        });
}

void StoreCommands::countContacts(qint64 bookId)
{
    run(
        [bookId](ContactStore &own) {
            Outcome counted;
            // On failure the count comes back negative and the error says why; both go out in one
            // signal.
            counted.count = own.countContacts(bookId);
            counted.error = own.lastError();
            return counted;
        },
        [this, bookId](const Outcome &counted) {
            Q_EMIT contactsCounted(bookId, counted.count, counted.error);
        });
}

void StoreCommands::deleteBook(qint64 bookId, const QString &bookName)
{
    // To the trash: the book and its contacts come back with Undo or from the Trash.
    run(
        [bookId](ContactStore &own) {
            Outcome trashed;
            trashed.ok = own.trashBook(bookId);
            trashed.error = own.lastError();
            return trashed;
        },
        [this, bookId, bookName](const Outcome &trashed) {
            // stepDone is emitted first, so handlers of bookDeleted run after the step has been
            // reported.
            if (trashed.ok)
                Q_EMIT stepDone(trashBookStep(bookName, bookId));
            Q_EMIT bookDeleted(trashed.ok, trashed.error);
        });
}

void StoreCommands::deleteContacts(qint64 bookId, const QVector<qint64> &contactNos,
                                   const QString &stepText)
{
    run(
        [bookId, contactNos](ContactStore &own) {
            Outcome trashed;
            trashed.ok = own.trashContacts(bookId, contactNos);
            trashed.error = own.lastError();
            return trashed;
        },
        [this, bookId, contactNos, stepText](const Outcome &trashed) {
            if (trashed.ok)
                Q_EMIT stepDone(trashContactsStep(stepText, bookId, contactNos));
            Q_EMIT contactsDeleted(trashed.ok, trashed.error);
        });
}

void StoreCommands::changeGroups(qint64 bookId, const QVector<qint64> &contactNos,
                                 const QString &group,
                                 const std::function<QStringList(const QStringList &)> &change,
                                 const QString &stepText)
{
    run(
        [bookId, contactNos, group, change](ContactStore &own) {
            Outcome c;
            QVector<qint64> ids = contactNos;
            // No contacts given means every member of `group`: groupMembers fills ids, and a
            // failed lookup short-circuits the && so changeContactGroups never runs. With contacts
            // given, the lookup is skipped.
            c.ok = (!ids.isEmpty() || own.groupMembers(bookId, group, &ids)) &&
                   own.changeContactGroups(bookId, ids, change, &c.numbers, &c.before);
            c.error = own.lastError();
            return c;
        },
        [this, bookId, change, stepText](const Outcome &c) {
            // A change that wrote no contact still succeeds, but it leaves no undo step.
            if (c.ok && !c.numbers.isEmpty())
                Q_EMIT stepDone(groupsStep(stepText, bookId, c.numbers, c.before, change));
            Q_EMIT groupsChanged(c.ok, c.error);
        });
}

void StoreCommands::planDuplicateMerge(qint64 bookId, const ContactList &contacts)
{
    // Folding and hashing every name of a large book takes a while, and so does reading
    // the values of every duplicate; the worker reads a snapshot of the list, which a
    // reload arriving meanwhile cannot pull away.
    beginWork();
    m_runner->run(
        [contacts] {
            // first holds groups of contact numbers whose names are equal, second a name for each
            // group; both go on to planMerge.
            std::pair<QVector<QVector<qint64>>, QStringList> found;
            duplicateNumberGroups(contacts, &found.first, &found.second);
            return found;
        },
        [this, bookId](const std::pair<QVector<QVector<qint64>>, QStringList> &found) {
            endWork();
            // endWork and then planMerge's own beginWork: the busy count drops to 0 and rises
            // again, which restarts the 300 ms bar timer.
            planMerge(bookId, found.first, found.second, false);
        });
}

void StoreCommands::planSelectionMerge(qint64 bookId, const QVector<qint64> &contactNos,
                                       const QString &name)
{
    // The chosen contacts become one group named `name`; selection true tells mergePlanned
    // listeners that the plan came from chosen contacts.
    planMerge(bookId, {contactNos}, {name}, true);
}

void StoreCommands::planMerge(qint64 bookId, const QVector<QVector<qint64>> &numbers,
                              const QStringList &names, bool selection)
{
    // A result type of its own, as the plan carries MergeGroup values rather than a count.
    struct Planned {
        bool ok = false;
        QVector<MergeGroup> groups;
        QString error;
    };
    beginWork();
    m_runner->run(
        [path = m_databasePath, bookId, numbers, names] {
            Planned planned;
            // No groups gives an empty, successful plan without opening a store, which listeners
            // read as no duplicates.
            if (numbers.isEmpty()) {
                planned.ok = true;
                return planned;
            }
            ContactStore own(path);
            // The leading :: calls the free function planMerge, not this member of the same name.
            planned.ok = ::planMerge(own, bookId, numbers, names, &planned.groups);
            planned.error = own.lastError();
            return planned;
        },
        [this, bookId, selection](const Planned &planned) {
            endWork();
            Q_EMIT mergePlanned(bookId, planned.groups, selection, planned.ok, planned.error);
        });
}

void StoreCommands::mergeContacts(qint64 bookId, const QVector<MergeGroup> &groups,
                                  const QString &stepText)
{
    // The worker fills in what each kept contact held, which the undo step needs; the
    // done handler reads it only after the worker has finished.
    auto done = std::make_shared<QVector<MergeGroup>>(groups);
    run(
        [bookId, done](ContactStore &own) {
            Outcome merged;
            qsizetype count = 0;
            // count is how many groups applyMerge got through; on failure, those first `count`
            // groups are the ones handed to undoMerge.
            merged.ok = applyMerge(own, bookId, done.get(), &count);
            merged.error = own.lastError();
            // A merge that stopped half way is taken back, so the store never holds a
            // part of one step.
            if (!merged.ok)
                (void)undoMerge(own, bookId, done->first(count));
            return merged;
        },
        [this, bookId, done, stepText](const Outcome &merged) {
            if (merged.ok)
                Q_EMIT stepDone(mergeStep(stepText, bookId, *done));
            Q_EMIT contactsMerged(merged.ok, merged.error);
        });
}

void StoreCommands::listTrash()
{
    struct Listed {
        bool ok = false;
        QVector<TrashEntry> entries;
        QString error;
    };
    beginWork();
    m_runner->run(
        [path = m_databasePath] {
            Listed listed;
            ContactStore own(path);
            listed.ok = own.listTrash(&listed.entries);
            listed.error = own.lastError();
            return listed;
        },
        [this](const Listed &listed) {
            endWork();
            Q_EMIT trashListed(listed.entries, listed.ok, listed.error);
        });
}

void StoreCommands::restoreFromTrash(const QVector<TrashEntry> &entries)
{
    // Entries with a contact number are gathered by book; entries without one stand for whole
    // books. For example, entries for contacts 7 and 9 of book 3 and for book 5 itself give
    // contactsByBook {3: [7, 9]} and bookIds [5].
    QMap<qint64, QVector<qint64>> contactsByBook;
    QVector<qint64> bookIds;
    for (const TrashEntry &entry : entries) {
        if (entry.contactNo > 0)
            contactsByBook[entry.bookId].append(entry.contactNo);
        else
            bookIds.append(entry.bookId);
    }
    // Flattened in book-id order (QMap iterates sorted) for restoreContacts, which takes the
    // numbers without their books; the by-book map goes to the undo step.
    QVector<qint64> contactNos;
    for (const QVector<qint64> &part : std::as_const(contactsByBook))
        contactNos += part;
    // One step for what one Restore brought back, named after it when it is one entry.
    QString stepText =
        translateText(QStringLiteral("Restore %s Entries"), QString::number(entries.size()));
    // A single entry names the contact or the book in the step; more than one gives the count.
    if (entries.size() == 1) {
        const TrashEntry &entry = entries.constFirst();
        stepText =
            entry.contactNo > 0
                ? translateText(QStringLiteral("Restore “%s”"),
                                composeDisplayName(entry.names.first, entry.names.middle,
                                                   entry.names.last, entry.names.organization))
                : translateText(QStringLiteral("Restore Address Book “%s”"), entry.bookName);
    }
    run(
        [bookIds, contactNos](ContactStore &own) {
            Outcome restored;
            restored.ok = true;
            // Books come back before loose contacts. Once ok is false, the && skips restoreBook
            // for the remaining books, and the check below skips restoreContacts.
            for (qint64 book : bookIds)
                restored.ok = restored.ok && own.restoreBook(book);
            if (restored.ok && !contactNos.isEmpty())
                restored.ok = own.restoreContacts(contactNos);
            // Read once after all the steps; on failure, the last step that ran is the one that
            // failed.
            restored.error = own.lastError();
            return restored;
        },
        [this, bookIds, contactsByBook, stepText](const Outcome &restored) {
            if (restored.ok)
                Q_EMIT stepDone(restoreStep(stepText, bookIds, contactsByBook));
            Q_EMIT trashRestored(restored.ok, restored.error);
        });
}

void StoreCommands::emptyTrash()
{
    // Emptying the trash leaves no undo step; only its result signal goes out.
    run(
        [](ContactStore &own) {
            Outcome emptied;
            emptied.ok = own.emptyTrash();
            emptied.error = own.lastError();
            return emptied;
        },
        [this](const Outcome &emptied) { Q_EMIT trashEmptied(emptied.ok, emptied.error); });
}

void StoreCommands::runStep(const UndoStep::Work &work,
                            std::function<void(bool, const QString &)> done)
{
    // Undo and redo work goes through run like the commands, with the same busy count and bar, but
    // emits no stepDone.
    run(
        [work](ContactStore &own) {
            Outcome ran;
            ran.ok = work(own);
            ran.error = own.lastError();
            return ran;
        },
        [done = std::move(done)](const Outcome &ran) { done(ran.ok, ran.error); });
}
