/*
 * Links address books to a server account and syncs them: connectBook, disconnectBook and syncNow
 * come from the window's actions, and a one-minute timer runs syncDueBooks for automatic syncs. A
 * sync first needs a password: the session copy, else the PasswordStore's, else one asked of the
 * person, but only when a person started the sync. runSync then hands syncBook to the
 * BackgroundRunner with a fresh cancel flag and progress posted back here. m_syncingBook marks the
 * one running sync; syncEnded clears it and starts the next queued first sync. refresh sets the
 * actions and the status text.
 */
#include "gui/SyncController.h"

#include "browse/ContactList.h"
#include "gui/BackgroundRunner.h"
#include "gui/ConnectServerDialog.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"
#include "platform/PasswordStore.h"
#include "store/ContactStore.h"
#include "sync/BookLink.h"

#include <QAction>
#include <QLocale>
#include <QProgressBar>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace
{
// A sync of at least this many steps shows the progress bar; a small one ends before
// the bar would be seen.
constexpr qint64 kLargeSync = 100;
// How often the automatic syncs look for a book whose interval has passed.
constexpr int kAutoCheckMs = 60 * 1000;

// The per-book key in the INI state file: book 7 gives Book7/SyncIntervalMinutes. An absent key
// reads as 0, meaning no automatic sync.
QString intervalKey(qint64 bookId)
{
    return QStringLiteral("Book%1/SyncIntervalMinutes").arg(bookId);
}

// Two links with the same url and user name give the same key, and so share one password.
QString accountOf(const BookLink &link)
{
    return PasswordStore::accountKey(link.url, link.userName);
}

// Uses the four counts of the last sync, in the order sent, received, deleted, conflicts.
QString countsText(const SyncCounts &counts)
{
    return translateText(QStringLiteral("Sent %s, received %s, deleted %s, conflicts %s"),
                         QStringList{formatCount(counts.sent), formatCount(counts.received),
                                     formatCount(counts.deleted), formatCount(counts.conflicts)});
}

} // namespace

SyncController::SyncController(ContactStore *store, const QString &databasePath,
                               const QString &statePath, PasswordStore *passwords,
                               UserPrompts *prompts, QProgressBar *progressBar, QWidget *window)
    : QObject(window), m_store(store), m_databasePath(databasePath), m_statePath(statePath),
      m_passwords(passwords ? passwords : new KeyringPasswordStore(this)), m_prompts(prompts),
      m_progressBar(progressBar), m_window(window), m_runner(new BackgroundRunner(this)),
      m_autoTimer(new QTimer(this)), m_cancel(std::make_shared<std::atomic_bool>(false))
{
    setObjectName(QStringLiteral("syncController"));
    connect(m_autoTimer, &QTimer::timeout, this, &SyncController::syncDueBooks);
    m_autoTimer->start(kAutoCheckMs);
}

SyncController::~SyncController()
{
    // The running sync's flag is set first, so the wait below is for a sync that has been told to
    // stop.
    m_cancel->store(true);
    // Before the members go: the running sync still posts its progress to this object.
    m_runner->waitForDone();
}

void SyncController::setActions(QAction *connectAction, QAction *disconnectAction,
                                QAction *syncAction)
{
    m_connectAction = connectAction;
    m_disconnectAction = disconnectAction;
    m_syncAction = syncAction;
    connect(connectAction, &QAction::triggered, this, &SyncController::connectBook);
    connect(disconnectAction, &QAction::triggered, this, &SyncController::disconnectBook);
    connect(syncAction, &QAction::triggered, this, &SyncController::syncNow);
    // Run now, so the actions just given start out enabled or disabled to match the current book.
    refresh();
}

void SyncController::setBook(qint64 bookId, const QString &bookName)
{
    m_bookId = bookId;
    m_bookName = bookName;
    refresh();
}

int SyncController::syncInterval(qint64 bookId) const
{
    const QSettings state(m_statePath, QSettings::IniFormat);
    // qMax turns a negative stored value into 0, which means off.
    return qMax(0, state.value(intervalKey(bookId), 0).toInt());
}

void SyncController::setSyncInterval(qint64 bookId, int minutes)
{
    QSettings state(m_statePath, QSettings::IniFormat);
    // Zero or less removes the key instead of storing it.
    if (minutes > 0)
        state.setValue(intervalKey(bookId), minutes);
    else
        state.remove(intervalKey(bookId));
    // Written out at once, because each call opens its own QSettings on the file.
    state.sync();
}

