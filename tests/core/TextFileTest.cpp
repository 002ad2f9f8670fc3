// Text file reading: byte-order marks, strict UTF-8, Windows-1252, UTF-7,
// UTF-16 without mark, line ends, and the vCard file encoding sequence.
#include "text/TextFile.h"
#include "TestSupport.h"
#include "text/Charset.h"
#include "vcard/VCardReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Builds bytes from integer values so that sequences holding zero bytes can be written; a
// QByteArray made from a C string would stop at the first zero.
QByteArray bytesOf(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b += char(v);
    return b;
}

// One decodeTextLines case: requested is the encoding asked for, which a byte-order mark overrides
// as the first case shows; ok is the expected return and lines the expected output.
struct DecodeCase {
    const char *name;
    QByteArray bytes;
    TextEncoding requested;
    bool ok;
    QStringList lines;
};

} // namespace

TEST(TextFileTest, DecodesLinesAsSpecified)
{
    // The UTF-7 signature decodes to U+FEFF and stays at the start of the first line, as the UTF-7
    // case expects.
    const QString feff(QChar(0xFEFF));
    // CR, LF and CRLF each end a line, so "A\r\r\nB" gives A, an empty line and B, and a final
    // terminator adds no line. Invalid UTF-8 makes the call return false yet keeps the lines
    // completed before it, and an odd UTF-16 length turns the spare byte into U+FFFD.
    const std::vector<DecodeCase> cases = {
        {"utf8 mark wins over ansi",
         QByteArray("\xEF\xBB\xBFM\xC3\xBCller\r\n"),
         TextEncoding::Ansi,
         true,
         {QStringLiteral("Müller")}},
        {"cr cr lf gives an empty line",
         QByteArray("A\r\r\nB"),
         TextEncoding::Utf8,
         true,
         {"A", "", "B"}},
        {"final terminator adds no line",
         QByteArray("A\r\nB\r\n"),
         TextEncoding::Utf8,
         true,
         {"A", "B"}},
        {"lone lf and lone cr",
         QByteArray("A\nB\rC\n\nD"),
         TextEncoding::Utf8,
         true,
         {"A", "B", "C", "", "D"}},
        {"empty", QByteArray(), TextEncoding::Utf8, true, {}},
        {"only a terminator", QByteArray("\r\n"), TextEncoding::Utf8, true, {""}},
        {"utf16 le mark then line break",
         bytesOf({0xFF, 0xFE, 0x0D, 0, 0x0A, 0, 'X', 0}),
         TextEncoding::Ansi,
         true,
         {"", "X"}},
        {"utf16 be mark",
         bytesOf({0xFE, 0xFF, 0, 'H', 0, 'i', 0x00, 0xE9}),
         TextEncoding::Utf8,
         true,
         {QStringLiteral("Hié")}},
        {"e9 alone fails as utf8", QByteArray("caf\xE9"), TextEncoding::Utf8, false, {}},
        {"e9 alone as ansi",
         QByteArray("caf\xE9"),
         TextEncoding::Ansi,
         true,
         {QStringLiteral("café")}},
        {"lines before the fault are kept",
         QByteArray("ok\r\nalso\nbad \xE9\nafter"),
         TextEncoding::Utf8,
         false,
         {"ok", "also"}},
        {"overlong form is invalid", QByteArray("\xC0\xAF"), TextEncoding::Utf8, false, {}},
        {"encoded surrogate is invalid", QByteArray("\xED\xA0\x80"), TextEncoding::Utf8, false, {}},
        {"truncated sequence is invalid", QByteArray("ab\xE2\x82"), TextEncoding::Utf8, false, {}},
        {"four-byte character",
         QByteArray("\xF0\x9F\x98\x80"),
         TextEncoding::Utf8,
         true,
         {QString::fromUtf8("\xF0\x9F\x98\x80")}},
        {"utf7 signature decodes to feff",
         QByteArray("+/v8-Hi\r\nA+AOk-"),
         TextEncoding::Utf7,
         true,
         {feff + "Hi", QStringLiteral("Aé")}},
        {"utf16 without mark as be",
         bytesOf({0, 'A', 0, 'B', 0, 0x0D, 0, 0x0A}),
         TextEncoding::Utf16BE,
         true,
         {"AB"}},
        {"odd utf16 length keeps the rest",
         bytesOf({'A', 0, 'B'}),
         TextEncoding::Utf16LE,
         true,
         {QStringLiteral("A\uFFFD")}},
    };
    for (const DecodeCase &c : cases) {
        // The list starts out non-empty, so that each case proves the output is replaced rather
        // than appended to.
        QStringList lines{"stale"};
        QString error;
        EXPECT_EQ(decodeTextLines(c.bytes, c.requested, &lines, &error), c.ok) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        // The error text is empty exactly when decoding succeeds.
        EXPECT_EQ(error.isEmpty(), c.ok) << c.name << ": " << error.toStdString();
    }
}

