// Processes killed at the worst moment, two instances on one file, and a machine
// that refuses to write: books.db, exports and settings.ini stay whole.
#include "ReliabilityHelpers.h"

#include "platform/Settings.h"
#include "store/ContactStore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace reliability;

namespace
{

class CrashSafetyTest : public ::testing::Test
{
protected:
    // Only computes paths; the data folder and books.db come from the first CLI run, or from an
    // explicit mkpath in tests that need them earlier.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_data = m_dir.filePath(QStringLiteral("data"));
        m_db = m_data + QStringLiteral("/books.db");
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList cli(const QStringList &args) const
    {
        return QStringList{QStringLiteral("--data"), m_data} + args;
    }
    // Creates books.db with `count` generated cards; returns the contacts stored.
    qint64 seed(int count, const QString &prefix = QStringLiteral("S"))
    {
        // The card file lives beside the data folder, named after the prefix, so different
        // prefixes do not overwrite each other.
        const QString file = path(prefix + QStringLiteral("-seed.vcf"));
        writeFile(file, generatedCards(prefix, 1, count));
        const CliResult r = runCli(cli({QStringLiteral("import-vcard"), file}));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return count;
    }
    qint64 storedContacts() const
    {
        Db db(m_db);
        return db.number("SELECT COUNT(DISTINCT CONTACTNO) FROM CONTACTS");
    }

    QTemporaryDir m_dir;
    QString m_data;
    QString m_db;
};

ContactValues cardValues(const QString &prefix, qint64 card)
{
    const QString n = QString::number(card);
    ContactValues want;
    want[InfoType::FirstName] = prefix + QStringLiteral("First") + n;
    want[InfoType::LastName] = prefix + QStringLiteral("Last") + n;
    want[InfoType::Organization] = prefix + QStringLiteral("Org ") + n;
    want[InfoType::Phone1] = QStringLiteral("+1 555 ") + n;
    want[InfoType::Email1] = prefix + QStringLiteral("p") + n + QStringLiteral("@example.org");
    return want;
}

// A card's five values, the UID made from them and the card itself.
constexpr int kRowsPerCard = 7;

// Every contact number 1..n holds exactly the five values of card n, and its UID.
void expectContactsMatchCards(const QString &dbPath, const QString &prefix, qint64 expected)
{
    // Contacts must be numbered 1..expected with no gaps, and contact n must hold card n's values.
    ContactStore store(dbPath);
    Db db(dbPath);
    EXPECT_EQ(db.number("SELECT COUNT(DISTINCT CONTACTNO) FROM CONTACTS"), expected);
    // Any contact with fewer or more rows than kRowsPerCard shows up as a total that is not a
    // multiple of it.
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM CONTACTS"), expected * kRowsPerCard)
        << "a contact is half-stored";
    // All contacts are looked up in the lowest book ID.
    const qint64 book = db.number("SELECT MIN(ID) FROM BOOKS");
    for (qint64 no = 1; no <= expected; ++no) {
        const ContactValues v = store.contactValues(book, no);
        // Identity fields are compared apart: withoutIdentity values must equal the card, and the
        // UID only has to be present.
        if (!(withoutIdentity(v) == cardValues(prefix, no)) || v[InfoType::Uid].isEmpty()) {
            ADD_FAILURE() << "contact " << no << " does not hold the values of card " << no
                          << ": first name " << v[InfoType::FirstName].toStdString();
            // Stops at the first mismatch so that a broken store reports one failure, not
            // thousands.
            return;
        }
    }
}

// Every stored contact holds exactly the five values of the card its first name names,
// and its UID.
void expectEveryContactWhole(const QString &dbPath, const QString &prefix)
{
    ContactStore store(dbPath);
    Db db(dbPath);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM CONTACTS"),
              db.number("SELECT COUNT(DISTINCT CONTACTNO) FROM CONTACTS") * kRowsPerCard)
        << "a contact is half-stored";
    const qint64 book = db.number("SELECT MIN(ID) FROM BOOKS");
    const QString first = prefix + QStringLiteral("First");
    for (const auto &[no, name] :
         db.pairs("SELECT CONTACTNO, INFOVALUE FROM CONTACTS WHERE INFOTYPE='FirstName'")) {
        // Strips prefix plus "First" from the first name to get the card number, e.g. "SFirst205"
        // with prefix "S" gives 205.
        const qint64 card = QString(name).remove(0, first.size()).toLongLong();
        if (!(withoutIdentity(store.contactValues(book, no.toLongLong())) ==
              cardValues(prefix, card))) {
            ADD_FAILURE() << "contact " << no.toStdString() << " is not card " << card << " whole";
            return;
        }
    }
}

