#pragma once
// The window's side of keeping a book in step with a CardDAV server: Connect to
// Server…, Disconnect from Server, Sync (F5) and the automatic syncs while the window
// is open; the password from the keyring, or typed for this session where there is
// none; progress and the status-bar text of the book shown. The sync itself is the
// core's and runs off the main thread.
#include "sync/BookSync.h"
#include "sync/CardDavConnection.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>

class BackgroundRunner;
class ContactStore;
class PasswordStore;
class QAction;
class QProgressBar;
class QTimer;
class QWidget;
class UserPrompts;
struct BookLink;

class SyncController : public QObject
{
    Q_OBJECT
public:
    // `store` is the window's own connection (links are quick reads and writes on it);
    // the syncs open their own connection to `databasePath`. The sync intervals are
    // kept in `statePath`, beside settings.ini. Without `passwords`, the desktop's keyring.
    SyncController(ContactStore *store, const QString &databasePath, const QString &statePath,
                   PasswordStore *passwords, UserPrompts *prompts, QProgressBar *progressBar,
                   QWidget *window);
    // A sync still running is told to stop and waited for: stopped anywhere, the book
    // stays sound and the next sync completes it.
    ~SyncController() override;

    void setActions(QAction *connectAction, QAction *disconnectAction, QAction *syncAction);
    // The book shown, whose link the actions and the status text are about.
    void setBook(qint64 bookId, const QString &bookName);

    bool isSyncing() const { return m_syncingBook != 0; }
    // What the status bar says about the book shown; empty when it has no server.
    QString statusText() const { return m_statusText; }
    // Minutes between automatic syncs of the book; 0 for none.
    int syncInterval(qint64 bookId) const;

public Q_SLOTS:
    void connectBook();
    void disconnectBook();
    // Syncs the book shown now, asking for the password when none is known.
    void syncNow();
    // Starts the automatic sync of one linked book whose interval has passed.
    void syncDueBooks();
    // Asks the running sync to stop at its next safe point; what it did so far is kept
    // and the next sync completes the rest.
    void cancelSync();

Q_SIGNALS:
    void statusChanged(const QString &text);
    // A sync started or ended: the window offers to stop it while it runs.
    void syncRunningChanged(bool running);
    // A sync of the book has ended; the store may have changed.
    void syncFinished(qint64 bookId, bool ok);
    // Connect made books of their own for the address books of an account.
    void booksAdded();

private:
    enum class Asking { Person, Nobody };
    void linkChosen(qint64 bookId, const BookLink &link, const QString &password, int interval);
    void linkAccountChosen(const QVector<RemoteAddressBook> &chosen, const QString &userName,
                           bool allowInsecureHttp, const QString &password, int interval);
    // The next of the first syncs waiting after a Connect, when none runs.
    void startQueuedSync();
    void startSync(qint64 bookId, Asking asking);
    using WhenSideEmptied = SyncControl::WhenSideEmptied;
    void runSync(qint64 bookId, const QString &account, const QString &password, Asking asking,
                 WhenSideEmptied whenSideEmptied = WhenSideEmptied::Refuse);
    void syncEnded(qint64 bookId, const QString &account, Asking asking,
                   const SyncOutcome &outcome);
    // After a sync that found one side emptied: asks which way, and syncs again so.
    void askAboutEmptiedSide(qint64 bookId, const QString &account, const SyncOutcome &outcome);
    void showProgress(qint64 bookId, qint64 done, qint64 total);
    void storePassword(const QString &account, const QString &password);
    void setSyncInterval(qint64 bookId, int minutes);
    void refresh();
    void setStatus(const QString &text);

    ContactStore *m_store;
    QString m_databasePath;
    QString m_statePath;
    PasswordStore *m_passwords;
    UserPrompts *m_prompts;
    QProgressBar *m_progressBar;
    QWidget *m_window;
    BackgroundRunner *m_runner;
    QTimer *m_autoTimer;
    QPointer<QAction> m_connectAction;
    QPointer<QAction> m_disconnectAction;
    QPointer<QAction> m_syncAction;

    qint64 m_bookId = 0;
    QString m_bookName;
    qint64 m_syncingBook = 0;
    bool m_stopping = false;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QString m_statusText;
    // Passwords typed or read this session, by account: in memory only.
    QHash<QString, QString> m_sessionPasswords;
    // What the last sync of each book did, for the status text.
    QHash<qint64, SyncCounts> m_lastCounts;
    // When each book was last tried automatically: a failing server is not asked again
    // before its interval has passed.
    QHash<qint64, QDateTime> m_lastAutoTry;
    // Books linked by one Connect whose first sync waits for the one running.
    QList<qint64> m_queuedSyncs;
};