TEST(TextFileTest, DetectsMarksAndUtf16WithoutMark)
{
    // A mark picks its encoding, and 00 00 FE FF is read as a UTF-16 BE mark; zero bytes
    // alternating with ASCII letters pick UTF-16 in the matching byte order; a UTF-7 signature
    // broken by a line break is not recognised, and UTF-8 without a mark is reported as Ansi.
    const struct {
        const char *name;
        QByteArray bytes;
        TextEncoding expected;
    } cases[] = {
        {"utf8 mark",
         QByteArray("\xEF\xBB\xBF"
                    "BEGIN"),
         TextEncoding::Utf8},
        {"utf16 be mark", QByteArray("\xFE\xFF"), TextEncoding::Utf16BE},
        {"utf16 le mark", QByteArray("\xFF\xFE\x00\x00", 4), TextEncoding::Utf16LE},
        {"utf16 le mark then line break", bytesOf({0xFF, 0xFE, 0x0D, 0, 0x0A, 0}),
         TextEncoding::Utf16LE},
        {"utf32-like be mark", bytesOf({0, 0, 0xFE, 0xFF}), TextEncoding::Utf16BE},
        {"utf7 signature", QByteArray("+/v8-"), TextEncoding::Utf7},
        {"utf7 mark split by a line break", QByteArray("+/\nv8"), TextEncoding::Ansi},
        {"be without mark", bytesOf({0, 'B', 0, 'E'}), TextEncoding::Utf16BE},
        {"le without mark", bytesOf({'B', 0, 'E', 0}), TextEncoding::Utf16LE},
        {"ascii", QByteArray("BEGIN:VCARD"), TextEncoding::Ansi},
        {"utf8 without mark", QByteArray("M\xC3\xBCller"), TextEncoding::Ansi},
        {"empty", QByteArray(), TextEncoding::Ansi},
        {"short", QByteArray("A"), TextEncoding::Ansi},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detectTextEncodingOfBytes(c.bytes), c.expected) << c.name;
}

