#pragma once
// RAII handle for one prepared SQLite statement: values are always bound, never pasted.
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
    void bind(int index, const QString &value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();

    qint64 columnInt(int column) const;
    QString columnText(int column) const;
    bool columnIsNull(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
};
