// An account, not a book: every address book of a server account becomes a linked book
// of its own, and the account's password lives in one keyring entry that the command
// line and the window share. The keyring is a Secret Service started by the test
// (gnome-keyring-daemon on a session bus of its own), or none at all.
#include "SyncFixture.h"
#include "e2e/CliSupport.h"
#include "platform/PasswordStore.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace
{

using e2e::CliResult;

// The command line with `environment`, `input` on its standard input.
CliResult runCli(const QProcessEnvironment &environment, const QString &dataDir,
                 const QStringList &arguments, const QByteArray &input = QByteArray())
{
    return e2e::runProgram(QStringLiteral(PENNACARD_CLI),
                           QStringList{QStringLiteral("--data"), dataDir} + arguments, input, 90000,
                           environment);
}

// No password in the environment, and no keyring within reach: a session bus where
// nothing listens.
QProcessEnvironment withoutKeyring()
{
    // The test's own environment is the base, so PATH and the rest still reach the child; only
    // what would give it a password or a keyring is taken out or replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With the variable gone, a password has to come from standard input; a test that wants the
    // environment's password inserts it again afterwards.
    environment.remove(QStringLiteral("PENNACARD_PASSWORD"));
    // DISPLAY goes too, so the child runs as it would with no display.
    environment.remove(QStringLiteral("DISPLAY"));
    // The address names a socket under a folder that is not there, so every D-Bus connection the
    // child tries fails and no Secret Service can be reached, even on a desktop where one runs.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/pennacard-test-bus"));
    return environment;
}

// A session bus of the test's own with gnome-keyring's Secret Service on it, its
// keyring unlocked, in a temporary home.
class SecretService
{
public:
    // Each step that fails sets m_why and returns, and the tests skip on a non-empty reason. The
    // bus comes first because the keyring daemon is started with the bus's address in its
    // environment.
    SecretService()
    {
        // An empty result means the program is not on PATH.
        const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyring =
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (dbus.isEmpty() || keyring.isEmpty()) {
            m_why = QStringLiteral("needs dbus-daemon and gnome-keyring-daemon (Debian packages "
                                   "dbus and gnome-keyring)");
            return;
        }
        // XDG_RUNTIME_DIR is later pointed at this folder, and the XDG base directory rules want
        // it readable, writable and enterable by its owner only.
        QDir(m_home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(m_home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                          QFileDevice::WriteOwner |
                                                                          QFileDevice::ExeOwner);
        // --print-address=1 makes dbus-daemon write its address on descriptor 1, its standard
        // output, which is read below; --nofork keeps it a child that the destructor can stop.
        m_bus.start(dbus, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        // Waits up to ten seconds for the first output, the address.
        if (!m_bus.waitForReadyRead(10000)) {
            m_why = QStringLiteral("dbus-daemon did not start");
            return;
        }
        // Only the first line is read: the address, with its newline trimmed.
        m_address = QString::fromLocal8Bit(m_bus.readLine()).trimmed();
        // The same removals as withoutKeyring, but here the bus is the test's own, and HOME and
        // the XDG folders lie inside the temporary home, so the keyring's files go there and not
        // into the user's.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.remove(QStringLiteral("PENNACARD_PASSWORD"));
        m_environment.remove(QStringLiteral("DISPLAY"));
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"),
                             m_home.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                             m_home.filePath(QStringLiteral("run")));
        // With this environment the daemon registers on the private bus and keeps its files in the
        // temporary home.
        m_keyring.setProcessEnvironment(m_environment);
        // --foreground keeps the daemon a child, so the destructor can stop it;
        // --components=secrets starts only its Secret Service.
        m_keyring.start(keyring,
                        {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                         QStringLiteral("--unlock")});
        // Its keyring's password on standard input, then the end of it.
        if (!m_keyring.waitForStarted(10000)) {
            m_why = QStringLiteral("gnome-keyring-daemon did not start");
            return;
        }
        m_keyring.write("test keyring password");
        m_keyring.waitForBytesWritten(5000);
        m_keyring.closeWriteChannel();
        // The daemon takes its bus name some time after it starts; without this wait the first
        // command-line run could find no keyring. The bus is asked every 100 ms for up to 20
        // seconds.
        QElapsedTimer waited;
        waited.start();
        while (!secretsOnBus() && waited.elapsed() < 20000)
            QThread::msleep(100);
        // The daemon's standard error goes into the reason, so a skipped test shows why.
        if (!secretsOnBus())
            m_why =
                QStringLiteral("gnome-keyring-daemon did not offer the Secret Service on %1: %2")
                    .arg(m_address, QString::fromLocal8Bit(m_keyring.readAllStandardError()));
    }
    // The keyring, a client of the bus, is stopped before the bus. Each process gets five seconds
    // after terminate, then is killed, and the last wait reaps it. m_home is the first member
    // declared, so it is destroyed last and its folder is removed after both processes.
    ~SecretService()
    {
        for (QProcess *process : {&m_keyring, &m_bus}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }

    // Empty when the Secret Service is on the bus and ready.
    QString unavailableReason() const { return m_why; }
    QProcessEnvironment environment() const { return m_environment; }

    // The labels of the keyring's entries with this service attribute.
    QStringList labels(const QString &server) const
    {
        // A connection named "test" to the private bus; the same name is disconnected at the end,
        // so each call opens a new one.
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("test"));
        QDBusInterface service(QStringLiteral("org.freedesktop.secrets"),
                               QStringLiteral("/org/freedesktop/secrets"),
                               QStringLiteral("org.freedesktop.Secret.Service"), bus);
        // Registers the string-to-string map type so that QVariant::fromValue can marshal it as
        // the attribute dictionary SearchItems takes.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QMap<QString, QString> attributes;
        attributes.insert(QStringLiteral("server"), server);
        // SearchItems returns the items whose attributes include server=`server`, as two lists of
        // object paths, unlocked and locked; the loop reads every list in the reply.
        const QDBusMessage found =
            service.call(QStringLiteral("SearchItems"), QVariant::fromValue(attributes));
        QStringList labels;
        for (const QVariant &list : found.arguments()) {
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(list);
            for (const QDBusObjectPath &path : paths) {
                QDBusInterface item(QStringLiteral("org.freedesktop.secrets"), path.path(),
                                    QStringLiteral("org.freedesktop.Secret.Item"), bus);
                // Each item's Label is read as a D-Bus property on its own object path.
                labels.append(item.property("Label").toString());
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("test"));
        return labels;
    }

private:
    // dbus-send runs with the test environment, so --session reaches the private bus. It is true
    // only when org.freedesktop.secrets is among the names, and a reply that takes more than five
    // seconds counts as no.
    bool secretsOnBus() const
    {
        QProcess ask;
        ask.setProcessEnvironment(m_environment);
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"),
                   QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.ListNames")});
        return ask.waitForFinished(5000) && ask.readAll().contains("org.freedesktop.secrets");
    }

    // The temporary home for HOME, the runtime folder and the data folder, removed with the
    // object.
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    // The address dbus-daemon printed; it stays empty when the bus did not start.
    QString m_address;
    QProcessEnvironment m_environment;
    // Empty means ready; otherwise the reason the tests are skipped.
    QString m_why;
};

// "ID<TAB>NAME<TAB>URL[<TAB>new]" lines, by name.
QHash<QString, QStringList> accountLines(const QString &output)
{
    QHash<QString, QStringList> byName;
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() >= 3)
            byName.insert(fields.at(1), fields);
    }
    return byName;
}

} // namespace

