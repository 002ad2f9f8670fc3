// `cmake --install` lays out a tree a desktop finds its way around, and the
// installed executables find what they ship through ../share/pennacard/.
#include "CliSupport.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// What a program wrote, both streams, and its exit status (-1 when it did not end well).
QString run(const QString &program, const QStringList &args, int *exitCode, int timeoutMs = 120000)
{
    // A crash is reported as -1 rather than its raw exit code, so a crashed program never counts
    // as success; both streams are joined so a failure message shows everything the program
    // printed.
    const e2e::CliResult r = e2e::runProgram(program, args, {}, timeoutMs);
    *exitCode = r.crashed ? -1 : r.exitCode;
    return r.out + r.err;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty bytes instead of failing here, so callers that
    // compare contents must first rule out an empty source themselves.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One install into a fresh prefix, shared by the tests of this file.
class InstalledLayout : public ::testing::Test
{
protected:
    // Runs once before the tests of this file and leaves one of three outcomes: s_skip set, the
    // install failed, or the install succeeded with its log kept; the prefix is created first so
    // TearDownTestSuite and at() have a directory in every case.
    static void SetUpTestSuite()
    {
        s_prefix = new QTemporaryDir;
        const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
        if (cmake.isEmpty()) {
            s_skip = "cmake is not on PATH: the install layout is not checked";
            return;
        }
        // The build directory is the parent of the binary folder, e.g. "<build>/bin/.." cleans to
        // "<build>", which is the tree cmake --install reads.
        const QString buildDir = QDir::cleanPath(QStringLiteral(PENNACARD_BIN_DIR "/.."));
        if (!QFileInfo::exists(QStringLiteral(PENNACARD_BIN_DIR "/pennacard"))) {
            s_skip = "the window is not built in this build directory: build everything first";
            return;
        }
        int code = 0;
        // Uses the default 120-second timeout of run(); a timeout or crash yields -1 and so leaves
        // s_installed false.
        s_installLog = run(
            cmake,
            {QStringLiteral("--install"), buildDir, QStringLiteral("--prefix"), s_prefix->path()},
            &code);
        s_installed = code == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_prefix;
        s_prefix = nullptr;
    }
    // The skip is checked before the install result, so a machine without cmake or without a full
    // build skips every test instead of failing them all.
    void SetUp() override
    {
        if (s_skip)
            GTEST_SKIP() << s_skip;
        ASSERT_TRUE(s_installed) << "cmake --install failed:\n" << s_installLog.toStdString();
    }
    // Joins a prefix-relative path, e.g. "bin/pennacard" becomes "<prefix>/bin/pennacard"; it only
    // works after SetUpTestSuite has created s_prefix.
    static QString at(const QString &relative)
    {
        return s_prefix->path() + QLatin1Char('/') + relative;
    }

    // Static state shared by every test in the suite, so the install runs once rather than once
    // per test.
    static inline QTemporaryDir *s_prefix = nullptr;
    static inline const char *s_skip = nullptr;
    static inline bool s_installed = false;
    static inline QString s_installLog;
};

TEST_F(InstalledLayout, PutsEveryFileWhereADesktopLooksForIt)
{
    const char *const files[] = {
        "bin/pennacard",
        "bin/pennacard-cli",
        "share/pennacard/empty.db",
        "share/pennacard/Languages/LanguageCodes.csv",
        "share/pennacard/Languages/German.lang.txt",
        "share/pennacard/help/index.html",
        "share/applications/example.kestrin.pennacard.desktop",
        "share/icons/hicolor/scalable/apps/pennacard.svg",
        "share/metainfo/example.kestrin.pennacard.metainfo.xml",
        "share/man/man1/pennacard.1.gz",
        "share/man/man1/pennacard-cli.1.gz",
        "share/doc/pennacard/changelog.gz",
        "share/bash-completion/completions/pennacard-cli",
    };
    // Every listed file is checked even after a miss, so one run reports all missing files.
    for (const char *f : files)
        EXPECT_TRUE(QFileInfo(at(QString::fromLatin1(f))).isFile()) << f << " is not installed";
    for (const char *exe : {"bin/pennacard", "bin/pennacard-cli"})
        EXPECT_TRUE(QFileInfo(at(QString::fromLatin1(exe))).isExecutable()) << exe;

    // bin/ holds the two programs only: a data file there would make every
    // installed copy look like a portable folder.
    const QStringList bin =
        QDir(at(QStringLiteral("bin"))).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // entryList sorts by name by default, so the expected list is written in sorted order; any
    // extra file or folder in bin/ makes the lists differ.
    EXPECT_EQ(bin, (QStringList{QStringLiteral("pennacard"), QStringLiteral("pennacard-cli")}));
}

TEST_F(InstalledLayout, ShipsTheSourcesUnchanged)
{
    const struct {
        const char *installed;
        const char *source;
    } copies[] = {
        {"share/pennacard/help/index.html", "data/help/index.html"},
        {"share/pennacard/Languages/LanguageCodes.csv", "data/Languages/LanguageCodes.csv"},
        {"share/icons/hicolor/scalable/apps/pennacard.svg", "resources/pennacard.svg"},
        {"share/applications/example.kestrin.pennacard.desktop", "packaging/pennacard.desktop"},
        {"share/bash-completion/completions/pennacard-cli",
         "packaging/pennacard-cli.bash-completion"},
    };
    for (const auto &c : copies) {
        const QByteArray source =
            readAll(QStringLiteral(PENNACARD_SOURCE_DIR "/") + QLatin1String(c.source));
        // Without this guard, a source path that cannot be read would compare empty against a
        // missing installed file and pass.
        ASSERT_FALSE(source.isEmpty()) << c.source;
        EXPECT_EQ(readAll(at(QString::fromLatin1(c.installed))), source) << c.installed;
    }
    const QStringList languages =
        QDir(QStringLiteral(PENNACARD_SOURCE_DIR "/data/Languages")).entryList(QDir::Files);
    // Both lists come back sorted, so the installed Languages folder must hold exactly the source
    // folder's files, none added and none left out.
    EXPECT_EQ(QDir(at(QStringLiteral("share/pennacard/Languages"))).entryList(QDir::Files),
              languages);
}

// The launcher, the icon and the metadata name each other: a rename of one
// leaves an entry without icon, or metadata that points at no launcher.
TEST_F(InstalledLayout, LauncherIconAndMetadataAgree)
{
    const QString desktop = QString::fromUtf8(
        readAll(at(QStringLiteral("share/applications/example.kestrin.pennacard.desktop"))));
    const auto key = [&desktop](const char *name) {
        // Matches the key at the start of any line; the name is escaped so that the brackets in a
        // key like "Name[de]" are taken literally. For the line "Exec=pennacard %F" the capture is
        // "pennacard %F", and a key that is absent yields an empty string.
        const QRegularExpression re(
            QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(QLatin1String(name))),
            QRegularExpression::MultilineOption);
        return re.match(desktop).captured(1).trimmed();
    };
    // "Open with" passes the chosen vCard files to the window.
    EXPECT_EQ(key("Exec"), QStringLiteral("pennacard %F"));
    // Takes the first word of Exec, "pennacard", and checks that bin/pennacard is executable, so
    // the launcher starts a program that really is installed.
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("bin/") + key("Exec").section(QLatin1Char(' '), 0, 0)))
                    .isExecutable());
    EXPECT_EQ(key("MimeType"), QStringLiteral("text/vcard;text/x-vcard;"));
    EXPECT_TRUE(QFileInfo::exists(
        at(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(key("Icon")))))
        << "Icon=" << key("Icon").toStdString();
    // The trailing ";" of the value only adds an empty element after the split, which does not
    // affect contains().
    EXPECT_TRUE(
        key("Categories").split(QLatin1Char(';')).contains(QStringLiteral("ContactManagement")));

    const QString metainfo = QString::fromUtf8(
        readAll(at(QStringLiteral("share/metainfo/example.kestrin.pennacard.metainfo.xml"))));
    // Software centres join the metadata to the launcher by this one name.
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<id>example.kestrin.pennacard</id>")))
        << "the metadata file is named after its id";
    EXPECT_TRUE(metainfo.contains(QStringLiteral(
        "<launchable type=\"desktop-id\">example.kestrin.pennacard.desktop</launchable>")));
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<screenshot type=\"default\">")));
    // The launcher speaks every language the window does.
    for (const char *language : {"de", "es", "fr", "it", "nl", "pt_BR", "tr"}) {
        for (const char *name : {"Name", "GenericName", "Comment"}) {
            const QString translated =
                QStringLiteral("%1[%2]").arg(QLatin1String(name), QLatin1String(language));
            // An empty result means the translated key, e.g. "Comment[pt_BR]", is absent from the
            // launcher file.
            EXPECT_FALSE(key(translated.toLatin1().constData()).isEmpty())
                << translated.toStdString() << " is missing";
        }
    }
}

