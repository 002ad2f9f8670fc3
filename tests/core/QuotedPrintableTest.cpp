// Quoted-printable encoding of vCard values: counter, soft breaks and trimming.
#include "vcard/QuotedPrintable.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace
{

QString rep(const QString &s, int n)
{
    return s.repeated(n);
}

struct QpCase {
    const char *name;
    QString input;
    QString expected;
};

// The counter counts output characters on the current line. Once a written unit brings it to 70 or
// more, '=' is added, followed by CR LF only if more follows. So 69 'a' stay whole, 70 get a final
// '=', and 69 'a' then 'é' reach 72 with '=C3' before the break.
TEST(QuotedPrintableTest, EncodesByTheCounterAndSoftBreakRules)
{
    const QpCase cases[] = {
        {"empty", QString(), QString()},
        {"plain ascii stays", QStringLiteral("Smith"), QStringLiteral("Smith")},
        {"umlaut as utf-8 bytes", QStringLiteral("Müller"), QStringLiteral("M=C3=BCller")},
        {"trailing space encoded", QStringLiteral("030 1234 "), QStringLiteral("030 1234=20")},
        {"trailing tab encoded", QStringLiteral("a\t"), QStringLiteral("a=09")},
        {"inner space and tab stay", QStringLiteral("a b\tc"), QStringLiteral("a b\tc")},
        {"leading dot encoded", QStringLiteral(".net"), QStringLiteral("=2Enet")},
        {"inner dot stays", QStringLiteral("a.b"), QStringLiteral("a.b")},
        {"equals sign encoded", QStringLiteral("a=b"), QStringLiteral("a=3Db")},
        {"tilde stays, DEL encoded", QStringLiteral("~\x7f"), QStringLiteral("~=7F")},
        {"control byte encoded", QStringLiteral("a\x01"), QStringLiteral("a=01")},
        {"leading blanks are lost", QStringLiteral("  x"), QStringLiteral("x")},
        {"lines joined by CR LF", QStringLiteral("a\r\nb\nc\rd"),
         QStringLiteral("a\r\nb\r\nc\r\nd")},
        {"final terminator adds nothing", QStringLiteral("a\n"), QStringLiteral("a")},
        {"space ending an inner line", QStringLiteral("a \nb"), QStringLiteral("a=20\r\nb")},
        {"dot opening a later line", QStringLiteral("x\n.y"), QStringLiteral("x\r\n=2Ey")},
        {"69 characters: no break", rep(QStringLiteral("a"), 69), rep(QStringLiteral("a"), 69)},
        {"70 characters: break after the last byte", rep(QStringLiteral("a"), 70),
         rep(QStringLiteral("a"), 70) + QStringLiteral("=")},
        {"71 characters: continuation without a space", rep(QStringLiteral("a"), 71),
         rep(QStringLiteral("a"), 70) + QStringLiteral("=\r\na")},
        {"24 bytes of A-umlaut: break after the last byte", rep(QStringLiteral("Ä"), 12),
         rep(QStringLiteral("=C3=84"), 12) + QStringLiteral("=")},
        {"25th byte goes to the next line", rep(QStringLiteral("Ä"), 13),
         rep(QStringLiteral("=C3=84"), 12) + QStringLiteral("=\r\n=C3=84")},
        {"an escape may pass 70 and break inside a character",
         rep(QStringLiteral("a"), 69) + QStringLiteral("é"),
         rep(QStringLiteral("a"), 69) + QStringLiteral("=C3=\r\n=A9")},
        {"dot after a soft break is at counter 0",
         rep(QStringLiteral("a"), 70) + QStringLiteral(".b"),
         rep(QStringLiteral("a"), 70) + QStringLiteral("=\r\n=2Eb")},
        {"counter restarts on every line",
         rep(QStringLiteral("a"), 60) + QStringLiteral("\n") + rep(QStringLiteral("b"), 60),
         rep(QStringLiteral("a"), 60) + QStringLiteral("\r\n") + rep(QStringLiteral("b"), 60)},
    };
    for (const QpCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing as std::string lets a failure print both values readably.
        EXPECT_EQ(encodeQuotedPrintable(c.input).toStdString(), c.expected.toStdString());
    }
}

// A line may hold 69 characters, then a three-character escape that brings it to 72, then the
// soft-break '=', so 73 is the most any line can reach.
TEST(QuotedPrintableTest, NoPhysicalLineIsLongerThan73Characters)
{
    // About 1400 characters of umlauts, commas and spaces force many soft breaks, some inside
    // multi-byte characters and some next to spaces.
    const QString value = rep(QStringLiteral("Grüße, "), 200) + QStringLiteral(" =.");
    const QStringList lines = encodeQuotedPrintable(value).split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 10);
    for (const QString &line : lines)
        EXPECT_LE(line.size(), 73) << line.toStdString();
}

// CR and LF become =0D and =0A and count toward the same counter. With 66 'a', '=0D' ends at 69
// and '=0A' at 72, which passes 70, so the soft break comes before the 'b'.
TEST(QuotedPrintableOneLineTest, EncodesLineBreaksInsteadOfBreakingTheLine)
{
    const QpCase cases[] = {
        {"empty", QString(), QString()},
        {"CR LF encoded", QStringLiteral("a\r\nb"), QStringLiteral("a=0D=0Ab")},
        {"lone LF and CR encoded", QStringLiteral("a\nb\rc"), QStringLiteral("a=0Ab=0Dc")},
        {"space before a break stays", QStringLiteral("a \r\nb"), QStringLiteral("a =0D=0Ab")},
        {"dot after a break is not at counter 0", QStringLiteral("a\r\n.b"),
         QStringLiteral("a=0D=0A.b")},
        {"soft breaks by the same counter", rep(QStringLiteral("a"), 66) + QStringLiteral("\r\nb"),
         rep(QStringLiteral("a"), 66) + QStringLiteral("=0D=0A=\r\nb")},
    };
    for (const QpCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeQuotedPrintableOneLine(c.input).toStdString(), c.expected.toStdString());
    }
}

} // namespace