TEST_F(SyncTest, LinkAccountMakesABookOfEachAddressBookAndFindsNewOnesLater)
{
    server->addBook(QStringLiteral("work"), QStringLiteral("Work"));
    server->addBook(QStringLiteral("family"), QStringLiteral("Family"));
    Device device;
    // A book of that name is there already: the new one is told apart.
    ASSERT_GT(device.store.addBook(QStringLiteral("Work")), 0);
    device.store.close();
    // With the password in the environment, link-account asks for nothing, and with no keyring
    // nothing is stored.
    QProcessEnvironment environment = withoutKeyring();
    environment.insert(QStringLiteral("PENNACARD_PASSWORD"),
                       QString::fromLatin1(RadicaleServer::kPassword));
    const QString user = QString::fromLatin1(RadicaleServer::kUser);
    const QStringList linkAccount = {QStringLiteral("link-account"), server->baseUrl().toString(),
                                     QStringLiteral("--user"), user};

    // The first run links every address book it finds under the base URL.
    const CliResult first = runCli(environment, device.dir.path(), linkAccount);
    ASSERT_EQ(first.exitCode, 0) << str(first.err);
    auto lines = accountLines(first.out);
    // Three books: the server's first one, named Contacts, plus the two added above.
    ASSERT_EQ(lines.size(), 3) << str(first.out);
    // The local book named Work already exists, so the linked one gets the suffix " (2)".
    const QStringList names = {QStringLiteral("Contacts"), QStringLiteral("Work (2)"),
                               QStringLiteral("Family")};
    for (const QString &name : names) {
        SCOPED_TRACE(str(name));
        ASSERT_TRUE(lines.contains(name)) << str(first.out);
        EXPECT_EQ(lines.value(name).value(3), QStringLiteral("new"));
        BookLink link;
        // The first field is the local book's ID; its link must hold the URL printed on the same
        // line and the user given.
        ASSERT_TRUE(readBookLink(device.store, lines.value(name).at(0).toLongLong(), &link));
        EXPECT_EQ(link.url.toString(), lines.value(name).at(2));
        EXPECT_EQ(link.userName, user);
    }
    // Closed again before the command line runs on the folder, as before the first run.
    device.store.close();

    // Added on the server since: the next link-account names it as new, the others as
    // linked before, with the same books.
    server->addBook(QStringLiteral("club"), QStringLiteral("Club"));
    const CliResult second = runCli(environment, device.dir.path(), linkAccount);
    ASSERT_EQ(second.exitCode, 0) << str(second.err);
    const auto again = accountLines(second.out);
    // One line more, for Club.
    ASSERT_EQ(again.size(), 4) << str(second.out);
    EXPECT_EQ(again.value(QStringLiteral("Club")).value(3), QStringLiteral("new"));
    for (const QString &name : names) {
        // The same ID shows the run reused the book it linked before and did not make a second
        // one.
        EXPECT_EQ(again.value(name).value(0), lines.value(name).value(0)) << str(name);
        // An empty fourth field means the line has no "new".
        EXPECT_EQ(again.value(name).value(3), QString()) << str(name);
    }
    // Each is a book that syncs.
    const CliResult sync = runCli(environment, device.dir.path(), {QStringLiteral("sync")});
    EXPECT_EQ(sync.exitCode, 0) << str(sync.err);
    // The books hold no contacts, so each one reports zeros, and four such reports means all four
    // books were synced.
    EXPECT_EQ(sync.out.count(QStringLiteral("Sent 0, received 0")), 4) << str(sync.out);
}

