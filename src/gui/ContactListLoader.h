#pragma once
// Loads the list of a book with the letter, search and order in force. The query and
// the sort of a large book run off the main thread through a connection of their own;
// loads run in the order asked, and only the newest one's rows reach the model.
//
// The whole sorted list of the book and its search index are kept between loads, so
// that a letter or a search keystroke is a scan of memory, not a new query. Any other
// load (a save, an import, a delete, another book or order) reads the store again.
#include "browse/ContactList.h"
#include "gui/ContactListModel.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>

class BackgroundRunner;
class SearchIndex;

class ContactListLoader : public QObject
{
    Q_OBJECT
public:
    ContactListLoader(const QString &databasePath, BackgroundRunner *runner,
                      ContactListModel *model, QObject *parent = nullptr);
    ~ContactListLoader() override;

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
    // Shows only the contacts the group filter lets through, from the next load on.
    void setGroupFilter(const GroupFilter &group) { m_group = group; }
    const GroupFilter &groupFilter() const { return m_group; }
    // The groups of the book as the last read of the store counted them.
    const GroupCounts &groupCounts() const { return m_counts; }
    // A letter, a search or a group narrows the list shown.
    bool isFiltered() const
    {
        return !m_filter.letter.isEmpty() || !m_filter.searchText.trimmed().isEmpty() ||
               !m_group.isAll();
    }

    // Runs on the worker before a load filters, with the search text: lets a test hold
    // one search back so that a later one finishes first.
    void setBeforeFilterForTesting(std::function<void(const QString &)> hook)
    {
        m_beforeFilter = std::move(hook);
    }

public Q_SLOTS:
    // Loads once the calling command has returned, reading the store again.
    void load();
    // Loads once the calling command has returned; only the letter or the search
    // changed, so the list kept from the last load is filtered again.
    void refilter();

Q_SIGNALS:
    // The newest load has reached the model; false when its query failed (the list is
    // then empty).
    void loaded(bool ok);
    // A read of the store counted the book's groups (before `loaded`).
    void groupsCounted(const GroupCounts &counts);

private:
    void loadNow(bool reread);
    void buildIndexLater();

    QString m_databasePath;
    BackgroundRunner *m_runner;
    ContactListModel *m_model;
    qint64 m_book = 0;
    SortOrder m_order = SortOrder::FullName;
    ListFilter m_filter;
    GroupFilter m_group;
    GroupCounts m_counts;
    quint64 m_generation = 0;

    // The last read of the store: the book's whole list in m_keptOrder, and the index
    // of its values (being built while m_indexJob runs).
    quint64 m_readGeneration = 0;
    bool m_keptValid = false;
    qint64 m_keptBook = 0;
    SortOrder m_keptOrder = SortOrder::FullName;
    ContactList m_kept;
    QFuture<std::shared_ptr<const SearchIndex>> m_indexJob;
    std::function<void(const QString &)> m_beforeFilter;
};
