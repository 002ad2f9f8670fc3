#pragma once
// The commands of the details panel: which contact it shows, and saving, starting and
// deleting a contact of the active book. The window wires it to the list and buttons.
#include "gui/UndoCommands.h"

#include <QObject>

class ContactStore;
class DetailsPanel;
class StoreCommands;
class UserPrompts;

class ContactEditor : public QObject
{
    Q_OBJECT
public:
    ContactEditor(ContactStore *store, StoreCommands *commands, UserPrompts *prompts,
                  DetailsPanel *panel, QObject *parent = nullptr);

    qint64 bookId() const { return m_book; }
    // The contact in the panel; 0 while a new one is typed.
    qint64 contactId() const { return m_contact; }

    void setBook(qint64 bookId) { m_book = bookId; }

    // Shows a contact of the active book in the panel.
    void showContact(qint64 contactId);
    // Writes the panel to the store: the contact shown, or a new one. Nothing typed is
    // lost on failure: the panel keeps its content for another try.
    void save();
    // Empties the panel for a new contact.
    void startNew();
    // Asks, then deletes the contact shown (StoreCommands reports when it is done).
    void deleteShown();

Q_SIGNALS:
    // The store changed: the list is stale.
    void saved();
    // A save succeeded: its step for the undo history.
    void stepDone(const UndoStep &step);
    void newStarted();

private:
    ContactStore *m_store;
    StoreCommands *m_commands;
    UserPrompts *m_prompts;
    DetailsPanel *m_panel;
    qint64 m_book = 0;
    qint64 m_contact = 0;
};
