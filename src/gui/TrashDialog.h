#pragma once
// The trash: what was deleted and when, with Restore for the selected entries and Empty
// Trash for everything. It reads and changes the store through StoreCommands, off the
// main thread, and says when the store changed so that the window reloads.
#include "store/ContactStore.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTreeView;
class TrashListModel;
class StoreCommands;
class UserPrompts;

class TrashDialog : public QDialog
{
    Q_OBJECT
public:
    TrashDialog(StoreCommands *commands, UserPrompts *prompts, QWidget *parent = nullptr);

    // Reads the trash again.
    void reload();
    int entryCount() const;
    // Asked before a restore: false keeps everything as it is (unsaved edits).
    void setMayRestore(std::function<bool()> mayRestore) { m_mayRestore = std::move(mayRestore); }

Q_SIGNALS:
    // Entries were restored or the trash was emptied.
    void storeChanged();
    void trashEmptied();
    // A reload has filled the list.
    void listed();

private:
    void showEntries(const QVector<TrashEntry> &entries, bool ok, const QString &error);
    void restoreSelected();
    void confirmEmpty();
    void restored(bool ok, const QString &error);
    void emptied(bool ok, const QString &error);
    void updateButtons();

    StoreCommands *m_commands;
    UserPrompts *m_prompts;
    TrashListModel *m_model = nullptr;
    QTreeView *m_list = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_restoreButton = nullptr;
    QPushButton *m_emptyButton = nullptr;
    bool m_waiting = false;
    std::function<bool()> m_mayRestore;
};
