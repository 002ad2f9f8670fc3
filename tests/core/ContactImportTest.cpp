// Reading several vCard files into one import: the order of the files, what
// each file's outcome says, and a Windows-1252 file among UTF-8 ones.
#include "TestSupport.h"
#include "exchange/ContactImport.h"
#include "text/Charset.h"

#include <gtest/gtest.h>

TEST(ContactImportTest, FilesReadInOrderIntoOneImport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Not UTF-8 (0xE9, 0x88): read as Windows-1252, and the N line declares Shift_JIS.
    const QString ansi = writeFile(dir, "ansi.vcf",
                                   "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=SHIFT_JIS:\x88\xC0\x93\xA1;;;;\r\n"
                                   "ORG:Caf\xE9\r\nEND:VCARD\r\n");
    // The same declaration in a UTF-8 file is not re-read: its text is already what it means.
    const QString utf8 = writeFile(dir, "utf8.vcf",
                                   "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=SHIFT_JIS:Ren\xC3\xA9;;;;\nEND:VCARD\n"
                                   "BEGIN:VCARD\nFN:unterminated");
    const QString empty = writeFile(dir, "empty.vcf", "");
    const QString last = writeFile(dir, "last.vcf", "FN:ignored\nBEGIN:VCARD\nFN:Last\nEND:VCARD");

    TextLines lines;
    VCardParseOptions options;
    ImportFileOutcome outcome = appendVCardFile(utf8, &lines, &options);
    EXPECT_FALSE(outcome.missing || outcome.empty || outcome.failed);
    outcome = appendVCardFile(dir.filePath("missing.vcf"), &lines, &options);
    EXPECT_TRUE(outcome.missing);
    outcome = appendVCardFile(empty, &lines, &options);
    EXPECT_TRUE(outcome.empty);
    EXPECT_FALSE(outcome.failed);
    outcome = appendVCardFile(ansi, &lines, &options);
    EXPECT_FALSE(outcome.failed);
    outcome = appendVCardFile(last, &lines, &options);
    EXPECT_FALSE(outcome.failed);

    // Each file's lines and one empty line, in the order the files were read.
    EXPECT_EQ(lines.toStringList(),
              (QStringList{"BEGIN:VCARD", "VERSION:2.1", QStringLiteral("N;CHARSET=SHIFT_JIS:René;;;;"), "END:VCARD",
                           "BEGIN:VCARD", "FN:unterminated", "", "", "BEGIN:VCARD", "VERSION:2.1",
                           "N;CHARSET=SHIFT_JIS:" + DecodeWindows1252("\x88\xC0\x93\xA1") + ";;;;",
                           QStringLiteral("ORG:Café"), "END:VCARD", "", "FN:ignored", "BEGIN:VCARD", "FN:Last",
                           "END:VCARD", ""}));
    ASSERT_EQ(options.ansiRanges.size(), 1);
    EXPECT_EQ(options.ansiRanges[0].first, 8);
    EXPECT_EQ(options.ansiRanges[0].count, 5);

    const QVector<ContactValues> contacts = convertVCardLines(lines, options);
    ASSERT_EQ(contacts.size(), 5);
    EXPECT_EQ(contacts[0][InfoType::FirstName], QStringLiteral("René"));
    // A card without END goes on to the next BEGIN, in the next file if need be.
    EXPECT_EQ(contacts[1][InfoType::FirstName], QStringLiteral("unterminated"));
    EXPECT_EQ(contacts[2][InfoType::FirstName], QStringLiteral("安藤"));
    EXPECT_EQ(contacts[2][InfoType::Organization], QStringLiteral("Café"));
    // Lines between an END and the next BEGIN make a card of their own.
    EXPECT_EQ(contacts[3][InfoType::FirstName], QStringLiteral("ignored"));
    EXPECT_EQ(contacts[4][InfoType::FirstName], QStringLiteral("Last"));
}
