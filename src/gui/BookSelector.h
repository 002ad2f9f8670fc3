#pragma once
// The address book row: the drop-down of books and the rename, add and delete buttons,
// and the commands behind them. Each item carries its book's ID, so two books of one
// name stay two reachable books; rename renames the one selected.
#include "store/ContactStore.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QToolButton;
class StoreCommands;
class UserPrompts;

class BookSelector : public QWidget
{
    Q_OBJECT
public:
    // `store` reads and names the books; `commands` counts and deletes them off the
    // main thread.
    BookSelector(ContactStore *store, StoreCommands *commands, UserPrompts *prompts,
                 QWidget *parent = nullptr);

    void retranslate();
    // Adds a button after the book buttons, in the same row.
    void addButton(QWidget *button);

    // Fills the drop-down from the store without signalling. Selects the book `selectId`,
    // else the first one; -1 selects none. A store that cannot list its books leaves the
    // drop-down empty, with a notice.
    void loadBooks(qint64 selectId);
    // Selects a row without signalling; -1 selects none.
    void selectIndex(int index);
    // Selects the book's row without signalling; false when it is not listed.
    bool selectBook(qint64 bookId);
    // Asked before the book shown is deleted; false keeps it (unsaved edits, say).
    void setMayLeaveBook(std::function<bool()> mayLeave) { m_mayLeave = std::move(mayLeave); }

    int count() const;
    int currentIndex() const;
    // The selected book's ID, 0 when none is selected.
    qint64 currentBookId() const;
    QString currentBookName() const;
    // The ID of the first book named exactly `name` (case counts), 0 when there is none.
    qint64 bookIdNamed(const QString &name) const;

Q_SIGNALS:
    // Another book was picked, or the books changed by a command of this row.
    void currentBookChanged();

private:
    void askNewName();
    void askRename();
    void addBook(const QString &name);
    void renameBook(qint64 bookId, const QString &name);
    void deleteBook();
    void confirmDeletion(qint64 bookId, qint64 count, const QString &error);
    void bookDeleted(bool deleted, const QString &error);

    ContactStore *m_store;
    StoreCommands *m_commands;
    UserPrompts *m_prompts;
    QComboBox *m_combo = nullptr;
    QToolButton *m_renameButton = nullptr;
    QToolButton *m_addButton = nullptr;
    QToolButton *m_deleteButton = nullptr;
    std::function<bool()> m_mayLeave;
};
