/*
 * Turns group menu choices and the groups dialog into group changes on the store. Each command
 * first checks that contacts are selected or a new name is given. mayStart then refuses while a
 * change of this object or of StoreCommands is running, and asks the mayChange callback. If
 * allowed, the command sets m_running and hands StoreCommands a function mapping a contact's group
 * list to its new list. The groupsChanged reply from StoreCommands reaches finished, which clears
 * m_running, shows a failure and emits groupsChanged. Name prompts do not block; their answer
 * arrives through a callback.
 */
#include "gui/GroupCommands.h"

#include "contact/ContactGroups.h"
#include "gui/ContactListPanel.h"
#include "gui/GroupsDialog.h"
#include "gui/StoreCommands.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"

#include <QInputDialog>
#include <QMenu>

#include <algorithm>

namespace
{

// Asks for a group's name in a window of its own that deletes itself; `chosen` gets the
// name when the person presses OK with one typed.
void askGroupName(QWidget *parent, const QString &label, const QString &current,
                  const std::function<void(const QString &)> &chosen)
{
    auto *dialog = new QInputDialog(parent);
    dialog->setObjectName(QStringLiteral("groupNameDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(translateText(QStringLiteral("Groups")));
    dialog->setLabelText(label);
    dialog->setTextValue(current);
    // The lambda's context is the dialog, so it goes with the dialog. The name is trimmed and
    // inner runs of spaces collapsed, so "  Choir   Tenors " becomes "Choir Tenors". An answer of
    // only spaces calls nothing.
    QObject::connect(dialog, &QInputDialog::textValueSelected, dialog,
                     [chosen](const QString &text) {
                         const QString name = text.simplified();
                         if (!name.isEmpty())
                             chosen(name);
                     });
    // open returns at once, so the caller goes on before any answer; the dialog deletes itself
    // when closed.
    dialog->open();
}

} // namespace

GroupCommands::GroupCommands(ContactListPanel *list, StoreCommands *commands, UserPrompts *prompts,
                             std::function<qint64()> bookId, std::function<bool()> mayChange,
                             QWidget *window)
    : QObject(window), m_list(list), m_commands(commands), m_prompts(prompts),
      m_bookId(std::move(bookId)), m_mayChange(std::move(mayChange)), m_window(window)
{
    connect(m_commands, &StoreCommands::groupsChanged, this, &GroupCommands::finished);
    // While the groups dialog is open, each reload of the list refreshes its counts. The QPointer
    // is null once the dialog has deleted itself.
    connect(m_list, &ContactListPanel::loaded, this, [this] {
        if (m_dialog)
            m_dialog->setGroups(m_list->groupCounts());
    });
}

void GroupCommands::fillAddMenu(QMenu *menu)
{
    menu->clear();
    for (const GroupCount &g : m_list->groupCounts().groups) {
        QAction *a = menu->addAction(g.name);
        const QString name = g.name;
        // Each action's lambda holds its own copy of the group's name.
        connect(a, &QAction::triggered, this, [this, name] { addSelectedToGroup(name); });
    }
    // The separator appears only when at least one group is listed; otherwise the menu holds just
    // New Group.
    if (!menu->isEmpty())
        menu->addSeparator();
    QAction *fresh = menu->addAction(translateText(QStringLiteral("New Group...")));
    fresh->setObjectName(QStringLiteral("newGroupAction"));
    connect(fresh, &QAction::triggered, this, &GroupCommands::askNewGroup);
}

void GroupCommands::fillRemoveMenu(QMenu *menu)
{
    menu->clear();
    // The groups any selected contact is in, in the order of the filter's list.
    const QVector<qint64> ids = m_list->selectedContactNos();
    QStringList held;
    for (const ContactListEntry &e : m_list->contacts()) {
        if (!ids.contains(e.id))
            continue;
        for (const QString &g : groupsFromRowValue(e.groups))
            if (!hasGroup(held, g))
                held.append(g);
    }
    // Walking groupCounts keeps the filter's order and leaves out any held name that list does not
    // contain.
    for (const GroupCount &g : m_list->groupCounts().groups) {
        if (!hasGroup(held, g.name))
            continue;
        QAction *a = menu->addAction(g.name);
        const QString name = g.name;
        connect(a, &QAction::triggered, this, [this, name] { removeSelectedFromGroup(name); });
    }
    // When no selected contact is in a listed group, the menu is disabled rather than shown empty.
    menu->setEnabled(!menu->isEmpty());
}

bool GroupCommands::mayStart()
{
    // A second change while one runs beeps and is refused before mayChange is asked, so no
    // question appears while busy.
    if (m_running || m_commands->isBusy()) {
        m_prompts->beep();
        return false;
    }
    return m_mayChange();
}

void GroupCommands::changeSelected(const std::function<QStringList(const QStringList &)> &change,
                                   const QString &stepText)
{
    const QVector<qint64> ids = m_list->selectedContactNos();
    if (ids.isEmpty()) {
        m_prompts->beep();
        return;
    }
    if (!mayStart())
        return;
    // m_running is set before the call so that finished, which ignores replies while it is false,
    // handles this one.
    m_running = true;
    m_commands->changeGroups(m_bookId(), ids, QString(), change, stepText);
}

void GroupCommands::addSelectedToGroup(const QString &group)
{
    changeSelected([group](const QStringList &g) { return withGroup(g, group); },
                   translateText(QStringLiteral("Add to Group “%s”"), group));
}

void GroupCommands::removeSelectedFromGroup(const QString &group)
{
    changeSelected([group](const QStringList &g) { return withoutGroup(g, group); },
                   translateText(QStringLiteral("Remove from Group “%s”"), group));
}

void GroupCommands::askNewGroup()
{
    if (m_list->selectedContactNos().isEmpty()) {
        m_prompts->beep();
        return;
    }
    askGroupName(m_window, translateText(QStringLiteral("Name of the new group:")), QString(),
                 [this](const QString &name) { addSelectedToGroup(name); });
}

void GroupCommands::renameGroup(const QString &from, const QString &to)
{
    // An empty or unchanged name returns before mayStart, so it neither beeps nor asks mayChange.
    if (to.isEmpty() || to == from || !mayStart())
        return;
    m_running = true;
    m_commands->changeGroups(
        m_bookId(), {}, from,
        [from, to](const QStringList &g) { return renamedGroup(g, from, to); },
        translateText(QStringLiteral("Rename Group “%s”"), from));
}

void GroupCommands::deleteGroup(const QString &group)
{
    // The label goes; every contact stays.
    if (!m_prompts->confirm(
            translateText(QStringLiteral("Delete the group “%s”? Its contacts stay."), group),
            QMessageBox::No))
        return;
    // The confirmation comes first, with No as its default. While a change runs, the person is
    // asked and then hears a beep.
    if (!mayStart())
        return;
    m_running = true;
    m_commands->changeGroups(
        m_bookId(), {}, group, [group](const QStringList &g) { return withoutGroup(g, group); },
        translateText(QStringLiteral("Delete Group “%s”"), group));
}

void GroupCommands::showGroupsDialog()
{
    // Later calls refresh and raise the same dialog until it closes and deletes itself, which
    // nulls m_dialog.
    if (!m_dialog) {
        m_dialog = new GroupsDialog(m_window);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_dialog, &GroupsDialog::renameRequested, this, [this](const QString &group) {
            // The prompt captures the group selected when Rename was pressed, not the one selected
            // when the name is confirmed.
            askGroupName(m_dialog, translateText(QStringLiteral("New name of the group:")), group,
                         [this, group](const QString &name) { renameGroup(group, name); });
        });
        connect(m_dialog, &GroupsDialog::deleteRequested, this, &GroupCommands::deleteGroup);
    }
    m_dialog->setGroups(m_list->groupCounts());
    m_dialog->show();
    m_dialog->raise();
}

void GroupCommands::finished(bool ok, const QString &error)
{
    // Replies while none of this object's changes runs are ignored, so group changes started
    // elsewhere emit nothing here.
    if (!m_running)
        return;
    m_running = false;
    if (!ok)
        m_prompts->showError(
            translateText(QStringLiteral("The groups could not be changed: %s"), error));
    // groupsChanged is emitted on failure too, after the error is shown.
    Q_EMIT groupsChanged();
}