TEST_F(CrashSafetyTest, KilledImportLeavesWholeContactsAndNumberingGoesOn)
{
    const int total = 40000;
    const QString file = path(QStringLiteral("big.vcf"));
    writeFile(file, generatedCards(QStringLiteral("K"), 1, total));
    // Running books first creates books.db, so the polling below has a file to open.
    ASSERT_EQ(runCli(cli({QStringLiteral("books")})).exitCode, 0);

    QProcess *p = startCli(cli({QStringLiteral("import-vcard"), file}));
    ASSERT_TRUE(p->waitForStarted());
    // Kill as soon as the first batches are committed: the import is mid-way.
    QElapsedTimer t;
    t.start();
    qint64 seen = 0;
    // Polls until the first contact is committed or 5 minutes pass; the Db is scoped so that it is
    // closed before the next poll or the kill.
    while (p->state() == QProcess::Running && t.elapsed() < 300000) {
        {
            Db db(m_db);
            seen = db.number("SELECT COUNT(DISTINCT CONTACTNO) FROM CONTACTS");
        }
        if (seen > 0)
            break;
        QThread::msleep(5);
    }
    // If the import had already ended, the kill would test nothing.
    ASSERT_EQ(p->state(), QProcess::Running) << "the import ended before it could be killed";
    ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
    p->waitForFinished();
    EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
    delete p;

    // The next open rolls back whatever the killed process left in its journal.
    {
        // Opens read-write so that SQLite can roll back the journal the killed process left
        // behind, then checks integrity.
        Db db(m_db, /*readOnly=*/false);
        EXPECT_EQ(db.scalar("PRAGMA integrity_check"), QStringLiteral("ok"));
    }
    const qint64 stored = storedContacts();
    ASSERT_GT(stored, 0);
    // Both bounds are needed: 0 stored means the kill came before any commit, and total means it
    // came after the last one.
    ASSERT_LT(stored, total) << "the kill came too late to interrupt the import";
    expectContactsMatchCards(m_db, QStringLiteral("K"), stored);

    // A new import takes the numbers after the last stored one.
    const QString more = path(QStringLiteral("more.vcf"));
    // The three new cards are numbered stored+1 onwards, so expectContactsMatchCards can check
    // that the new contacts get exactly the next numbers.
    writeFile(more, generatedCards(QStringLiteral("K"), int(stored) + 1, 3));
    const CliResult r = runCli(cli({QStringLiteral("import-vcard"), more}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Imported 3 contacts"));
    expectContactsMatchCards(m_db, QStringLiteral("K"), stored + 3);
}

TEST_F(CrashSafetyTest, KilledExportLeavesTheOldFileOrTheWholeNewOne)
{
    // 20000 contacts make the export long enough for kills to land inside it.
    seed(20000);
    const QString ref = path(QStringLiteral("ref.vcf"));
    QElapsedTimer t;
    t.start();
    const CliResult full = runCli(cli({QStringLiteral("export-vcard"), ref}));
    // The duration of an uninterrupted export sets the kill times below.
    const qint64 duration = t.elapsed();
    ASSERT_EQ(full.exitCode, 0) << full.err.toStdString();
    const QByteArray complete = fileBytes(ref);
    ASSERT_FALSE(complete.isEmpty());

    const QString out = path(QStringLiteral("out.vcf"));
    const QByteArray old = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:The old file\r\nEND:VCARD\r\n";
    int sawOld = 0, sawNew = 0;
    // Kills spread over the whole run, the last ones near the final write.
    for (int i = 1; i <= 8; ++i) {
        // Each round starts from the same small old file, so the result can only be old, new or
        // damaged.
        writeFile(out, old);
        QProcess *p = startCli(cli({QStringLiteral("export-vcard"), out}));
        ASSERT_TRUE(p->waitForStarted());
        // Kill i comes at i/9 of the measured duration; e.g. with a 900 ms export, the kills fall
        // at 100, 200, ... 800 ms.
        QThread::msleep(static_cast<unsigned long>(duration * i / 9));
        // A process that has already finished is not killed; its output must then equal the
        // complete export.
        if (p->state() == QProcess::Running)
            ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
        p->waitForFinished();
        delete p;
        const QByteArray now = fileBytes(out);
        if (now == old)
            ++sawOld;
        else if (now == complete)
            ++sawNew;
        else
            ADD_FAILURE() << "kill " << i << " left a file of " << now.size()
                          << " bytes that is neither the old nor the new export";
    }
    // Without a kill before the replacement, the test would only have checked complete exports.
    EXPECT_GT(sawOld, 0) << "no kill hit the export before it finished";
}

// The child writes settings whose values are long runs of one letter, alternating
// between two letters; whatever moment it dies at, the file reads back as one of
// those whole states.
TEST_F(CrashSafetyTest, KilledSettingsWriteLeavesOldOrNewFile)
{
    ASSERT_TRUE(QDir().mkpath(m_data));
    const QString ini = m_data + QStringLiteral("/settings.ini");
    const int length = 2 * 1024 * 1024;
    {
        Settings s(ini);
        // Starts the file with a whole 2 MiB value of 'A', so even a kill before the child's first
        // write leaves a valid state.
        ASSERT_TRUE(s.setValue(QStringLiteral("Big"), QString(length, u'A')));
    }
    for (int round = 0; round < 10; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child loops until killed, rewriting the file with alternating values; _exit after
        // the loop is never reached.
        if (pid == 0) {
            Settings s(ini);
            s.load();
            for (int i = 0;; ++i) {
                s.setValue(QStringLiteral("Sort"), QString::number(i));
                s.setValue(QStringLiteral("Big"), QString(length, i % 2 ? u'B' : u'A'));
            }
            _exit(0);
        }
        ::usleep(static_cast<useconds_t>(20000 + round * 17000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        QList<QPair<QString, QString>> entries;
        // The raw file must parse on its own before being loaded through Settings.
        ASSERT_TRUE(Settings::parse(fileBytes(ini), &entries)) << "round " << round;
        Settings s(ini);
        s.load();
        const QString big = s.value(QStringLiteral("Big"));
        // A short value means a partial write became visible.
        ASSERT_EQ(big.size(), length) << "round " << round << ": settings.ini is cut short";
        EXPECT_TRUE(big == QString(length, u'A') || big == QString(length, u'B'))
            << "round " << round;
    }
}

TEST_F(CrashSafetyTest, TwoImportsAtOnceStoreEveryCardOnceWithUniqueNumbers)
{
    const int each = 4000;
    const QString a = path(QStringLiteral("a.vcf"));
    const QString b = path(QStringLiteral("b.vcf"));
    writeFile(a, generatedCards(QStringLiteral("A"), 1, each));
    writeFile(b, generatedCards(QStringLiteral("B"), 1, each));
    // Both start on a new books.db whose book table is still empty.
    ASSERT_TRUE(QDir().mkpath(m_data));
    // Both processes start from the same fresh database, so each may try to create the default
    // book.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), m_db));
    // The copied file may keep the source's read-only permissions, so it is made writable for the
    // imports.
    QFile::setPermissions(m_db, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess *pa = startCli(cli({QStringLiteral("import-vcard"), a}));
    QProcess *pb = startCli(cli({QStringLiteral("import-vcard"), b}));
    const CliResult ra = finish(pa);
    const CliResult rb = finish(pb);
    delete pa;
    delete pb;
    EXPECT_EQ(ra.exitCode, 0) << ra.err.toStdString();
    EXPECT_EQ(rb.exitCode, 0) << rb.err.toStdString();
    // Neither process may report that it gave up on a locked database.
    EXPECT_FALSE(ra.err.contains(QStringLiteral("locked")) ||
                 rb.err.contains(QStringLiteral("locked")));

    Db db(m_db);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM BOOKS"), 1)
        << "each instance made its own default book";
    EXPECT_EQ(db.number("SELECT COUNT(DISTINCT CONTACTNO) FROM CONTACTS"), 2 * each);
    // Five values per number: no two cards share one.
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM (SELECT CONTACTNO FROM CONTACTS GROUP BY CONTACTNO "
                        "HAVING COUNT(*) <> 7 OR COUNT(DISTINCT BOOKNO) <> 1)"),
              0);
    EXPECT_EQ(
        db.number("SELECT COUNT(DISTINCT INFOVALUE) FROM CONTACTS WHERE INFOTYPE='FirstName'"),
        2 * each)
        << "a card was stored twice or lost";
    // With 8000 distinct numbers, a maximum of 8000 means they are exactly 1..8000.
    EXPECT_EQ(db.number("SELECT MAX(CONTACTNO) FROM CONTACTS"), 2 * each) << "numbers have gaps";
}

// --- Faults of the machine ---------------------------------------------------------

// Runs the CLI so that file permissions apply: as an unprivileged user when the
// tests run as root (root writes to read-only files).
QString unprivileged(const QString &command)
{
    // Not running as root, so file permissions already apply.
    if (::geteuid() != 0)
        return command;
    // Runs the command under a fixed unprivileged user and group ID, with no supplementary groups.
    return QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups ") + command;
}

bool canDropPrivileges()
{
    if (::geteuid() != 0)
        return true;
    // Runs `true` the same way; if setpriv is missing or fails, dropping privileges is not
    // possible here.
    return runShell(unprivileged(QStringLiteral("true"))).exitCode == 0;
}

TEST_F(CrashSafetyTest, ReadOnlyDatabaseOrFolderRefusesWritesAndKeepsContacts)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "running as root without a way to drop privileges";
    seed(50);
    const QString more = path(QStringLiteral("more.vcf"));
    // Ten more cards, numbered 51 to 60, follow the seeded ones.
    writeFile(more, generatedCards(QStringLiteral("S"), 51, 10));
    // The unprivileged user must reach the folders.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    // ro, rx, rw and rwx grant their bits to owner, group and others alike, so the unprivileged
    // user gets them too.
    const auto ro = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto rx = ro | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const auto rw =
        ro | QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const auto rwx =
        rx | QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

    struct Case {
        const char *name;
        QFileDevice::Permissions folder, file;
    };
    // The first case makes the file read-only in a writable folder; the second makes the folder
    // read-only around a writable file, which blocks creating files beside books.db.
    const Case cases[] = {{"read-only books.db", rwx, ro}, {"read-only data folder", rx, rw}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::setPermissions(m_db, c.file));
        ASSERT_TRUE(QFile::setPermissions(m_data, c.folder));
        const QString base =
            shellQuote(cliPath()) + QStringLiteral(" --data ") + shellQuote(m_data);
        const CliResult imp =
            runShell(unprivileged(base + QStringLiteral(" import-vcard ") + shellQuote(more)));
        EXPECT_EQ(imp.exitCode, 2) << imp.out.toStdString() << imp.err.toStdString();
        // The error must be prefixed with the program name and end with a newline.
        EXPECT_TRUE(imp.err.startsWith(QStringLiteral("pennacard-cli: ")) &&
                    imp.err.count(u'\n') >= 1)
            << imp.err.toStdString();
        EXPECT_TRUE(imp.err.contains(QStringLiteral("readonly")) ||
                    imp.err.contains(QStringLiteral("read-only")) ||
                    imp.err.contains(QStringLiteral("unable to open")))
            << "the reason is missing: " << imp.err.toStdString();
        // Reading still works, and the book is whole.
        const CliResult list = runShell(unprivileged(base + QStringLiteral(" list")));
        EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
        // Each of the 50 seeded contacts lists as one line.
        EXPECT_EQ(list.out.count(u'\n'), 50);
        // Permissions are restored before the check, which opens the database from the test
        // process.
        ASSERT_TRUE(QFile::setPermissions(m_data, rwx));
        ASSERT_TRUE(QFile::setPermissions(m_db, rw));
        expectContactsMatchCards(m_db, QStringLiteral("S"), 50);
    }
}

TEST_F(CrashSafetyTest, FullDiskFailsTheImportCleanly)
{
    seed(200);
    const QString big = path(QStringLiteral("big.vcf"));
    writeFile(big, generatedCards(QStringLiteral("S"), 201, 20000));
    // The limit is the current size plus 32 KiB, e.g. a 1 000 000-byte database allows files up to
    // 1 032 768 bytes.
    const qint64 size = QFileInfo(m_db).size();
    // The process may grow no file beyond the database's size plus a little: the
    // disk is full as far as it can tell. A write past the limit fails with EFBIG
    // because SIGXFSZ is ignored, as it is on a real full disk.
    const QString line =
        QStringLiteral("trap '' XFSZ; exec prlimit --fsize=%1 -- %2 --data %3 import-vcard %4")
            .arg(size + 32768)
            .arg(shellQuote(cliPath()), shellQuote(m_data), shellQuote(big));
    const CliResult r = runShell(line);
    // Running out of space must end in an error exit, not a signal.
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("pennacard-cli: "))) << r.err.toStdString();
    {
        Db db(m_db, false);
        EXPECT_EQ(db.scalar("PRAGMA integrity_check"), QStringLiteral("ok"));
    }
    // What was stored before is there; later batches that still fit may have
    // been added, each contact whole.
    const qint64 stored = storedContacts();
    EXPECT_GE(stored, 200);
    // The import cannot have stored all 20000 new cards.
    EXPECT_LT(stored, 20200);
    expectEveryContactWhole(m_db, QStringLiteral("S"));
    ContactStore store(m_db);
    // The first 200 contacts, stored before the failing import, must be unchanged in book 1.
    for (qint64 no = 1; no <= 200; ++no) {
        if (!(withoutIdentity(store.contactValues(1, no)) == cardValues(QStringLiteral("S"), no))) {
            ADD_FAILURE() << "contact " << no << " stored before the failure changed";
            break;
        }
    }
}