TEST(TextFileTest, Windows1252FileWithEveryHighByte)
{
    // Bytes 0x80 to 0xFF in order, one line with no terminator, so the text must hold 128
    // characters, one per byte.
    QByteArray bytes;
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes += char(b);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "high.txt", bytes);
    EXPECT_EQ(detectTextEncoding(path), TextEncoding::Ansi);
    QStringList lines;
    QString error;
    // Strict UTF-8 refuses the high bytes and gives a reason.
    EXPECT_FALSE(loadTextLines(path, TextEncoding::Utf8, &lines, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(loadTextLines(path, TextEncoding::Ansi, &lines, &error));
    ASSERT_EQ(lines.size(), 1);
    const QString text = lines.first();
    ASSERT_EQ(text.size(), 128);
    EXPECT_EQ(text.at(0x80 - 0x80), QChar(0x20AC)); // euro sign
    EXPECT_EQ(text.at(0x8A - 0x80), QChar(0x0160)); // S with caron
    EXPECT_EQ(text.at(0x9F - 0x80), QChar(0x0178)); // Y with diaeresis
    // The five bytes that Windows-1252 leaves undefined map to the code point of the same value,
    // so no byte is lost.
    for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(text.at(undefined - 0x80), QChar(undefined)) << undefined;
    // From 0xA0 on, Windows-1252 matches Latin-1, so each byte is its own code point.
    for (int b = 0xA0; b <= 0xFF; ++b)
        EXPECT_EQ(text.at(b - 0x80), QChar(b)) << b;
    // Every byte comes back: the re-reading of a declared charset relies on it.
    EXPECT_EQ(encodeWindows1252(text), bytes);
}

TEST(TextFileTest, EmptyAndMissingFiles)
{
    QTemporaryDir dir;
    const QString empty = writeFile(dir, "empty.vcf", QByteArray());
    EXPECT_EQ(fileSizeOf(empty), 0);
    EXPECT_EQ(detectTextEncoding(empty), TextEncoding::Ansi);
    // An empty file decodes to no lines and succeeds; the stale entry shows that the list is
    // cleared.
    QStringList lines{"stale"};
    QString error;
    EXPECT_TRUE(loadTextLines(empty, TextEncoding::Utf8, &lines, &error));
    EXPECT_TRUE(lines.isEmpty());

    const QString missing = dir.filePath("missing.vcf");
    // A missing file has size -1, makes detection set an error, and makes loading fail with an
    // error and an empty list.
    EXPECT_EQ(fileSizeOf(missing), -1);
    QString detectError;
    detectTextEncoding(missing, &detectError);
    EXPECT_FALSE(detectError.isEmpty());
    EXPECT_FALSE(loadTextLines(missing, TextEncoding::Utf8, &lines, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(lines.isEmpty());
}

TEST(TextFileTest, DecodesDeclaredCharsets)
{
    QString out;
    ASSERT_TRUE(decodeCharset(QByteArray("\x88\xC0\x93\xA1"), "SHIFT_JIS", &out));
    EXPECT_EQ(out, QStringLiteral("安藤"));
    // Quotes around the charset name are accepted.
    ASSERT_TRUE(decodeCharset(QByteArray("\xF1"), "\"ISO-8859-2\"", &out));
    EXPECT_EQ(out, QStringLiteral("ń"));
    ASSERT_TRUE(decodeCharset(QByteArray("\xC1\xE8"), "windows-1253", &out));
    EXPECT_EQ(out, QStringLiteral("Αθ"));
    // Unlike decodeTextLines, a declared UTF-8 replaces a bad byte with U+FFFD instead of failing.
    ASSERT_TRUE(decodeCharset(QByteArray("a\xFF"
                                         "b"),
                              "UTF-8", &out));
    EXPECT_EQ(out, QStringLiteral("a\uFFFDb"));
    // An unknown or empty name returns false and leaves the output as it was.
    out = "untouched";
    EXPECT_FALSE(decodeCharset(QByteArray("x"), "blabla", &out));
    EXPECT_FALSE(decodeCharset(QByteArray("x"), "", &out));
    EXPECT_EQ(out, "untouched");
}

TEST(TextFileTest, VCardFileEncodingSequence)
{
    // Each sample is one card with FN; readVCard must pick the encoding without warnings, whether
    // UTF-8, Windows-1252 or UTF-16 LE without a mark.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *firstName;
        const char *notes;
    } cases[] = {
        {"plain utf8", QByteArray("FN:M\xC3\xBCller\r\n"), "Müller", ""},
        {"ansi", QByteArray("FN:M\xFCller\r\n"), "Müller", ""},
        // A writer folded inside the two bytes of "ü": the file only becomes UTF-8 unfolded.
        {"folded inside a character", QByteArray("NOTE:M\xC3\r\n \xBCller\r\nFN:x\r\n"), "x",
         "Müller"},
        {"utf16 le without mark", bytesOf({'F', 0, 'N', 0, ':', 0, 0xE9, 0, 0x0D, 0, 0x0A, 0}), "é",
         ""},
    };
    for (const auto &c : cases) {
        const VCardReadResult result = readVCard(c.bytes);
        EXPECT_TRUE(result.warnings.isEmpty()) << c.name;
        ASSERT_EQ(result.contacts.size(), 1) << c.name;
        EXPECT_EQ(result.contacts[0][InfoType::FirstName], QString::fromUtf8(c.firstName))
            << c.name;
        EXPECT_EQ(result.contacts[0][InfoType::Notes], QString::fromUtf8(c.notes)) << c.name;
    }
    // A file holding only a UTF-8 mark gives no contact and no warning.
    const VCardReadResult markOnly = readVCard(QByteArray("\xEF\xBB\xBF"));
    EXPECT_TRUE(markOnly.contacts.isEmpty());
    EXPECT_TRUE(markOnly.warnings.isEmpty());
}
