#pragma once
// The window's group commands: the list's "Add to Group" and "Remove from Group" menus
// for the selected contacts, a new group's name, and Edit → Groups… (rename, delete).
// Each change runs through StoreCommands as one undoable step.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class ContactListPanel;
class GroupsDialog;
class QMenu;
class QWidget;
class StoreCommands;
class UserPrompts;

class GroupCommands : public QObject
{
    Q_OBJECT
public:
    // `bookId` names the book shown; `mayChange` asks before the store changes under the
    // details panel (unsaved edits) and returns false to stop.
    GroupCommands(ContactListPanel *list, StoreCommands *commands, UserPrompts *prompts,
                  std::function<qint64()> bookId, std::function<bool()> mayChange, QWidget *window);

    // Fills the two submenus for the selection as it is now.
    void fillAddMenu(QMenu *menu);
    void fillRemoveMenu(QMenu *menu);

    void addSelectedToGroup(const QString &group);
    void removeSelectedFromGroup(const QString &group);
    // Asks for a name (without blocking), then adds the selected contacts to it.
    void askNewGroup();
    void renameGroup(const QString &from, const QString &to);
    void deleteGroup(const QString &group);
    // Edit → Groups…: the book's groups with Rename and Delete.
    void showGroupsDialog();

Q_SIGNALS:
    // A change reached the store (or failed, with the reason shown).
    void groupsChanged();

private:
    bool mayStart();
    void changeSelected(const std::function<QStringList(const QStringList &)> &change,
                        const QString &stepText);
    void finished(bool ok, const QString &error);

    ContactListPanel *m_list;
    StoreCommands *m_commands;
    UserPrompts *m_prompts;
    std::function<qint64()> m_bookId;
    std::function<bool()> m_mayChange;
    QWidget *m_window;
    QPointer<GroupsDialog> m_dialog;
    bool m_running = false;
};
