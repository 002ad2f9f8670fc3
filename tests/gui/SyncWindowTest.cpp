// Connecting a book to a CardDAV server and syncing it, as the window offers it: the
// connect dialog's checks and texts, the actions' states, the password kept in the
// keyring or only for the session, and the status bar after a sync.
#include "MainWindowFixture.h"
#include "RadicaleServer.h"
#include "gui/ConnectServerDialog.h"
#include "gui/SyncController.h"
#include "platform/PasswordStore.h"
#include "sync/BookLink.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHash>
#include <QListWidget>
#include <QMenu>
#include <QSettings>

namespace
{

// A keyring in memory, or none at all, answering later as a real one does.
class MemoryPasswordStore : public PasswordStore
{
public:
    // While false, every call answers Status::NoKeyring: reads never look at entries and writes
    // store nothing, which is how the tests stand in for a desktop without a keyring.
    bool available = true;
    // Keyed by the account string exactly as the window passes it. Tests read it to check what was
    // kept, and seed it with PasswordStore::accountKey(url, user) so that a sync finds its
    // password without a question.
    QHash<QString, QString> entries;

    // Gives one of three answers: NoKeyring when the store is switched off, Ok with the stored
    // password, or NotFound when a keyring exists but holds nothing for that account. The answer
    // is always handed to answer(), so it never arrives before this call returns.
    void readPassword(const QString &account, Callback done) override
    {
        Result result;
        if (!available)
            result.status = Status::NoKeyring;
        else if (entries.contains(account))
            result = {Status::Ok, entries.value(account), {}};
        else
            result.status = Status::NotFound;
        answer(result, std::move(done));
    }
    // The password is kept only while available is true. Otherwise it is dropped and the caller is
    // told NoKeyring, so nothing written during a no-keyring test can turn up in entries later.
    void writePassword(const QString &account, const QString &password, Callback done) override
    {
        if (available)
            entries.insert(account, password);
        answer({available ? Status::Ok : Status::NoKeyring, {}, {}}, std::move(done));
    }
    void deletePassword(const QString &account, Callback done) override
    {
        // Removed even when the store is switched off, although the reported status is still
        // NoKeyring in that case.
        entries.remove(account);
        answer({available ? Status::Ok : Status::NoKeyring, {}, {}}, std::move(done));
    }

private:
    // Queues the callback on the event loop with a zero timeout, so every answer comes after the
    // request has returned, as it would from a real keyring. Because this object is the timer's
    // context, Qt drops the call if the store is destroyed first. The result is copied into the
    // lambda and the callback is moved in.
    void answer(const Result &result, Callback done)
    {
        QTimer::singleShot(0, this, [result, done = std::move(done)] { done(result); });
    }
};

} // namespace

// Every window these helpers start uses the single MemoryPasswordStore member. A test can
// therefore switch the keyring off or seed passwords before startWithKeyring and still inspect
// entries after the window has used them.
class SyncWindowTest : public MainWindowFixture
{
protected:
    // Uses the fixture's usual options but points the window at the in-memory store. It then waits
    // until the status bar's count text appears, which marks the end of the first load. Being an
    // ASSERT inside a void helper, a timeout ends only this helper, not the calling test.
    void startWithKeyring()
    {
        StartupOptions o = options();
        o.passwords = &passwords;
        // make_unique builds the new window before the old one is released. The no-keyring test
        // therefore resets the pointer first when it needs the old session to be gone.
        window = std::make_unique<MainWindow>(o);
        window->show();
        ASSERT_TRUE(waitUntil([this] {
            return window->statusTextValue().startsWith(QLatin1String("Number of Contacts"));
        }));
    }

    // Links the first book straight through the core, as the CLI would.
    void linkFirstBook(const QString &url)
    {
        // The link needs an existing book, which is why linked tests call createFirstBook first.
        QVector<BookEntry> books;
        ASSERT_TRUE(store().loadBooks(&books));
        ASSERT_FALSE(books.isEmpty());
        BookLink link;
        link.bookId = books.constFirst().id;
        link.url = QUrl(url);
        // The user is always "anna" and no password is stored here. Each test either queues an
        // answer to the password question or seeds entries under this user's account key.
        link.userName = QStringLiteral("anna");
        QString error;
        ASSERT_TRUE(linkBook(store(), link, &error)) << qPrintable(error);
    }

    // Makes sure the store has its first book before the window starts.
    void createFirstBook()
    {
        // Builds books.db from the empty template in the build folder. Only when the result holds
        // no book is "My Address Book" added, so a store that already has books keeps them
        // unchanged.
        ASSERT_TRUE(ContactStore::createFromTemplate(
            dataFolder + QLatin1String("books.db"),
            QStringLiteral(PENNACARD_BIN_DIR) + QLatin1String("/empty.db"), nullptr));
        ASSERT_TRUE(store().checkSchema());
        QVector<BookEntry> books;
        ASSERT_TRUE(store().loadBooks(&books));
        if (books.isEmpty()) {
            ASSERT_GT(store().addBook(QStringLiteral("My Address Book")), 0);
        }
    }

