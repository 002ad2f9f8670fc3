/*
 * Tracks which contact of which book the details panel shows, and decides when the panel's content
 * may be replaced. m_unchanged is a snapshot of the panel values, taken whenever a contact is
 * shown, saved, cleared or discarded. panelEdited compares the live values against that snapshot
 * and emits modifiedChanged only when the answer flips, so m_modified always matches what was last
 * announced. maySwitchAway is the gate that chooseContact, startNew and deleteShown pass through.
 * save writes through the store, reads the stored values back, and then emits an undo step
 * followed by saved.
 */
#include "gui/ContactEditor.h"

#include "browse/ContactList.h"
#include "gui/BusyCursor.h"
#include "gui/DetailsPanel.h"
#include "gui/StoreCommands.h"
#include "gui/UserPrompts.h"
#include "gui/WindowTexts.h"
#include "i18n/Translator.h"
#include "store/ContactStore.h"

#include <QLineEdit>

ContactEditor::ContactEditor(ContactStore *store, StoreCommands *commands, UserPrompts *prompts,
                             DetailsPanel *panel, QObject *parent)
    : QObject(parent), m_store(store), m_commands(commands), m_prompts(prompts), m_panel(panel),
      m_unchanged(panel->values())
{
    connect(m_panel, &DetailsPanel::edited, this, &ContactEditor::panelEdited);
}

void ContactEditor::setBook(qint64 bookId)
{
    // Choosing the same book again keeps the panel and any edits in it.
    if (bookId == m_book)
        return;
    m_book = bookId;
    m_panel->clearFields();
    // m_contact is reset before markUnchanged, so the emptied panel becomes the baseline and no
    // prompt is shown here.
    m_contact = 0;
    markUnchanged();
}

bool ContactEditor::isModified() const
{
    // Compared with what was shown rather than flagged on every keystroke: a field
    // typed and typed back holds nothing to save.
    return m_panel->values() != m_unchanged;
}

void ContactEditor::markUnchanged()
{
    m_unchanged = m_panel->values();
    // The signal is sent only when modified was announced before, so marking a panel that was
    // already clean stays silent.
    if (m_modified) {
        m_modified = false;
        Q_EMIT modifiedChanged(false);
    }
}

void ContactEditor::panelEdited()
{
    const bool modified = isModified();
    // Only transitions are announced: a second keystroke in a modified panel leaves the flag true
    // and sends nothing.
    if (modified != m_modified) {
        m_modified = modified;
        Q_EMIT modifiedChanged(modified);
    }
}

bool ContactEditor::maySwitchAway()
{
    if (!isModified())
        return true;
    const ContactValues shown = m_panel->values();
    const QString name = displayName(shown);
    switch (m_prompts->question(saveChangesQuestion(name), QMessageBox::Question,
                                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                translateText(QStringLiteral("Confirmation")), {},
                                QMessageBox::Save)) {
    case QMessageBox::Save:
        // A failed save (an empty panel or a store error) returns false, which refuses the switch
        // and leaves the typed values in place.
        return save();
    case QMessageBox::Discard:
        // The snapshot is written back into the panel first, so the markUnchanged that follows
        // takes the same values as its baseline.
        m_panel->showValues(m_unchanged);
        markUnchanged();
        return true;
    default:
        return false;
    }
}

void ContactEditor::showContact(qint64 contactNo)
{
    m_contact = contactNo;
    // The busy cursor lasts until the function returns, covering the read, the display and the new
    // baseline.
    BusyCursor busy;
    m_panel->showValues(m_store->contactValues(m_book, m_contact));
    markUnchanged();
}

bool ContactEditor::chooseContact(qint64 contactNo)
{
    // The contact being edited picked again (a second row added to the selection
    // above it, say) keeps its edits.
    if (contactNo == m_contact && isModified())
        return true;
    if (!maySwitchAway())
        return false;
    showContact(contactNo);
    return true;
}

bool ContactEditor::save()
{
    if (m_panel->allTextsEmpty()) {
        m_prompts->beep();
        return false;
    }
    // id starts as 0 for a new contact; whatever saveContact leaves in it becomes m_contact
    // afterwards.
    qint64 id = m_contact;
    const ContactValues after = m_panel->values();
    ContactValues before;
    {
        BusyCursor busy;
        // What the contact held, for undo.
        if (id > 0)
            before = m_store->contactValues(m_book, id);
        if (!m_store->saveContact(m_book, &id, after)) {
            m_prompts->showError(translateText(QStringLiteral("The contact could not be saved: %s"),
                                               m_store->lastError()));
            return false;
        }
    }
    // This must be computed before m_contact is overwritten with the stored id.
    const bool created = m_contact == 0;
    m_contact = id;
    // The UID a first save gave and the REV of this one, for the next save and for redo.
    const ContactValues stored = m_store->contactValues(m_book, id);
    m_panel->takeBeyondFields(stored);
    markUnchanged();
    // The undo step is emitted before saved.
    Q_EMIT stepDone(saveContactStep(m_book, id, created, before, stored));
    Q_EMIT saved();
    return true;
}

void ContactEditor::startNew()
{
    if (!maySwitchAway())
        return;
    // The panel is cleared and focused before newStarted; m_contact is zeroed and the baseline
    // taken afterwards, so the empty panel counts as unchanged.
    m_panel->clearFields();
    m_panel->edit(InfoType::FirstName)->setFocus();
    Q_EMIT newStarted();
    m_contact = 0;
    markUnchanged();
}

void ContactEditor::deleteShown()
{
    // A contact still being typed (0) has nothing in the store to delete.
    if (m_contact <= 0) {
        m_prompts->beep();
        return;
    }
    // Store commands run one at a time; a second one asked for meanwhile is refused.
    if (m_commands->isBusy()) {
        m_prompts->beep();
        return;
    }
    if (!maySwitchAway())
        return;
    // The name in the question comes from the store rather than from the panel, after any save
    // that maySwitchAway performed.
    const ContactValues stored = m_store->contactValues(m_book, m_contact);
    const QString name = displayName(stored);
    // No is the default answer.
    if (!m_prompts->confirm(deleteContactsQuestion({name}), QMessageBox::No))
        return;
    // The deletion is handed to StoreCommands; the panel is not cleared here.
    m_commands->deleteContacts(m_book, {m_contact},
                               translateText(QStringLiteral("Delete “%s”"), name));
}
