/*
 * Exercises the settings store, the choice of data folder and a few platform helpers against real
 * files in temporary folders. Settings reads keys from the [Settings] section of an ini file at a
 * given path. Each setValue writes the file at once, with a UTF-8 mark and CR LF lines. Unreadable
 * files are deleted on load, while FIFOs and folders are left alone. chooseDataFolder picks the
 * program's folder or a folder under XDG_DATA_HOME, depending on whether a probe file can be
 * written there and where an empty.db template lies. The platform checks cover the list separator,
 * language ids per locale and a restart script whose exec line must quote any path.
 */
#include "platform/Settings.h"
#include "TestSupport.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace
{
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(Settings, MissingFileGivesDefaults)
{
    QTemporaryDir dir;
    Settings s(dir.filePath(QStringLiteral("settings.ini")));
    s.load();
    // Without a file every key reads empty, and the second argument comes back as the default.
    EXPECT_EQ(s.value(QStringLiteral("Sort")), QString());
    EXPECT_EQ(s.value(QStringLiteral("BookNo"), QStringLiteral("0")), QStringLiteral("0"));
}

TEST(Settings, WriteKeepsOtherKeysAndStartsWithMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    Settings s(path);
    s.load();
    ASSERT_TRUE(s.setValue(QStringLiteral("Sort"), QStringLiteral("LastName")));
    ASSERT_TRUE(s.setValue(QStringLiteral("LanguageFile"), QString::fromUtf8("Türkçe.lang.txt")));
    // Setting Sort twice must keep one entry with the last value and leave LanguageFile in place.
    // The bytes are read straight after setValue, with no separate save.
    ASSERT_TRUE(s.setValue(QStringLiteral("Sort"), QStringLiteral("FullName")));
    const QByteArray bytes = readFile(path);
    // The file starts with the UTF-8 byte-order mark and a CR LF section line.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[Settings]\r\n"));
    Settings again(path);
    again.load();
    EXPECT_EQ(again.value(QStringLiteral("Sort")), QStringLiteral("FullName"));
    EXPECT_EQ(again.value(QStringLiteral("LanguageFile")), QString::fromUtf8("Türkçe.lang.txt"));
}

TEST(Settings, UnreadableFilesAreReplacedByEmptyOnes)
{
    // Bytes that are not UTF-8 inside a value, text with no section, and a run of zero bytes.
    const QByteArray bad[] = {
        QByteArray("[Settings]\r\nSort=\xff\xfeLastName\r\n"),
        QByteArray("this is not an ini file\nat all\n"),
        QByteArray(1000, '\0'),
    };
    for (const QByteArray &bytes : bad) {
        SCOPED_TRACE(bytes.left(20).toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeFile(path, bytes);
        Settings s(path);
        s.load();
        EXPECT_EQ(s.value(QStringLiteral("Sort")), QString());
        // Loading such a file deletes it, and no value is taken from it.
        EXPECT_FALSE(QFile::exists(path));
    }
}

// A FIFO (or a folder) named settings.ini would block the window's start when opened;
// it is never opened, never deleted, and a change of a setting says why it was not kept.
TEST(Settings, WhatIsNotARegularFileIsLeftAlone)
{
    const std::function<void(const QString &)> makers[] = {
        [](const QString &path) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        },
        [](const QString &path) { ASSERT_TRUE(QDir().mkdir(path)); },
    };
    for (const auto &make : makers) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        make(path);
        Settings s(path);
        s.load();
        EXPECT_EQ(s.value(QStringLiteral("Sort")), QString());
        // setValue refuses to write and returns false, leaving a reason in lastError.
        EXPECT_FALSE(s.setValue(QStringLiteral("Sort"), QStringLiteral("LastName")));
        EXPECT_TRUE(s.lastError().endsWith(QLatin1String("not a regular file")))
            << qPrintable(s.lastError());
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_FALSE(QFileInfo(path).isFile());
    }
}

TEST(Settings, ReadsFilesWrittenByHandWithoutMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // Lines end in LF with no mark, and a ';' comment and another section come first; Sort under
    // [Other] must not be read as a setting.
    writeFile(path, "; comment\n[Other]\nSort=LastName\n[Settings]\nBookNo=3\nvCardVersion=3.0\n");
    Settings s(path);
    s.load();
    EXPECT_EQ(s.value(QStringLiteral("BookNo")), QStringLiteral("3"));
    EXPECT_EQ(s.value(QStringLiteral("vCardVersion")), QStringLiteral("3.0"));
    EXPECT_EQ(s.value(QStringLiteral("Sort")), QString());
}

