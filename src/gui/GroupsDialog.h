#pragma once
// Edit → Groups…: the groups of the book with their counts, and Rename and Delete for
// the one selected. The dialog only asks; GroupCommands changes the store.
#include "browse/GroupFilter.h"

#include <QDialog>

class QListWidget;
class QPushButton;

class GroupsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit GroupsDialog(QWidget *parent = nullptr);
    void setGroups(const GroupCounts &counts);
    QString selectedGroup() const;

Q_SIGNALS:
    void renameRequested(const QString &group);
    void deleteRequested(const QString &group);

private:
    void updateButtons();

    QListWidget *m_list = nullptr;
    QPushButton *m_rename = nullptr;
    QPushButton *m_delete = nullptr;
};