    // An ASSERT cannot be used in a function that returns a value, so this only records the
    // failure with EXPECT and returns. Each caller then asserts that the pointer is not null.
    ConnectServerDialog *openConnectDialog()
    {
        trigger("connectServerAction");
        auto *dialog =
            window->findChild<ConnectServerDialog *>(QStringLiteral("connectServerDialog"));
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    // Fills the dialog's fields and runs its connection test until it reports.
    QString testConnection(ConnectServerDialog *dialog, const QString &url, const QString &user,
                           const QString &password, bool allowHttp = false)
    {
        // All four fields and the checkbox are set on every call, so one dialog can be reused
        // across a table of cases without values leaking from the previous case.
        dialog->findChild<QLineEdit *>(QStringLiteral("serverUrlEdit"))->setText(url);
        dialog->findChild<QLineEdit *>(QStringLiteral("userNameEdit"))->setText(user);
        dialog->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(password);
        dialog->findChild<QCheckBox *>(QStringLiteral("allowHttpCheck"))->setChecked(allowHttp);
        // The spy exists before the click, so a checkFinished emitted during the click itself is
        // still counted.
        QSignalSpy finished(dialog, &ConnectServerDialog::checkFinished);
        dialog->findChild<QPushButton *>(QStringLiteral("testConnectionButton"))->click();
        EXPECT_TRUE(waitUntil([&finished] { return finished.count() > 0; }, 40000));
        // The status text is returned even if the 40-second wait ran out; in that case the failed
        // EXPECT above is what reports the timeout.
        return dialog->statusText();
    }

    QLabel *syncStatus() const { return child<QLabel>("syncStatusText"); }

    MemoryPasswordStore passwords;
};

// With the first book unlinked, only connecting is possible: disconnect and sync stay disabled,
// and the sync status label stays hidden.
TEST_F(SyncWindowTest, AnUnlinkedBookOffersOnlyConnectAndF5IsTheSyncKey)
{
    startWithKeyring();
    EXPECT_TRUE(action("connectServerAction")->isEnabled());
    EXPECT_FALSE(action("disconnectServerAction")->isEnabled());
    EXPECT_FALSE(action("syncAction")->isEnabled());
    EXPECT_EQ(action("syncAction")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(action("connectServerAction")->text(), QStringLiteral("Connect to Server…"));
    // The button beside the book drop-down opens the same commands.
    auto *button = toolButton("serverButton");
    ASSERT_NE(button->menu(), nullptr);
    EXPECT_TRUE(button->menu()->actions().contains(action("syncAction")));
    EXPECT_FALSE(syncStatus()->isVisible());
}

TEST_F(SyncWindowTest, TheConnectDialogSaysWhatIsWrongBeforeAnyRequest)
{
    startWithKeyring();
    ConnectServerDialog *dialog = openConnectDialog();
    ASSERT_NE(dialog, nullptr);
    const struct {
        const char *url;
        const char *user;
        const char *password;
        bool allowHttp;
        const char *expected;
    } cases[] = {
        {"", "anna", "secret", false, "Enter the server address."},
        {"https://dav.example.com/", "", "secret", false, "Enter the user name."},
        {"https://dav.example.com/", "anna", "", false, "Enter the password."},
        {"ftp://dav.example.com/", "anna", "secret", false,
         "The server address is not valid: it must start with https:// and name a host."},
        // The password would cross the network in clear.
        {"http://dav.example.com/", "anna", "secret", false,
         "http:// would send the password in clear. Use https://, or allow unencrypted http:// "
         "if you trust the network."},
    };
    // The same dialog instance is reused for every row of the table.
    for (const auto &c : cases) {
        // The URL labels each failure; the first row's trace is empty because that row has no URL.
        SCOPED_TRACE(c.url);
        EXPECT_EQ(testConnection(dialog, QString::fromUtf8(c.url), QString::fromUtf8(c.user),
                                 QString::fromUtf8(c.password), c.allowHttp),
                  QString::fromUtf8(c.expected));
        // A rejected check must leave OK disabled, so no row can end with something that could be
        // confirmed.
        EXPECT_FALSE(dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                         ->button(QDialogButtonBox::Ok)
                         ->isEnabled());
    }
    // Nothing was linked.
    dialog->reject();
    // Rejecting the dialog changes nothing: connecting is still on offer and syncing is not.
    EXPECT_TRUE(action("connectServerAction")->isEnabled());
    EXPECT_FALSE(action("syncAction")->isEnabled());
}

TEST_F(SyncWindowTest, ARefusedConnectionIsNamedAndEnterStillTests)
{
    // A port number of 0 means no closed port was found. Any other value lets the connection fail
    // at once with a refusal instead of waiting for a timeout.
    const quint16 port = closedLoopbackPort();
    ASSERT_NE(port, 0);
    startWithKeyring();
    ConnectServerDialog *dialog = openConnectDialog();
    ASSERT_NE(dialog, nullptr);
    // http:// to the loopback needs no permission: the password never leaves the machine.
    // Enter in a field runs the test while there is no address book to confirm.
    dialog->findChild<QLineEdit *>(QStringLiteral("serverUrlEdit"))
        ->setText(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    dialog->findChild<QLineEdit *>(QStringLiteral("userNameEdit"))->setText(QStringLiteral("anna"));
    auto *passwordEdit = dialog->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
    passwordEdit->setText(QStringLiteral("secret"));
    // The spy is created before the key press, for the same reason as in testConnection.
    QSignalSpy finished(dialog, &ConnectServerDialog::checkFinished);
    QTest::keyClick(passwordEdit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }, 40000));
    const QString text = dialog->statusText();
    EXPECT_TRUE(text.startsWith(QLatin1String("The server refused the connection.")))
        << qPrintable(text);
    // After a failed check, Test Connection stays enabled and stays the default button, so a
    // second Enter runs the check again.
    auto *testButton = dialog->findChild<QPushButton *>(QStringLiteral("testConnectionButton"));
    EXPECT_TRUE(testButton->isEnabled());
    EXPECT_TRUE(testButton->isDefault());
    dialog->reject();
}

// The book is linked to a closed loopback port, so every sync in this test fails with a refused
// connection. What is checked is everything around the sync, not the exchange of cards.
TEST_F(SyncWindowTest, ALinkedBookSyncsAndDisconnectsKeepingItsContacts)
{
    createFirstBook();
    const quint16 port = closedLoopbackPort();
    ASSERT_NE(port, 0);
    linkFirstBook(QStringLiteral("http://127.0.0.1:%1/anna/contacts/").arg(port));
    startWithKeyring();
    // Ada is added before the sync, and Grace is added through the details panel. Grace's save
    // leaves an undo step, which the test later expects a sync to clear.
    addContact(QStringLiteral("Ada"), QString(), QStringLiteral("Lovelace"));
    EXPECT_FALSE(action("connectServerAction")->isEnabled());
    EXPECT_TRUE(action("disconnectServerAction")->isEnabled());
    EXPECT_TRUE(action("syncAction")->isEnabled());
    EXPECT_EQ(syncStatus()->text(), QStringLiteral("Not synced yet"));

    // The keyring has no password yet: the person is asked, and it is kept there.
    prompts.setNextPasswords({QStringLiteral("secret")});
    // The sync controller is looked up by object name so that its syncFinished signal can be spied
    // on.
    auto *sync = window->findChild<SyncController *>(QStringLiteral("syncController"));
    ASSERT_NE(sync, nullptr);
    QSignalSpy finished(sync, &SyncController::syncFinished);
    newButton()->click();
    details()->edit(InfoType::FirstName)->setText(QStringLiteral("Grace"));
    details()->saveButton()->click();
    EXPECT_TRUE(action("undoAction")->isEnabled());
    trigger("syncAction");
    // One minute is allowed because the password question and the failed connection both come
    // before syncFinished.
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }, 60000));
    // Undone after a sync, the new contact's step would overwrite what the server sent.
    EXPECT_FALSE(action("undoAction")->isEnabled());
    ASSERT_FALSE(prompts.questions().isEmpty());
    EXPECT_TRUE(
        prompts.questions().constLast().text.startsWith(QLatin1String("The password of anna")));
    // The second argument of syncFinished is read as the outcome of the sync; here it is false
    // because the connection was refused.
    EXPECT_FALSE(finished.constFirst().at(1).toBool());
    EXPECT_TRUE(syncStatus()->text().startsWith(
        QLatin1String("Sync failed: The server refused the connection.")))
        << qPrintable(syncStatus()->text());
    EXPECT_TRUE(action("syncAction")->isEnabled());
    // Kept in the keyring, never in the files of the data folder.
    EXPECT_EQ(passwords.entries.values(), QStringList{QStringLiteral("secret")});
    // Files that do not exist cannot be opened and are skipped, so only the files actually present
    // are searched for the password.
    for (const char *file : {"settings.ini", "sync.ini", "books.db"}) {
        QFile f(dataFolder + QLatin1String(file));
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(f.readAll().contains("secret")) << file;
        }
    }

    // No keeps the link; Yes forgets the server and its password, the contacts stay.
    prompts.setNextAnswer(QMessageBox::No);
    trigger("disconnectServerAction");
    EXPECT_TRUE(action("syncAction")->isEnabled());
    prompts.setNextAnswer(QMessageBox::Yes);
    trigger("disconnectServerAction");
    // Checked on the second question: No is its default button, so pressing Enter by mistake keeps
    // the link.
    EXPECT_EQ(prompts.questions().constLast().defaultButton, QMessageBox::No);
    EXPECT_TRUE(action("connectServerAction")->isEnabled());
    EXPECT_FALSE(action("syncAction")->isEnabled());
    EXPECT_FALSE(syncStatus()->isVisible());
    // Deleting from the keyring answers through the event loop, so the empty store is waited for
    // rather than checked at once.
    ASSERT_TRUE(waitUntil([this] { return passwords.entries.isEmpty(); }));
    BookLink link;
    // No link can be read for the shown book any more.
    EXPECT_FALSE(readBookLink(store(), window->activeBookId(), &link));
    // The contacts are reloaded from the store to prove that disconnecting removed none: both Ada
    // and Grace are still there.
    waitForLoad([this] { window->loadContacts(); });
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Ada Lovelace"), QStringLiteral("Grace")}));
}

