// pennacard-cli's files: writes onto a full disk, "-" for standard input and output,
// pipes and devices as targets, and inputs that are no text files or no files at all.
#include "CliSupport.h"
#include "SmallDisk.h"
#include "common/TextUtil.h"
#include "text/FileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <memory>
#include <sys/stat.h>

using namespace e2e;

namespace
{

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT macros in a void helper end only this helper, not the calling test. A failed open or
// short write is still recorded as a failure, but the test then goes on with whatever the file
// holds.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Counts what listNumbers returns for one book, which is book 1 unless another id is given. The
// tests use it to prove that a refused command added nothing.
qsizetype contactCount(const DataFolder &d, const QString &book = QStringLiteral("1"))
{
    return listNumbers(d, {QStringLiteral("--book-id"), book}).size();
}

// A data folder with 36 contacts, about 11 kB in either format.
class CliFilesTest : public ::testing::Test
{
protected:
    // Every contact gets a 200-character note, so the notes alone come to 36 × 200 = 7200 bytes.
    // That keeps each export above the 8000-byte bound checked below. The index in the first name
    // makes every contact distinct.
    void SetUp() override
    {
        for (int i = 0; i < 36; ++i) {
            ContactValues v;
            // The non-ASCII first letter makes both export formats carry multi-byte UTF-8.
            v[InfoType::FirstName] = QStringLiteral("Ünal%1").arg(i);
            v[InfoType::LastName] = QStringLiteral("Doe");
            v[InfoType::Notes] = QString(200, QLatin1Char('n'));
            data.addContact(1, v);
        }
    }

    // Exports to a file named after the command inside the data folder and returns its bytes. A
    // failed run is only an expectation failure. The caller then gets empty or partial bytes, and
    // its later comparison fails as well.
    QByteArray exported(const QString &command)
    {
        const QString path = data.file(command + QStringLiteral(".out"));
        const CliResult r = data.run({command, path});
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        return readAll(path);
    }

    DataFolder data;
};

// Every export test loops over both formats, so vCard and CSV writing must behave alike.
const char *const kExports[] = {"export-vcard", "export-csv"};

} // namespace

TEST_F(CliFilesTest, ExportOntoAFullDiskFailsAndKeepsTheOldFile)
{
    for (const char *command : kExports) {
        SCOPED_TRACE(command);
        // Each command gets a fresh small disk, so the fill from the first pass cannot carry over
        // into the second.
        SmallDisk disk(128 * 1024);
        const QString target = disk.filePath(QStringLiteral("contacts.out"));
        const QByteArray old = "the export of last week\r\n";
        // The old content goes in first, so the last check proves the failed export neither
        // truncated nor replaced the existing file.
        writeAll(target, old);
        CliResult r;
        QString reason;
        if (disk.isMounted()) {
            // The disk is filled before the run, so the roughly 11 kB export cannot complete, and
            // the message must carry the system's text for ENOSPC.
            ASSERT_TRUE(disk.fill(4096));
            reason = systemErrorText(ENOSPC);
            r = data.run({QString::fromLatin1(command), target});
        } else {
            // No file system of our own: a file size limit stands in for the full disk.
            reason = systemErrorText(EFBIG);
            // prlimit caps the file size at 4096 bytes, well under the export's size. The trap
            // ignores SIGXFSZ, so a write past the cap fails with EFBIG instead of killing the
            // process. exec makes the exit status the CLI's own.
            r = runShell(QStringLiteral("trap '' XFSZ; exec prlimit --fsize=4096 -- %1 --data %2 "
                                        "%3 %4")
                             .arg(shellQuote(QStringLiteral(PENNACARD_CLI)),
                                  shellQuote(data.path()), QString::fromLatin1(command),
                                  shellQuote(target)));
        }
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 2) << describe(r);
        // The error must begin with the program name and then the target path, so a script can
        // tell which file failed.
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("pennacard-cli: ") + target)) << describe(r);
        EXPECT_TRUE(r.err.contains(reason)) << describe(r);
        // No success message may appear once the write has failed.
        EXPECT_FALSE(r.out.contains(QLatin1String("Exported"))) << describe(r);
        EXPECT_EQ(readAll(target), old);
    }
}

