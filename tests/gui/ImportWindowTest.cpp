// Imports through the window: files read off the main thread, contacts stored on the
// storer's thread while the window goes on working.
#include "MainWindowFixture.h"
#include "TestSupport.h"

#include <QProgressBar>
#include <QSignalSpy>

using MainWindowImport = MainWindowFixture;

TEST_F(MainWindowImport, CsvFilesImportInDialogOrderPassingOverMissingOnes)
{
    start();
    const QString first = dir.filePath(QStringLiteral("first.csv"));
    const QString second = dir.filePath(QStringLiteral("second.csv"));
    // CR LF, a blank record (counted, not stored), a quoted field with a line break.
    writeFile(first, "Ann Lee,Ann,,Lee,,,,,,,,,,,,,\r\n\r\n"
                     "Bob Ray,Bob,,Ray,,\"1 Road\r\nTown\",,,,,,,,,,,\r\n");
    writeFile(second, "Cem Oz,Cem,,Oz,,,,,,,,,,,,,\n");
    prompts.setNextFiles({{first, dir.filePath(QStringLiteral("missing.csv")), second}});
    QSignalSpy finished(window.get(), &MainWindow::importFinished);
    trigger("importCsvAction");
    EXPECT_TRUE(window->importRunning());
    // A second import while this one runs is refused, whichever kind it is.
    trigger("importVCardAction");
    ASSERT_FALSE(prompts.notices().isEmpty());
    EXPECT_TRUE(prompts.notices().last().text.contains(QLatin1String("already running")));
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
    ASSERT_TRUE(waitUntil([this] { return captions().size() == 3; }));
    EXPECT_FALSE(window->importRunning());
    EXPECT_FALSE(progressBar()->isVisible());
    // The missing file was passed over: two files were read.
    EXPECT_EQ(window->statusTextValue(), QStringLiteral("Imported 3 contacts from 2 files"));
    ASSERT_EQ(prompts.notices().size(), 2);
    EXPECT_EQ(prompts.notices().last().text, QStringLiteral("Imported 3 contacts from 2 files"));
    EXPECT_EQ(prompts.noticeIcons().last(), NoticeIcon::Information);

    const qint64 book = window->activeBookId();
    EXPECT_EQ(store().value(book, 1, QStringLiteral("FirstName")), QStringLiteral("Ann"));
    EXPECT_EQ(store().value(book, 2, QStringLiteral("FirstName")), QStringLiteral("Bob"));
    // A quoted line break is kept as the file wrote it, so that a file read back is exact.
    EXPECT_EQ(store().value(book, 2, QStringLiteral("Address")), QStringLiteral("1 Road\r\nTown"));
    EXPECT_EQ(store().value(book, 3, QStringLiteral("FirstName")), QStringLiteral("Cem"));
}

TEST_F(MainWindowImport, ContactSavedInTheWindowDuringAnImportGetsANumberOfItsOwn)
{
    start();
    const QString file = dir.filePath(QStringLiteral("many.csv"));
    QByteArray bytes;
    constexpr int kRows = 4000;
    for (int i = 0; i < kRows; ++i)
        bytes +=
            QStringLiteral("First%1 Last%1,First%1,,Last%1,,,,555-%1,,,,,,,,,\r\n").arg(i).toUtf8();
    writeFile(file, bytes);
    prompts.setNextFiles({{file}});
    QSignalSpy finished(window.get(), &MainWindow::importFinished);
    trigger("importCsvAction");

    // The window's own connection writes while the storer's batches are committing:
    // the two wait for each other's lock, and no number is given twice.
    ASSERT_TRUE(waitUntil([this] { return progressBar()->isVisible(); }));
    ContactValues own;
    own[InfoType::FirstName] = QStringLiteral("Typed");
    own[InfoType::LastName] = QStringLiteral("Meanwhile");
    qint64 ownNo = 0;
    ASSERT_TRUE(store().saveContact(window->activeBookId(), &ownNo, own))
        << store().lastError().toStdString();
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }, 60000));
    ASSERT_TRUE(waitUntil([this] { return contactList()->model()->rowCount() == kRows + 1; }));
    ASSERT_EQ(prompts.notices().size(), 1);
    EXPECT_EQ(prompts.notices().first().text,
              QStringLiteral("Imported %1 contacts from 1 file").arg(formatCount(kRows)));
    EXPECT_EQ(countRows("SELECT COUNT(DISTINCT CONTACTNO) FROM CONTACTS"), kRows + 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CONTACTS WHERE INFOTYPE='FirstName'"), kRows + 1);
    EXPECT_EQ(store().value(window->activeBookId(), ownNo, QStringLiteral("LastName")),
              QStringLiteral("Meanwhile"));
}