// ---- connecting -------------------------------------------------------------------

void SyncController::connectBook()
{
    // No book chosen (id 0 or less): there is nothing to connect, so it only beeps.
    if (m_bookId <= 0) {
        m_prompts->beep();
        return;
    }
    auto *dialog = new ConnectServerDialog(m_window);
    // Deleted when closed. open() shows the dialog window-modal and returns at once, so the
    // linking happens in the accepted handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The book is taken now, because the person may choose another book while the dialog is open,
    // which changes m_bookId.
    const qint64 bookId = m_bookId;
    connect(dialog, &QDialog::accepted, this, [this, dialog, bookId] {
        // When the account holds more than one address book, each chosen one is linked as a book
        // of its own rather than to the current book.
        if (dialog->addressBooksFound() > 1) {
            linkAccountChosen(dialog->chosenAddressBooks(), dialog->userName(),
                              dialog->allowInsecureHttp(), dialog->password(),
                              dialog->syncIntervalMinutes());
            return;
        }
        BookLink link;
        link.bookId = bookId;
        link.url = dialog->addressBookUrl();
        link.userName = dialog->userName();
        link.allowInsecureHttp = dialog->allowInsecureHttp();
        linkChosen(bookId, link, dialog->password(), dialog->syncIntervalMinutes());
    });
    dialog->open();
}

void SyncController::linkChosen(qint64 bookId, const BookLink &link, const QString &password,
                                int interval)
{
    QString error;
    // When linking fails, the interval, password and first sync are all skipped.
    if (!linkBook(*m_store, link, &error)) {
        m_prompts->showError(
            translateText(QStringLiteral("The address book could not be connected: %s"), error));
        return;
    }
    setSyncInterval(bookId, interval);
    const QString account = accountOf(link);
    // The session copy lets later syncs skip the keyring; the keyring write reports its result
    // later through storePassword's callback.
    m_sessionPasswords.insert(account, password);
    storePassword(account, password);
    refresh();
    // The first sync brings the two sides together at once.
    runSync(bookId, account, password, Asking::Person);
}

void SyncController::linkAccountChosen(const QVector<RemoteAddressBook> &chosen,
                                       const QString &userName, bool allowInsecureHttp,
                                       const QString &password, int interval)
{
    QVector<AccountBook> linked;
    QString error;
    const bool ok =
        linkAccountBooks(*m_store, chosen, userName, allowInsecureHttp, &linked, &error);
    QVector<qint64> added;
    for (const AccountBook &book : std::as_const(linked)) {
        if (book.added) {
            setSyncInterval(book.bookId, interval);
            // Only newly added books get the chosen interval and a first sync.
            added.append(book.bookId);
        }
    }
    if (!linked.isEmpty()) {
        // The key comes from the first linked book's url; both the session copy and the keyring
        // copy use it.
        const QString account = PasswordStore::accountKey(linked.constFirst().url, userName);
        m_sessionPasswords.insert(account, password);
        storePassword(account, password);
        if (!added.isEmpty())
            Q_EMIT booksAdded();
    }
    if (!ok)
        m_prompts->showError(
            translateText(QStringLiteral("The address book could not be connected: %s"), error));
    // The first sync of each new book, one after the other.
    m_queuedSyncs += added;
    startQueuedSync();
}

void SyncController::startQueuedSync()
{
    // A loop, because a queued book whose link cannot be read starts nothing and is dropped. The
    // loop stops once a sync runs, and syncEnded calls this again for the next book.
    while (!isSyncing() && !m_queuedSyncs.isEmpty()) {
        const qint64 bookId = m_queuedSyncs.takeFirst();
        BookLink link;
        if (readBookLink(*m_store, bookId, &link)) {
            const QString account = accountOf(link);
            // Uses the session password, which is empty when none is held for the account.
            runSync(bookId, account, m_sessionPasswords.value(account), Asking::Person);
        }
    }
}