TEST(DataFolder, LeftoverProbeFileSendsDataToThePerUserFolder)
{
    QTemporaryDir exe;
    // A successful probe leaves no chk.tmp behind, and a writable folder is returned with a
    // trailing slash.
    EXPECT_TRUE(isFolderWritable(exe.path()));
    EXPECT_FALSE(QFile::exists(exe.filePath(QStringLiteral("chk.tmp"))));
    EXPECT_EQ(chooseDataFolder(exe.path()), exe.path() + QLatin1Char('/'));

    writeFile(exe.filePath(QStringLiteral("chk.tmp")), "left over");
    // A chk.tmp that is already present makes the probe fail, so the folder counts as not
    // writable.
    EXPECT_FALSE(isFolderWritable(exe.path()));
    QTemporaryDir home;
    // XDG_DATA_HOME points at a temporary folder only for this call and is then unset, so it does
    // not reach later tests.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString folder = chooseDataFolder(exe.path());
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(folder, home.path() + QStringLiteral("/KESTRIN/Pennacard/"));
    EXPECT_TRUE(QDir(folder).exists());
}

TEST(DataFolder, AnInstalledProgramKeepsDataPerUser)
{
    QTemporaryDir prefix;
    QDir(prefix.path()).mkpath(QStringLiteral("bin"));
    QDir(prefix.path()).mkpath(QStringLiteral("share/pennacard"));
    // A template under share/pennacard beside bin marks an installed layout, which sends data to
    // the per-user folder, also created by the call.
    writeFile(prefix.filePath(QStringLiteral("share/pennacard/empty.db")), "template");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString folder = chooseDataFolder(prefix.filePath(QStringLiteral("bin")));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(folder, home.path() + QStringLiteral("/KESTRIN/Pennacard/"));
    // A portable folder with its own template keeps its data beside itself.
    writeFile(prefix.filePath(QStringLiteral("bin/empty.db")), "template");
    EXPECT_EQ(chooseDataFolder(prefix.filePath(QStringLiteral("bin"))),
              prefix.filePath(QStringLiteral("bin/")));
}

TEST(Platform, ListSeparatorFollowsTheDecimalSeparator)
{
    EXPECT_EQ(listSeparatorFor(QLocale(QStringLiteral("en_US"))), QLatin1Char(','));
    // German uses a decimal comma, so its lists take a semicolon instead.
    EXPECT_EQ(listSeparatorFor(QLocale(QStringLiteral("de_DE"))), QLatin1Char(';'));
}

TEST(Platform, LanguageIds)
{
    struct Case {
        const char *locale;
        quint16 id;
    } cases[] = {{"en_US", 1033}, {"de_DE", 1031}, {"de_AT", 3079}, {"fr_FR", 1036},
                 {"tr_TR", 1055}, {"es_ES", 3082}, {"pt_BR", 1046}, {"de_BE", 1031}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(languageIdFor(QLocale(QString::fromLatin1(c.locale))), c.id);
    }
}

TEST(Platform, RestartScriptQuotesEveryPath)
{
    const QString paths[] = {
        QStringLiteral("/opt/pennacard/bin/pennacard"),
        QStringLiteral("/home/a b/it's $(rm -rf ~) `x` \"q\"/pennacard"),
    };
    for (const QString &p : paths) {
        SCOPED_TRACE(p.toStdString());
        const QString text = restartScriptText(p);
        EXPECT_FALSE(text.contains(QLatin1Char('\r')));
        EXPECT_TRUE(text.startsWith(QLatin1String("#!/bin/sh\n")));
        EXPECT_TRUE(text.contains(QLatin1String("sleep 1\n")));
        // The shell itself must read the quoted word back as exactly this path.
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("echo.sh"));
        QString probe = text;
        // exec is swapped for printf '%s' and the pause is removed, so running the script prints
        // the word exactly as the shell parsed it.
        probe.replace(QLatin1String("exec "), QLatin1String("printf '%s' "));
        probe.replace(QLatin1String("sleep 1\n"), QString());
        writeFile(script, probe.toUtf8());
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {script});
        ASSERT_TRUE(sh.waitForFinished());
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), p);
    }
}
