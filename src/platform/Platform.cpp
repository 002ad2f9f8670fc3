/*
 * Answers what the rest of the program asks of the desktop system: where data lives and where
 * shipped files are found, which list separator and numeric language id the locale implies, and
 * how the program starts itself again. The data folder comes from chooseDataFolder, which keeps
 * the executable's folder unless isInstalledTree or the isFolderWritable probe rules it out, and
 * otherwise takes perUserDataFolder. A restart goes through startNewInstance, which puts
 * waitForProcessOption and this process's id ahead of the caller's arguments. No function keeps
 * state between calls.
 */
#include "platform/Platform.h"

#include "platform/AppInfo.h"
#include "text/FileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

QString versionText()
{
    // Only the first two dot-separated parts count, and a missing or non-numeric part becomes 0:
    // "2.7.1" gives "2.7" and "3" gives "3.0".
    const QStringList parts = QStringLiteral(PENNACARD_VERSION).split(QLatin1Char('.'));
    return QStringLiteral("%1.%2")
        .arg(parts.value(0, QStringLiteral("0")).toInt())
        .arg(parts.value(1, QStringLiteral("0")).toInt());
}

QString executableDir()
{
    return QCoreApplication::applicationDirPath();
}

bool isFolderWritable(const QString &folder)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += QLatin1String("chk.tmp");
    const QByteArray native = QFile::encodeName(path);
    // With O_CREAT and O_EXCL, any existing name makes the open fail, a symbolic link included. So
    // the unlink below only ever removes the file this call just created, and mode 0600 keeps that
    // brief file private.
    const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(native.constData());
    return true;
}

QString perUserDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // When Qt reports no generic data location, the usual ~/.local/share under the home folder is
    // used instead.
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1String("/.local/share");
    const QString folder =
        base + QLatin1Char('/') + companyName() + QLatin1Char('/') + productName();
    QDir().mkpath(folder);
    return folder + QLatin1Char('/');
}

namespace
{
// An executable of an installed tree (bin/ beside share/pennacard/) never keeps a
// person's data next to itself, even where that folder happens to be writable.
bool isInstalledTree(const QString &exeDir)
{
    // A tree counts as installed only when empty.db is missing beside the executable but present
    // under ../share/pennacard. A portable folder that carries its own empty.db therefore keeps
    // its data beside the executable.
    return !QFileInfo::exists(exeDir + QLatin1String("/empty.db")) &&
           QFileInfo::exists(exeDir + QLatin1String("/../share/pennacard/empty.db"));
}
} // namespace

QString chooseDataFolder(const QString &exeDir)
{
    // An empty exeDir goes straight to the per-user folder. For a writable, non-installed
    // "/opt/p", the result is "/opt/p/".
    if (!exeDir.isEmpty() && !isInstalledTree(exeDir) && isFolderWritable(exeDir))
        return exeDir.endsWith(QLatin1Char('/')) ? exeDir : exeDir + QLatin1Char('/');
    return perUserDataFolder();
}

QString findShippedPath(const QString &exeDir, const QString &name)
{
    const QString beside = exeDir + QLatin1Char('/') + name;
    // A copy beside the executable wins over the installed one, so a portable folder can override
    // what share/ holds.
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed =
        QDir::cleanPath(exeDir + QLatin1String("/../share/pennacard/") + name);
    if (QFileInfo::exists(installed))
        return installed;
    return QString();
}

QChar listSeparatorFor(const QLocale &locale)
{
    const QString decimal = locale.decimalPoint();
    // A German locale writes "1,5", so lists use ';'. An English one writes "1.5", so lists use
    // ','.
    return decimal == QLatin1String(",") ? QLatin1Char(';') : QLatin1Char(',');
}

QChar systemListSeparator()
{
    return listSeparatorFor(QLocale::system());
}