TEST_F(SyncWindowTest, WithoutAKeyringThePasswordIsAskedOnceAndKeptForTheSession)
{
    createFirstBook();
    const quint16 port = closedLoopbackPort();
    ASSERT_NE(port, 0);
    linkFirstBook(QStringLiteral("http://127.0.0.1:%1/anna/contacts/").arg(port));
    // Switched off before the window starts, so the window meets no keyring from its first
    // request.
    passwords.available = false;
    startWithKeyring();
    auto *sync = window->findChild<SyncController *>(QStringLiteral("syncController"));
    ASSERT_NE(sync, nullptr);
    QSignalSpy finished(sync, &SyncController::syncFinished);

    prompts.setNextPasswords({QStringLiteral("secret")});
    trigger("syncAction");
    // The count is compared with == rather than >, so that a second, unexpected sync would be
    // noticed.
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }, 60000));
    // Exactly one question is expected: the password question, whose text explains that it is kept
    // only for the session.
    ASSERT_EQ(prompts.questions().size(), 1);
    // Said plainly: the password lasts only as long as the window.
    EXPECT_TRUE(prompts.questions().constFirst().text.startsWith(
        QLatin1String("No keyring is available on this desktop")));

    // The second sync uses the password typed before.
    trigger("syncAction");
    // The second sync completes without any new question, so the password typed for the first sync
    // was kept by the window.
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 2; }, 60000));
    EXPECT_EQ(prompts.questions().size(), 1);

    // A cancelled password question starts no sync.
    window.reset();
    startWithKeyring();
    sync = window->findChild<SyncController *>(QStringLiteral("syncController"));
    // A new spy is needed because the sync controller belongs to the new window.
    QSignalSpy none(sync, &SyncController::syncFinished);
    // No password is queued before this trigger. The checks below are that no syncFinished follows
    // the second question and that Sync remains available.
    trigger("syncAction");
    ASSERT_TRUE(waitForQuestions(2));
    // Pending events are allowed to run before counting, so a sync started late would still be
    // seen.
    settleWindow();
    EXPECT_EQ(none.count(), 0);
    EXPECT_TRUE(action("syncAction")->isEnabled());
}

