// The window's own writes onto a full disk: the old file stays and the notice says why.
#include "MainWindowFixture.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "common/TextUtil.h"

#include "contact/PhotoCodec.h"
#include "text/FileWriter.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

using FullDiskWindow = MainWindowFixture;

TEST_F(FullDiskWindow, PhotoSaveOntoAFullDiskKeepsTheOldFile)
{
    SmallDisk disk(128 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << "no file system of our own can be mounted here";
    start();
    // A picture of some kilobytes: noise does not compress.
    QImage image(96, 96, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, noise.generate() | 0xff000000u);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    ASSERT_GT(png.size(), 8192);
    ContactValues v;
    v[InfoType::FirstName] = QStringLiteral("Pic");
    v[InfoType::Photo] = photoValueFromBytes(png);
    details()->showValues(v);

    const QString target = disk.filePath(QStringLiteral("photo.png"));
    writeFile(target, "the old picture");
    ASSERT_TRUE(disk.fill(4096));
    prompts.setNextFiles({{target}});
    details()->savePhoto();
    ASSERT_FALSE(prompts.notices().isEmpty());
    EXPECT_EQ(prompts.noticeIcons().last(), NoticeIcon::Error);
    EXPECT_TRUE(prompts.notices().last().text.contains(systemErrorText(ENOSPC)))
        << prompts.notices().last().text.toStdString();
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old picture"));
}

// Export to CSV or vCard from the menu onto a full disk: an error notice with the reason,
// no success notice, and the file that was there before stays as it was.
TEST_F(FullDiskWindow, ExportOntoAFullDiskKeepsTheOldFile)
{
    SmallDisk disk(128 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << "no file system of our own can be mounted here";
    start();
    for (int i = 0; i < 300; ++i)
        addContact(QStringLiteral("First%1").arg(i), QStringLiteral("Middle"),
                   QStringLiteral("Last%1").arg(i));
    waitForLoad([this] { window->loadContacts(); });
    const QString target = disk.filePath(QStringLiteral("contacts"));
    writeFile(target, "last week's export");
    ASSERT_TRUE(disk.fill(4096));
    for (const char *action : {"exportCsvAction", "exportVCardAction"}) {
        SCOPED_TRACE(action);
        const qsizetype before = prompts.notices().size();
        prompts.setNextFiles({{target}});
        exportWith(action);
        ASSERT_TRUE(waitForNotices(before + 1));
        EXPECT_EQ(prompts.noticeIcons().last(), NoticeIcon::Error);
        EXPECT_NE(prompts.notices().last().caption, QStringLiteral("Information"));
        EXPECT_TRUE(prompts.notices().last().text.contains(systemErrorText(ENOSPC)))
            << prompts.notices().last().text.toStdString();
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("last week's export"));
    }
}
