#include "gui/ContactListLoader.h"

#include "browse/ContactListLoad.h"
#include "gui/BackgroundRunner.h"
#include "store/ContactStore.h"

#include <QApplication>

ContactListLoader::ContactListLoader(const QString &databasePath, BackgroundRunner *runner,
                                     ContactListModel *model, QObject *parent)
    : QObject(parent), m_databasePath(databasePath), m_runner(runner), m_model(model)
{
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
    QMetaObject::invokeMethod(this, &ContactListLoader::loadNow, Qt::QueuedConnection);
}

void ContactListLoader::loadNow()
{
    // The letter toggle happens here, in the order the loads were asked for.
    const QString startsWith = applyLetterToggle(m_filter);
    const quint64 generation = ++m_generation;
    struct Loaded {
        bool ok = false;
        ContactList contacts;
    };
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_runner->run(
        [path = m_databasePath, book = m_book, startsWith, search = m_filter.searchText,
         order = m_order] {
            Loaded result;
            ContactStore reader(path);
            result.contacts = loadContactList(reader, book, startsWith, search, order, &result.ok);
            return result;
        },
        [this, generation, order = m_order](Loaded result) {
            QApplication::restoreOverrideCursor();
            if (generation != m_generation)
                return;
            // A failed query leaves an empty list: the view shows no row it cannot back.
            m_model->setContacts(std::move(result.contacts), order);
            Q_EMIT loaded(result.ok);
        });
}
