// What a person is told when the server cannot be used: the same plain sentence from
// the connection check (link-book, the connect dialog's test) and from a sync, each
// naming the real cause. Host, port, certificate, password and address are each wrong
// in turn against real servers. And the command line's way through when nothing is.
#include "SyncFixture.h"
#include "TestSupport.h"
#include "e2e/CliSupport.h"
#include "sync/CardDavConnection.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace
{

using e2e::CliResult;

// Runs the command-line program on the data folder `dataDir` with the given arguments. The
// password goes only in the PENNACARD_PASSWORD variable, so it never appears in the argument list.
// An empty password still sets that variable, to an empty value.
CliResult runCli(const QString &dataDir, const QStringList &arguments, const QString &password)
{
    QProcessEnvironment environment = e2e::cEnvironment();
    environment.insert(QStringLiteral("PENNACARD_PASSWORD"), password);
    return e2e::runProgram(QStringLiteral(PENNACARD_CLI),
                           QStringList{QStringLiteral("--data"), dataDir} + arguments, {}, 90000,
                           environment);
}

} // namespace

TEST_F(SyncTest, EachConnectionProblemIsNamedPlainlyByTheCheckAndBySync)
{
    // This TLS server is separate from the fixture's `server` and starts only when `useTls`
    // succeeds. Otherwise the certificate case is left out, and the test is marked skipped only
    // after every other case has run.
    RadicaleServer tlsServer;
    QString whyNoTls;
    const bool tls = tlsServer.useTls(&whyNoTls);
    if (tls) {
        ASSERT_TRUE(tlsServer.start()) << str(tlsServer.error());
    }
    // This port has nothing listening on it, so the connection-refused case needs no server. A
    // zero means no such port was found.
    const quint16 closed = closedLoopbackPort();
    ASSERT_NE(closed, 0);
    const QString user = QString::fromLatin1(RadicaleServer::kUser);
    const QString password = QString::fromLatin1(RadicaleServer::kPassword);

    struct Case {
        const char *name;
        QUrl url; // an address book's URL, as a link holds it
        QString password;
        SyncProblem problem;
        QString says; // the sentence the person reads
    };
    // The host case uses the reserved ".invalid" domain, which never resolves. The password and
    // address cases point at the running server, so only the one wrong part is to blame.
    QVector<Case> cases = {
        {"host not found", QUrl(QStringLiteral("https://pennacard-test.invalid/dav/contacts/")),
         password, SyncProblem::HostNotFound,
         QStringLiteral("The server was not found. (pennacard-test.invalid)")},
        {"connection refused",
         QUrl(QStringLiteral("http://127.0.0.1:%1/alice/contacts/").arg(closed)), password,
         SyncProblem::ConnectionRefused, QStringLiteral("The server refused the connection.")},
        {"wrong password", server->bookUrl(), QStringLiteral("not the password"),
         SyncProblem::WrongCredentials, QStringLiteral("The user name or password is wrong.")},
        {"not an address book", server->baseUrl().resolved(QUrl(QStringLiteral("alice/nothing/"))),
         password, SyncProblem::NotAnAddressBook,
         QStringLiteral("No CardDAV address book was found at this address.")},
    };
    if (tls)
        cases.append({"self-signed certificate", tlsServer.bookUrl(), password,
                      SyncProblem::Certificate,
                      QStringLiteral("The server's certificate is not trusted.")});

    for (const Case &c : std::as_const(cases)) {
        SCOPED_TRACE(c.name);
        CardDavAccount account;
        account.url = c.url;
        account.userName = user;
        account.password = c.password;
        // The sentences are compared with `startsWith`, since the full error text may carry more
        // after the sentence.
        const ConnectionCheck check = checkConnection(account);
        EXPECT_EQ(check.error.problem, c.problem) << str(syncErrorText(check.error));
        EXPECT_TRUE(syncErrorText(check.error).startsWith(c.says))
            << str(syncErrorText(check.error));

        // Each case gets a fresh Device, so no link or recorded error from an earlier case carries
        // over.
        Device device;
        const CliResult link = runCli(device.dir.path(),
                                      {QStringLiteral("link-book"), QString::number(device.bookId),
                                       c.url.toString(), QStringLiteral("--user"), user},
                                      c.password);
        // Exit code 2 is what both `link-book` and `sync` are expected to return for a connection
        // problem.
        EXPECT_EQ(link.exitCode, 2) << str(link.err);
        EXPECT_TRUE(link.err.contains(c.says)) << str(link.err);

        // `link` is expected to succeed even for these bad addresses, which lets the in-process
        // sync meet the problem that `link-book` refused.
        ASSERT_TRUE(device.link(c.url));
        const SyncOutcome outcome = device.sync(c.password);
        EXPECT_EQ(outcome.error.problem, c.problem) << str(syncErrorText(outcome.error));
        EXPECT_TRUE(syncErrorText(outcome.error).startsWith(c.says))
            << str(syncErrorText(outcome.error));
        // The failed sync must also store its problem in the book's link, read back here from the
        // store.
        BookLink recorded;
        ASSERT_TRUE(readBookLink(device.store, device.bookId, &recorded));
        EXPECT_EQ(recorded.lastError.problem, c.problem);
        // The store is closed before another process opens the same data folder.
        device.store.close();
        const CliResult sync = runCli(device.dir.path(), {QStringLiteral("sync")}, c.password);
        EXPECT_EQ(sync.exitCode, 2) << str(sync.err);
        EXPECT_TRUE(sync.err.contains(c.says)) << str(sync.err);
        // Nothing was done: no counts on standard output, one line on standard error.
        EXPECT_EQ(str(sync.out), "");
        EXPECT_EQ(sync.err.trimmed().count(u'\n'), 0) << str(sync.err);
    }
    // The skip comes after the loop, so the other cases have already been checked.
    if (!tls)
        GTEST_SKIP() << "the certificate case needs openssl: " << str(whyNoTls);
}

