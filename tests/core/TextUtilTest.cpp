/*
 * Checks that splitLines ends a line at CR, LF or CRLF without adding one for a final terminator,
 * and that trimControlChars strips blanks and control characters from both ends only.
 */
#include "common/TextUtil.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(TextUtil, SplitLinesHandlesEveryTerminator)
{
    EXPECT_EQ(splitLines(QStringLiteral("A\r\r\nB")), (QStringList{"A", "", "B"}));
    EXPECT_EQ(splitLines(QStringLiteral("a\r\n")), (QStringList{"a"}));
    EXPECT_EQ(splitLines(QStringLiteral("a\n\n")), (QStringList{"a", ""}));
    EXPECT_TRUE(splitLines(QString()).isEmpty());
}

TEST(TextUtil, TrimControlRemovesBlanksAndControls)
{
    EXPECT_EQ(trimControlChars(QStringLiteral("\t x y \r\n")), QStringLiteral("x y"));
    EXPECT_EQ(trimControlChars(QStringLiteral("   ")), QString());
}
