#pragma once
// Running pennacard-cli as a real process and looking at books.db from outside it.
#include "CliSupport.h"
#include "TestSupport.h"
#include "testconfig.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace reliability
{

using e2e::CliResult;
using e2e::finish;
using e2e::runCli;
using e2e::runShell;
using e2e::shellQuote;
using e2e::startCli;

inline QString cliPath()
{
    return QStringLiteral(PENNACARD_CLI);
}

// A connection of the test's own to books.db; read-only unless asked otherwise.
class Db
{
public:
    explicit Db(const QString &path, bool readOnly = true)
    {
        const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        if (m_db)
            sqlite3_busy_timeout(m_db, 5000);
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    bool isOpen() const { return m_db != nullptr; }

    // The first column of the first row as text; empty (and *ok false) on any failure.
    QString scalar(const char *sql, bool *ok = nullptr) const
    {
        if (ok)
            *ok = false;
        if (!m_db)
            return QString();
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK)
            return QString();
        QString v;
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
            if (ok)
                *ok = true;
        } else if (rc == SQLITE_DONE && ok) {
            *ok = true;
        }
        sqlite3_finalize(s);
        return v;
    }
    qint64 number(const char *sql, bool *ok = nullptr) const
    {
        return scalar(sql, ok).toLongLong();
    }

    // Rows of two text columns.
    QVector<QPair<QString, QString>> pairs(const char *sql) const
    {
        QVector<QPair<QString, QString>> rows;
        sqlite3_stmt *s = nullptr;
        if (!m_db || sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK)
            return rows;
        while (sqlite3_step(s) == SQLITE_ROW)
            rows.append(
                {QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))),
                 QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)))});
        sqlite3_finalize(s);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Card i of a generated file: five values, each naming its card, so a value found
// under the wrong contact number or a contact missing a value shows.
inline QByteArray generatedCard(const QString &prefix, int i)
{
    const QString n = QString::number(i);
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:%1First%2 %1Last%2\r\n"
                          "N:%1Last%2;%1First%2;;;\r\nORG:%1Org %2\r\nTEL;TYPE=CELL:+1 555 %2\r\n"
                          "EMAIL:%1p%2@example.org\r\nEND:VCARD\r\n")
        .arg(prefix, n)
        .toUtf8();
}

inline QByteArray generatedCards(const QString &prefix, int first, int count)
{
    QByteArray all;
    all.reserve(count * 160);
    for (int i = first; i < first + count; ++i)
        all += generatedCard(prefix, i);
    return all;
}

} // namespace reliability
