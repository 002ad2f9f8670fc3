#pragma once
// A fresh copy of the shipped empty.db in a temporary folder, for each test.
#include "store/ContactStore.h"
#include "testconfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dbPath = dir.filePath(QStringLiteral("books.db"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), dbPath));
        QFile::setPermissions(dbPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        store.setDatabasePath(dbPath);
    }

    // Books 1..count ("My Address Book" first), for tests that store into several.
    void makeBooks(int count)
    {
        QVector<BookEntry> books;
        ASSERT_TRUE(store.loadBooks(&books)) << store.lastError().toStdString();
        for (int i = 2; i <= count; ++i)
            ASSERT_EQ(store.addBook(QStringLiteral("Book %1").arg(i)), i);
    }

    QTemporaryDir dir;
    QString dbPath;
    ContactStore store;
};