void SyncController::storePassword(const QString &account, const QString &password)
{
    // The keyring answers later; the QPointer tells the callback whether the controller was
    // deleted in the meantime.
    QPointer<SyncController> self(this);
    m_passwords->writePassword(
        account, password, [this, self](const PasswordStore::Result &result) {
            if (!self)
                return;
            switch (result.status) {
            case PasswordStore::Status::Ok:
            // A NotFound answer to a write needs no message, the same as Ok.
            case PasswordStore::Status::NotFound:
                return;
            case PasswordStore::Status::NoKeyring:
                m_prompts->showInformation(
                    translateText(QStringLiteral(
                        "No keyring is available on this desktop, so the password cannot be kept. "
                        "Pennacard remembers it until it closes and asks for it at the next sync "
                        "after that.")),
                    translateText(QStringLiteral("Information")));
                return;
            case PasswordStore::Status::Failed:
                m_prompts->showWarning(
                    translateText(
                        QStringLiteral("The password could not be kept in the keyring: %s"),
                        result.reason) +
                    QStringLiteral("\n\n") +
                    translateText(QStringLiteral("Pennacard remembers it until it closes.")));
                return;
            }
        });
}

void SyncController::disconnectBook()
{
    BookLink link;
    // No disconnect while this book syncs or while its password is being read (m_syncingBook is
    // set then too), and none for a book without a readable link.
    if (m_bookId <= 0 || m_syncingBook == m_bookId || !readBookLink(*m_store, m_bookId, &link)) {
        m_prompts->beep();
        return;
    }
    if (!m_prompts->confirm(
            translateText(QStringLiteral("Disconnect “%s” from the server?"), m_bookName) +
                QStringLiteral("\n\n") +
                translateText(QStringLiteral(
                    "Its contacts stay on this computer, and the server keeps its copy.")),
            QMessageBox::No))
        return;
    QString error;
    if (!unlinkBook(*m_store, m_bookId, &error)) {
        m_prompts->showError(
            translateText(QStringLiteral("The address book could not be disconnected: %s"), error));
        return;
    }
    setSyncInterval(m_bookId, 0);
    // Dropped so that the old link's counts are not shown again.
    m_lastCounts.remove(m_bookId);
    // The password goes too, unless another book still logs in with it.
    const QString account = accountOf(link);
    QVector<BookLink> others;
    readBookLinks(*m_store, &others);
    // Read after unlinkBook, so this book is no longer in the list; any other link with the same
    // account key keeps the password.
    const bool shared = std::any_of(others.cbegin(), others.cend(), [&account](const BookLink &l) {
        return accountOf(l) == account;
    });
    if (!shared) {
        m_sessionPasswords.remove(account);
        // The callback ignores the result of the delete.
        m_passwords->deletePassword(account, [](const PasswordStore::Result &) {});
    }
    refresh();
}

// ---- syncing ------------------------------------------------------------------------

void SyncController::syncNow()
{
    startSync(m_bookId, Asking::Person);
}

void SyncController::syncDueBooks()
{
    // One sync at a time: while one runs, this check does nothing, and the next tick tries again.
    if (isSyncing())
        return;
    QVector<BookLink> links;
    if (!readBookLinks(*m_store, &links))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const BookLink &link : links) {
        const int minutes = syncInterval(link.bookId);
        if (minutes <= 0)
            continue;
        const QDateTime tried = m_lastAutoTry.value(link.bookId);
        // The later of the last automatic try and the last sync counts, so a book whose sync keeps
        // failing waits a whole interval instead of a minute. With an interval of 30, a last sync
        // at 10:00 and a failed try at 10:31, the next try comes at 11:01.
        const QDateTime last =
            tried.isValid() && (!link.lastSync.isValid() || tried > link.lastSync) ? tried
                                                                                   : link.lastSync;
        // An invalid time (never synced and never tried) makes the book due at once.
        if (last.isValid() && last.addSecs(qint64(minutes) * 60) > now)
            continue;
        // Recorded before the start, so a sync that fails or waits on the keyring is not started
        // again at the next tick.
        m_lastAutoTry.insert(link.bookId, now);
        startSync(link.bookId, Asking::Nobody);
        return; // one at a time; the next check takes the next book
    }
}

