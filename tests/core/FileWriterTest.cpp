// Writes that fail keep the old file and say why; where output goes and which inputs are
// read as files; text and not text.
#include "SmallDisk.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "common/TextUtil.h"

#include "browse/ContactListLoad.h"
#include "csv/CsvReader.h"
#include "exchange/ContactExport.h"
#include "platform/Settings.h"
#include "text/FileWriter.h"
#include "text/TextFile.h"
#include "vcard/VCardReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace
{

// A file size limit for this process while it lives, with SIGXFSZ ignored so that a
// write past it fails (EFBIG) the way a write onto a full disk does (ENOSPC). The
// stand-in where no file system of our own can be mounted.
class FileSizeLimit
{
public:
    // Only the soft limit rlim_cur is lowered, and the hard limit is kept, so the destructor can
    // raise the soft limit back. Without SIG_IGN, a write past the limit would kill the process
    // with SIGXFSZ instead of failing.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit and handler, so the limit holds only while this object lives.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    // The limit read in the constructor; both fields are written back by the destructor.
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

// Gives empty bytes when the file cannot be opened, so a vanished target fails the comparison with
// non-empty old contents.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Provides one book with 36 contacts, and their list entries sorted by full name, for the export
// cases.
class FullDiskTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        makeBooks(1);
        // 36 contacts, about 11 kB in either format: less than Qt's write buffer, so
        // that the whole file reaches the disk only when the buffer is flushed.
        QVector<ContactValues> contacts;
        for (int i = 0; i < 36; ++i) {
            ContactValues v;
            v[InfoType::FirstName] = QStringLiteral("First%1").arg(i);
            v[InfoType::LastName] = QStringLiteral("Last%1").arg(i);
            v[InfoType::Notes] = QString(200, QLatin1Char('n'));
            contacts.append(v);
        }
        ASSERT_TRUE(store.addContacts(1, contacts));
        bool ok = false;
        // The export cases write from this list, so it must hold all 36 contacts before any write
        // is tried.
        list = loadContactList(store, 1, QString(), QString(), SortOrder::FullName, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(list.size(), 36);
    }

    ContactList list;
};

} // namespace

TEST_F(FullDiskTest, FailedWriteKeepsTheOldFileAndNamesTheReason)
{
    struct Case {
        const char *name;
        QByteArray old;
        std::function<bool(const QString &path, QString *error)> write;
    };
    // Builds a writer that exports book 1's list in the given format with "," as separator, to the
    // path each case passes.
    const auto exportAs = [this](ExportFormat format) {
        return [this, format](const QString &path, QString *error) {
            return exportContactList(store, 1, list, format, u',', path, error);
        };
    };
    // Every case writes more than the room left. The settings case loads the old file and then
    // sets a 12000-character value, and the whole-file case writes 12000 bytes. The old bytes must
    // survive each failure.
    const Case cases[] = {{"vCard export", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Old\r\nEND:VCARD\r\n",
                           exportAs(ExportFormat::VCard40)},
                          {"CSV export", "Old,Old,,,,,,,,,,,,,,,\r\n", exportAs(ExportFormat::Csv)},
                          {"settings.ini", "\xEF\xBB\xBF[Settings]\r\nSort=1\r\n",
                           [](const QString &path, QString *error) {
                               Settings settings(path);
                               settings.load();
                               const bool ok = settings.setValue(QStringLiteral("LanguageFile"),
                                                                 QString(12000, u'x'));
                               *error = settings.lastError();
                               return ok;
                           }},
                          {"whole file", "old bytes", [](const QString &path, QString *error) {
                               return writeWholeFile(path, QByteArray(12000, 'w'), error);
                           }}};

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // If the small disk can be mounted, it is filled so that writes fail with ENOSPC. If not,
        // a 4096-byte file size limit makes them fail with EFBIG, and the expected reason follows
        // the branch taken.
        SmallDisk disk(128 * 1024);
        const QString path = disk.filePath(QStringLiteral("target"));
        writeFile(path, c.old);
        QString expectedReason;
        QString error;
        bool written = false;
        if (disk.isMounted()) {
            ASSERT_TRUE(disk.fill(4096));
            expectedReason = systemErrorText(ENOSPC);
            written = c.write(path, &error);
        } else {
            expectedReason = systemErrorText(EFBIG);
            // The limit is scoped to this block, so it is lifted before the checks below read the
            // file.
            const FileSizeLimit limit(4096);
            written = c.write(path, &error);
        }
        EXPECT_FALSE(written);
        // The error must carry the system's text for the errno, and never a generic "Unknown
        // error".
        EXPECT_TRUE(error.contains(expectedReason)) << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1String("Unknown error"))) << error.toStdString();
        EXPECT_EQ(readAll(path), c.old);
        // No half-written file is left beside it.
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        // ".filler" is the file used to fill the disk and is not the writer's, so it is removed
        // before the comparison.
        left.removeAll(QStringLiteral(".filler"));
        EXPECT_EQ(left, QStringList{QStringLiteral("target")});
    }
}

