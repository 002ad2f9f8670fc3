#pragma once
// The window's undo history: the steps recorded since it opened, and the Undo and Redo
// items that name the next one. Undo and redo run their store work off the main thread
// through StoreCommands, one at a time like every store command; the stack moves only
// once the work has succeeded, so it always tells what the store holds.
#include "gui/UndoCommands.h"

#include <QObject>
#include <functional>

class QAction;
class QUndoStack;
class StoreCommands;
class UserPrompts;

class UndoHistory : public QObject
{
    Q_OBJECT
public:
    // The history keeps at least this many steps.
    static constexpr int kDepth = 50;

    UndoHistory(StoreCommands *commands, UserPrompts *prompts, QObject *parent = nullptr);

    // Keeps the texts and enabled states of the two items in step with the history.
    void setActions(QAction *undoAction, QAction *redoAction);
    void retranslate();
    // Asked before an undo or redo: false keeps everything as it is (unsaved edits).
    void setMayChange(std::function<bool()> mayChange) { m_mayChange = std::move(mayChange); }

    // A command succeeded: its step goes on top (and what was undone before is gone).
    void record(const UndoStep &step);
    // Forgets every step: after the trash is emptied there is nothing to bring back.
    void clear();

    int count() const;
    QString undoText() const;
    QString redoText() const;

public Q_SLOTS:
    void undo();
    void redo();

Q_SIGNALS:
    // An undo or redo changed the store: books, list and panel are stale.
    void storeChanged();

private:
    void run(bool undo);
    void discardUndone();
    void updateActions();

    StoreCommands *m_commands;
    UserPrompts *m_prompts;
    QUndoStack *m_stack;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    std::function<bool()> m_mayChange;
};
