/*
 * Keeps the book drop-down in step with the store and runs the rename, add and delete commands of
 * its row. Adding and renaming ask through a self-deleting BookEditDialog, then write through the
 * store on the main thread under a busy pointer. Deleting goes through StoreCommands in two round
 * trips: a contact count that answers in confirmDeletion, then a delete that answers in
 * bookDeleted. After any change loadBooks refills the drop-down with the combo's signals blocked,
 * so each command emits currentBookChanged itself once the list is refilled.
 */
#include "gui/BookSelector.h"

#include "gui/BookEditDialog.h"
#include "gui/BusyCursor.h"
#include "gui/StoreCommands.h"
#include "gui/UserPrompts.h"
#include "gui/WindowTexts.h"
#include "i18n/Translator.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

BookSelector::BookSelector(ContactStore *store, StoreCommands *commands, UserPrompts *prompts,
                           QWidget *parent)
    : QWidget(parent), m_store(store), m_commands(commands), m_prompts(prompts)
{
    setObjectName(QStringLiteral("bookSelector"));
    // As tall as its row, like the search box below it: the header's spare height is
    // not the book row's.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("bookCombo"));
    m_combo->setMaxVisibleItems(20);
    m_combo->setMinimumWidth(60);
    row->addWidget(m_combo, 1);
    auto makeToolButton = [this](const char *name, const char *icon) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
        button->setFixedSize(22, 23);
        button->setAutoRaise(true);
        return button;
    };
    m_renameButton = makeToolButton("renameBookButton", "pencil");
    m_addButton = makeToolButton("addBookButton", "add");
    m_deleteButton = makeToolButton("deleteBookButton", "delete");
    for (QToolButton *button : {m_renameButton, m_addButton, m_deleteButton})
        row->addWidget(button);

    // Only a person's pick reaches currentBookChanged through this connection, because loadBooks
    // and selectIndex block the combo's signals.
    connect(m_combo, &QComboBox::currentIndexChanged, this, &BookSelector::currentBookChanged);
    connect(m_addButton, &QToolButton::clicked, this, &BookSelector::askNewName);
    connect(m_renameButton, &QToolButton::clicked, this, &BookSelector::askRename);
    connect(m_deleteButton, &QToolButton::clicked, this, &BookSelector::deleteBook);
    // The delete command's two answers come back as StoreCommands signals; these connections carry
    // them to the question and to the refill below.
    connect(m_commands, &StoreCommands::contactsCounted, this, &BookSelector::confirmDeletion);
    connect(m_commands, &StoreCommands::bookDeleted, this, &BookSelector::bookDeleted);
}

void BookSelector::retranslate()
{
    m_addButton->setToolTip(translateText(QStringLiteral("Add")));
    m_renameButton->setToolTip(translateText(QStringLiteral("Rename Address Book")));
    m_deleteButton->setToolTip(translateText(QStringLiteral("Delete")));
    // What a screen reader says: the buttons show only icons, and "Add" alone says not what.
    m_combo->setAccessibleName(translateText(QStringLiteral("Address book")));
    m_addButton->setAccessibleName(translateText(QStringLiteral("Add address book")));
    m_renameButton->setAccessibleName(translateText(QStringLiteral("Rename Address Book")));
    m_deleteButton->setAccessibleName(translateText(QStringLiteral("Delete address book")));
}

void BookSelector::addButton(QWidget *button)
{
    button->setParent(this);
    // A button of the book's own goes right after the other buttons, before what else the
    // row holds; Tab reaches it there too, not after the rest of the window.
    auto *box = qobject_cast<QBoxLayout *>(layout());
    // Example: the row holds the combo and three tool buttons, so a new tool button goes at 4,
    // after the delete button. If a non-tool widget already sits at 4, the new tool button still
    // goes at 4, ahead of it, and Tab runs delete, new button, that widget. Any other widget goes
    // to the end.
    int at = box->count();
    if (qobject_cast<QToolButton *>(button)) {
        at = 0;
        for (int i = 0; i < box->count(); ++i) {
            if (qobject_cast<QToolButton *>(box->itemAt(i)->widget()))
                at = i + 1;
        }
    }
    QWidget *before = at > 0 ? box->itemAt(at - 1)->widget() : nullptr;
    QWidget *after = at < box->count() ? box->itemAt(at)->widget() : nullptr;
    box->insertWidget(at, button);
    if (before)
        QWidget::setTabOrder(before, button);
    if (after)
        QWidget::setTabOrder(button, after);
}

