/*
 * Lists a book's groups as "name (count)" rows, keeping the bare name under UserRole, and offers
 * Rename and Delete for the current row. The buttons only emit a request carrying that name.
 * setGroups rebuilds the list and keeps the earlier selection when its name is still present.
 */
#include "gui/GroupsDialog.h"

#include "browse/ContactList.h"
#include "i18n/Translator.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

GroupsDialog::GroupsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("groupsDialog"));
    setWindowTitle(translateText(QStringLiteral("Groups")));
    auto *layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("groupsList"));
    m_list->setAccessibleName(translateText(QStringLiteral("Groups")));
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(this);
    m_rename = buttons->addButton(translateText(QStringLiteral("Rename...")),
                                  QDialogButtonBox::ActionRole);
    m_rename->setObjectName(QStringLiteral("renameGroupButton"));
    m_delete =
        buttons->addButton(translateText(QStringLiteral("Delete")), QDialogButtonBox::ActionRole);
    m_delete->setObjectName(QStringLiteral("deleteGroupButton"));
    buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, &GroupsDialog::updateButtons);
    // The guard repeats updateButtons' rule, so a click with no current row emits nothing.
    connect(m_rename, &QPushButton::clicked, this, [this] {
        if (!selectedGroup().isEmpty())
            Q_EMIT renameRequested(selectedGroup());
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (!selectedGroup().isEmpty())
            Q_EMIT deleteRequested(selectedGroup());
    });
    resize(320, 300);
    // Called here so both buttons start disabled while the list is empty.
    updateButtons();
}

void GroupsDialog::setGroups(const GroupCounts &counts)
{
    // The name is read before clear, since clearing drops the current item.
    const QString selected = selectedGroup();
    m_list->clear();
    for (const GroupCount &g : counts.groups) {
        auto *item =
            new QListWidgetItem(QStringLiteral("%1 (%2)").arg(g.name, formatCount(g.count)));
        // The name is kept apart from the shown text so that text like "Family (12)" never reaches
        // the signals.
        item->setData(Qt::UserRole, g.name);
        m_list->addItem(item);
        if (g.name == selected)
            m_list->setCurrentItem(item);
    }
    // If the earlier selection is gone, the first row is chosen, so Rename and Delete stay usable
    // whenever any group exists.
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0);
    updateButtons();
}

QString GroupsDialog::selectedGroup() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void GroupsDialog::updateButtons()
{
    const bool any = m_list->currentItem() != nullptr;
    m_rename->setEnabled(any);
    m_delete->setEnabled(any);
}
