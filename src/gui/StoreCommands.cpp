#include "gui/StoreCommands.h"

#include "exchange/DuplicateFinder.h"
#include "gui/BackgroundRunner.h"
#include "store/ContactStore.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>

namespace
{

// What a command gives back: its verdict, a count where it counts, and its
// connection's reason when it failed.
struct Outcome {
    bool ok = false;
    qint64 count = -1;
    QString error;
};

} // namespace

StoreCommands::StoreCommands(const QString &databasePath, BackgroundRunner *runner,
                             QProgressBar *progressBar, QObject *parent)
    : QObject(parent), m_databasePath(databasePath), m_runner(runner), m_progressBar(progressBar),
      m_showBar(new QTimer(this))
{
    m_showBar->setSingleShot(true);
    m_showBar->setInterval(300);
    connect(m_showBar, &QTimer::timeout, this, [this] {
        // An import showing its own progress keeps the bar.
        if (m_progressBar->isVisible())
            return;
        m_progressBar->setRange(0, 0);
        m_progressBar->show();
        m_barShown = true;
    });
}

void StoreCommands::beginWork()
{
    if (m_busy++ == 0)
        m_showBar->start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void StoreCommands::endWork()
{
    QApplication::restoreOverrideCursor();
    if (--m_busy > 0)
        return;
    m_showBar->stop();
    if (m_barShown) {
        m_progressBar->hide();
        m_progressBar->setRange(0, 100);
        m_barShown = false;
    }
}

template <typename Work, typename Done> void StoreCommands::run(Work work, Done done)
{
    beginWork();
    m_runner->run(
        [work = std::move(work), path = m_databasePath] {
            ContactStore own(path);
            return work(own);
        },
        [this, done = std::move(done)](const Outcome &outcome) {
            endWork();
            done(outcome);
        });
}

void StoreCommands::countContacts(qint64 bookId)
{
    run(
        [bookId](ContactStore &own) {
            Outcome counted;
            counted.count = own.countContacts(bookId);
            counted.error = own.lastError();
            return counted;
        },
        [this, bookId](const Outcome &counted) {
            Q_EMIT contactsCounted(bookId, counted.count, counted.error);
        });
}

namespace
{

// Runs a delete, then gives the freed space back. The delete stands when the space
// cannot be given back now; a later compaction takes it.
template <typename Delete> auto deleteThenCompact(Delete remove)
{
    return [remove = std::move(remove)](ContactStore &own) {
        Outcome deleted;
        deleted.ok = remove(own);
        deleted.error = own.lastError();
        if (deleted.ok)
            (void)own.compact();
        return deleted;
    };
}

} // namespace

void StoreCommands::deleteBook(qint64 bookId)
{
    run(deleteThenCompact([bookId](ContactStore &own) { return own.deleteBook(bookId); }),
        [this](const Outcome &deleted) { Q_EMIT bookDeleted(deleted.ok, deleted.error); });
}

void StoreCommands::deleteContacts(qint64 bookId, const QVector<qint64> &contactIds)
{
    run(deleteThenCompact([bookId, contactIds](ContactStore &own) {
            return own.deleteContacts(bookId, contactIds);
        }),
        [this](const Outcome &deleted) { Q_EMIT contactsDeleted(deleted.ok, deleted.error); });
}

void StoreCommands::findDuplicates(const ContactList &contacts)
{
    // Folding and hashing every name of a large book takes a while; the worker reads a
    // snapshot, which a reload arriving meanwhile cannot pull away.
    beginWork();
    m_runner->run([contacts] { return findDuplicatePositions(contacts); },
                  [this, contacts](const QVector<int> &positions) {
                      endWork();
                      Q_EMIT duplicatesFound(contacts, positions);
                  });
}