namespace
{

// Radicale with the address book "Anna's contacts" holding one card; why not, when it
// cannot start here.
QString startRadicaleWithOneCard(RadicaleServer &server)
{
    // When Radicale cannot run here, the function returns the reason before the server is touched.
    QString why = RadicaleServer::unavailableReason();
    if (!why.isEmpty())
        return why;
    // The card is written into the book's folder before the server starts, so it is already there
    // on the first request. Its lines end in CRLF, as vCard lines do.
    QFile card(server.bookFolder() + QStringLiteral("/ada-1.vcf"));
    if (card.open(QIODevice::WriteOnly))
        card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ada-1\r\nFN:Ada Lovelace\r\n"
                   "N:Lovelace;Ada;;;\r\nEMAIL:ada@example.org\r\nEND:VCARD\r\n");
    card.close();
    // On success the function returns an empty string, which is what its callers test for.
    return server.start() ? QString() : server.error();
}

} // namespace

TEST_F(SyncWindowTest, ConnectingToARealServerFindsItsAddressBookAndTheFirstSyncFillsTheList)
{
    RadicaleServer server(QStringLiteral("Anna's contacts"));
    const QString why = startRadicaleWithOneCard(server);
    if (!why.isEmpty())
        GTEST_SKIP() << qPrintable(why);
    const QString user = QString::fromLatin1(RadicaleServer::kUser);
    const QString password = QString::fromLatin1(RadicaleServer::kPassword);
    startWithKeyring();
    ConnectServerDialog *dialog = openConnectDialog();
    ASSERT_NE(dialog, nullptr);

    // The wrong password is tried first, on the same dialog that will then connect successfully.
    EXPECT_EQ(testConnection(dialog, server.baseUrl().toString(), user, QStringLiteral("wrong")),
              QStringLiteral("The user name or password is wrong."));

    // The server's base address: discovery lists the address book by its name.
    const QString found = testConnection(dialog, server.baseUrl().toString(), user, password);
    EXPECT_TRUE(found.startsWith(QLatin1String("The connection works."))) << qPrintable(found);
    auto *list = dialog->findChild<QListWidget *>(QStringLiteral("addressBookList"));
    // Only one address book exists on the server, the one named when the server was created.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Anna's contacts"));
    auto *ok = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                   ->button(QDialogButtonBox::Ok);
    // After a successful check, OK becomes both enabled and the default button.
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(ok->isDefault());

    auto *sync = window->findChild<SyncController *>(QStringLiteral("syncController"));
    ASSERT_NE(sync, nullptr);
    QSignalSpy finished(sync, &SyncController::syncFinished);
    // Enter confirms the address book chosen.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }, 60000));
    EXPECT_TRUE(finished.constFirst().at(1).toBool()) << qPrintable(syncStatus()->text());
    EXPECT_TRUE(syncStatus()->text().startsWith(QLatin1String("Last synced: ")))
        << qPrintable(syncStatus()->text());
    // "received 1" refers to the single card written by startRadicaleWithOneCard.
    EXPECT_TRUE(syncStatus()->text().contains(QLatin1String("received 1")))
        << qPrintable(syncStatus()->text());
    ASSERT_TRUE(
        waitUntil([this] { return captions() == QStringList{QStringLiteral("Ada Lovelace")}; }));
    EXPECT_FALSE(action("connectServerAction")->isEnabled());
    EXPECT_TRUE(action("syncAction")->isEnabled());
    // The keyring now holds the password that was typed in the dialog.
    EXPECT_EQ(passwords.entries.values(), QStringList{password});

    // Again: nothing new, and the password comes from the keyring without a question.
    const qsizetype asked = prompts.questions().size();
    trigger("syncAction");
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 1; }, 60000));
    // at(1) is the second emission, that of the sync triggered here.
    EXPECT_TRUE(finished.at(1).at(1).toBool());
    EXPECT_EQ(prompts.questions().size(), asked);
    EXPECT_TRUE(syncStatus()->text().contains(QLatin1String("Sent 0, received 0")))
        << qPrintable(syncStatus()->text());
}

