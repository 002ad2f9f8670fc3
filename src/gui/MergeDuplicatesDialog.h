#pragma once
// Shows what a merge will do before anything happens: each group's name, how many
// contacts it joins, and the values the kept contact will hold. "Merge" goes on;
// Cancel is the default button, so Enter never merges.
#include "exchange/DuplicateMerge.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class MergeDuplicatesDialog : public QDialog
{
    Q_OBJECT
public:
    // `selection`: the groups are one set of chosen contacts rather than equal names.
    MergeDuplicatesDialog(const QVector<MergeGroup> &groups, bool selection,
                          QWidget *parent = nullptr);

    const QVector<MergeGroup> &groups() const { return m_groups; }
    QString questionText() const;
    QPushButton *mergeButton() const { return m_mergeButton; }

private:
    void fillValues(QTreeWidgetItem *groupItem);

    QVector<MergeGroup> m_groups;
    QLabel *m_question = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_mergeButton = nullptr;
};
