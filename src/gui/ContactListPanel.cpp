/*
 * Builds the list column: a letter bar, a header holding the book selector, the group combo and
 * the search box, a list view with an empty-text label laid over it, and a New button. It owns the
 * model and the loader. Choosing a letter, a search or a group sets the loader's filter, sets
 * m_filterOnly and emits reloadRequested; the owner then calls load, which picks a refilter or a
 * full read according to that flag. The loader's signals refresh the empty text and the group
 * combo. Selection changes report the first selected row's contact, except while m_suppressSelect
 * marks a selection made by code.
 */
#include "gui/ContactListPanel.h"

#include "gui/BookSelector.h"
#include "gui/ContactListLoader.h"
#include "gui/LetterBar.h"
#include "gui/SearchEdit.h"
#include "i18n/Translator.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

ContactListPanel::ContactListPanel(ContactStore *store, StoreCommands *commands,
                                   UserPrompts *prompts, const QString &databasePath,
                                   BackgroundRunner *runner, SortOrder order, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("contactListPanel"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_letterBar = new LetterBar(this);
    outer->addWidget(m_letterBar);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("listColumn"));
    auto *center = new QVBoxLayout(column);
    center->setContentsMargins(0, 0, 0, 0);
    center->setSpacing(0);
    m_header = new QWidget(column);
    m_header->setObjectName(QStringLiteral("listHeader"));
    // Three rows: the book and its buttons, the group filter, the search box.
    m_header->setFixedHeight(80);
    auto *headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(0, 2, 0, 2);
    headerLayout->setSpacing(2);
    m_bookSelector = new BookSelector(store, commands, prompts, m_header);
    headerLayout->addWidget(m_bookSelector);
    m_groupCombo = new QComboBox(m_header);
    m_groupCombo->setObjectName(QStringLiteral("groupFilterCombo"));
    m_groupCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_groupCombo->setMinimumContentsLength(6);
    m_groupCombo->setMaxVisibleItems(20);
    // A row of its own, so that neither the book's name nor the group's is cut short.
    headerLayout->addWidget(m_groupCombo);
    m_searchEdit = new SearchEdit(m_header);
    headerLayout->addWidget(m_searchEdit);
    center->addWidget(m_header);

    m_model = new ContactListModel(this);
    // The loader fills this model; its sort order is set before any load.
    m_loader = new ContactListLoader(databasePath, runner, m_model, this);
    m_loader->setSortOrder(order);
    m_list = new QListView(column);
    m_list->setObjectName(QStringLiteral("contactList"));
    m_list->setModel(m_model);
    // Uniform item sizes spare the view from measuring every row, which matters for long lists.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setIconSize(QSize(16, 16));
    center->addWidget(m_list, 1);
    // Parented to the viewport so it sits over the rows; it stays hidden until updateEmptyText
    // finds no rows.
    m_emptyText = new QLabel(m_list->viewport());
    m_emptyText->setObjectName(QStringLiteral("emptyListText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setMargin(8);
    m_emptyText->setForegroundRole(QPalette::PlaceholderText);
    m_emptyText->hide();
    // Clicks and drops go through to the list below.
    m_emptyText->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The filter keeps the label sized to the viewport (see eventFilter).
    m_list->viewport()->installEventFilter(this);
    m_newContactButton =
        new QPushButton(QIcon(QStringLiteral(":/icons/vcard_add.svg")), QString(), column);
    m_newContactButton->setObjectName(QStringLiteral("newContactButton"));
    m_newContactButton->setFixedHeight(30);
    center->addWidget(m_newContactButton);
    m_letterBar->setCenterWidget(column);

    connect(m_letterBar, &LetterBar::letterChosen, this, &ContactListPanel::chooseLetter);
    connect(m_searchEdit, &SearchEdit::searchRequested, this, &ContactListPanel::search);
    // Connected before the panel's own loaded relay, so the empty text is already updated when
    // listeners of loaded run.
    connect(m_loader, &ContactListLoader::loaded, this, &ContactListPanel::updateEmptyText);
    connect(m_loader, &ContactListLoader::loaded, this, &ContactListPanel::loaded);
    connect(m_loader, &ContactListLoader::groupsCounted, this, &ContactListPanel::showGroups);
    connect(m_groupCombo, &QComboBox::activated, this, &ContactListPanel::chooseGroup);
    // The selection model exists only after setModel, so this connection has to follow it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ContactListPanel::selectionChanged);
}

void ContactListPanel::retranslate()
{
    m_bookSelector->retranslate();
    m_searchEdit->setPlaceholderText(translateText(QStringLiteral("Search")));
    // A placeholder is only a hint, gone once something is typed: the box has a name too.
    m_searchEdit->setAccessibleName(translateText(QStringLiteral("Search")));
    m_list->setAccessibleName(translateText(QStringLiteral("Contacts")));
    m_newContactButton->setText(translateText(QStringLiteral("New")));
    m_groupCombo->setAccessibleName(translateText(QStringLiteral("Group")));
    m_groupCombo->setToolTip(translateText(QStringLiteral("Group")));
    // The combo is rebuilt from the last counts so its translated item texts change too.
    showGroups(m_loader->groupCounts());
    updateEmptyText();
}

const GroupCounts &ContactListPanel::groupCounts() const
{
    return m_loader->groupCounts();
}

void ContactListPanel::showGroups(const GroupCounts &counts)
{
    const GroupFilter chosen = m_loader->groupFilter();
    // No combo signal reaches listeners while the items are replaced.
    const QSignalBlocker block(m_groupCombo);
    m_groupCombo->clear();
    // Each item holds its mode and its group's name.
    m_groupCombo->addItem(translateText(QStringLiteral("All contacts")),
                          QVariantList{int(GroupFilter::Mode::All), QString()});
    int select = 0;
    for (const GroupCount &g : counts.groups) {
        // select takes the count before addItem, which is the index the item is about to get: the
        // first group, after "All contacts", becomes 1.
        if (chosen.mode == GroupFilter::Mode::InGroup &&
            g.name.compare(chosen.group, Qt::CaseInsensitive) == 0)
            select = m_groupCombo->count();
        m_groupCombo->addItem(QStringLiteral("%1 (%2)").arg(g.name, formatCount(g.count)),
                              QVariantList{int(GroupFilter::Mode::InGroup), g.name});
    }
    // The "no group" item is always last, so its index is the count before it is added.
    if (chosen.mode == GroupFilter::Mode::NoGroup)
        select = m_groupCombo->count();
    m_groupCombo->addItem(translateText(QStringLiteral("Not in any group")) +
                              QStringLiteral(" (%1)").arg(formatCount(counts.ungrouped)),
                          QVariantList{int(GroupFilter::Mode::NoGroup), QString()});
    m_groupCombo->setCurrentIndex(select);
    // select stays 0 only when the chosen group was not found: a filter on a group that no longer
    // appears in the counts falls back to all contacts and filters again.
    if (select == 0 && !chosen.isAll()) {
        // The group chosen has no contact left (renamed, deleted, another book).
        m_loader->setGroupFilter(GroupFilter::all());
        m_loader->forgetLastLetter();
        m_filterOnly = true;
        Q_EMIT reloadRequested();
    }
}

void ContactListPanel::chooseGroup(int index)
{
    const QVariantList item = m_groupCombo->itemData(index).toList();
    // Items without the two-value data are ignored.
    if (item.size() != 2)
        return;
    const auto mode = GroupFilter::Mode(item.at(0).toInt());
    const GroupFilter group{mode, item.at(1).toString()};
    // Choosing the filter already in force triggers no reload.
    if (group == m_loader->groupFilter())
        return;
    m_loader->setGroupFilter(group);
    // The letter chosen stays: this load is no second press of it.
    m_loader->forgetLastLetter();
    m_filterOnly = true;
    Q_EMIT reloadRequested();
}

void ContactListPanel::updateEmptyText()
{
    m_emptyText->setText(m_loader->isFiltered()
                             ? translateText(QStringLiteral("No contacts match."))
                             : translateText(QStringLiteral(
                                   "No contacts yet. Press New, or drop vCard files here.")));
    // The geometry is set here as well as on resize, since the viewport may have changed while the
    // label was hidden.
    m_emptyText->setGeometry(m_list->viewport()->rect());
    // Visibility follows the model's row count, so a failed load, which leaves an empty list, also
    // shows the text.
    m_emptyText->setVisible(m_model->rowCount() == 0);
}

bool ContactListPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        m_emptyText->setGeometry(m_list->viewport()->rect());
    // The event is never consumed; the list handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ContactListPanel::setBook(qint64 bookId)
{
    m_loader->setBook(bookId);
}

SortOrder ContactListPanel::sortOrder() const
{
    return m_loader->sortOrder();
}

bool ContactListPanel::setSortOrder(SortOrder order)
{
    // Returning false tells the caller no reload is needed. On a real change the chosen letter is
    // unmarked and cleared.
    if (m_loader->sortOrder() == order)
        return false;
    m_loader->setSortOrder(order);
    m_letterBar->markLetter(QString());
    m_loader->clearLetter();
    return true;
}

void ContactListPanel::forgetLastLetter()
{
    m_loader->forgetLastLetter();
}

void ContactListPanel::load()
{
    // The flag covers only the next load: it is cleared here, so any load not triggered by a
    // letter, search or group change reads the store again.
    if (m_filterOnly)
        m_loader->refilter();
    else
        m_loader->load();
    m_filterOnly = false;
}

void ContactListPanel::chooseLetter(const QString &letter)
{
    // The same letter again switches it off (the load applies the toggle).
    m_letterBar->markLetter(m_loader->chooseLetter(letter));
    m_filterOnly = true;
    Q_EMIT reloadRequested();
}

void ContactListPanel::search(const QString &text)
{
    m_loader->setSearchText(text);
    m_filterOnly = true;
    Q_EMIT reloadRequested();
}

ContactList ContactListPanel::contacts() const
{
    // The rows are returned by value.
    return m_model->contacts();
}

qsizetype ContactListPanel::selectedCount() const
{
    return m_list->selectionModel()->selectedRows().size();
}

QVector<qint64> ContactListPanel::selectedContactNos() const
{
    QVector<int> rows;
    for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
        rows.append(i.row());
    // The ids come out in descending row order, with entries whose id is 0 skipped: rows 2, 7 and
    // 4 give the ids of rows 7, 4 and 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QVector<qint64> ids;
    for (int row : rows) {
        const qint64 id = m_model->contactNo(row);
        if (id > 0)
            ids.append(id);
    }
    return ids;
}

QStringList ContactListPanel::selectedNames() const
{
    QVector<int> rows;
    for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
        rows.append(i.row());
    // Names come out in ascending row order, unlike the ids, using the captions for the current
    // sort order.
    std::sort(rows.begin(), rows.end());
    QStringList names;
    for (int row : rows)
        names.append(m_model->data(m_model->index(row, 0)).toString());
    return names;
}

void ContactListPanel::selectContact(qint64 contactNo)
{
    // Selection changes emit synchronously, so the flag stops contactChosen from firing while code
    // changes the selection; it is cleared again before returning.
    m_suppressSelect = true;
    m_list->clearSelection();
    // A contactNo of 0, or one not in the list, leaves the selection empty.
    for (int row = 0; contactNo > 0 && row < m_model->rowCount(); ++row) {
        if (m_model->contactNo(row) == contactNo) {
            const QModelIndex index = m_model->index(row, 0);
            // ClearAndSelect also makes the row current.
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            break;
        }
    }
    m_suppressSelect = false;
}

void ContactListPanel::selectAll()
{
    m_suppressSelect = true;
    m_list->selectAll();
    m_suppressSelect = false;
}

void ContactListPanel::clearSelection()
{
    m_suppressSelect = true;
    m_list->clearSelection();
    m_suppressSelect = false;
}

void ContactListPanel::selectionChanged()
{
    if (m_suppressSelect)
        return;
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // An emptied selection emits nothing.
    if (rows.isEmpty())
        return;
    // The lowest selected row wins, whatever order the rows were picked in: selecting row 5 and
    // then row 2 reports row 2.
    int first = rows.first().row();
    for (const QModelIndex &i : rows)
        first = std::min(first, i.row());
    Q_EMIT contactChosen(m_model->contactNo(first));
    m_list->viewport()->update();
}

void ContactListPanel::keepHeaderAligned()
{
    // The book row and the search box share the list's column of the layout, so they
    // already end where the list ends; only a stale geometry needs a nudge.
    if (m_header->width() != m_list->width())
        m_header->parentWidget()->layout()->activate();
}
