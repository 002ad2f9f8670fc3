/*
 * A dialog that lists merge groups in a two-column tree: each top-level row gives a group's name
 * and its contact count, and its child rows show the values the kept contact will hold. The
 * constructor builds the question, the tree and the buttons. Child rows are added lazily by
 * fillValues whenever a group is expanded. Each top-level row stores its index into m_groups under
 * GroupRole, and fillValues reads that index back. The dialog deletes itself when closed.
 */
#include "gui/MergeDuplicatesDialog.h"

#include "browse/ContactList.h"
#include "contact/ContactCard.h"
#include "gui/PropertyCaption.h"
#include "i18n/Translator.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

// Groups up to this many are shown opened; more are opened one by one as asked.
constexpr int kOpenedGroups = 20;
// Set past Qt::UserRole so the group index stored in column 0 stays apart from the roles Qt uses.
constexpr int GroupRole = Qt::UserRole + 1;

QString fieldLabel(InfoType type)
{
    // The photo row takes its caption from its own translated string rather than from
    // infoTypeLabel.
    return type == InfoType::Photo ? translateText(QStringLiteral("Photo"))
                                   : translateText(infoTypeLabel(type));
}

// One line per value: notes of several lines read as one.
QString shownValue(InfoType type, const QString &value)
{
    if (type == InfoType::Photo)
        return translateText(QStringLiteral("(picture)"));
    // The parts of an address are separated by ';', and simplified() folds the runs of spaces that
    // empty parts leave, so "Main St;;Springfield" becomes "Main St Springfield".
    if (type == InfoType::Address)
        return QString(value).replace(QLatin1Char(';'), QLatin1String(" ")).simplified();
    QString line = value;
    // "\r\n" is replaced before lone '\n' and '\r', so a Windows line break becomes one " / " and
    // not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    line.replace(QLatin1Char('\n'), QLatin1String(" / "));
    line.replace(QLatin1Char('\r'), QLatin1String(" / "));
    return line;
}

} // namespace

MergeDuplicatesDialog::MergeDuplicatesDialog(const QVector<MergeGroup> &groups, bool selection,
                                             QWidget *parent)
    : QDialog(parent), m_groups(groups)
{
    setObjectName(QStringLiteral("mergeDuplicatesDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(translateText(selection ? QStringLiteral("Merge selected")
                                           : QStringLiteral("Merge duplicates")));

    m_question = new QLabel(this);
    m_question->setObjectName(QStringLiteral("mergeQuestion"));
    m_question->setWordWrap(true);
    if (selection) {
        // When the dialog is built for a selection, m_groups is read as a single group, and its
        // first element must exist; the count includes the kept contact, so two others give "Merge
        // 3 contacts".
        const MergeGroup &group = m_groups.constFirst();
        m_question->setText(
            translateText(QStringLiteral("Merge %s contacts into the first of them?"),
                          formatCount(group.otherNos.size() + 1)));
    } else if (m_groups.size() == 1) {
        m_question->setText(
            translateText(QStringLiteral("Merge 1 group of contacts with the same name?")));
    } else {
        m_question->setText(
            translateText(QStringLiteral("Merge %s groups of contacts with the same name?"),
                          formatCount(m_groups.size())));
    }
    auto *note = new QLabel(translateText(QStringLiteral("The first contact of each group is "
                                                         "kept with these values; the others go "
                                                         "to the trash.")),
                            this);
    note->setWordWrap(true);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("mergeGroupList"));
    m_list->setAccessibleName(translateText(QStringLiteral("Contacts to merge")));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels(
        {translateText(QStringLiteral("Name")), translateText(QStringLiteral("Values kept"))});
    m_list->setUniformRowHeights(true);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_list->setColumnWidth(0, 220);
    QList<QTreeWidgetItem *> items;
    items.reserve(m_groups.size());
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        const MergeGroup &group = m_groups.at(g);
        auto *item = new QTreeWidgetItem(
            {group.name,
             translateText(QStringLiteral("%s contacts"), formatCount(group.otherNos.size() + 1))});
        // This index is what fillValues uses to find the group again, so row order and m_groups
        // order must match.
        item->setData(0, GroupRole, int(g));
        // The arrow shows before any children exist; without it, a group could not be opened to
        // fill it.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    // Thousands of groups would be tens of thousands of rows: a group's values are
    // filled in when it is opened.
    connect(m_list, &QTreeWidget::itemExpanded, this, &MergeDuplicatesDialog::fillValues);
    // The itemExpanded connection is made before this loop, so each of these expansions fills its
    // group's values; min() stops at the real number of groups.
    for (int i = 0; i < std::min<int>(kOpenedGroups, m_list->topLevelItemCount()); ++i)
        m_list->topLevelItem(i)->setExpanded(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    m_mergeButton = buttons->button(QDialogButtonBox::Ok);
    m_mergeButton->setObjectName(QStringLiteral("mergeButton"));
    m_mergeButton->setText(translateText(QStringLiteral("Merge")));
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setText(translateText(QStringLiteral("Cancel")));
    // Enter cancels: merging is a choice made with the mouse or by tabbing to Merge.
    m_mergeButton->setAutoDefault(false);
    m_mergeButton->setDefault(false);
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_question);
    layout->addWidget(note);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(620, 440);
    // Starts focus on Cancel, to match Enter being the cancel key.
    cancel->setFocus();
}

QString MergeDuplicatesDialog::questionText() const
{
    return m_question->text();
}

void MergeDuplicatesDialog::fillValues(QTreeWidgetItem *groupItem)
{
    // Child rows are ignored, and so are groups already filled; collapsing a group and opening it
    // again adds no second set of rows.
    if (groupItem->parent() || groupItem->childCount() > 0)
        return;
    const MergeGroup &group = m_groups.at(groupItem->data(0, GroupRole).toInt());
    // Walks every field type in order and shows only those with a value on the merged contact.
    for (int i = 0; i < kInfoTypeCount; ++i) {
        const InfoType type = infoTypeAt(i);
        const QString &value = group.merged[type];
        if (value.isEmpty())
            continue;
        groupItem->addChild(new QTreeWidgetItem({fieldLabel(type), shownValue(type, value)}));
    }
    // What the merged card keeps beside the fields: a second mobile, a fax, a title.
    for (const ExtraPropertyView &view :
         extraPropertyViews(propertiesBeyondFields(group.merged[InfoType::Card])))
        groupItem->addChild(new QTreeWidgetItem({moreCaption(view), view.value}));
}
