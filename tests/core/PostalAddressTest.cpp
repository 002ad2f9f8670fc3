// The seven-part address value: splitting, joining and the one-line display form.
#include "contact/PostalAddress.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// Splitting pads to or cuts at seven parts, and joining writes six semicolons. The one-line form
// instead replaces each ';' with a space and trims the ends. So an empty part leaves a double
// space, leading empty parts vanish, parts past the seventh still show, and a backslash is plain
// text.
TEST(PostalAddress, SplitJoinAndOneLine)
{
    struct Case {
        const char *value;
        QStringList parts;  // what the dialog shows
        const char *joined; // what OK stores without typing
        const char *oneLine;
    } cases[] = {
        {"PO Box 12;;1 Main St;Springfield;IL;62704;USA",
         {"PO Box 12", "", "1 Main St", "Springfield", "IL", "62704", "USA"},
         "PO Box 12;;1 Main St;Springfield;IL;62704;USA",
         "PO Box 12  1 Main St Springfield IL 62704 USA"},
        {";;1 Main St;Springfield;IL;62704;USA",
         {"", "", "1 Main St", "Springfield", "IL", "62704", "USA"},
         ";;1 Main St;Springfield;IL;62704;USA",
         "1 Main St Springfield IL 62704 USA"},
        {"", {"", "", "", "", "", "", ""}, ";;;;;;", ""},
        {";;;;;;", {"", "", "", "", "", "", ""}, ";;;;;;", ""},
        {"a;b", {"a", "b", "", "", "", "", ""}, "a;b;;;;;", "a b"},
        {"1;2;3;4;5;6;7;8;9",
         {"1", "2", "3", "4", "5", "6", "7"},
         "1;2;3;4;5;6;7",
         "1 2 3 4 5 6 7 8 9"},
        {" x ;\\; y\t", {" x ", "\\", " y\t", "", "", "", ""}, " x ;\\; y\t;;;;", "x  \\  y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const QString value = QString::fromUtf8(c.value);
        const QStringList parts = splitAddress(value);
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(joinAddress(parts), QString::fromUtf8(c.joined));
        EXPECT_EQ(addressOneLine(value), QString::fromUtf8(c.oneLine));
    }
}

TEST(PostalAddress, SemicolonTypedInAPartMovesTheLaterParts)
{
    // Nothing escapes a typed ';', so the stored value gets eight parts. Reopening splits the
    // second part in two, shifts the later parts and drops the last one, here USA.
    QStringList parts = splitAddress(QString());
    parts[1] = QStringLiteral("Suite 5; Floor 2");
    parts[2] = QStringLiteral("1 Main St");
    parts[6] = QStringLiteral("USA");
    const QString stored = joinAddress(parts);
    EXPECT_EQ(stored, QStringLiteral(";Suite 5; Floor 2;1 Main St;;;;USA"));
    EXPECT_EQ(stored.count(QLatin1Char(';')) + 1, 8);

    const QStringList reopened = splitAddress(stored);
    EXPECT_EQ(reopened, (QStringList{"", "Suite 5", " Floor 2", "1 Main St", "", "", ""}));
}

TEST(PostalAddress, JoinKeepsOnlySevenParts)
{
    // Extra parts are dropped and missing ones are stored empty.
    EXPECT_EQ(joinAddress({"a", "b", "c", "d", "e", "f", "g", "h", "i"}),
              QStringLiteral("a;b;c;d;e;f;g"));
    EXPECT_EQ(joinAddress({}), QStringLiteral(";;;;;;"));
    EXPECT_EQ(joinAddress({"a"}), QStringLiteral("a;;;;;;"));
}