TEST_F(SyncWindowTest, AnAutomaticSyncNeverAsksAndSaysWhatItNeeds)
{
    createFirstBook();
    const quint16 port = closedLoopbackPort();
    ASSERT_NE(port, 0);
    linkFirstBook(QStringLiteral("http://127.0.0.1:%1/anna/contacts/").arg(port));
    QVector<BookEntry> books;
    ASSERT_TRUE(store().loadBooks(&books));
    {
        QSettings state(dataFolder + QLatin1String("sync.ini"), QSettings::IniFormat);
        // The interval is stored under the group Book<id>, using the id of the first book.
        state.setValue(QStringLiteral("Book%1/SyncIntervalMinutes").arg(books.constFirst().id), 15);
    }
    passwords.available = false;
    startWithKeyring();
    auto *sync = window->findChild<SyncController *>(QStringLiteral("syncController"));
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->syncInterval(books.constFirst().id), 15);

    // The due check is called directly instead of waiting out the 15 minutes.
    sync->syncDueBooks();
    // With no keyring, the automatic sync stops short of the password. It reports the need in the
    // status bar and asks nothing.
    ASSERT_TRUE(waitUntil([this] {
        return syncStatus()->text() == QStringLiteral("Press F5 to sync: the password is needed.");
    }));
    EXPECT_TRUE(prompts.questions().isEmpty());
    EXPECT_TRUE(prompts.notices().isEmpty());
    EXPECT_TRUE(action("syncAction")->isEnabled());

    // Disconnecting forgets the interval too.
    prompts.setNextAnswer(QMessageBox::Yes);
    trigger("disconnectServerAction");
    // After the disconnect, the interval reads 0 for the book.
    EXPECT_EQ(sync->syncInterval(books.constFirst().id), 0);
}

// The connect dialog's test names the cause in words: a name that does not resolve, a
// certificate no one vouches for, an address that is no address book.
TEST_F(SyncWindowTest, TheConnectionTestSaysPlainlyWhatIsWrong)
{
    RadicaleServer server;
    const QString why = RadicaleServer::unavailableReason();
    if (!why.isEmpty())
        GTEST_SKIP() << qPrintable(why);
    ASSERT_TRUE(server.start()) << qPrintable(server.error());
    RadicaleServer tlsServer;
    QString whyNoTls;
    // useTls fills whyNoTls when it returns false. The certificate case below is then left out,
    // and the test is marked skipped at the end.
    const bool tls = tlsServer.useTls(&whyNoTls);
    if (tls) {
        ASSERT_TRUE(tlsServer.start()) << qPrintable(tlsServer.error());
    }
    startWithKeyring();
    ConnectServerDialog *dialog = openConnectDialog();
    ASSERT_NE(dialog, nullptr);
    const QString user = QString::fromLatin1(RadicaleServer::kUser);
    const QString password = QString::fromLatin1(RadicaleServer::kPassword);

    struct Case {
        const char *name;
        QString url;
        QString says;
    };
    QVector<Case> cases = {
        {"host not found", QStringLiteral("pennacard-test.invalid"),
         QStringLiteral("The server was not found. Check the address. (pennacard-test.invalid)")},
        {"not an address book",
         server.baseUrl().resolved(QUrl(QStringLiteral("alice/nothing/"))).toString(),
         QStringLiteral("No CardDAV address book was found at this address.")},
    };
    if (tls)
        cases.append({"self-signed certificate", tlsServer.baseUrl().toString(),
                      QStringLiteral("The server's certificate is not trusted.")});
    // The dialog is reused for every case, and after each failure its list of address books must
    // be empty.
    for (const Case &c : std::as_const(cases)) {
        const QString text = testConnection(dialog, c.url, user, password);
        EXPECT_TRUE(text.startsWith(c.says)) << c.name << ": " << qPrintable(text);
        EXPECT_EQ(dialog->findChild<QListWidget *>(QStringLiteral("addressBookList"))->count(), 0)
            << c.name;
    }
    dialog->reject();
    // The skip comes last, so the other cases still run and count; the report only adds that the
    // certificate case was missing.
    if (!tls)
        GTEST_SKIP() << "the certificate case needs openssl: " << qPrintable(whyNoTls);
}

