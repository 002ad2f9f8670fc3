#include "gui/ContactListLoader.h"

#include "browse/ContactListLoad.h"
#include "browse/SearchIndex.h"
#include "gui/BackgroundRunner.h"
#include "store/ContactStore.h"

#include <QApplication>
#include <QtConcurrent/QtConcurrentRun>

namespace
{

using IndexPointer = std::shared_ptr<const SearchIndex>;

IndexPointer readIndex(const QString &path, qint64 book)
{
    auto index = std::make_shared<SearchIndex>();
    ContactStore reader(path);
    if (!SearchIndex::build(reader, book, index.get()))
        return nullptr;
    return index;
}

// The index a load's search needs: the one being built for the list kept, or, when
// none was started, read here.
IndexPointer indexFor(QFuture<IndexPointer> job, const QString &path, qint64 book)
{
    if (job.isValid())
        return job.result();
    return readIndex(path, book);
}

struct Loaded {
    bool ok = false;
    ContactList whole;
    ContactList shown;
    GroupCounts counts;
};

} // namespace

ContactListLoader::ContactListLoader(const QString &databasePath, BackgroundRunner *runner,
                                     ContactListModel *model, QObject *parent)
    : QObject(parent), m_databasePath(databasePath), m_runner(runner), m_model(model)
{
    setObjectName(QStringLiteral("contactListLoader"));
}

ContactListLoader::~ContactListLoader()
{
    // The index is read through a connection of its own; it must end before the window.
    m_indexJob.waitForFinished();
}

void ContactListLoader::setSortOrder(SortOrder order)
{
    m_order = order;
    m_filter.sortOrder = order;
}

QString ContactListLoader::chooseLetter(const QString &letter)
{
    const QString marked = m_filter.letter != letter ? letter : QString();
    m_filter.letter = letter;
    return marked;
}

void ContactListLoader::setSearchText(const QString &text)
{
    m_filter.letter.clear();
    m_filter.searchText = text;
}

void ContactListLoader::clearLetter()
{
    m_filter.letter.clear();
}

void ContactListLoader::forgetLastLetter()
{
    m_filter.lastLetter.clear();
}

void ContactListLoader::load()
{
    QMetaObject::invokeMethod(
        this, [this] { loadNow(true); }, Qt::QueuedConnection);
}

void ContactListLoader::refilter()
{
    QMetaObject::invokeMethod(
        this, [this] { loadNow(false); }, Qt::QueuedConnection);
}

void ContactListLoader::buildIndexLater()
{
    // Read while the person looks at the list, so that the first keystroke finds it.
    // A search asked for meanwhile waits for it (or runs it, if it has not started).
    m_indexJob = QtConcurrent::run(readIndex, m_databasePath, m_book);
}

void ContactListLoader::loadNow(bool reread)
{
    // The letter toggle happens here, in the order the loads were asked for.
    const QString startsWith = applyLetterToggle(m_filter);
    const quint64 generation = ++m_generation;
    const QString search = m_filter.searchText;
    const bool kept = m_keptValid && m_keptBook == m_book && m_keptOrder == m_order;
    if (!reread && kept) {
        m_runner->run(
            [whole = m_kept, index = m_indexJob, path = m_databasePath, book = m_book, startsWith,
             search, order = m_order, group = m_group, hook = m_beforeFilter] {
                if (hook)
                    hook(search);
                Loaded result;
                QVector<qint64> matches;
                if (!search.isEmpty()) {
                    const IndexPointer found = indexFor(index, path, book);
                    if (!found)
                        return result;
                    matches = found->matches(search);
                }
                result.shown = filterContactList(whole, startsWith, order,
                                                 search.isEmpty() ? nullptr : &matches, group);
                result.ok = true;
                return result;
            },
            [this, generation, order = m_order](Loaded result) {
                if (generation != m_generation)
                    return;
                m_model->setContacts(std::move(result.shown), order);
                Q_EMIT loaded(result.ok);
            });
        return;
    }

    const quint64 readGeneration = ++m_readGeneration;
    m_keptValid = false;
    m_kept = ContactList();
    // Without a search the index is read once the list is shown, so that it does not
    // slow the list down; an index still being read for the old data is let run out.
    const bool indexNow = !search.isEmpty();
    m_indexJob = QFuture<IndexPointer>();
    if (indexNow)
        buildIndexLater();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_runner->run(
        [path = m_databasePath, book = m_book, startsWith, search, order = m_order, group = m_group,
         index = m_indexJob, hook = m_beforeFilter] {
            Loaded result;
            ContactStore reader(path);
            result.whole = loadContactList(reader, book, QString(), nullptr, order, &result.ok);
            if (!result.ok)
                return result;
            result.counts = countGroups(result.whole);
            if (hook)
                hook(search);
            QVector<qint64> matches;
            if (!search.isEmpty()) {
                const IndexPointer found = indexFor(index, path, book);
                if (!found) {
                    result.ok = false;
                    result.whole = ContactList();
                    return result;
                }
                matches = found->matches(search);
            }
            result.shown = filterContactList(result.whole, startsWith, order,
                                             search.isEmpty() ? nullptr : &matches, group);
            return result;
        },
        [this, generation, readGeneration, book = m_book, order = m_order,
         indexNow](Loaded result) {
            QApplication::restoreOverrideCursor();
            if (readGeneration == m_readGeneration && result.ok) {
                m_kept = std::move(result.whole);
                m_keptValid = true;
                m_keptBook = book;
                m_keptOrder = order;
                m_counts = std::move(result.counts);
                if (!indexNow)
                    buildIndexLater();
                Q_EMIT groupsCounted(m_counts);
            }
            if (generation != m_generation)
                return;
            // A failed query leaves an empty list: the view shows no row it cannot back.
            m_model->setContacts(std::move(result.shown), order);
            Q_EMIT loaded(result.ok);
        });
}
