#pragma once
// The window's undoable steps. A step is what a command changed in the store, told as
// two pieces of store work: one that takes the change back and one that makes it again.
// The command itself ran before the step was recorded (in the background where it does),
// so pushing a step never repeats it; UndoHistory runs each later direction off the
// main thread through StoreCommands.
#include "contact/InfoType.h"
#include "exchange/DuplicateMerge.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUndoCommand>
#include <QVector>
#include <functional>

class ContactStore;

struct UndoStep {
    // Store work on a connection of its own; false, with the store's lastError, on failure.
    using Work = std::function<bool(ContactStore &)>;
    QString text; // what the step did, as the Undo and Redo items name it
    Work undo;
    Work redo;
    // Run when an undone step leaves the history without its redo: lets go of what the
    // undo kept for it. Most steps keep nothing.
    Work discard;
};

// A save: undo writes the values the contact had, or trashes the contact the save created.
UndoStep saveContactStep(qint64 bookId, qint64 contactNo, bool created, const ContactValues &before,
                         const ContactValues &after);
// Contacts moved to the trash; undo restores them. `text` names what went.
UndoStep trashContactsStep(const QString &text, qint64 bookId, const QVector<qint64> &contactNos);
// A book moved to the trash with its contacts; undo restores it.
UndoStep trashBookStep(const QString &bookName, qint64 bookId);
// Books and contacts (by book) restored from the trash together; undo trashes them again.
UndoStep restoreStep(const QString &text, const QVector<qint64> &bookIds,
                     const QMap<qint64, QVector<qint64>> &contactsByBook);
// Groups merged into their first contact; undo restores the others and the kept
// contact's own values.
UndoStep mergeStep(const QString &text, qint64 bookId, const QVector<MergeGroup> &groups);
// A whole import, by book: undo takes the imported contacts out without listing them in
// the trash (ContactStore::holdForRedo) and gives the contacts it updated their values
// from before; redo brings the one back and updates the other again.
// `count` counts both.
UndoStep importStep(qsizetype count, const QMap<qint64, QVector<qint64>> &byBook,
                    const QMap<qint64, QVector<qint64>> &updatedByBook = {},
                    const QMap<qint64, QVector<ContactValues>> &updatedBeforeByBook = {});

// Contacts given or taken a group, or a group renamed or deleted: undo gives the
// contacts their cards from before, redo changes their groups again.
UndoStep groupsStep(const QString &text, qint64 bookId, const QVector<qint64> &contactNos,
                    const QVector<ContactValues> &before,
                    const std::function<QStringList(const QStringList &)> &change);

// The QUndoStack entry of a step. Its redo() and undo() change nothing: the command ran
// before the push, and UndoHistory runs the store work before it moves the stack.
class StoreUndoCommand : public QUndoCommand
{
public:
    explicit StoreUndoCommand(UndoStep step);
    const UndoStep &step() const { return m_step; }
    void undo() override {}
    void redo() override {}

private:
    UndoStep m_step;
};
