// pennacard-cli sync killed with SIGKILL at random moments: each following sync
// completes the work, with no duplicate and nothing missing on either side.
#include "SyncFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

namespace
{

ContactValues numbered(const QString &uid, int n)
{
    return contactWith({{InfoType::FirstName, QStringLiteral("Kim%1").arg(n)},
                        {InfoType::LastName, QStringLiteral("Lee")},
                        {InfoType::Email1, QStringLiteral("kim%1@example.org").arg(n)},
                        {InfoType::Phone1, QStringLiteral("+49 30 %1").arg(n)},
                        {InfoType::Uid, uid},
                        {InfoType::Card, QStringLiteral("TITLE:Number %1").arg(n)}});
}

// Reads every .vcf file in the folder Radicale stores cards in and returns the text after "UID:"
// on a line that follows a newline; a file that cannot be opened is skipped, and a file with no
// such line adds an empty string.
QStringList serverUids(const QString &folder)
{
    QStringList uids;
    const QRegularExpression uidLine(QStringLiteral("\\nUID:([^\\r\\n]*)"));
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files)) {
        QFile f(folder + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly))
            uids.append(uidLine.match(QString::fromUtf8(f.readAll())).captured(1));
    }
    return uids;
}

} // namespace

// Each round adds 25 contacts, edits 4 and trashes 1, starts the command-line sync and kills it
// after a random 50 to 1500 ms unless it has ended. A full sync must then succeed, a second must
// find nothing to do, and the UIDs on the server and on the laptop must be the same set with none
// twice.
TEST_F(SyncTest, KilledAtTenRandomMomentsEachFollowedByASyncLosesAndDoublesNothing)
{
    Device laptop;
    QVector<ContactValues> start;
    for (int i = 0; i < 60; ++i)
        start.append(numbered(QStringLiteral("k-%1").arg(i), i));
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, start));
    linkDevice(laptop);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PENNACARD_PASSWORD"),
                       QString::fromLatin1(RadicaleServer::kPassword));
    // A fixed seed makes the kill moments and the contacts chosen the same on every run.
    QRandomGenerator random(16);
    // Numbering goes on after the 60 starting contacts, so UIDs stay unique across rounds: round 0
    // adds k-60 to k-84, round 1 adds k-85 to k-109.
    int next = 60;
    int killedRunning = 0;
    for (int round = 0; round < 10; ++round) {
        // Work of every kind for the interrupted sync: new, changed and deleted contacts.
        QVector<ContactValues> added;
        for (int i = 0; i < 25; ++i, ++next)
            added.append(numbered(QStringLiteral("k-%1").arg(next), next));
        ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, added));
        QVector<qint64> numbers;
        ASSERT_TRUE(laptop.store.contactNumbers(laptop.bookId, &numbers));
        for (int i = 0; i < 4; ++i) {
            // The same contact can be drawn twice in a round; its note is then simply written
            // twice.
            qint64 no = numbers.at(random.bounded(numbers.size()));
            ContactValues v = laptop.store.contactValues(laptop.bookId, no);
            v[InfoType::Notes] = QStringLiteral("edited in round %1").arg(round);
            ASSERT_TRUE(laptop.store.saveContact(laptop.bookId, &no, v));
        }
        // The trashed contact is drawn from the same list and may be one just edited, which mixes
        // a change and a deletion in one sync.
        ASSERT_TRUE(laptop.store.trashContacts(laptop.bookId,
                                               {numbers.at(random.bounded(numbers.size()))}));
        // The store is closed before the separate sync process works on the same data folder.
        laptop.store.close();

        QProcess cli;
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(PENNACARD_CLI),
                  {QStringLiteral("--data"), laptop.dir.path(), QStringLiteral("sync")});
        ASSERT_TRUE(cli.waitForStarted(10000));
        // Only a process still running when the wait ends is killed and counted; a sync that
        // finished in time is not counted.
        if (!cli.waitForFinished(int(random.bounded(50, 1500)))) {
            cli.kill();
            cli.waitForFinished(10000);
            ++killedRunning;
        }
        // This sync has to finish whatever the killed one left half done.
        const SyncOutcome completed = laptop.sync();
        ASSERT_FALSE(completed.error.failed())
            << "round " << round << ": " << str(syncErrorText(completed.error));
        // Complete means complete: another sync finds nothing left to do.
        const SyncOutcome again = laptop.sync();
        // Counts are compared as text against the text for empty counts, so any sent, received or
        // deleted card fails the check.
        EXPECT_EQ(str(syncCountsText(again.counts)), str(syncCountsText({}))) << "round " << round;

        const QStringList onServer = serverUids(server->bookFolder());
        const QSet<QString> unique(onServer.cbegin(), onServer.cend());
        EXPECT_EQ(unique.size(), onServer.size()) << "a card twice on the server, round " << round;
        const auto local = laptop.contacts();
        // The laptop's contact keys, which are UIDs, must equal the set of UIDs on the server.
        EXPECT_EQ(QSet<QString>(local.keyBegin(), local.keyEnd()), unique) << "round " << round;
    }
    // Fails the test if every random wait outlasted the sync, since then nothing was interrupted.
    EXPECT_GT(killedRunning, 0) << "no sync was killed while it ran";
    // A new device linked to the same book must end up with exactly the laptop's contacts, which
    // checks the server holds complete cards, not only the right UIDs.
    Device phone;
    linkDevice(phone);
    ASSERT_FALSE(phone.sync().error.failed());
    const auto left = laptop.contacts();
    const auto right = phone.contacts();
    ASSERT_EQ(left.size(), right.size());
    for (auto it = left.constBegin(); it != left.constEnd(); ++it)
        expectSameContact(it.value(), right.value(it.key()));
}
