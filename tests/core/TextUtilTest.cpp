#include "common/TextUtil.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(TextUtil, SplitLinesHandlesEveryTerminator)
{
    EXPECT_EQ(SplitLines(QStringLiteral("A\r\r\nB")), (QStringList{"A", "", "B"}));
    EXPECT_EQ(SplitLines(QStringLiteral("a\r\n")), (QStringList{"a"}));
    EXPECT_EQ(SplitLines(QStringLiteral("a\n\n")), (QStringList{"a", ""}));
    EXPECT_TRUE(SplitLines(QString()).isEmpty());
}

TEST(TextUtil, TrimControlRemovesBlanksAndControls)
{
    EXPECT_EQ(TrimControl(QStringLiteral("\t x y \r\n")), QStringLiteral("x y"));
    EXPECT_EQ(TrimControl(QStringLiteral("   ")), QString());
}