// A sync that cannot use the server says why at the right end of the status bar, in the
// same words as the connection test.
TEST_F(SyncWindowTest, AFailedSyncSaysWhyInTheStatusBar)
{
    struct Case {
        const char *name;
        QString url;
        QString says;
    };
    QVector<Case> cases = {
        {"host not found", QStringLiteral("https://pennacard-test.invalid/dav/contacts/"),
         QStringLiteral("Sync failed: The server was not found. Check the address. "
                        "(pennacard-test.invalid)")},
    };
    RadicaleServer tlsServer;
    QString whyNoTls = RadicaleServer::unavailableReason();
    // The && operator tries TLS only when Radicale itself is available. Otherwise whyNoTls keeps
    // the reason Radicale could not run.
    const bool tls = whyNoTls.isEmpty() && tlsServer.useTls(&whyNoTls);
    if (tls) {
        ASSERT_TRUE(tlsServer.start()) << qPrintable(tlsServer.error());
        cases.append({"self-signed certificate", tlsServer.bookUrl().toString(),
                      QStringLiteral("Sync failed: The server's certificate is not trusted.")});
    }
    createFirstBook();
    // The book is linked before the window starts, so Sync is enabled from the first moment.
    linkFirstBook(cases.constFirst().url);
    startWithKeyring();
    auto *sync = window->findChild<SyncController *>(QStringLiteral("syncController"));
    ASSERT_NE(sync, nullptr);
    QSignalSpy finished(sync, &SyncController::syncFinished);
    for (const Case &c : std::as_const(cases)) {
        // Each case points the same first book at its own URL.
        linkFirstBook(c.url);
        // The password is seeded under the account key for this URL and "anna". Because the key
        // depends on the URL, each case needs its own entry to avoid a question.
        passwords.entries.insert(PasswordStore::accountKey(QUrl(c.url), QStringLiteral("anna")),
                                 QStringLiteral("secret"));
        // The count is taken before the trigger, so the wait ends only on this case's own
        // emission.
        const qsizetype before = finished.count();
        trigger("syncAction");
        ASSERT_TRUE(waitUntil([&] { return finished.count() > before; }, 60000)) << c.name;
        EXPECT_TRUE(syncStatus()->text().startsWith(c.says))
            << c.name << ": " << qPrintable(syncStatus()->text());
    }
    if (!tls)
        GTEST_SKIP() << "the certificate case needs Radicale and openssl: " << qPrintable(whyNoTls);
}