TEST_F(CliFilesTest, DashWritesStandardOutputAndReadsStandardInput)
{
    const struct {
        const char *exportCommand;
        const char *importCommand;
    } cases[] = {{"export-vcard", "import-vcard"}, {"export-csv", "import-csv"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exportCommand);
        const QByteArray file = exported(QString::fromLatin1(c.exportCommand));
        // A sizeable export makes the byte-for-byte comparison with standard output cover a lot of
        // data rather than a few bytes.
        ASSERT_GT(file.size(), 8000);
        // The export alone reaches standard output: no message is mixed into it.
        CliResult r = data.run({QString::fromLatin1(c.exportCommand), "-"});
        // The raw bytes are compared, so any re-encoding or added text on standard output fails
        // the equality with the file export.
        const QByteArray out = r.rawOut;
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_EQ(out, file);
        EXPECT_TRUE(r.err.isEmpty()) << describe(r);

        // A new, empty book keeps the import count apart from the 36 contacts already in book 1.
        const CliResult added = data.run({QStringLiteral("add-book"), QStringLiteral("Piped")});
        ASSERT_EQ(added.exitCode, 0) << describe(added);
        // The new book's id is the first tab-separated field of add-book's output.
        const QString book = added.out.section(u'\t', 0, 0);
        // The same bytes come back in as standard input, with "-" as the path.
        r = data.run({QString::fromLatin1(c.importCommand), "-", "--book-id", book}, out);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_EQ(importedCount(r), 36) << describe(r);
        EXPECT_EQ(contactCount(data, book), 36);
    }
}