// Without any keyring the command line says so and goes on with the password it was
// given; a wrong or missing password is one line on standard error and status 2.
TEST_F(SyncTest, WithoutAKeyringTheCommandLineSaysSoAndAsksEachTime)
{
    Device device;
    device.store.close();
    const QProcessEnvironment environment = withoutKeyring();
    const QString user = QString::fromLatin1(RadicaleServer::kUser);
    // The password as it would be typed, ending in a newline.
    const QByteArray password = QByteArray(RadicaleServer::kPassword) + '\n';
    // No keyring, so link-book prints a notice on standard error and still finishes with status 0,
    // using the password it read.
    const CliResult link = runCli(environment, device.dir.path(),
                                  {QStringLiteral("link-book"), QString::number(device.bookId),
                                   server->bookUrl().toString(), QStringLiteral("--user"), user},
                                  password);
    EXPECT_EQ(link.exitCode, 0) << str(link.err);
    EXPECT_TRUE(link.err.contains(QLatin1String("No keyring is available on this desktop")))
        << str(link.err);

    // Nothing was stored at link time, so each sync below has to read the password again from its
    // own input.
    const struct {
        const char *name;
        QByteArray input;
        int exitCode;
        const char *says;
    } cases[] = {
        {"the password typed", password, 0, ""},
        {"nothing typed", QByteArray(), 2, "no password for alice@127.0.0.1:"},
        {"an empty line", "\n", 2, "no password for alice@127.0.0.1:"},
        {"a wrong password", "nope\n", 2, "The user name or password is wrong."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult sync =
            runCli(environment, device.dir.path(), {QStringLiteral("sync")}, c.input);
        EXPECT_EQ(sync.exitCode, c.exitCode) << str(sync.err);
        if (c.exitCode == 0)
            continue;
        // A failed sync writes nothing to standard output.
        EXPECT_EQ(str(sync.out), "");
        EXPECT_TRUE(sync.err.contains(QLatin1String(c.says))) << str(sync.err);
        // After trimming, no newline is left inside, so the message is exactly one line.
        EXPECT_EQ(sync.err.trimmed().count(u'\n'), 0) << str(sync.err);
    }
}

// With a Secret Service: the password given to link-book is kept in the account's
// entry, labelled "Pennacard: user@host", and the next syncs take it from there.
TEST_F(SyncTest, TheKeyringKeepsTheAccountsPasswordForTheNextSyncs)
{
    // Starts the private bus and keyring; the test is skipped on any machine where either fails.
    SecretService keyring;
    if (!keyring.unavailableReason().isEmpty())
        GTEST_SKIP() << str(keyring.unavailableReason());
    Device device;
    device.store.close();
    const QString user = QString::fromLatin1(RadicaleServer::kUser);
    // The password is typed only once, at link-book.
    const CliResult link = runCli(keyring.environment(), device.dir.path(),
                                  {QStringLiteral("link-book"), QString::number(device.bookId),
                                   server->bookUrl().toString(), QStringLiteral("--user"), user},
                                  QByteArray(RadicaleServer::kPassword) + '\n');
    ASSERT_EQ(link.exitCode, 0) << str(link.err);
    // A keyring was found, so the notice seen in the test without one does not appear here.
    EXPECT_EQ(str(link.err), "");
    const QString account = PasswordStore::accountKey(server->bookUrl(), user);
    EXPECT_EQ(account, QStringLiteral("alice@127.0.0.1:%1").arg(server->port()));
    // The list must hold exactly one entry with this label; a second entry kept for the account
    // would make it longer.
    EXPECT_EQ(keyring.labels(PasswordStore::entryLabel(account)),
              QStringList{QStringLiteral("Pennacard: ") + account});

    // Nothing typed and nothing in the environment: the keyring's password.
    const CliResult sync =
        runCli(keyring.environment(), device.dir.path(), {QStringLiteral("sync")});
    // No input and no environment password, so a sync that succeeds took the password from the
    // keyring.
    EXPECT_EQ(sync.exitCode, 0) << str(sync.err);
    // The book holds no contacts, so the single line of output has every count at zero.
    EXPECT_EQ(str(sync.out.trimmed()), "Sent 0, received 0, deleted 0, conflicts 0");
    // The environment's password goes first, and is not kept.
    QProcessEnvironment wrong = keyring.environment();
    wrong.insert(QStringLiteral("PENNACARD_PASSWORD"), QStringLiteral("nope"));
    const CliResult refused = runCli(wrong, device.dir.path(), {QStringLiteral("sync")});
    // Status 2 shows the wrong password from the environment was used in place of the keyring's.
    EXPECT_EQ(refused.exitCode, 2) << str(refused.err);
    // The keyring still holds the right password after the refused sync.
    EXPECT_EQ(runCli(keyring.environment(), device.dir.path(), {QStringLiteral("sync")}).exitCode,
              0);
}