TEST_F(InstalledLayout, InstalledCommandLineCreatesTheStoreFromTheSharedTemplate)
{
    QTemporaryDir data;
    int code = 0;
    // A fresh, empty data folder means books.db has to be created, and the installed program can
    // only do that from empty.db under ../share/pennacard/.
    const QString out =
        run(at(QStringLiteral("bin/pennacard-cli")),
            {QStringLiteral("--data"), data.path(), QStringLiteral("books")}, &code);
    ASSERT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("My Address Book"))) << out.toStdString();
    EXPECT_TRUE(QFileInfo(data.filePath(QStringLiteral("books.db"))).size() > 0);
    // If the program ignored --data, the store would land beside the executable instead.
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("bin/books.db"))))
        << "--data was not honoured";
}

TEST_F(InstalledLayout, InstalledCommandLineWithoutTemplateFailsClearly)
{
    // The same program without its share/ folder: it must say so, not pretend.
    QTemporaryDir copy;
    // The copy gets a bin/ folder but no share/ next to it, so the relative path to the template
    // finds nothing.
    ASSERT_TRUE(QDir().mkpath(copy.filePath(QStringLiteral("bin"))));
    const QString cli = copy.filePath(QStringLiteral("bin/pennacard-cli"));
    ASSERT_TRUE(QFile::copy(at(QStringLiteral("bin/pennacard-cli")), cli));
    QTemporaryDir data;
    int code = 0;
    const QString out =
        run(cli, {QStringLiteral("--data"), data.path(), QStringLiteral("books")}, &code);
    // Any nonzero status passes, including the -1 that run() reports for a crash or timeout; the
    // next check makes sure no book listing was printed as if the store had been created.
    EXPECT_NE(code, 0) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("My Address Book"))) << out.toStdString();
}

} // namespace