void BookSelector::loadBooks(qint64 selectId)
{
    // Blocking keeps clear() and the refill from emitting currentIndexChanged at each step; the
    // callers emit currentBookChanged once, after the refill.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    QVector<BookEntry> books;
    if (!m_store->loadBooks(&books)) {
        m_prompts->showError(m_store->lastError());
        return;
    }
    // A selectId not in the list falls back to the first row. Example: books with IDs 5, 9 and 12
    // give row 1 for selectId 9, row 0 for selectId 7, and an empty list gives -1.
    int select = books.isEmpty() ? -1 : 0;
    for (const BookEntry &book : books) {
        if (book.id == selectId)
            select = m_combo->count();
        m_combo->addItem(book.name, book.id);
    }
    // -1 is tested apart because it matches no book, and the fallback would otherwise pick row 0.
    m_combo->setCurrentIndex(selectId == -1 ? -1 : select);
}

void BookSelector::selectIndex(int index)
{
    const QSignalBlocker block(m_combo);
    m_combo->setCurrentIndex(index);
}

bool BookSelector::selectBook(qint64 bookId)
{
    const int row = m_combo->findData(bookId);
    if (row < 0)
        return false;
    selectIndex(row);
    return true;
}

int BookSelector::count() const
{
    return m_combo->count();
}

int BookSelector::currentIndex() const
{
    return m_combo->currentIndex();
}

qint64 BookSelector::currentBookId() const
{
    return m_combo->currentIndex() >= 0 ? m_combo->currentData().toLongLong() : 0;
}

QString BookSelector::currentBookName() const
{
    return m_combo->currentText();
}

qint64 BookSelector::bookIdNamed(const QString &name) const
{
    // With two books of one name, the first row wins.
    const int row = m_combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return row >= 0 ? m_combo->itemData(row).toLongLong() : 0;
}

void BookSelector::askNewName()
{
    // Every add or rename opens a window of its own, which deletes itself when closed.
    auto *dialog = new BookEditDialog(window());
    dialog->setMode(false, QString());
    connect(dialog, &BookEditDialog::nameConfirmed, this, &BookSelector::addBook);
    dialog->show();
}

void BookSelector::askRename()
{
    // With no book selected there is nothing to rename, so only a beep answers.
    if (m_combo->currentIndex() < 0) {
        m_prompts->beep();
        return;
    }
    // The ID is taken now because the window is not modal and the selection may change before OK;
    // the lambda still renames the book the window was opened for.
    const qint64 id = currentBookId();
    auto *dialog = new BookEditDialog(window());
    dialog->setMode(true, m_combo->currentText());
    connect(dialog, &BookEditDialog::nameConfirmed, this,
            [this, id](const QString &name) { renameBook(id, name); });
    dialog->show();
}

void BookSelector::addBook(const QString &name)
{
    // The exact name of a book there already selects that book.
    qint64 id = bookIdNamed(name);
    // The name is new: the store adds it and returns its ID, or 0 on failure, in which case
    // loadBooks(0) falls back to the first row.
    if (id == 0) {
        BusyCursor busy;
        id = m_store->addBook(name);
        if (id == 0)
            m_prompts->showError(m_store->lastError());
    }
    // The refill is silent, so the signal is sent here for the rest of the window to follow the
    // selection.
    loadBooks(id);
    Q_EMIT currentBookChanged();
}

void BookSelector::renameBook(qint64 bookId, const QString &name)
{
    {
        // The busy pointer covers only the store's write and any error notice; the refill runs
        // after the scope ends.
        BusyCursor busy;
        if (!m_store->renameBook(bookId, name))
            m_prompts->showError(m_store->lastError());
    }
    loadBooks(bookId);
    Q_EMIT currentBookChanged();
}

void BookSelector::deleteBook()
{
    // Store commands run one at a time.
    if (m_commands->isBusy()) {
        m_prompts->beep();
        return;
    }
    // The question about unsaved work comes after the busy test, so nobody is asked about a delete
    // that cannot start.
    if (m_mayLeave && !m_mayLeave())
        return;
    // Counting a book of a million contacts reads all of its rows; the question waits
    // for the count.
    m_commands->countContacts(currentBookId());
}

void BookSelector::confirmDeletion(qint64 bookId, qint64 count, const QString &error)
{
    // A negative count is how the counting reports failure, and the error text then stands alone.
    if (count < 0) {
        m_prompts->showError(error);
        return;
    }
    const int row = m_combo->findData(bookId);
    // The book's own row gives its name; if that book is no longer listed, the current text is
    // used instead.
    const QString name = row >= 0 ? m_combo->itemText(row) : m_combo->currentText();
    // No is the default answer, so Enter alone does not delete; the deletion runs through
    // StoreCommands and answers in bookDeleted.
    if (m_prompts->confirm(deleteBookQuestion(name, count), QMessageBox::No))
        m_commands->deleteBook(bookId, name);
}

void BookSelector::bookDeleted(bool deleted, const QString &error)
{
    if (!deleted) {
        m_prompts->showError(error);
        return;
    }
    // The store keeps at least one book: an empty one gets a fresh default.
    loadBooks(0);
    // loadBooks(0) has refilled the list, falling back to the first row unless a listed book has
    // ID 0, and the signal lets the window show that book.
    Q_EMIT currentBookChanged();
}
