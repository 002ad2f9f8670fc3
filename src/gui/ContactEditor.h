#pragma once
// The commands of the details panel: which contact it shows, and saving, starting and
// deleting a contact of the active book. It also knows whether the panel holds
// changes not yet saved, and asks before anything would replace them. The window
// wires it to the list and buttons.
#include "contact/InfoType.h"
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
    qint64 contactNo() const { return m_contact; }

    // Another book empties the panel: what it held belongs to the book left. The
    // caller has asked maySwitchAway() first.
    void setBook(qint64 bookId);

    // True while the panel differs from the contact as shown or last saved.
    bool isModified() const;
    // Asks "Save changes to …?" when the panel holds unsaved changes. True when there
    // were none, or they were saved, or discarded (the panel then shows the contact as
    // it was); false on Cancel or when the save failed, and nothing changed.
    bool maySwitchAway();

    // Shows a contact of the active book in the panel, replacing what it holds.
    void showContact(qint64 contactNo);
    // The person picked a contact: asks about unsaved changes first. False when the
    // panel stays as it was.
    bool chooseContact(qint64 contactNo);
    // Writes the panel to the store: the contact shown, or a new one. Nothing typed is
    // lost on failure: the panel keeps its content for another try. False when nothing
    // was written.
    bool save();
    // Empties the panel for a new contact, after asking about unsaved changes.
    void startNew();
    // Asks, then deletes the contact shown (StoreCommands reports when it is done).
    void deleteShown();

Q_SIGNALS:
    // The store changed: the list is stale.
    void saved();
    // A save succeeded: its step for the undo history.
    void stepDone(const UndoStep &step);
    void newStarted();
    // The panel started or stopped holding unsaved changes.
    void modifiedChanged(bool modified);

private:
    // What the panel holds now is what the store holds.
    void markUnchanged();
    void panelEdited();

    ContactStore *m_store;
    StoreCommands *m_commands;
    UserPrompts *m_prompts;
    DetailsPanel *m_panel;
    qint64 m_book = 0;
    qint64 m_contact = 0;
    ContactValues m_unchanged; // the panel as it was shown or last saved
    bool m_modified = false;   // as last announced
};