void SyncController::startSync(qint64 bookId, Asking asking)
{
    BookLink link;
    // Beeps only when a person asked; an automatic sync that cannot start stays silent.
    if (bookId <= 0 || isSyncing() || !readBookLink(*m_store, bookId, &link)) {
        if (asking == Asking::Person)
            m_prompts->beep();
        return;
    }
    const QString account = accountOf(link);
    if (m_sessionPasswords.contains(account)) {
        runSync(bookId, account, m_sessionPasswords.value(account), asking);
        return;
    }
    // The keyring may take a moment (or ask the person to unlock it): the actions wait.
    m_syncingBook = bookId;
    refresh();
    QPointer<SyncController> self(this);
    m_passwords->readPassword(account, [this, self, bookId, asking, account,
                                        link](const PasswordStore::Result &result) {
        if (!self)
            return;
        // Cleared first, because runSync below marks the book again for the real sync.
        m_syncingBook = 0;
        // An empty password from the keyring counts as none.
        if (result.status == PasswordStore::Status::Ok && !result.password.isEmpty()) {
            m_sessionPasswords.insert(account, result.password);
            runSync(bookId, account, result.password, asking);
            return;
        }
        if (asking == Asking::Nobody) {
            // An automatic sync never opens a window; the person syncs with F5.
            refresh();
            if (bookId == m_bookId)
                setStatus(
                    translateText(QStringLiteral("Press F5 to sync: the password is needed.")));
            return;
        }
        const QString where = link.userName + QStringLiteral(" @ ") + link.url.host();
        QString text = translateText(QStringLiteral("The password of %s:"), where);
        // Without a keyring, the person is told the password lasts only this session, and
        // storePassword is skipped below.
        if (result.status == PasswordStore::Status::NoKeyring)
            text = translateText(QStringLiteral("No keyring is available on this desktop, so the "
                                                "password is kept only until Pennacard "
                                                "closes.")) +
                   QStringLiteral("\n\n") + text;
        const QString password = m_prompts->password(text, translateText(QStringLiteral("Sync")));
        // An empty answer counts as a cancel: refresh restores the actions and nothing runs.
        if (password.isEmpty()) {
            refresh();
            return;
        }
        m_sessionPasswords.insert(account, password);
        if (result.status != PasswordStore::Status::NoKeyring)
            storePassword(account, password);
        runSync(bookId, account, password, asking);
    });
}

void SyncController::runSync(qint64 bookId, const QString &account, const QString &password,
                             Asking asking, WhenSideEmptied whenSideEmptied)
{
    if (isSyncing())
        return;
    m_syncingBook = bookId;
    m_stopping = false;
    // A new flag for each sync, so a stop asked of an earlier sync never stops this one; the
    // worker holds its own copy of the shared_ptr.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    if (bookId == m_bookId)
        setStatus(translateText(QStringLiteral("Syncing...")));
    refresh();
    Q_EMIT syncRunningChanged(true);
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    const QString databasePath = m_databasePath;
    QPointer<SyncController> self(this);
    m_runner->run(
        [databasePath, bookId, password, cancel, self, whenSideEmptied] {
            SyncControl control;
            control.cancel = cancel.get();
            control.whenSideEmptied = whenSideEmptied;
            // Progress is posted to this object as a queued call, and self is checked again when
            // that call runs, since the controller may be gone by then.
            control.progress = [self, bookId](qint64 done, qint64 total) {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, bookId, done, total] {
                        if (self)
                            self->showProgress(bookId, done, total);
                    },
                    Qt::QueuedConnection);
            };
            return syncBook(databasePath, bookId, password, control);
        },
        [this, bookId, account, asking](const SyncOutcome &outcome) {
            syncEnded(bookId, account, asking, outcome);
        });
}

void SyncController::cancelSync()
{
    // Asking to stop twice does nothing. m_stopping also makes showProgress drop updates, so the
    // stopping text stays shown.
    if (!isSyncing() || m_stopping)
        return;
    m_stopping = true;
    m_cancel->store(true);
    if (m_syncingBook == m_bookId)
        setStatus(translateText(QStringLiteral("Stopping the sync...")));
}

void SyncController::showProgress(qint64 bookId, qint64 done, qint64 total)
{
    // Progress for a book that is no longer syncing, or that arrives after a stop was asked, is
    // dropped, so late queued calls cannot overwrite the status.
    if (bookId != m_syncingBook || m_stopping)
        return;
    // Only large syncs move the bar: 250 done of 1000 sets 25. Under 100 steps the bar is not
    // shown.
    if (total >= kLargeSync) {
        m_progressBar->setValue(int(done * 100 / total));
        m_progressBar->show();
    }
    // Status numbers appear only for the book on view, and only once a total is known.
    if (bookId == m_bookId && total > 0)
        setStatus(translateText(QStringLiteral("Syncing...")) + QLatin1Char(' ') +
                  formatCount(done) + QStringLiteral(" / ") + formatCount(total));
}

