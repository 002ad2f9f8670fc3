#pragma once
// The store commands that take seconds on a large book (counting a book, deleting
// contacts or a book, finding duplicates), run off the main thread one at a time
// through connections of their own. Meanwhile the busy pointer shows, and the progress
// bar runs once the work outlasts a moment.
#include "browse/ContactList.h"

#include <QObject>
#include <QVector>

class BackgroundRunner;
class QProgressBar;
class QTimer;

class StoreCommands : public QObject
{
    Q_OBJECT
public:
    StoreCommands(const QString &databasePath, BackgroundRunner *runner, QProgressBar *progressBar,
                  QObject *parent = nullptr);

    // True while a command (or other work marked with beginWork) runs.
    bool isBusy() const { return m_busy > 0; }

    void countContacts(qint64 bookId);
    // Deletes the book and its contacts, then compacts the file.
    void deleteBook(qint64 bookId);
    // Deletes the contacts of one book, then compacts the file.
    void deleteContacts(qint64 bookId, const QVector<qint64> &contactIds);
    // Finds the duplicates in a snapshot of the list.
    void findDuplicates(const ContactList &contacts);

    // Marks other long work (an export) as running, with the same busy signs.
    void beginWork();
    void endWork();

Q_SIGNALS:
    // count is negative when the store could not count; error says why.
    void contactsCounted(qint64 bookId, qint64 count, const QString &error);
    void bookDeleted(bool deleted, const QString &error);
    void contactsDeleted(bool deleted, const QString &error);
    // The positions in `contacts` of every duplicate after the first of its kind.
    void duplicatesFound(const ContactList &contacts, const QVector<int> &positions);

private:
    template <typename Work, typename Done> void run(Work work, Done done);

    QString m_databasePath;
    BackgroundRunner *m_runner;
    QProgressBar *m_progressBar;
    QTimer *m_showBar;
    bool m_barShown = false;
    int m_busy = 0;
};
