#pragma once
// Loads the list of a book with the letter, search and order in force. The query and
// the sort of a large book run off the main thread through a connection of their own;
// loads run in the order asked, and only the newest one's rows reach the model.
#include "browse/ContactList.h"
#include "gui/ContactListModel.h"

#include <QObject>

class BackgroundRunner;

class ContactListLoader : public QObject
{
    Q_OBJECT
public:
    ContactListLoader(const QString &databasePath, BackgroundRunner *runner,
                      ContactListModel *model, QObject *parent = nullptr);

    void setBook(qint64 bookId) { m_book = bookId; }
    SortOrder sortOrder() const { return m_order; }
    void setSortOrder(SortOrder order);

    // Filters by the letter at the next load; asking for the letter in force switches it
    // off there. Returns the letter to mark, empty when this asks to switch it off.
    QString chooseLetter(const QString &letter);
    // Searches for `text` from the next load on, without a letter.
    void setSearchText(const QString &text);
    void clearLetter();
    // The next letter asked for is taken as new, not as a second press.
    void forgetLastLetter();

public Q_SLOTS:
    // Loads once the calling command has returned.
    void load();

Q_SIGNALS:
    // The newest load has reached the model; false when its query failed (the list is
    // then empty).
    void loaded(bool ok);

private:
    void loadNow();

    QString m_databasePath;
    BackgroundRunner *m_runner;
    ContactListModel *m_model;
    qint64 m_book = 0;
    SortOrder m_order = SortOrder::FullName;
    ListFilter m_filter;
    quint64 m_generation = 0;
};