TEST(FileWriter, OutputGoesWhereItsNameSays)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString file = writeFile(dir, QStringLiteral("old.csv"), "old");
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    struct Case {
        QString name;
        OutputKind kind;
        int descriptor;
    };
    // "-", /dev/stdout, /dev/fd/N and /proc/self/fd/N map to descriptor N. The FIFO and /dev/null
    // are written in place, while regular files, existing or new, are replaced. "./-" under a
    // folder is a file named "-" and not standard output.
    const Case cases[] = {
        {QStringLiteral("-"), OutputKind::Descriptor, 1},
        {QStringLiteral("/dev/stdout"), OutputKind::Descriptor, 1},
        {QStringLiteral("/dev/fd/2"), OutputKind::Descriptor, 2},
        {QStringLiteral("/proc/self/fd/1"), OutputKind::Descriptor, 1},
        {fifo, OutputKind::InPlace, -1},
        {QStringLiteral("/dev/null"), OutputKind::InPlace, -1},
        {file, OutputKind::ReplaceFile, -1},
        {dir.filePath(QStringLiteral("new.csv")), OutputKind::ReplaceFile, -1},
        {dir.filePath(QStringLiteral("./-")), OutputKind::ReplaceFile, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const OutputTarget target = outputTargetFor(c.name);
        EXPECT_EQ(target.kind, c.kind);
        if (c.kind == OutputKind::Descriptor) {
            EXPECT_EQ(target.descriptor, c.descriptor);
        }
    }
    // Of the names checked, only "-" counts as standard output.
    EXPECT_TRUE(outputTargetFor(QStringLiteral("-")).isStandardOutput);
    EXPECT_FALSE(outputTargetFor(file).isStandardOutput);

    // A folder is refused as such, before anything is written.
    QString error;
    // The folder is refused with the EISDIR text at the end of the error, and it must still be a
    // folder afterwards.
    EXPECT_FALSE(writeWholeFile(dir.filePath(QStringLiteral("folder")), "x", &error));
    EXPECT_TRUE(error.endsWith(systemErrorText(EISDIR))) << error.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
}

TEST(FileWriter, FifoIsWrittenInPlaceNotReplaced)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    // Opening a FIFO for writing blocks until a reader opens it, so the reader runs on its own
    // thread while the write goes on.
    std::thread reader([&] {
        QFile f(fifo);
        if (f.open(QIODevice::ReadOnly))
            received = f.readAll();
    });
    const QByteArray bytes(100000, 'p');
    QString error;
    EXPECT_TRUE(writeWholeFile(fifo, bytes, &error)) << error.toStdString();
    reader.join();
    EXPECT_EQ(received, bytes);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    // The path is still a FIFO after the write, so it was not replaced by a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // System lists the FIFO itself; finding only "pipe" means no temporary file was left beside
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("pipe")});
}

