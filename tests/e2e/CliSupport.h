#pragma once
// Runs the real pennacard-cli on temporary data folders, for the end-to-end tests.
#include "store/ContactStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace e2e
{

struct CliResult {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
    QByteArray rawOut; // standard output as it came, for outputs that are bytes

    QStringList outLines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
    QStringList errLines() const { return err.split(u'\n', Qt::SkipEmptyParts); }
};

inline std::string s(const QString &v)
{
    return v.toStdString();
}

// QProcess wants an application object for its child-process bookkeeping.
inline void ensureApp()
{
    static int argc = 1;
    static char name[] = "e2e_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Messages and sorting the same on every machine.
inline QProcessEnvironment cEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

// Waits for a started process and collects what it wrote. One that outlives the
// timeout is killed, and says so in err.
inline CliResult finish(QProcess *p, int timeoutMs = 300000)
{
    CliResult r;
    if (!p->waitForFinished(timeoutMs)) {
        p->kill();
        p->waitForFinished();
        r.err = QStringLiteral("timed out\n");
    }
    r.crashed = p->exitStatus() != QProcess::NormalExit;
    r.exitCode = p->exitCode();
    r.rawOut = p->readAllStandardOutput();
    r.out = QString::fromUtf8(r.rawOut);
    r.err += QString::fromUtf8(p->readAllStandardError());
    return r;
}

// Starts pennacard-cli with its standard input left open: the caller writes to it, or
// shows that the program does not wait for it.
inline QProcess *startCli(const QStringList &args, QObject *parent = nullptr)
{
    ensureApp();
    auto *p = new QProcess(parent);
    p->setProgram(QStringLiteral(PENNACARD_CLI));
    p->setArguments(args);
    p->setProcessEnvironment(cEnvironment());
    p->start();
    return p;
}

// One run of a program: the given arguments, `input` on its standard input, which is
// then closed; no shell between.
inline CliResult runProgram(const QString &program, const QStringList &args,
                            const QByteArray &input = {}, int timeoutMs = 300000,
                            const QProcessEnvironment &environment = cEnvironment())
{
    ensureApp();
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(program, args);
    if (!p.waitForStarted(30000)) {
        CliResult r;
        r.err = QStringLiteral("could not start ") + program;
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    return finish(&p, timeoutMs);
}

inline CliResult runCli(const QStringList &args, const QByteArray &input = {})
{
    return runProgram(QStringLiteral(PENNACARD_CLI), args, input);
}

// A shell line, for redirections, limits and signal dispositions only a shell sets up.
inline CliResult runShell(const QString &line, int timeoutMs = 300000)
{
    return runProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line}, {}, timeoutMs);
}

inline QString shellQuote(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

inline std::string describe(const CliResult &r)
{
    return "exit " + std::to_string(r.exitCode) + (r.crashed ? " (crashed)" : "") +
           "\nstdout: " + s(r.out.left(2000)) + "\nstderr: " + s(r.err.left(2000));
}

// A fresh data folder with books.db made by the binary itself.
class DataFolder
{
public:
    DataFolder()
    {
        EXPECT_TRUE(m_dir.isValid());
        const CliResult r = run({QStringLiteral("books")});
        EXPECT_EQ(r.exitCode, 0) << describe(r);
    }

    QString path() const { return m_dir.path(); }
    QString db() const { return m_dir.filePath(QStringLiteral("books.db")); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

    CliResult run(const QStringList &args, const QByteArray &input = {}) const
    {
        return runCli(QStringList{QStringLiteral("--data"), m_dir.path()} + args, input);
    }

    // Contacts the CLI cannot add itself go in through the same store the window uses.
    qint64 addContact(qint64 book, const ContactValues &values) const
    {
        ContactStore store(db());
        qint64 no = 0;
        EXPECT_TRUE(store.saveContact(book, &no, values)) << s(store.lastError());
        store.close();
        return no;
    }

    ContactValues values(qint64 book, qint64 contactno) const
    {
        ContactStore store(db());
        ContactValues v = store.contactValues(book, contactno);
        store.close();
        return v;
    }

private:
    QTemporaryDir m_dir;
};

// The contact numbers of `list`, in display order.
inline QStringList listNumbers(const DataFolder &d, const QStringList &extra = {})
{
    const CliResult r = d.run(QStringList{QStringLiteral("list")} + extra);
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    QStringList numbers;
    for (const QString &line : r.outLines())
        numbers.append(line.section(u'\t', 0, 0));
    return numbers;
}

// "Imported N contacts" → N, or -1.
inline int importedCount(const CliResult &r)
{
    static const QString prefix = QStringLiteral("Imported ");
    for (const QString &line : r.outLines()) {
        // "Imported 3 contacts", then perhaps ", updated 1" or "; columns not used: …".
        const QString head = line.section(u';', 0, 0).section(u',', 0, 0);
        if (head.startsWith(prefix) && head.endsWith(QLatin1String(" contacts")))
            return head.mid(prefix.size()).section(u' ', 0, 0).toInt();
    }
    return -1;
}

// The contacts an import updated ("…, updated N"), 0 when it names none.
inline int updatedCount(const CliResult &r)
{
    for (const QString &line : r.outLines()) {
        const qsizetype at = line.indexOf(QLatin1String(", updated "));
        if (line.startsWith(QLatin1String("Imported ")) && at > 0)
            return line.mid(at + 10).section(u' ', 0, 0).section(u',', 0, 0).toInt();
    }
    return 0;
}

// Schema text of a database file, to show that no statement changed its shape.
inline QString schemaOf(const QString &dbPath)
{
    sqlite3 *db = nullptr;
    QString text;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name",
                               -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < 3; ++c) {
                    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                    text += QString::fromUtf8(t ? t : "") + u'|';
                }
                text += u'\n';
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return text;
}

} // namespace e2e
