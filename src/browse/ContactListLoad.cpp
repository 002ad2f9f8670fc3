/*
 * Loads a book's contact list while the store's name query is still running. The query's callback
 * pushes chunks of rows onto a locked queue, and a composer thread takes them off in order and
 * hands each to a ContactListBuilder, so filtering and sort keys overlap the query. The search
 * overload first builds a SearchIndex and turns the text into ascending contact numbers. Sorting
 * happens only after the composer is joined.
 */
#include "browse/ContactListLoad.h"

#include "browse/SearchIndex.h"
#include "store/ContactStore.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

ContactList loadContactList(ContactStore &store, qint64 bookId, const QString &startsWith,
                            const QString &searchText, SortOrder sortOrder, bool *ok,
                            const GroupFilter &group)
{
    if (searchText.isEmpty())
        return loadContactList(store, bookId, startsWith, nullptr, sortOrder, ok, group);
    SearchIndex index;
    if (!SearchIndex::build(store, bookId, &index)) {
        if (ok)
            *ok = false;
        return ContactList();
    }
    const QVector<qint64> matches = index.matches(searchText);
    // The index is emptied before the load so its memory is not held while the list is built;
    // matches must stay alive, because the builder keeps a pointer to it.
    index = SearchIndex();
    return loadContactList(store, bookId, startsWith, &matches, sortOrder, ok, group);
}

ContactList loadContactList(ContactStore &store, qint64 bookId, const QString &startsWith,
                            const QVector<qint64> *matches, SortOrder sortOrder, bool *ok,
                            const GroupFilter &group)
{
    ContactListBuilder builder(startsWith, matches, sortOrder, group);
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<QVector<NameRow>> chunks;
    bool queryDone = false;

    std::thread composer([&] {
        for (;;) {
            QVector<NameRow> chunk;
            {
                std::unique_lock lock(mutex);
                // Queued chunks are still drained after queryDone is set; the thread returns only
                // once the queue is empty and the query has ended.
                ready.wait(lock, [&] { return queryDone || !chunks.empty(); });
                if (chunks.empty())
                    return;
                chunk = std::move(chunks.front());
                chunks.pop_front();
            }
            // add runs outside the lock, so the query can keep pushing chunks meanwhile.
            builder.add(chunk);
        }
    });
    auto finishQuery = [&] {
        {
            std::lock_guard lock(mutex);
            queryDone = true;
        }
        ready.notify_one();
        composer.join();
    };

    bool queried = false;
    try {
        queried = store.listNames(bookId, [&](QVector<NameRow> &&chunk) {
            {
                std::lock_guard lock(mutex);
                chunks.push_back(std::move(chunk));
            }
            ready.notify_one();
        });
    } catch (...) {
        finishQuery();
        throw;
    }
    finishQuery();
    if (ok)
        *ok = queried;
    // A failed query shows no row it cannot back.
    return queried ? builder.finish() : ContactList();
}