// Pieces of one buffer in any order, some end to end, some empty, more of them than one
// system call takes: the output holds them exactly as if each had been written alone.
TEST(FileWriter, PiecesArriveInTheirOrder)
{
    QByteArray buffer;
    // Numbers 0 to 19999, each followed by "\r\n" when i is divisible by 7 and by "," otherwise.
    for (int i = 0; i < 20000; ++i)
        buffer.append(QByteArray::number(i)).append(i % 7 == 0 ? "\r\n" : ",");
    struct Case {
        const char *name;
        std::vector<QByteArrayView> pieces;
    };
    std::vector<QByteArrayView> backwards, adjacent, withEmpty;
    // Three-byte pieces from the end back to the start, with the first bytes as a shorter last
    // piece. For a size of 10, this gives [7,10), [4,7), [1,4) and [0,1). The expected output is
    // these pieces joined in order, not the buffer.
    for (qsizetype at = buffer.size(); at > 0; at -= 3)
        backwards.emplace_back(buffer.constData() + std::max<qsizetype>(0, at - 3),
                               std::min<qsizetype>(3, at));
    // Five-byte pieces that follow each other in memory, with the last one shorter when the size
    // is not a multiple of 5.
    for (qsizetype at = 0; at < buffer.size(); at += 5)
        adjacent.emplace_back(buffer.constData() + at, std::min<qsizetype>(5, buffer.size() - at));
    // 3000 one-byte pieces taken from the even offsets 0, 2, 4 and so on, each followed by an
    // empty default view.
    for (qsizetype at = 0; at < 3000; ++at) {
        withEmpty.emplace_back(buffer.constData() + 2 * at, 1);
        withEmpty.emplace_back();
    }
    const Case cases[] = {
        {"none", {}},
        {"one", {QByteArrayView(buffer)}},
        {"backwards, beyond one call's count", backwards},
        {"end to end", adjacent},
        {"with empty pieces", withEmpty},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray expected;
        for (QByteArrayView piece : c.pieces)
            expected.append(piece);
        const QString path = dir.filePath(QStringLiteral("out"));
        // The writer is used in the order open, write, commit, and the output is checked only
        // after commit succeeds.
        FileWriter file(path);
        ASSERT_TRUE(file.open());
        EXPECT_TRUE(file.write(c.pieces));
        ASSERT_TRUE(file.commit()) << file.errorString().toStdString();
        EXPECT_EQ(fileBytes(path), expected);

        // A pipe takes a little at a time: each short write goes on where it stopped.
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        // A FIFO left by the previous case is removed first, because mkfifo fails on an existing
        // path.
        QFile::remove(fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QByteArray received;
        // Reads 1000 bytes at a time until end of file, which comes once the writer closes the
        // FIFO.
        std::thread reader([&] {
            QFile f(fifo);
            if (!f.open(QIODevice::ReadOnly))
                return;
            char chunk[1000];
            for (qint64 n; (n = f.read(chunk, sizeof chunk)) > 0;)
                received.append(chunk, n);
        });
        FileWriter pipe(fifo);
        ASSERT_TRUE(pipe.open());
        EXPECT_TRUE(pipe.write(c.pieces));
        EXPECT_TRUE(pipe.commit());
        reader.join();
        EXPECT_EQ(received, expected);
    }
}

TEST(TextInput, OnlyRegularFilesAreReadAsFiles)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString path;
        QString reason;
    };
    // A directory gives the EISDIR text, a FIFO or /dev/null gives "not a regular file", and a
    // missing file gives the ENOENT text.
    const Case cases[] = {
        {dir.path(), systemErrorText(EISDIR)},
        {fifo, QStringLiteral("not a regular file")},
        {QStringLiteral("/dev/null"), QStringLiteral("not a regular file")},
        {dir.filePath(QStringLiteral("missing.csv")), systemErrorText(ENOENT)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray bytes;
        QString error;
        // Never waits for a writer of the FIFO.
        EXPECT_FALSE(readWholeFile(c.path, &bytes, &error));
        EXPECT_EQ(error, c.reason);
        const CsvReadResult csv = readCsvFile(c.path, u',');
        // The CSV reader reports the same reason as its single warning and reads no contact.
        EXPECT_EQ(csv.warnings, QStringList{c.reason});
        EXPECT_TRUE(csv.contacts.isEmpty());
        EXPECT_FALSE(checkInputFile(c.path, &error));
        EXPECT_EQ(error, c.reason);
        // The vCard reader passes over what its caller has already reported.
        const VCardReadResult vcard = readVCardFiles({c.path});
        EXPECT_TRUE(vcard.warnings.isEmpty());
        EXPECT_TRUE(vcard.contacts.isEmpty());
    }
}

