#include "gui/ContactEditor.h"

#include "browse/ContactList.h"
#include "gui/BusyCursor.h"
#include "gui/DetailsPanel.h"
#include "gui/StoreCommands.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"
#include "store/ContactStore.h"

#include <QLineEdit>

ContactEditor::ContactEditor(ContactStore *store, StoreCommands *commands, UserPrompts *prompts,
                             DetailsPanel *panel, QObject *parent)
    : QObject(parent), m_store(store), m_commands(commands), m_prompts(prompts), m_panel(panel)
{
}

void ContactEditor::showContact(qint64 contactId)
{
    m_contact = contactId;
    BusyCursor busy;
    m_panel->showValues(m_store->contactValues(m_book, m_contact));
}

void ContactEditor::save()
{
    if (m_panel->allTextsEmpty()) {
        m_prompts->beep();
        return;
    }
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
            return;
        }
    }
    const bool created = m_contact == 0;
    m_contact = id;
    Q_EMIT stepDone(saveContactStep(m_book, id, created, before, after));
    Q_EMIT saved();
}

void ContactEditor::startNew()
{
    m_panel->clearFields();
    m_panel->edit(InfoType::FirstName)->setFocus();
    Q_EMIT newStarted();
    m_contact = 0;
}

void ContactEditor::deleteShown()
{
    if (m_contact <= 0) {
        m_prompts->beep();
        return;
    }
    // Store commands run one at a time; a second one asked for meanwhile is refused.
    if (m_commands->isBusy()) {
        m_prompts->beep();
        return;
    }
    const ContactValues stored = m_store->contactValues(m_book, m_contact);
    const QString name = composeDisplayName(
        stored[InfoType::FirstName], stored[InfoType::MiddleName], stored[InfoType::LastName]);
    if (!m_prompts->confirm(translateText(QStringLiteral("Delete Contact?")) +
                            QStringLiteral("\r\r") + name))
        return;
    m_commands->deleteContacts(m_book, {m_contact},
                               translateText(QStringLiteral("Delete “%s”"), name));
}
