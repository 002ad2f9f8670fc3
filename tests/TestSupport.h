#pragma once
// Helpers every test suite shares: readable failure output for Qt strings and
// a look into a database from outside the store.
#include "contact/ContactCard.h"
#include "contact/InfoType.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

// gtest prints a QString as its text instead of as a list of bytes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// What a card keeps beyond the fields, one property per line: the kept properties,
// and the parts of N and ORG that no field shows (";;;Dr.;" for a name's prefix).
inline QString keptText(const ContactValues &v)
{
    return joinExtraProperties(propertiesBeyondFields(v[InfoType::Card]));
}

// The values without the identity a store or reader gives every contact (UID, REV),
// the card reduced to what it keeps beyond the fields: what a person typed or a card
// held, for comparisons.
inline ContactValues withoutIdentity(ContactValues v)
{
    v[InfoType::Uid].clear();
    v[InfoType::Revision].clear();
    v[InfoType::Card] = keptText(v);
    return v;
}

// A contact's values printed field by field, so a failed comparison says which differ.
inline void PrintTo(const ContactValues &v, std::ostream *os)
{
    for (int i = 0; i < kStoredInfoTypeCount; ++i)
        if (!v.values[i].isEmpty())
            *os << "\n  " << infoTypeName(infoTypeAt(i)).toStdString() << ": "
                << v.values[i].left(120).toStdString();
}

// A contact for a test, field by field:
// contactWith({{InfoType::FirstName, "Ann"}, {InfoType::Email2, "ann@work.example"}}).
inline ContactValues contactWith(std::initializer_list<std::pair<InfoType, QString>> fields)
{
    ContactValues v;
    for (const auto &[type, value] : fields)
        v[type] = value;
    return v;
}

// The usual contact of a test: a first and last name, the first phone, e-mail and notes.
inline ContactValues person(const QString &first, const QString &last, const QString &phone = {},
                            const QString &email = {}, const QString &notes = {})
{
    return contactWith({{InfoType::FirstName, first},
                        {InfoType::LastName, last},
                        {InfoType::Phone1, phone},
                        {InfoType::Email1, email},
                        {InfoType::Notes, notes}});
}

inline std::vector<std::string> toStd(const QStringList &list)
{
    std::vector<std::string> out;
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

inline void execSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// Every row of a query as "a|b|c", read through a connection of its own.
inline QStringList dump(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList cols;
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                    cols.append(t ? QString::fromUtf8(t) : QStringLiteral("NULL"));
                }
                rows.append(cols.join(u'|'));
            }
        } else {
            rows.append(QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db)));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// The first column of the first row of a query, read through a connection of
// its own, or -1.
inline qint64 countRows(const QString &dbPath, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    qint64 n = -1;
    if (st && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// Writes a small fixture file; a failure to write fails the test that asked.
inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    return writeFile(dir.filePath(name), bytes);
}

// A file's bytes, empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