// Cancel beside the sync's progress stops it at a safe point; the book stays sound and
// the next sync completes it, with nothing doubled on the server.
TEST_F(SyncWindowTest, CancelStopsARunningSyncAndTheNextSyncCompletesIt)
{
    RadicaleServer server;
    const QString why = RadicaleServer::unavailableReason();
    if (!why.isEmpty())
        GTEST_SKIP() << qPrintable(why);
    ASSERT_TRUE(server.start()) << qPrintable(server.error());
    createFirstBook();
    QVector<BookEntry> books;
    ASSERT_TRUE(store().loadBooks(&books));
    QVector<ContactValues> contacts;
    // 150 contacts with distinct uids kim-0 to kim-149. That is enough uploads for the sync to
    // still be running when Cancel is clicked.
    for (int i = 0; i < 150; ++i) {
        ContactValues v;
        v[InfoType::FirstName] = QStringLiteral("Kim%1").arg(i);
        v[InfoType::LastName] = QStringLiteral("Lee");
        v[InfoType::Uid] = QStringLiteral("kim-%1").arg(i);
        contacts.append(v);
    }
    ASSERT_TRUE(store().addContacts(books.constFirst().id, contacts));
    BookLink link;
    link.bookId = books.constFirst().id;
    link.url = server.bookUrl();
    link.userName = QString::fromLatin1(RadicaleServer::kUser);
    QString error;
    ASSERT_TRUE(linkBook(store(), link, &error)) << qPrintable(error);
    // The password is seeded in the keyring, so no question stands between the trigger and the
    // uploads.
    passwords.entries.insert(PasswordStore::accountKey(link.url, link.userName),
                             QString::fromLatin1(RadicaleServer::kPassword));
    startWithKeyring();

    auto *cancel = child<QToolButton>("cancelSyncButton");
    // The Cancel button is hidden while no sync is running.
    EXPECT_FALSE(cancel->isVisible());
    auto *sync = window->findChild<SyncController *>(QStringLiteral("syncController"));
    QSignalSpy finished(sync, &SyncController::syncFinished);
    trigger("syncAction");
    // The password comes from the keyring first; then the sync starts.
    ASSERT_TRUE(waitUntil([cancel] { return cancel->isVisible(); }));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    // Under way: the uploads are counted, and they take longer than the click.
    ASSERT_TRUE(
        waitUntil([&] { return syncStatus()->text().contains(QLatin1String(" / 150")); }, 60000))
        << qPrintable(syncStatus()->text());
    // PENNACARD_SHOTS: a folder for pictures of the window while it syncs and after.
    const QPixmap running = window->grab();
    cancel->click();
    // Right after the click, the stopping text appears and Cancel is disabled, before
    // syncFinished.
    EXPECT_EQ(syncStatus()->text(), QStringLiteral("Stopping the sync..."));
    EXPECT_FALSE(cancel->isEnabled());
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }, 60000));
    EXPECT_FALSE(finished.constFirst().at(1).toBool());
    EXPECT_EQ(syncStatus()->text(), QStringLiteral("Sync stopped. Press F5 to finish it."));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(child<QProgressBar>("progressBar")->isVisible());
    EXPECT_TRUE(action("syncAction")->isEnabled());
    // Counting the .vcf files on the server shows how far the uploads got. Fewer than 150 proves
    // that the sync stopped partway.
    const qsizetype sentBefore =
        QDir(server.bookFolder()).entryList({QStringLiteral("*.vcf")}, QDir::Files).size();
    EXPECT_LT(sentBefore, 150);
    if (qEnvironmentVariableIsSet("PENNACARD_SHOTS")) {
        running.save(qEnvironmentVariable("PENNACARD_SHOTS") + QLatin1String("/sync-running.png"));
        // Lets the new text be laid out before the second picture is taken.
        settleWindow(); // the status bar lays out the new text
        window->grab().save(qEnvironmentVariable("PENNACARD_SHOTS") +
                            QLatin1String("/sync-stopped.png"));
    }

    trigger("syncAction");
    // Two minutes are allowed, since the remaining uploads all happen in this sync.
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 1; }, 120000));
    EXPECT_TRUE(finished.at(1).at(1).toBool()) << qPrintable(syncStatus()->text());
    EXPECT_TRUE(syncStatus()->text().startsWith(QLatin1String("Last synced: ")))
        << qPrintable(syncStatus()->text());
    // Exactly 150 files on the server, one for each uid: the cards sent before the stop were not
    // sent twice.
    EXPECT_EQ(QDir(server.bookFolder()).entryList({QStringLiteral("*.vcf")}, QDir::Files).size(),
              150);
    EXPECT_EQ(captions().size(), 150);
}

// A book emptied since the last sync (here, every contact deleted) deletes nothing on
// the server: F5 asks which way, and "Bring Back" brings the cards back here.
TEST_F(SyncWindowTest, AnEmptiedBookAsksBeforeTheServerLosesItsCards)
{
    RadicaleServer server(QStringLiteral("Anna's contacts"));
    const QString why = startRadicaleWithOneCard(server);
    if (!why.isEmpty())
        GTEST_SKIP() << qPrintable(why);
    createFirstBook();
    QVector<BookEntry> books;
    ASSERT_TRUE(store().loadBooks(&books));
    BookLink link;
    link.bookId = books.constFirst().id;
    link.url = server.bookUrl();
    link.userName = QString::fromLatin1(RadicaleServer::kUser);
    QString error;
    ASSERT_TRUE(linkBook(store(), link, &error)) << qPrintable(error);
    startWithKeyring();
    auto *sync = window->findChild<SyncController *>(QStringLiteral("syncController"));
    ASSERT_NE(sync, nullptr);
    QSignalSpy finished(sync, &SyncController::syncFinished);
    prompts.setNextPasswords({QString::fromLatin1(RadicaleServer::kPassword)});
    trigger("syncAction");
    // The first sync brings Ada's card from the server into the empty book.
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }, 60000));
    ASSERT_TRUE(
        waitUntil([this] { return captions() == QStringList{QStringLiteral("Ada Lovelace")}; }));

    QVector<qint64> numbers;
    // Every contact is deleted straight in the store, bypassing the window; the list is then
    // reloaded so the window shows the emptied book.
    ASSERT_TRUE(store().contactNumbers(link.bookId, &numbers));
    ASSERT_TRUE(store().deleteContacts(link.bookId, numbers));
    waitForLoad([this] { window->loadContacts(); });
    EXPECT_TRUE(captions().isEmpty());

    // The number of questions is recorded, so at(asked) below is the question asked by this sync.
    const qsizetype asked = prompts.questions().size();
    prompts.setNextAnswer(QMessageBox::No); // the second button: bring them back
    trigger("syncAction");
    // Three emissions in all. Index 0 is the first sync, index 1 the sync that stopped at the
    // question, and index 2 the sync that followed "Bring Back".
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 2; }, 60000));
    ASSERT_GT(prompts.questions().size(), asked);
    EXPECT_EQ(prompts.questions().at(asked).text,
              QStringLiteral("This address book is empty. Delete the 1 cards on the server too, "
                             "or bring them back here?"));
    // Cancel is the default button, so Enter alone neither deletes the cards on the server nor
    // restores them here.
    EXPECT_EQ(prompts.questions().at(asked).defaultButton, QMessageBox::Cancel);
    EXPECT_FALSE(finished.at(1).at(1).toBool());
    EXPECT_TRUE(finished.at(2).at(1).toBool()) << qPrintable(syncStatus()->text());
    ASSERT_TRUE(
        waitUntil([this] { return captions() == QStringList{QStringLiteral("Ada Lovelace")}; }));
}

