#pragma once
// Small helpers shared by the benchmark programs: timing, peak memory, the result line.
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <sys/resource.h>

namespace bench
{

// A benchmark whose store work fails measures nothing: stop with the reason.
[[noreturn]] inline void fail(const QString &reason)
{
    std::fprintf(stderr, "benchmark failed: %s\n", reason.toLocal8Bit().constData());
    std::exit(2);
}

// Milliseconds one call of f takes.
template <typename F> double timeMs(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// A field of /proc/self/status in kB ("VmHWM" is the peak resident set, "VmRSS" the current).
inline long procStatusKb(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            kb = std::atol(line + n + 1);
            break;
        }
    }
    std::fclose(f);
    return kb;
}

// Page faults this process has taken that needed no disk (the first touch of fresh memory).
inline long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// One line the report script collects: the row, Pennacard's figure, the bare limit's
// figure (0 when the row has none) and the unit.
inline void result(const QString &row, double pennacard, double bare, const char *unit)
{
    std::printf("RESULT\t%s\t%.6g\t%.6g\t%s\n", qPrintable(row), pennacard, bare, unit);
    std::fflush(stdout);
}

inline bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// The list query exactly as the store runs it, stepped to the end with every column
// read once: what any list of this book costs at least.
inline double bareListQueryMs(const QString &dbPath, qint64 book, qint64 *rowsOut = nullptr)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT CONTACTNO, MAX(CASE WHEN INFOTYPE = 'FirstName' THEN INFOVALUE END) AS FirstName, "
        "MAX(CASE WHEN INFOTYPE = 'MiddleName' THEN INFOVALUE END) AS MiddleName, "
        "MAX(CASE WHEN INFOTYPE = 'LastName' THEN INFOVALUE END) AS LastName "
        "FROM CONTACTS WHERE BOOKNO=?1 GROUP BY CONTACTNO ORDER BY CONTACTNO",
        -1, &s, nullptr);
    qint64 rows = 0;
    size_t bytes = 0;
    const double ms = timeMs([&] {
        sqlite3_bind_int64(s, 1, book);
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            sqlite3_column_int64(s, 0);
            for (int c = 1; c <= 3; ++c)
                bytes += size_t(sqlite3_column_bytes(s, c)) + (sqlite3_column_text(s, c) ? 1 : 0);
        }
    });
    sqlite3_finalize(s);
    sqlite3_close(db);
    if (rowsOut)
        *rowsOut = rows;
    return ms + double(bytes & 1) * 0; // keep the reads
}

} // namespace bench
