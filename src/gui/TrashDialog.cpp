/*
 * Shows the trash in a dialog that deletes itself on close and does all store work through
 * StoreCommands. Each request (list, restore or empty) sets m_waiting, which turns both action
 * buttons off. Restore and empty answers end in reload, and reload lists the trash again.
 * showEntries acts only while m_waiting is set, so a trash listing this dialog is not waiting for
 * is ignored, and handling one clears the flag. Restore and Empty refuse with a beep while
 * StoreCommands is busy, and reload retries until it is free.
 */
#include "gui/TrashDialog.h"

#include "browse/ContactList.h"
#include "gui/StoreCommands.h"
#include "gui/TrashListModel.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace
{

// The empty-trash question names this many entries, then how many more go.
constexpr int kNamedInQuestion = 10;

} // namespace

TrashDialog::TrashDialog(StoreCommands *commands, UserPrompts *prompts, QWidget *parent)
    : QDialog(parent), m_commands(commands), m_prompts(prompts)
{
    setObjectName(QStringLiteral("trashDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(translateText(QStringLiteral("Trash")));

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("trashSummary"));
    m_model = new TrashListModel(this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("trashList"));
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnWidth(0, 240);
    m_list->setAccessibleName(translateText(QStringLiteral("Trash")));
    m_list->setColumnWidth(1, 160);

    auto *buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    m_restoreButton =
        buttons->addButton(translateText(QStringLiteral("Restore")), QDialogButtonBox::ActionRole);
    m_restoreButton->setObjectName(QStringLiteral("restoreButton"));
    // Both as actions, so that they stand (and Tab reaches them) in this order on every
    // desktop's button layout: Restore, then Empty Trash.
    m_emptyButton = buttons->addButton(translateText(QStringLiteral("Empty Trash")),
                                       QDialogButtonBox::ActionRole);
    m_emptyButton->setObjectName(QStringLiteral("emptyTrashButton"));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(translateText(QStringLiteral("Close")));
    // Neither action button takes Enter; Enter goes to Close, the default, so it can never start a
    // restore or empty the trash.
    for (QPushButton *b : {m_restoreButton, m_emptyButton})
        b->setAutoDefault(false);
    close->setDefault(true);
    connect(m_restoreButton, &QPushButton::clicked, this, &TrashDialog::restoreSelected);
    connect(m_emptyButton, &QPushButton::clicked, this, &TrashDialog::confirmEmpty);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TrashDialog::updateButtons);

    connect(m_commands, &StoreCommands::trashListed, this, &TrashDialog::showEntries);
    connect(m_commands, &StoreCommands::trashRestored, this, &TrashDialog::restored);
    connect(m_commands, &StoreCommands::trashEmptied, this, &TrashDialog::emptied);

    QWidget::setTabOrder(m_list, m_restoreButton);
    QWidget::setTabOrder(m_restoreButton, m_emptyButton);
    QWidget::setTabOrder(m_emptyButton, close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(600, 400);
    reload();
}

void TrashDialog::reload()
{
    // Polls every 100 ms until StoreCommands is free. The timer's context is this dialog, so no
    // retry fires after the dialog is gone.
    if (m_commands->isBusy()) {
        // Another command is running; it ends soon, and the list is read then.
        QTimer::singleShot(100, this, &TrashDialog::reload);
        return;
    }
    // Set before the request so that showEntries accepts the answer and the buttons stay off
    // meanwhile.
    m_waiting = true;
    updateButtons();
    m_summary->setText(translateText(QStringLiteral("Loading...")));
    m_commands->listTrash();
}

int TrashDialog::entryCount() const
{
    return m_model->rowCount();
}

void TrashDialog::showEntries(const QVector<TrashEntry> &entries, bool ok, const QString &error)
{
    if (!m_waiting)
        return;
    m_waiting = false;
    if (!ok) {
        // A failed listing clears the rows and the summary rather than keeping stale entries.
        m_model->setEntries({});
        m_summary->clear();
        m_prompts->showError(error);
        updateButtons();
        return;
    }
    // The view asks for the rows it shows, so a large trash costs no more here than a small one.
    m_model->setEntries(entries);
    // The first entry is chosen, so that the keyboard starts on it and Restore works at once.
    if (m_model->rowCount() > 0)
        m_list->selectionModel()->setCurrentIndex(
            m_model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_summary->setText(entries.isEmpty()
                           ? translateText(QStringLiteral("The trash is empty."))
                           : translateText(QStringLiteral("Deleted contacts and address books: %s"),
                                           formatCount(entries.size())));
    updateButtons();
    // Emitted only after a successful listing, once the rows, selection and summary are in place.
    Q_EMIT listed();
}

void TrashDialog::updateButtons()
{
    // Restore needs a selection and Empty needs at least one row; both stay off while a request is
    // out.
    m_restoreButton->setEnabled(!m_waiting && m_list->selectionModel()->hasSelection());
    m_emptyButton->setEnabled(!m_waiting && m_model->rowCount() > 0);
}

void TrashDialog::restoreSelected()
{
    if (m_commands->isBusy()) {
        m_prompts->beep();
        return;
    }
    QVector<TrashEntry> chosen;
    for (const QModelIndex &row : m_list->selectionModel()->selectedRows())
        chosen.append(m_model->entry(row.row()));
    if (chosen.isEmpty()) {
        m_prompts->beep();
        return;
    }
    // When m_mayRestore is set and answers false, nothing is sent and m_waiting stays unset.
    if (m_mayRestore && !m_mayRestore())
        return;
    m_waiting = true;
    updateButtons();
    m_commands->restoreFromTrash(chosen);
}

void TrashDialog::restored(bool ok, const QString &error)
{
    if (!ok)
        m_prompts->showError(
            translateText(QStringLiteral("The contacts could not be restored: %s"), error));
    // storeChanged is emitted whether or not the restore succeeded. reload then lists the trash
    // again, and that answer clears m_waiting.
    Q_EMIT storeChanged();
    reload();
}

void TrashDialog::confirmEmpty()
{
    const QVector<TrashEntry> &entries = m_model->entries();
    if (entries.isEmpty() || m_commands->isBusy()) {
        m_prompts->beep();
        return;
    }
    QStringList named;
    // At most kNamedInQuestion captions are named: with 13 entries the question lists 10 and ends
    // with "and 3 more".
    for (qsizetype i = 0; i < std::min<qsizetype>(kNamedInQuestion, entries.size()); ++i)
        named.append(TrashListModel::caption(entries.at(i)));
    if (entries.size() > kNamedInQuestion)
        named.append(translateText(QStringLiteral("and %s more"),
                                   formatCount(entries.size() - kNamedInQuestion)));
    const QString question =
        translateText(QStringLiteral("Delete everything in the trash for good? This cannot be "
                                     "undone.")) +
        QStringLiteral("\n\n") + named.join(QLatin1Char('\n'));
    // No is the preselected answer, so a hasty Enter keeps the trash.
    if (!m_prompts->confirm(question, QMessageBox::No))
        return;
    m_waiting = true;
    updateButtons();
    m_commands->emptyTrash();
}

void TrashDialog::emptied(bool ok, const QString &error)
{
    // A failure shows the error, and only success emits trashEmptied. Either way the list is
    // reloaded and shows whatever is left.
    if (!ok)
        m_prompts->showError(
            translateText(QStringLiteral("The trash could not be emptied: %s"), error));
    else
        Q_EMIT trashEmptied();
    reload();
}
