#pragma once
// The store commands that take seconds on a large book (counting a book, moving
// contacts or a book to the trash, merging duplicates, the trash itself, undo and redo),
// run off the main thread one at a time through connections of their own. Meanwhile the
// busy pointer shows, and the progress bar runs once the work outlasts a moment. Each
// command that changes the store reports its undo step when it has succeeded.
#include "browse/ContactList.h"
#include "gui/UndoCommands.h"
#include "store/ContactStore.h"

#include <QObject>
#include <QVector>
#include <functional>

class BackgroundRunner;
class QProgressBar;
class QTimer;

class StoreCommands : public QObject
{
    Q_OBJECT
public:
    StoreCommands(const QString &databasePath, BackgroundRunner *runner, QProgressBar *progressBar,
                  QObject *parent = nullptr);

    // True while a command (or other work marked with beginWork) runs.
    bool isBusy() const { return m_busy > 0; }

    void countContacts(qint64 bookId);
    // Moves the book and its contacts to the trash.
    void deleteBook(qint64 bookId, const QString &bookName);
    // Moves contacts of one book to the trash; `stepText` names them in the undo history.
    void deleteContacts(qint64 bookId, const QVector<qint64> &contactNos, const QString &stepText);
    // Finds the groups of equal names in a snapshot of the list and works out what each
    // merge keeps (mergePlanned). Nothing changes yet.
    void planDuplicateMerge(qint64 bookId, const ContactList &contacts);
    // The same for exactly these contacts, merged into the first.
    void planSelectionMerge(qint64 bookId, const QVector<qint64> &contactNos, const QString &name);
    // Merges each group into its first contact (the others go to the trash), as one step.
    void mergeContacts(qint64 bookId, const QVector<MergeGroup> &groups, const QString &stepText);

    // Gives each contact the groups change(its groups) returns, as one step; without
    // contacts given, every contact of the book in `group` (a rename or delete).
    void changeGroups(qint64 bookId, const QVector<qint64> &contactNos, const QString &group,
                      const std::function<QStringList(const QStringList &)> &change,
                      const QString &stepText);
    // The trash: what it holds (trashListed), putting entries back, emptying it for good.
    void listTrash();
    void restoreFromTrash(const QVector<TrashEntry> &entries);
    void emptyTrash();

    // Runs a piece of undo or redo work; done(ok, error) on the main thread.
    void runStep(const UndoStep::Work &work, std::function<void(bool, const QString &)> done);

    // Marks other long work (an export) as running, with the same busy signs.
    void beginWork();
    void endWork();

Q_SIGNALS:
    // count is negative when the store could not count; error says why.
    void contactsCounted(qint64 bookId, qint64 count, const QString &error);
    void bookDeleted(bool deleted, const QString &error);
    void contactsDeleted(bool deleted, const QString &error);
    // What a merge would do; `selection` for a merge of chosen contacts. Empty groups:
    // no duplicates. ok false: the values could not be read (error says why).
    void mergePlanned(qint64 bookId, const QVector<MergeGroup> &groups, bool selection, bool ok,
                      const QString &error);
    void contactsMerged(bool merged, const QString &error);
    void groupsChanged(bool changed, const QString &error);
    void trashListed(const QVector<TrashEntry> &entries, bool ok, const QString &error);
    void trashRestored(bool restored, const QString &error);
    void trashEmptied(bool emptied, const QString &error);
    // A command changed the store: its step for the undo history.
    void stepDone(const UndoStep &step);

private:
    template <typename Work, typename Done> void run(Work work, Done done);
    void planMerge(qint64 bookId, const QVector<QVector<qint64>> &numbers, const QStringList &names,
                   bool selection);

    QString m_databasePath;
    BackgroundRunner *m_runner;
    QProgressBar *m_progressBar;
    QTimer *m_showBar;
    bool m_barShown = false;
    int m_busy = 0;
};
