#pragma once
// RAII handle for one prepared SQLite statement: values are always bound, never pasted.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <sqlite3.h>

class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3 *db, const char *sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;

    bool isValid() const { return m_stmt != nullptr; }
    sqlite3_stmt *handle() const { return m_stmt; }

    void bind(int index, qint64 value);
    // Bound as UTF-8, the file's own encoding: SQLite's UTF-16 translation costs several
    // times Qt's conversion, and an import binds every value through here.
    void bind(int index, const QString &value);
    // Bytes that stay valid and unchanged until the next reset().
    void bindStaticUtf8(int index, const QByteArray &utf8);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();

    qint64 columnInt(int column) const;
    QString columnText(int column) const;
    // The stored UTF-8 itself, valid until the next step or reset.
    QByteArrayView columnUtf8(int column) const;
    bool columnIsNull(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    // The UTF-8 of the bound texts, kept until reset() so SQLite need not copy them.
    static constexpr int kHeldTexts = 8;
    QByteArray m_held[kHeldTexts];
};

// Resets a statement when the scope that used it ends, also on early returns, so that
// its next use starts afresh.
class StatementScope
{
public:
    explicit StatementScope(SqliteStatement *s) : m_s(s) {}
    ~StatementScope()
    {
        if (m_s)
            m_s->reset();
    }
    StatementScope(const StatementScope &) = delete;
    StatementScope &operator=(const StatementScope &) = delete;
    SqliteStatement *operator->() const { return m_s; }
    SqliteStatement &operator*() const { return *m_s; }
    explicit operator bool() const { return m_s != nullptr; }

private:
    SqliteStatement *m_s;
};