namespace
{
// One table row: a language and territory pair and the numeric id the locale maps to.
struct LangId {
    QLocale::Language language;
    QLocale::Territory territory;
    quint16 id;
};
// The first entry of each language is its default when the territory is not listed.
const LangId kLangIds[] = {
    {QLocale::English, QLocale::UnitedStates, 1033},
    {QLocale::English, QLocale::UnitedKingdom, 2057},
    {QLocale::English, QLocale::Australia, 3081},
    {QLocale::English, QLocale::Canada, 4105},
    {QLocale::English, QLocale::Ireland, 6153},
    {QLocale::English, QLocale::NewZealand, 5129},
    {QLocale::German, QLocale::Germany, 1031},
    {QLocale::German, QLocale::Switzerland, 2055},
    {QLocale::German, QLocale::Austria, 3079},
    {QLocale::German, QLocale::Luxembourg, 4103},
    {QLocale::German, QLocale::Liechtenstein, 5127},
    {QLocale::French, QLocale::France, 1036},
    {QLocale::French, QLocale::Belgium, 2060},
    {QLocale::French, QLocale::Canada, 3084},
    {QLocale::French, QLocale::Switzerland, 4108},
    {QLocale::French, QLocale::Luxembourg, 5132},
    {QLocale::Spanish, QLocale::Spain, 3082},
    {QLocale::Spanish, QLocale::Mexico, 2058},
    {QLocale::Spanish, QLocale::Argentina, 11274},
    {QLocale::Spanish, QLocale::Colombia, 9226},
    {QLocale::Spanish, QLocale::Chile, 13322},
    {QLocale::Spanish, QLocale::Peru, 10250},
    {QLocale::Spanish, QLocale::UnitedStates, 21514},
    {QLocale::Turkish, QLocale::Turkey, 1055},
    {QLocale::Portuguese, QLocale::Brazil, 1046},
    {QLocale::Portuguese, QLocale::Portugal, 2070},
    {QLocale::Italian, QLocale::Italy, 1040},
    {QLocale::Italian, QLocale::Switzerland, 2064},
    {QLocale::Dutch, QLocale::Netherlands, 1043},
    {QLocale::Dutch, QLocale::Belgium, 2067},
    {QLocale::Russian, QLocale::Russia, 1049},
    {QLocale::Polish, QLocale::Poland, 1045},
    {QLocale::Japanese, QLocale::Japan, 1041},
    {QLocale::Chinese, QLocale::China, 2052},
    {QLocale::Chinese, QLocale::Taiwan, 1028},
    {QLocale::Korean, QLocale::SouthKorea, 1042},
    {QLocale::Swedish, QLocale::Sweden, 1053},
    {QLocale::Finnish, QLocale::Finland, 1035},
    {QLocale::Czech, QLocale::CzechRepublic, 1029},
    {QLocale::Hungarian, QLocale::Hungary, 1038},
    {QLocale::Greek, QLocale::Greece, 1032},
    {QLocale::Hebrew, QLocale::Israel, 1037},
    {QLocale::Arabic, QLocale::SaudiArabia, 1025},
    {QLocale::Bulgarian, QLocale::Bulgaria, 1026},
    {QLocale::Romanian, QLocale::Romania, 1048},
    {QLocale::Ukrainian, QLocale::Ukraine, 1058},
    {QLocale::Slovak, QLocale::Slovakia, 1051},
    {QLocale::Slovenian, QLocale::Slovenia, 1060},
    {QLocale::NorwegianBokmal, QLocale::Norway, 1044},
    {QLocale::Catalan, QLocale::Spain, 1027},
    {QLocale::Hindi, QLocale::India, 1081},
    {QLocale::Vietnamese, QLocale::Vietnam, 1066},
    {QLocale::Persian, QLocale::Iran, 1065},
    {QLocale::Albanian, QLocale::Albania, 1052},
    {QLocale::Danish, QLocale::Denmark, 1030},
};
} // namespace

quint16 languageIdFor(const QLocale &locale)
{
    const LangId *fallback = nullptr;
    // An exact territory match returns at once. Otherwise the first row of the language is
    // remembered, so German in a territory not listed gives 1031. A language with no rows at all
    // gives 1033.
    for (const LangId &e : kLangIds) {
        if (e.language != locale.language())
            continue;
        if (e.territory == locale.territory())
            return e.id;
        if (!fallback)
            fallback = &e;
    }
    return fallback ? fallback->id : 1033;
}

quint16 uiLanguageId()
{
    const QStringList ui = QLocale::system().uiLanguages();
    // The first preferred UI language decides, not the formatting locale. The system locale is
    // used only when Qt lists no UI language.
    return languageIdFor(ui.isEmpty() ? QLocale::system() : QLocale(ui.first()));
}

QString shortDateFormat()
{
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

QString quoteForShell(const QString &text)
{
    QString quoted = text;
    // Each quote becomes '\'': close the quote, write an escaped quote, reopen. So "it's" turns
    // into 'it'\''s', which the shell reads as one literal word.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString restartScriptText(const QString &executablePath)
{
    // exec replaces the shell running the script with the program, so no shell process stays
    // behind it.
    return QStringLiteral("#!/bin/sh\n"
                          "# This file was created automatically to restart the program.\n"
                          "# It is safe to delete this file.\n"
                          "sleep 1\n"
                          "exec %1\n")
        .arg(quoteForShell(executablePath));
}

bool startNewInstance(const QString &executablePath, const QStringList &arguments, QString *error)
{
    // The option and this process's id come first, ahead of the caller's arguments. With pid 4242
    // and {"x"}, the new instance gets "--after-process 4242 x".
    QStringList args{waitForProcessOption(), QString::number(QCoreApplication::applicationPid())};
    args += arguments;
    // startDetached runs the executable directly with an argument list, so no shell reparses the
    // arguments.
    if (!QProcess::startDetached(executablePath, args)) {
        if (error)
            *error = QStringLiteral("%1: cannot be started").arg(executablePath);
        return false;
    }
    return true;
}

QString waitForProcessOption()
{
    return QStringLiteral("--after-process");
}

void waitForProcessEnd(qint64 pid, int ms)
{
    // A zero or negative pid would make kill address a process group rather than one process, so
    // such ids return at once.
    if (pid <= 0)
        return;
    QElapsedTimer timer;
    timer.start();
    // kill with signal 0 only asks whether the process is still there.
    while (::kill(pid_t(pid), 0) == 0 && timer.elapsed() < ms)
        QThread::msleep(20);
}