TEST_F(SyncTest, TheCommandLineLinksTheFirstBookOfANewDataFolderAndSyncsIt)
{
    // Nothing in the data folder yet: its first book is made by link-book itself, as
    // every other command of a new folder makes it.
    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    // The "data" folder does not exist yet, so `link-book` has to create the folder and its book
    // 1.
    const QString dataDir = fresh.filePath(QStringLiteral("data"));
    const QString user = QString::fromLatin1(RadicaleServer::kUser);
    const QString password = QString::fromLatin1(RadicaleServer::kPassword);
    const CliResult link = runCli(dataDir,
                                  {QStringLiteral("link-book"), QStringLiteral("1"),
                                   server->bookUrl().toString(), QStringLiteral("--user"), user},
                                  password);
    EXPECT_EQ(link.exitCode, 0) << str(link.err);
    EXPECT_EQ(str(link.out.trimmed()),
              str(QStringLiteral("Linked book 1 to %1").arg(server->bookUrl().toString())));

    // The card lies beside the data folder, not in it, and is taken in by `import-vcard`, which
    // needs no password.
    const QString card = writeFile(fresh, QStringLiteral("ada.vcf"),
                                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\n"
                                   "N:Lovelace;Ada;;;\r\nEND:VCARD\r\n");
    const CliResult import = runCli(dataDir, {QStringLiteral("import-vcard"), card}, QString());
    ASSERT_EQ(import.exitCode, 0) << str(import.err);
    const CliResult sync = runCli(dataDir, {QStringLiteral("sync")}, password);
    EXPECT_EQ(sync.exitCode, 0) << str(sync.err);
    // Exactly one contact is sent. The server must then hold that one card.
    EXPECT_EQ(str(sync.out.trimmed()), "Sent 1, received 0, deleted 0, conflicts 0");
    EXPECT_EQ(serverCardCount(*server), 1);
}

TEST_F(SyncTest, APasswordInTheUrlIsUsedButNeverPrintedOrStored)
{
    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    const QString dataDir = fresh.filePath(QStringLiteral("data"));
    const QString password = QString::fromLatin1(RadicaleServer::kPassword);
    // The user name and password go only inside the URL. They are not passed through `--user` or
    // the environment.
    QUrl withCredentials = server->bookUrl();
    withCredentials.setUserName(QString::fromLatin1(RadicaleServer::kUser));
    withCredentials.setPassword(password);
    // No --user and no PENNACARD_PASSWORD: both come from the URL.
    const CliResult link = runCli(
        dataDir, {QStringLiteral("link-book"), QStringLiteral("1"), withCredentials.toString()},
        QString());
    EXPECT_EQ(link.exitCode, 0) << str(link.err);
    // The password must not be printed on standard output or standard error.
    EXPECT_FALSE(link.out.contains(password)) << str(link.out);
    EXPECT_FALSE(link.err.contains(password)) << str(link.err);
    // Only the files directly in the data folder are searched for the password, since
    // `QDir::Files` lists no subfolders.
    for (const QString &name : QDir(dataDir).entryList(QDir::Files)) {
        QFile file(QDir(dataDir).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << str(name);
    }
    // The user name went into the link: a sync needs only the password.
    const CliResult sync = runCli(dataDir, {QStringLiteral("sync")}, password);
    EXPECT_EQ(sync.exitCode, 0) << str(sync.err);
}