TEST_F(CrashSafetyTest, DamagedDatabaseGivesAnErrorAndIsLeftAlone)
{
    seed(3000);
    const QByteArray good = fileBytes(m_db);
    // More than two 4096-byte pages, so the mid-file and header-only truncations are real cuts and
    // differ from each other.
    ASSERT_GT(good.size(), 8192);
    // The garbage keeps the good file's size, so only its content differs.
    QByteArray garbage(good.size(), '\0');
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);

    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {{"garbage", garbage},
                          {"truncated mid-file", good.left(good.size() / 2 + 100)},
                          {"only the header page", good.left(4096)}};
    const QString vcf = path(QStringLiteral("one.vcf"));
    writeFile(vcf, generatedCard(QStringLiteral("X"), 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m_db, c.bytes);
        for (const QStringList &args :
             {QStringList{QStringLiteral("list")}, QStringList{QStringLiteral("import-vcard"), vcf},
              QStringList{QStringLiteral("export-vcard"), path(QStringLiteral("x.vcf"))}}) {
            // Reading, importing and exporting must each fail with exit code 2 and a single error
            // line, without crashing.
            const CliResult r = runCli(cli(args));
            SCOPED_TRACE(args.first().toStdString());
            EXPECT_FALSE(r.crashed);
            EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("pennacard-cli: ")) &&
                        r.err.count(u'\n') == 1)
                << r.err.toStdString();
        }
        // The program never replaces a damaged file: the user may still rescue it.
        EXPECT_EQ(fileBytes(m_db), c.bytes);
    }
}

} // namespace