void SyncController::syncEnded(qint64 bookId, const QString &account, Asking asking,
                               const SyncOutcome &outcome)
{
    m_syncingBook = 0;
    m_stopping = false;
    // Hidden whether or not progress ever showed it.
    m_progressBar->hide();
    m_lastCounts.insert(bookId, outcome.counts);
    // A password the server refused is asked for again at the next sync.
    if (outcome.error.problem == SyncProblem::WrongCredentials)
        m_sessionPasswords.remove(account);
    refresh();
    Q_EMIT syncRunningChanged(false);
    // syncRunningChanged comes before syncFinished; the flag passed is true unless the outcome's
    // error reports a failure.
    Q_EMIT syncFinished(bookId, !outcome.error.failed());
    // An automatic sync opens no window: the status bar says it, F5 asks.
    if (outcome.error.problem == SyncProblem::SideEmptied && asking == Asking::Person)
        askAboutEmptiedSide(bookId, account, outcome);
    // The next queued first sync starts only now, after m_syncingBook has been cleared.
    startQueuedSync();
}

void SyncController::askAboutEmptiedSide(qint64 bookId, const QString &account,
                                         const SyncOutcome &outcome)
{
    // How much the side that was not emptied still holds; the question quotes this count.
    const QString count = formatCount(outcome.otherSideHolds);
    const QString text =
        outcome.serverEmptied
            ? translateText(QStringLiteral("The address book on the server is empty. Delete the "
                                           "%s contacts here too, or upload them again?"),
                            count)
            : translateText(QStringLiteral("This address book is empty. Delete the %s cards on "
                                           "the server too, or bring them back here?"),
                            count);
    const QStringList captions = {translateText(QStringLiteral("Delete")),
                                  outcome.serverEmptied
                                      ? translateText(QStringLiteral("Upload Again"))
                                      : translateText(QStringLiteral("Bring Back")),
                                  translateText(QStringLiteral("Cancel"))};
    const auto answer = m_prompts->question(
        text, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        translateText(QStringLiteral("Sync")), captions, QMessageBox::Cancel);
    const QString password = m_sessionPasswords.value(account);
    // Yes carries the Delete caption and No carries Upload Again or Bring Back; Cancel runs
    // nothing. The password is the session copy.
    if (answer == QMessageBox::Yes)
        runSync(bookId, account, password, Asking::Person, WhenSideEmptied::DeleteOnOtherSide);
    else if (answer == QMessageBox::No)
        runSync(bookId, account, password, Asking::Person, WhenSideEmptied::SendAgain);
}

// ---- what the window shows ----------------------------------------------------------

void SyncController::refresh()
{
    BookLink link;
    // A book counts as linked only when its link can be read, so a failed read shows as unlinked.
    const bool linked = m_bookId > 0 && readBookLink(*m_store, m_bookId, &link);
    if (m_connectAction)
        m_connectAction->setEnabled(m_bookId > 0 && !linked);
    if (m_disconnectAction)
        m_disconnectAction->setEnabled(linked && m_syncingBook != m_bookId);
    if (m_syncAction)
        m_syncAction->setEnabled(linked && !isSyncing());

    if (!linked) {
        setStatus(QString());
        return;
    }
    if (m_syncingBook == m_bookId) {
        if (m_stopping)
            setStatus(translateText(QStringLiteral("Stopping the sync...")));
        else if (!m_statusText.startsWith(translateText(QStringLiteral("Syncing..."))))
            setStatus(translateText(QStringLiteral("Syncing...")));
        return;
    }
    // A stopped sync is checked before the general failure, so it gets its own hint.
    if (link.lastError.problem == SyncProblem::Cancelled) {
        setStatus(translateText(QStringLiteral("Sync stopped. Press F5 to finish it.")));
        return;
    }
    if (link.lastError.failed()) {
        setStatus(translateText(QStringLiteral("Sync failed: %s"),
                                ConnectServerDialog::problemText(link.lastError)));
        return;
    }
    if (!link.lastSync.isValid()) {
        setStatus(translateText(QStringLiteral("Not synced yet")));
        return;
    }
    QString text =
        translateText(QStringLiteral("Last synced: %s"),
                      QLocale().toString(link.lastSync.toLocalTime(), QLocale::ShortFormat));
    // Counts show only for syncs run since the program started, as m_lastCounts lives in memory.
    if (m_lastCounts.contains(m_bookId))
        text += QStringLiteral(" · ") + countsText(m_lastCounts.value(m_bookId));
    setStatus(text);
}

void SyncController::setStatus(const QString &text)
{
    // Emits only on a change, so refresh can call this as often as it likes.
    if (text == m_statusText)
        return;
    m_statusText = text;
    Q_EMIT statusChanged(text);
}