// Random bytes decode as the 8-bit code page (which takes any byte) into thousands of
// nonsense contacts unless they are recognised as no text.
TEST(TextInput, BinaryDataIsRefusedByBothReaders)
{
    // The sizes come from sizeof minus one, so the terminating NUL is dropped and the inner NUL
    // kept; building from the pointer alone would stop at the inner NUL.
    static const char kCardWithNul[] = "BEGIN:VCARD\r\nFN:A\0B\r\nEND:VCARD\r\n";
    static const char kUtf16WithNul[] = "\xFF\xFE"
                                        "A\0,\0\0\0\r\0\n\0";
    QByteArray random(512 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same random bytes on every run. random.size()/4 words of 32 bits fill
    // all 524288 bytes.
    QRandomGenerator generator(12);
    generator.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"random bytes", random},
        {"a card with a NUL byte", QByteArray(kCardWithNul, sizeof kCardWithNul - 1)},
        {"UTF-16 with a NUL character", QByteArray(kUtf16WithNul, sizeof kUtf16WithNul - 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CsvReadResult csv = readCsv(c.bytes, u',');
        EXPECT_TRUE(csv.contacts.isEmpty());
        ASSERT_EQ(csv.warnings.size(), 1);
        EXPECT_TRUE(csv.warnings.first().contains(QLatin1String("not a text file")));
        const VCardReadResult vcard = readVCard(c.bytes);
        EXPECT_TRUE(vcard.contacts.isEmpty());
        ASSERT_EQ(vcard.warnings.size(), 1);
        EXPECT_TRUE(vcard.warnings.first().contains(QLatin1String("not a text file")));
    }
    // UTF-16 text has zero bytes but no NUL character.
    const QByteArray utf16 =
        QByteArray("\xFF\xFE") +
        QByteArray(reinterpret_cast<const char *>(u"Ann,Ann,,,,,,,,,,,,,,,\r\n"), 2 * 24);
    const CsvReadResult csv = readCsv(utf16, u',');
    EXPECT_TRUE(csv.warnings.isEmpty());
    EXPECT_EQ(csv.contacts.size(), 1);
}

// Runs of empty lines are kept as one line; the cards read the same.
TEST(TextInput, RunsOfEmptyLinesReadLikeOne)
{
    // "@@" marks where the empty lines go: once in the short form, and 1000 CRLFs in the long one.
    // The marks fall after a quoted-printable soft line break, between two cards, and before a
    // folded continuation line.
    const QByteArray cards[] = {
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;Ann\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\n"
        "@@b\r\nTEL:1\r\nEND:VCARD\r\n@@BEGIN:VCARD\r\nFN:Bo\r\n@@ x\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:C@@\r\n more\r\nEMAIL:c@example.org\r\nEND:VCARD\r\n",
    };
    for (const QByteArray &pattern : cards) {
        QByteArray one = pattern, many = pattern;
        one.replace("@@", "\r\n");
        many.replace("@@", QByteArray("\r\n").repeated(1000));
        SCOPED_TRACE(one.toStdString());
        const VCardReadResult a = readVCard(one), b = readVCard(many);
        EXPECT_EQ(a.contacts.size(), b.contacts.size());
        EXPECT_TRUE(a.contacts == b.contacts);
    }
    // Many empty lines alone are no contact and no warning.
    const VCardReadResult blank = readVCard(QByteArray(1 << 20, '\n'));
    EXPECT_TRUE(blank.contacts.isEmpty());
    EXPECT_TRUE(blank.warnings.isEmpty());
}

// Columns past the 17 a contact takes are not kept, however many there are.
TEST(TextInput, CsvRecordWithVeryManyColumnsGivesOneContact)
{
    // "Doe" is the fourth field, the last name, followed by 2^20 empty columns and "tail". The
    // second record must still start a new contact, "Bo".
    const QByteArray line = "Ann,Ann,,Doe" + QByteArray(1 << 20, ',') + "tail\r\nBo,Bo\r\n";
    const CsvReadResult csv = readCsv(line, u',');
    ASSERT_EQ(csv.contacts.size(), 2);
    EXPECT_EQ(csv.contacts.at(0)[InfoType::LastName], QStringLiteral("Doe"));
    EXPECT_EQ(csv.contacts.at(1)[InfoType::FirstName], QStringLiteral("Bo"));
}