// An account with several address books: each is listed ticked, and each left ticked
// becomes a book of its own named as on the server, synced at once; the one unticked
// stays on the server only.
TEST_F(SyncWindowTest, ConnectingToAnAccountMakesABookOfEachAddressBookTicked)
{
    // The server holds three address books: the one named here and two added.
    RadicaleServer server(QStringLiteral("Anna's contacts"));
    server.addBook(QStringLiteral("work"), QStringLiteral("Work"));
    server.addBook(QStringLiteral("club"), QStringLiteral("Club"));
    const QString why = startRadicaleWithOneCard(server);
    if (!why.isEmpty())
        GTEST_SKIP() << qPrintable(why);
    startWithKeyring();
    ConnectServerDialog *dialog = openConnectDialog();
    ASSERT_NE(dialog, nullptr);
    const QString found = testConnection(dialog, server.baseUrl().toString(),
                                         QString::fromLatin1(RadicaleServer::kUser),
                                         QString::fromLatin1(RadicaleServer::kPassword));
    EXPECT_EQ(found, QStringLiteral("The connection works. Each address book ticked becomes a "
                                    "book of its own. Press OK."));
    auto *list = dialog->findChild<QListWidget *>(QStringLiteral("addressBookList"));
    ASSERT_EQ(list->count(), 3);
    auto *ok = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                   ->button(QDialogButtonBox::Ok);
    // Each address book is checked to be ticked at first, then all are unticked.
    for (int row = 0; row < list->count(); ++row) {
        EXPECT_EQ(list->item(row)->checkState(), Qt::Checked) << row;
        list->item(row)->setCheckState(Qt::Unchecked);
    }
    // Nothing ticked, nothing to connect.
    EXPECT_FALSE(ok->isEnabled());
    // Everything except Club is ticked again, leaving two address books to connect.
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() != QLatin1String("Club"))
            list->item(row)->setCheckState(Qt::Checked);
    }
    ASSERT_TRUE(ok->isEnabled());

    auto *sync = window->findChild<SyncController *>(QStringLiteral("syncController"));
    ASSERT_NE(sync, nullptr);
    QSignalSpy finished(sync, &SyncController::syncFinished);
    ok->click();
    // Two syncs are expected, one for each ticked address book.
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() >= 2; }, 60000));
    QStringList names;
    for (int i = 0; i < bookCombo()->count(); ++i)
        names.append(bookCombo()->itemText(i));
    // Club appears nowhere, and the existing book stays in the list beside the two new ones.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Anna's contacts"),
                                  QStringLiteral("My Address Book"), QStringLiteral("Work")}));
    // The book shown is left as it was, without a server.
    EXPECT_EQ(bookCombo()->currentText(), QStringLiteral("My Address Book"));
    // Connecting stays on offer because the shown book is still unlinked.
    EXPECT_TRUE(action("connectServerAction")->isEnabled());
    QVector<BookLink> links;
    ASSERT_TRUE(readBookLinks(store(), &links));
    // One link for each ticked address book, and each has a valid last-sync time.
    ASSERT_EQ(links.size(), 2);
    for (const BookLink &link : std::as_const(links))
        EXPECT_TRUE(link.lastSync.isValid()) << qPrintable(link.url.toString());
    // The card of the first address book came into its book.
    QHash<QString, qint64> byUid;
    for (const BookLink &link : std::as_const(links)) {
        // The link whose URL is the server's book URL is the one that should hold the seeded card.
        if (link.url == server.bookUrl()) {
            ASSERT_TRUE(store().contactsByUid(link.bookId, &byUid));
        }
    }
    EXPECT_TRUE(byUid.contains(QStringLiteral("ada-1")));
    // One keyring entry for two links: the test expects both to share a single stored password.
    EXPECT_EQ(passwords.entries.size(), 1);
}