TEST_F(CliFilesTest, PipesAndDevicesAreWrittenInPlace)
{
    for (const char *command : kExports) {
        SCOPED_TRACE(command);
        const QByteArray file = exported(QString::fromLatin1(command));
        const QString cli = shellQuote(QStringLiteral(PENNACARD_CLI)) + QStringLiteral(" --data ") +
                            shellQuote(data.path());

        // /dev/stdout redirected to a file: what the shell wrote there first stays, and
        // the file is the one the shell opened, not a new one renamed over it.
        const QString target = data.file(QStringLiteral("redirected"));
        // The shell opens the target once for the whole group. If the CLI renamed a new file over
        // the path, the path would lose "before\n", and "after\n" would go to the unlinked old
        // file. The concatenation check would then fail.
        const CliResult r = runShell(
            QStringLiteral("{ printf 'before\\n'; %1 %2 /dev/stdout; printf 'after\\n'; } > %3")
                .arg(cli, QString::fromLatin1(command), shellQuote(target)));
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_EQ(readAll(target), "before\n" + file + "after\n");

        // A FIFO gets the export and stays a FIFO.
        const QString fifo = data.file(QStringLiteral("pipe"));
        // The loop runs once per export format and mkfifo fails on a path that already exists, so
        // the FIFO from the previous pass is removed first.
        QFile::remove(fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Opening a FIFO to write blocks until a reader opens it, so cat reads in the background.
        // The CLI's status is kept in rc, and wait lets cat finish filling the target before the
        // target is read.
        const CliResult piped = runShell(
            QStringLiteral("cat %1 > %2 & %3 %4 %1; rc=$?; wait; exit $rc")
                .arg(shellQuote(fifo), shellQuote(target), cli, QString::fromLatin1(command)));
        EXPECT_EQ(piped.exitCode, 0) << describe(piped);
        EXPECT_EQ(readAll(target), file);
        struct stat st;
        // The stat after the export proves the FIFO was not replaced by a regular file.
        ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));

        // A device is written, never replaced.
        const CliResult null =
            data.run({QString::fromLatin1(command), QStringLiteral("/dev/null")});
        EXPECT_EQ(null.exitCode, 0) << describe(null);
        // After the export, /dev/null must still be a character device.
        ASSERT_EQ(::stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST_F(CliFilesTest, InputThatIsNoFileIsRefusedAsSuch)
{
    // The directory carries a .vcf name, so only its type, not its name, can make the import
    // refuse it.
    const QString folder = data.file(QStringLiteral("folder.vcf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = data.file(QStringLiteral("pipe.vcf"));
    // The FIFO has no writer, so any attempt to read it would block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {folder, systemErrorText(EISDIR)},
        {fifo, QStringLiteral("not a regular file")},
        {QStringLiteral("/dev/zero"), QStringLiteral("not a regular file")},
        {data.file(QStringLiteral("missing.vcf")), systemErrorText(ENOENT)},
    };
    for (const char *command : {"import-vcard", "import-csv"}) {
        for (const auto &c : cases) {
            // The trace names both the command and the path, because the same four cases run under
            // each importer.
            SCOPED_TRACE(std::string(command) + " " + c.path.toStdString());
            // Standard input stays open: a reader that waited on the FIFO would hang here.
            const std::unique_ptr<QProcess> p(startCli(
                {QStringLiteral("--data"), data.path(), QString::fromLatin1(command), c.path}));
            // The unique_ptr owns the started process. finish collects its exit code and output.
            const CliResult r = finish(p.get());
            EXPECT_EQ(r.exitCode, 2) << describe(r);
            // Each refusal must name the path followed by the reason, in the form "path: reason".
            EXPECT_TRUE(r.err.contains(c.path + QStringLiteral(": ") + c.reason)) << describe(r);
            EXPECT_EQ(importedCount(r), 0) << describe(r);
        }
    }
    // Book 1 still holds exactly the 36 contacts from SetUp, so no refused input added anything.
    EXPECT_EQ(contactCount(data), 36);
}

// 5 MB of random bytes used to become tens of thousands of contacts.
TEST_F(CliFilesTest, RandomBytesAreRefusedByBothImporters)
{
    // The buffer is 5 MiB. It is left uninitialized because fillRange overwrites all of it.
    QByteArray random(5 * 1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failure can be reproduced.
    QRandomGenerator generator(2026);
    // fillRange counts 32-bit words: 5 × 1024 × 1024 / 4 = 1,310,720 words cover every byte,
    // because the size divides by 4.
    generator.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    const QString path = data.file(QStringLiteral("random.bin"));
    writeAll(path, random);
    for (const char *command : {"import-vcard", "import-csv"}) {
        // The same bytes are tried once as a named file and once as standard input through "-".
        for (const QString &name : {path, QStringLiteral("-")}) {
            SCOPED_TRACE(std::string(command) + " " + name.toStdString());
            // Only the "-" run gets the bytes on standard input; the file run gets none.
            const CliResult r = name == QLatin1String("-")
                                    ? data.run({QString::fromLatin1(command), name}, random)
                                    : data.run({QString::fromLatin1(command), name});
            EXPECT_EQ(r.exitCode, 2) << describe(r);
            EXPECT_TRUE(r.err.contains(name + QStringLiteral(": not a text file"))) << describe(r);
            EXPECT_EQ(importedCount(r), 0) << describe(r);
        }
    }
    EXPECT_EQ(contactCount(data), 36);
}

// The store's writes onto a full disk say so in the system's words, and so does the
// copy of the template that makes a new books.db.
TEST(CliFullDisk, StoreWritesNameTheReason)
{
    // A disk of 256 × 1024 = 262,144 bytes.
    SmallDisk disk(256 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << "no file system of our own can be mounted here (the file size limit "
                        "case is CrashSafetyTest.FullDiskFailsTheImportCleanly)";
    const QString cli = QStringLiteral(PENNACARD_CLI);
    const QString full = systemErrorText(ENOSPC);
    QByteArray cards;
    // The 3000 cards carry 200-character notes, 600,000 bytes of notes alone, which is more than
    // twice the disk.
    for (int i = 0; i < 3000; ++i)
        cards += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:F%1 L%1\r\nN:L%1;F%1;;;\r\n"
                                "NOTE:%2\r\nEND:VCARD\r\n")
                     .arg(i)
                     .arg(QString(200, u'n'))
                     .toUtf8();
    // The input file lives outside the small disk, so only the store's own writes can run out of
    // space.
    QTemporaryDir inputs;
    const QString file = inputs.filePath(QStringLiteral("many.vcf"));
    writeAll(file, cards);

    const QString data = disk.filePath(QStringLiteral("data"));
    // A first run on the new data folder has to create the store while space is left. The import
    // after it then fails inside an existing store.
    CliResult r = runCli({QStringLiteral("--data"), data, QStringLiteral("books")});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    r = runCli({QStringLiteral("--data"), data, QStringLiteral("import-vcard"), file});
    EXPECT_EQ(r.exitCode, 2) << describe(r);
    EXPECT_TRUE(r.err.contains(full)) << describe(r);
    // The reason must be the system's text for ENOSPC, not a generic unknown error.
    EXPECT_FALSE(r.err.contains(QLatin1String("Unknown error"))) << describe(r);

    // With the disk now full, a second data folder cannot even get its books.db. No partial file
    // may be left behind.
    ASSERT_TRUE(disk.fill());
    r = runCli(
        {QStringLiteral("--data"), disk.filePath(QStringLiteral("new")), QStringLiteral("books")});
    EXPECT_EQ(r.exitCode, 2) << describe(r);
    EXPECT_TRUE(r.err.contains(full)) << describe(r);
    EXPECT_FALSE(QFileInfo::exists(disk.filePath(QStringLiteral("new/books.db"))));
}
