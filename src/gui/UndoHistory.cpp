/*
 * Wraps a QUndoStack whose commands change nothing themselves. record pushes a step whose command
 * has already run. undo and redo hand the step's store work to StoreCommands and move the stack
 * only in the callback, once that work has succeeded. updateActions keeps the two items' texts and
 * enabled states in step with the stack's index and clean state. Before a push or a clear,
 * discardUndone runs the discard work of the steps above the index, since the stack drops them
 * without telling their steps.
 */
#include "gui/UndoHistory.h"

#include "gui/StoreCommands.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"
#include "store/ContactStore.h"

#include <QAction>
#include <QUndoStack>

UndoHistory::UndoHistory(StoreCommands *commands, UserPrompts *prompts, QObject *parent)
    : QObject(parent), m_commands(commands), m_prompts(prompts), m_stack(new QUndoStack(this))
{
    setObjectName(QStringLiteral("undoHistory"));
    // Beyond kDepth steps, QUndoStack drops the oldest command.
    m_stack->setUndoLimit(kDepth);
    connect(m_stack, &QUndoStack::indexChanged, this, &UndoHistory::updateActions);
    connect(m_stack, &QUndoStack::cleanChanged, this, &UndoHistory::updateActions);
    // What undos held for redos that never came, when the window last closed.
    m_commands->runStep([](ContactStore &store) { return store.dropHeldForRedo(); },
                        [](bool, const QString &) {});
}

// A new step drops every undone one from the stack, as clearing it does: what their
// undos held for a redo goes for good.
void UndoHistory::discardUndone()
{
    // The commands from index up to count are the undone ones: with count 5 and index 3, commands
    // 3 and 4 are discarded. Each discard is queued as a store step of its own.
    for (int i = m_stack->index(); i < m_stack->count(); ++i) {
        const auto *command = dynamic_cast<const StoreUndoCommand *>(m_stack->command(i));
        if (command && command->step().discard)
            m_commands->runStep(command->step().discard, [](bool, const QString &) {});
    }
}

void UndoHistory::setActions(QAction *undoAction, QAction *redoAction)
{
    m_undoAction = undoAction;
    m_redoAction = redoAction;
    connect(m_undoAction, &QAction::triggered, this, &UndoHistory::undo);
    connect(m_redoAction, &QAction::triggered, this, &UndoHistory::redo);
    updateActions();
}

void UndoHistory::retranslate()
{
    updateActions();
}

void UndoHistory::record(const UndoStep &step)
{
    discardUndone();
    m_stack->push(new StoreUndoCommand(step));
    updateActions();
}

void UndoHistory::clear()
{
    discardUndone();
    m_stack->clear();
    updateActions();
}

int UndoHistory::count() const
{
    return m_stack->count();
}

QString UndoHistory::undoText() const
{
    return m_stack->undoText();
}

QString UndoHistory::redoText() const
{
    return m_stack->redoText();
}

void UndoHistory::undo()
{
    run(true);
}

void UndoHistory::redo()
{
    run(false);
}

void UndoHistory::run(bool undo)
{
    // The mayChange question is asked only while the store is idle, so a busy store beeps below
    // without any prompt.
    if (m_mayChange && !m_commands->isBusy() && !m_mayChange())
        return;
    // Undo runs the command below the index and redo the one at it: with index 3, undo runs
    // command 2 and redo runs command 3. At either end there is no command, and the request beeps.
    const int index = m_stack->index() - (undo ? 1 : 0);
    const auto *command = dynamic_cast<const StoreUndoCommand *>(m_stack->command(index));
    // Store commands run one at a time; an undo asked for meanwhile is refused.
    if (!command || m_commands->isBusy()) {
        m_prompts->beep();
        return;
    }
    const UndoStep::Work work = undo ? command->step().undo : command->step().redo;
    m_commands->runStep(work, [this, undo, index](bool ok, const QString &error) {
        // The stack may have been cleared meanwhile; only the step that ran moves it.
        if (ok && m_stack->index() == index + (undo ? 1 : 0)) {
            if (undo)
                m_stack->undo();
            else
                m_stack->redo();
        }
        if (!ok) {
            m_prompts->showError(
                translateText(undo ? QStringLiteral("The step could not be undone: %s")
                                   : QStringLiteral("The step could not be redone: %s"),
                              error));
        }
        // Emitted on failure as well, since work that stops midway, like the by-book helpers, may
        // already have changed part of the store.
        Q_EMIT storeChanged();
    });
}

void UndoHistory::updateActions()
{
    if (!m_undoAction)
        return;
    // A name with "&" must not turn into a mnemonic.
    QString undoName = m_stack->canUndo() ? m_stack->undoText() : QString();
    QString redoName = m_stack->canRedo() ? m_stack->redoText() : QString();
    // A doubled ampersand shows a single literal "&" in a menu item.
    undoName.replace(QLatin1Char('&'), QLatin1String("&&"));
    redoName.replace(QLatin1Char('&'), QLatin1String("&&"));
    m_undoAction->setText(undoName.isEmpty() ? translateText(QStringLiteral("Undo"))
                                             : translateText(QStringLiteral("Undo %s"), undoName));
    m_redoAction->setText(redoName.isEmpty() ? translateText(QStringLiteral("Redo"))
                                             : translateText(QStringLiteral("Redo %s"), redoName));
    m_undoAction->setEnabled(m_stack->canUndo());
    m_redoAction->setEnabled(m_stack->canRedo());
}
