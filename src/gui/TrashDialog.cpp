#include "gui/TrashDialog.h"

#include "browse/ContactList.h"
#include "gui/StoreCommands.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

constexpr int EntryRole = Qt::UserRole + 1;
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
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("trashList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({translateText(QStringLiteral("Deleted")),
                             translateText(QStringLiteral("Address Book")),
                             translateText(QStringLiteral("Deleted on"))});
    m_list->setColumnWidth(0, 240);
    m_list->setColumnWidth(1, 160);

    auto *buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    m_restoreButton =
        buttons->addButton(translateText(QStringLiteral("Restore")), QDialogButtonBox::ActionRole);
    m_restoreButton->setObjectName(QStringLiteral("restoreButton"));
    m_emptyButton = buttons->addButton(translateText(QStringLiteral("Empty Trash")),
                                       QDialogButtonBox::DestructiveRole);
    m_emptyButton->setObjectName(QStringLiteral("emptyTrashButton"));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(translateText(QStringLiteral("Close")));
    for (QPushButton *b : {m_restoreButton, m_emptyButton})
        b->setAutoDefault(false);
    close->setDefault(true);
    connect(m_restoreButton, &QPushButton::clicked, this, &TrashDialog::restoreSelected);
    connect(m_emptyButton, &QPushButton::clicked, this, &TrashDialog::confirmEmpty);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TrashDialog::updateButtons);

    connect(m_commands, &StoreCommands::trashListed, this, &TrashDialog::showEntries);
    connect(m_commands, &StoreCommands::trashRestored, this, &TrashDialog::restored);
    connect(m_commands, &StoreCommands::trashEmptied, this, &TrashDialog::emptied);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(600, 400);
    reload();
}

QString TrashDialog::entryCaption(const TrashEntry &entry)
{
    if (entry.contactNo > 0)
        return composeDisplayName(entry.names.first, entry.names.middle, entry.names.last,
                                  entry.names.organization);
    return translateText(QStringLiteral("Address book “%s”"), entry.bookName) +
           QStringLiteral(" (") +
           translateText(QStringLiteral("%s contacts"), formatCount(entry.contactCount)) +
           QLatin1Char(')');
}

void TrashDialog::reload()
{
    if (m_commands->isBusy()) {
        // Another command is running; it ends soon, and the list is read then.
        QTimer::singleShot(100, this, &TrashDialog::reload);
        return;
    }
    m_waiting = true;
    updateButtons();
    m_summary->setText(translateText(QStringLiteral("Loading...")));
    m_commands->listTrash();
}

int TrashDialog::entryCount() const
{
    return m_list->topLevelItemCount();
}

void TrashDialog::showEntries(const QVector<TrashEntry> &entries, bool ok, const QString &error)
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_list->clear();
    m_entries = entries;
    if (!ok) {
        m_summary->clear();
        m_prompts->showError(error);
        updateButtons();
        return;
    }
    const QLocale locale;
    QList<QTreeWidgetItem *> items;
    items.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TrashEntry &entry = entries.at(i);
        auto *item = new QTreeWidgetItem(
            {entryCaption(entry), entry.bookName,
             locale.toString(entry.deletedAt.toLocalTime(), QLocale::ShortFormat)});
        item->setData(0, EntryRole, int(i));
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    m_summary->setText(entries.isEmpty()
                           ? translateText(QStringLiteral("The trash is empty."))
                           : translateText(QStringLiteral("Deleted contacts and address books: %s"),
                                           formatCount(entries.size())));
    updateButtons();
    Q_EMIT listed();
}

void TrashDialog::updateButtons()
{
    m_restoreButton->setEnabled(!m_waiting && !m_list->selectedItems().isEmpty());
    m_emptyButton->setEnabled(!m_waiting && m_list->topLevelItemCount() > 0);
}

void TrashDialog::restoreSelected()
{
    if (m_commands->isBusy()) {
        m_prompts->beep();
        return;
    }
    QVector<TrashEntry> chosen;
    for (const QTreeWidgetItem *item : m_list->selectedItems())
        chosen.append(m_entries.at(item->data(0, EntryRole).toInt()));
    if (chosen.isEmpty()) {
        m_prompts->beep();
        return;
    }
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
    Q_EMIT storeChanged();
    reload();
}

void TrashDialog::confirmEmpty()
{
    if (m_entries.isEmpty() || m_commands->isBusy()) {
        m_prompts->beep();
        return;
    }
    QStringList named;
    for (qsizetype i = 0; i < std::min<qsizetype>(kNamedInQuestion, m_entries.size()); ++i)
        named.append(entryCaption(m_entries.at(i)));
    if (m_entries.size() > kNamedInQuestion)
        named.append(translateText(QStringLiteral("and %s more"),
                                   formatCount(m_entries.size() - kNamedInQuestion)));
    const QString question =
        translateText(QStringLiteral("Delete everything in the trash for good? This cannot be "
                                     "undone.")) +
        QStringLiteral("\r\r") + named.join(QLatin1Char('\r'));
    if (!m_prompts->confirm(question, QMessageBox::No))
        return;
    m_waiting = true;
    updateButtons();
    m_commands->emptyTrash();
}

void TrashDialog::emptied(bool ok, const QString &error)
{
    if (!ok)
        m_prompts->showError(
            translateText(QStringLiteral("The trash could not be emptied: %s"), error));
    else
        Q_EMIT trashEmptied();
    reload();
}
