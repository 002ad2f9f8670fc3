// Reading several vCard files into one import: the order of the files, missing
// and empty files, and a Windows-1252 file among UTF-8 ones.
#include "exchange/ContactImport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(ContactImportTest, FilesReadInOrderIntoOneImport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Not UTF-8 (0xE9, 0x88): read as Windows-1252, and the N line declares Shift_JIS.
    const QString ansi =
        writeFile(dir, "ansi.vcf",
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=SHIFT_JIS:\x88\xC0\x93\xA1;;;;\r\n"
                  "ORG:Caf\xE9\r\nEND:VCARD\r\n");
    // The same declaration in a UTF-8 file is not re-read: its text is already what it means.
    const QString utf8 =
        writeFile(dir, "utf8.vcf",
                  "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=SHIFT_JIS:Ren\xC3\xA9;;;;\nEND:VCARD\n"
                  "BEGIN:VCARD\nFN:unterminated");
    const QString empty = writeFile(dir, "empty.vcf", "");
    const QString last = writeFile(dir, "last.vcf", "FN:ignored\nBEGIN:VCARD\nFN:Last\nEND:VCARD");

    // A missing file is skipped, an empty one adds nothing: neither is a warning.
    const VCardReadResult result =
        readVCardFiles({utf8, dir.filePath("missing.vcf"), empty, ansi, last});
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(' ').toStdString();
    const QVector<ContactValues> &contacts = result.contacts;
    ASSERT_EQ(contacts.size(), 5);
    // "N:René;;;;" gives a family name alone, which stays the family name.
    EXPECT_EQ(contacts[0][InfoType::LastName], QStringLiteral("René"));
    // A card without END goes on to the next BEGIN, in the next file if need be.
    EXPECT_EQ(contacts[1][InfoType::FirstName], QStringLiteral("unterminated"));
    EXPECT_EQ(contacts[2][InfoType::LastName], QStringLiteral("安藤"));
    EXPECT_EQ(contacts[2][InfoType::Organization], QStringLiteral("Café"));
    // Lines between an END and the next BEGIN make a card of their own.
    EXPECT_EQ(contacts[3][InfoType::FirstName], QStringLiteral("ignored"));
    EXPECT_EQ(contacts[4][InfoType::FirstName], QStringLiteral("Last"));
}
