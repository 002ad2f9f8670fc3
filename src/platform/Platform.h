#pragma once
// What stands in for the desktop system: data folder, locale facts, restart.
#include <QLocale>
#include <QString>
#include <QStringList>

// The folder of the running executable, without a trailing separator.
QString executableDir();

// Tries an exclusive create of "chk.tmp" in the folder; a leftover file of that
// name makes the probe fail.
bool isFolderWritable(const QString &folder);

// Beside the executable when that folder is writable, else the per-user folder
// (created when missing); an installed program always uses the per-user folder.
// Always ends in "/".
QString chooseDataFolder(const QString &exeDir);
QString perUserDataFolder();

// A file that ships with the program: beside the executable first (a portable
// folder), then in ../share/pennacard/ of an installed tree. Empty when absent.
QString findShippedPath(const QString &exeDir, const QString &name);

// ";" when the locale writes decimals with ",", else ",".
QChar listSeparatorFor(const QLocale &locale);
QChar systemListSeparator();

// The locale as the numeric Windows language id that LanguageCodes.csv uses.
quint16 languageIdFor(const QLocale &locale);
quint16 uiLanguageId();

QString shortDateFormat();

// The restart script: a pause, then this executable again. The path is quoted
// for the shell, so no folder name can change what runs.
QString restartScriptText(const QString &executablePath);
QString quoteForShell(const QString &text);
// Starts the executable again, detached, with an argument list (no shell, no script): the
// new instance is told this process's id and waits for it to end before it opens the data.
bool startNewInstance(const QString &executablePath, const QStringList &arguments, QString *error);
// The argument that names the process a restarted instance waits for.
QString waitForProcessOption();
// Waits until the process with that id has ended, at most `ms` milliseconds.
void waitForProcessEnd(qint64 pid, int ms);
