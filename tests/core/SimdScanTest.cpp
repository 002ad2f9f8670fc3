// The fast scans against their plain twins, and Qt's UTF-8 check against the
// byte-by-byte one, on seeded random input of many sizes built from the
// characters and bytes where the rules change.
#include "common/SimdScan.h"
#include "text/Charset.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

// Sizes around the eight-character blocks, and a few long ones.
std::vector<qsizetype> sizes()
{
    std::vector<qsizetype> out;
    for (qsizetype n = 0; n <= 40; ++n)
        out.push_back(n);
    for (qsizetype n : {63, 64, 65, 127, 128, 129, 1000, 4099})
        out.push_back(n);
    return out;
}

std::vector<char16_t> randomText(std::mt19937 &random, qsizetype n, int asciiPercent)
{
    static const char16_t edges[] = {
        0,      u'\t',  u'\n',  u'\r',  u' ', u'+', u'/', u'0',   u'9',   u':',  u'=',  u'@',
        u'A',   u'Z',   u'[',   u'`',   u'a', u'z', u'{', 0x7F,   0x80,   0xFF,  0x100, 0x7FFF,
        0x8000, 0xD800, 0xFF80, 0xFFFF, 0x2B, 0x2F, 0x3D, 0x402B, 0x412F, 0x803D};
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> ascii(u'A', u'z');
    std::uniform_int_distribution<size_t> edge(0, std::size(edges) - 1);
    std::vector<char16_t> text(size_t(n) + 1); // one past the end, never read
    for (qsizetype i = 0; i < n; ++i)
        text[size_t(i)] =
            percent(random) < asciiPercent ? char16_t(ascii(random)) : edges[edge(random)];
    return text;
}

TEST(SimdScanTest, FastScansAgreeWithTheirPortableTwins)
{
    std::mt19937 random(20261216);
    for (const qsizetype n : sizes()) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(testing::Message() << "size " << n << ", round " << round);
            // Mostly base64-like text with rare edge characters, and the reverse.
            const std::vector<char16_t> text = randomText(random, n, round % 2 ? 97 : 30);
            const char16_t *s = text.data();

            const char16_t a = s[0], b = u'=', c = char16_t(0x8000 + round);
            for (const qsizetype from : {qsizetype(0), n / 3, n})
                ASSERT_EQ(findFirstOf(s, from, n, a, b, c),
                          findFirstOfPortable(s, from, n, a, b, c));
            ASSERT_EQ(isAscii(s, n), isAsciiPortable(s, n));
            ASSERT_EQ(isAscii(s, n, true), isAsciiPortable(s, n, true));

            std::vector<char16_t> fast(size_t(n) + 1), plain(size_t(n) + 1);
            const char16_t *fastEnd = copyBase64Chars(s, n, fast.data());
            const char16_t *plainEnd = copyBase64CharsPortable(s, n, plain.data());
            ASSERT_EQ(fastEnd - fast.data(), plainEnd - plain.data());
            ASSERT_TRUE(
                std::equal(static_cast<const char16_t *>(fast.data()), fastEnd, plain.data()));
        }
    }
}

TEST(SimdScanTest, QtUtf8CheckAgreesWithTheByteByByteOne)
{
    // Bytes where the UTF-8 rules change: lead bytes at the edges of their ranges,
    // continuation bytes at the edges of the narrowed second-byte ranges.
    static const unsigned char edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                          0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED,
                                          0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    static const char *const valid[] = {"a",
                                        "\xC2\x80",
                                        "\xDF\xBF",
                                        "\xE0\xA0\x80",
                                        "\xED\x9F\xBF",
                                        "\xEF\xBF\xBF",
                                        "\xF0\x90\x80\x80",
                                        "\xF4\x8F\xBF\xBF"};
    std::mt19937 random(11);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<size_t> edge(0, std::size(edges) - 1),
        sequence(0, std::size(valid) - 1);
    int invalid = 0;
    for (const qsizetype n : sizes()) {
        for (int round = 0; round < 60; ++round) {
            QByteArray bytes;
            while (bytes.size() < n) {
                const int k = kind(random);
                if (k < 6 + round % 4) // more or fewer faults from round to round
                    bytes += valid[sequence(random)];
                else
                    bytes += char(edges[edge(random)]);
            }
            bytes.truncate(n); // may cut a sequence: a fault at the end
            const qsizetype bad = firstInvalidUtf8(bytes.constData(), bytes.size());
            ASSERT_EQ(isValidUtf8(bytes), bad < 0) << bytes.toHex().toStdString();
            if (bad >= 0) {
                ++invalid;
                // Everything before the reported byte is valid on its own.
                ASSERT_TRUE(isValidUtf8(QByteArrayView(bytes).first(bad)))
                    << bytes.toHex().toStdString();
            }
        }
    }
    EXPECT_GT(invalid, 100) << "the input should hold faults often enough to compare verdicts";
}

} // namespace
