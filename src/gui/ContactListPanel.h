#pragma once
// The left half of the window: the letter bar around the book row, the search box, the
// contact list and the New button. It loads the list of the book it is given, with the
// letter, search and order chosen here, and says which contact was picked.
#include "browse/ContactList.h"
#include "gui/ContactListModel.h"

#include <QVector>
#include <QWidget>

class BackgroundRunner;
class BookSelector;
class ContactListLoader;
class ContactStore;
class LetterBar;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class SearchEdit;
class StoreCommands;
class UserPrompts;

class ContactListPanel : public QWidget
{
    Q_OBJECT
public:
    // `store` and `commands` serve the book row; the list is read through connections
    // of its own to `databasePath` on `runner`.
    ContactListPanel(ContactStore *store, StoreCommands *commands, UserPrompts *prompts,
                     const QString &databasePath, BackgroundRunner *runner, SortOrder order,
                     QWidget *parent = nullptr);

    BookSelector *bookSelector() const { return m_bookSelector; }
    SearchEdit *searchEdit() const { return m_searchEdit; }
    QListView *listView() const { return m_list; }
    QPushButton *newContactButton() const { return m_newContactButton; }
    QComboBox *groupCombo() const { return m_groupCombo; }
    // The groups of the book as the last load counted them, in the combo's order.
    const GroupCounts &groupCounts() const;
    void retranslate();

    void setBook(qint64 bookId);
    SortOrder sortOrder() const;
    // Switches the order and drops the letter; false when the order is already in force.
    bool setSortOrder(SortOrder order);
    // The next letter chosen is taken as new, not as a second press of the last one.
    void forgetLastLetter();

    // The rows shown, in display order (a snapshot that later loads do not change).
    ContactList contacts() const;
    qsizetype selectedCount() const;
    // The ids of the selected rows, from the last row up.
    QVector<qint64> selectedContactNos() const;
    // The names of the selected rows as the list shows them, from the top.
    QStringList selectedNames() const;
    // Selects every row, or none, without picking a contact.
    void selectAll();
    void clearSelection();
    // Selects only the contact's row (none when it is not listed), without picking it:
    // the selection goes back to the contact the details panel still shows.
    void selectContact(qint64 contactNo);

public Q_SLOTS:
    // Loads once the calling command has returned; loads run in the order asked.
    void load();
    // Called when the splitter moved.
    void keepHeaderAligned();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // A letter or a search asks for a new list.
    void reloadRequested();
    // The newest load reached the list; false when its query failed.
    void loaded(bool ok);
    // The person picked a contact (the topmost of the selected rows).
    void contactChosen(qint64 contactNo);

private:
    void chooseLetter(const QString &letter);
    void search(const QString &text);
    void chooseGroup(int index);
    // Refills the group filter with the groups counted, keeping the choice while its
    // group is there; a group that is gone sets the filter back to all contacts.
    void showGroups(const GroupCounts &counts);
    void selectionChanged();
    // The empty list says why it is empty and what to do.
    void updateEmptyText();

    LetterBar *m_letterBar = nullptr;
    QWidget *m_header = nullptr;
    BookSelector *m_bookSelector = nullptr;
    SearchEdit *m_searchEdit = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_newContactButton = nullptr;
    QLabel *m_emptyText = nullptr;
    QComboBox *m_groupCombo = nullptr;
    ContactListModel *m_model = nullptr;
    ContactListLoader *m_loader = nullptr;
    bool m_suppressSelect = false;
    // The load asked for next only filters the list kept (a letter or a search).
    bool m_filterOnly = false;
};
