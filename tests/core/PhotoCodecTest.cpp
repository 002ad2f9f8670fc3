// Photo values: encoding JPEG files with the line rule, refusing bad files, lenient decoding.
#include "contact/PhotoCodec.h"
#include "TestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace
{

// A real JPEG made by libjpeg: a gradient with some noise so the data is not trivial.
QByteArray makeJpeg(int width, int height, int quality = 80)
{
    // Compresses into memory: jpeg_mem_dest allocates the output buffer and fills buffer and size
    // once jpeg_finish_compress runs, and the bytes are copied out before std::free releases it.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // A fixed seed makes every call with the same arguments return the same bytes, so the sizes
    // the padding helpers work from are the same on every run.
    QRandomGenerator rng(42);
    QByteArray line(width * 3, '\0');
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x) {
            // Red follows the column and green the row, e.g. x = 8 of width 16 gives 8 * 255 / 16
            // = 127; blue is the seeded noise.
            line[3 * x] = char(x * 255 / width);
            line[3 * x + 1] = char(cinfo.next_scanline * 255 / JDIMENSION(height));
            line[3 * x + 2] = char(rng.bounded(256));
        }
        JSAMPROW row = reinterpret_cast<JSAMPROW>(line.data());
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// The JPEG padded to exactly `size` bytes with a comment segment right after SOI,
// so the file stays a valid image.
QByteArray jpegWithCommentOfSize(qsizetype size)
{
    const QByteArray jpeg = makeJpeg(16, 16);
    // Four bytes go to the comment marker and its two-byte length. For example, a 700-byte image
    // padded to 5700 needs 4996 payload bytes and a length field of 4998, since the length counts
    // itself but not the marker.
    const qsizetype payload = size - jpeg.size() - 4;
    EXPECT_GE(payload, 0);
    // The length field is 16 bits and includes its own two bytes, so at most 65533 payload bytes
    // fit.
    EXPECT_LE(payload, 65533);
    QByteArray com("\xFF\xFE", 2);
    com.append(char((payload + 2) >> 8));
    com.append(char((payload + 2) & 0xFF));
    com.append(QByteArray(payload, 'c'));
    return jpeg.left(2) + com + jpeg.mid(2);
}

// The JPEG padded to exactly `size` bytes with bytes after its end marker.
QByteArray jpegWithTrailerOfSize(qsizetype size)
{
    const QByteArray jpeg = makeJpeg(16, 16);
    EXPECT_LE(jpeg.size(), size);
    // The filler follows the end marker, so the image part is unchanged, and the whole file,
    // filler included, must come back from decoding.
    return jpeg + QByteArray(size - jpeg.size(), 't');
}

// Replaces the width and height of the first SOF0 frame header.
QByteArray withDeclaredSize(QByteArray jpeg, quint16 width, quint16 height)
{
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // Offset 0 holds SOI, so a found SOF0 is past it; -1 means there is no baseline frame header.
    EXPECT_GT(sof, 0);
    // After the marker come a two-byte length and one precision byte, so the height sits at
    // offsets 5 and 6 and the width at 7 and 8, each big-endian.
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

} // namespace

// Base64 turns each 3 bytes into 4 characters, so a 76-character line holds 57 bytes. 5700 bytes
// give exactly 100 full lines ending in CR LF, while 5701, 5702 and 5703 add a 4-character last
// line with two, one or no '=' signs.
TEST(PhotoCodec, EncodedFileFollowsTheLineRule)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *name;
        QByteArray bytes;
        qsizetype fullLines;
        const char *lastLine; // empty: the value ends with CR LF
    } cases[] = {
        {"5700 bytes, comment padded", jpegWithCommentOfSize(5700), 100, ""},
        {"5701 bytes, comment padded", jpegWithCommentOfSize(5701), 100, "=="},
        {"5700 bytes, trailer padded", jpegWithTrailerOfSize(5700), 100, ""},
        {"5701 bytes, trailer padded", jpegWithTrailerOfSize(5701), 100, "=="},
        {"5702 bytes", jpegWithCommentOfSize(5702), 100, "="},
        {"5703 bytes", jpegWithCommentOfSize(5703), 100, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, QStringLiteral("photo.jpg"), c.bytes);
        QString value = QStringLiteral("previous");
        QString error;
        ASSERT_TRUE(encodePhotoFile(path, &value, &error)) << error.toStdString();

        const QStringList lines = value.split(QStringLiteral("\r\n"));
        // A trailing CR LF leaves an empty last piece after the split, so both kinds of ending
        // give fullLines + 1 pieces.
        ASSERT_EQ(lines.size(), c.fullLines + 1);
        for (qsizetype i = 0; i < c.fullLines; ++i)
            ASSERT_EQ(lines[i].size(), 76) << "line " << i;
        const QString last = lines.last();
        const QString lastKind = QString::fromLatin1(c.lastLine);
        if (lastKind.isEmpty()) {
            EXPECT_TRUE(value.endsWith(QStringLiteral("\r\n")));
            EXPECT_TRUE(last.isEmpty());
        } else {
            EXPECT_FALSE(value.endsWith(QLatin1Char('\n')));
            EXPECT_EQ(last.size(), 4);
            if (lastKind == QStringLiteral("1"))
                EXPECT_FALSE(last.endsWith(QLatin1Char('=')));
            else
                EXPECT_TRUE(last.endsWith(lastKind));
        }
        EXPECT_FALSE(value.contains(QLatin1Char('\n') + QString(QLatin1Char('\n'))));
        // The file's own bytes, whole.
        EXPECT_EQ(decodePhotoValue(value), c.bytes);
        EXPECT_EQ(detectImageFormat(decodePhotoValue(value)), QStringLiteral("JPEG"));
    }
}

TEST(PhotoCodec, BadFilesGiveAnErrorAndKeepTheValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray jpeg = makeJpeg(256, 256);
    const char pngHeader[] = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0";
    const QByteArray png(pngHeader, sizeof pngHeader - 1);
    struct Case {
        const char *name;
        QByteArray bytes;     // null: no file at all
        const char *errorHas; // a word the reason must contain
    } cases[] = {
        {"missing file", QByteArray(), "absent.jpg"},
        {"empty file", QByteArray(""), "empty"},
        {"png data", png, "JPEG"},
        {"plain text", QByteArray("just some text, not a picture\r\n"), "JPEG"},
        {"only SOI", QByteArray("\xFF\xD8", 2), "JPEG"},
        {"cut in the header", jpeg.left(100), "JPEG"},
        {"cut in the image data", jpeg.left(jpeg.size() / 2), "Premature end"},
        {"cut before the last rows", jpeg.left(jpeg.size() - 200), "Premature end"},
        {"declares 60000 x 60000", withDeclaredSize(makeJpeg(8, 8), 60000, 60000), "60000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null byte array means no file is written, and the reason must name the absent file;
        // QByteArray("") is empty but not null, so the empty-file case does write a file.
        const QString path = c.bytes.isNull() ? dir.filePath(QStringLiteral("absent.jpg"))
                                              : writeFile(dir, QStringLiteral("bad.jpg"), c.bytes);
        QString value = QStringLiteral("previous");
        QString error;
        EXPECT_FALSE(encodePhotoFile(path, &value, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.errorHas))) << error.toStdString();
        EXPECT_EQ(value, QStringLiteral("previous"));
    }
}

TEST(PhotoCodec, LargerRealJpegIsAccepted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // At 640 by 480 and quality 90 the file is far larger than the 5700-byte cases, and the round
    // trip must still be exact.
    const QByteArray jpeg = makeJpeg(640, 480, 90);
    QString value;
    QString error;
    ASSERT_TRUE(encodePhotoFile(writeFile(dir, QStringLiteral("big.jpeg"), jpeg), &value, &error))
        << error.toStdString();
    EXPECT_EQ(decodePhotoValue(value), jpeg);
}

TEST(PhotoCodec, LenientDecodeSkipsEverythingOutsideTheAlphabet)
{
    const QByteArray bytes = jpegWithCommentOfSize(1000);
    // photoValueFromBytes gives the line-broken form. 1000 bytes leave one byte over a multiple of
    // 3, so the value ends in '==' and the unpadded variant really differs from it.
    const QString value = photoValueFromBytes(bytes);

    QString noBreaks = value;
    noBreaks.remove(QStringLiteral("\r\n"));
    QString spaced;
    // After every fifth character, at i = 4, 9, 14 and so on, a separator is added: even i = 4
    // gets a tab and line feed, odd i = 9 gets a space.
    for (qsizetype i = 0; i < noBreaks.size(); ++i) {
        spaced += noBreaks[i];
        if (i % 5 == 4)
            spaced += (i % 2 ? QStringLiteral(" ") : QStringLiteral("\t\n"));
    }
    QString unpadded = noBreaks;
    unpadded.remove(QLatin1Char('='));
    const QString lfOnly = QString(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Characters outside the base64 alphabet before and after the value, plus a stray '=' and a
    // NUL at the end, must all be skipped.
    const QString withJunk = QStringLiteral("  *") + value + QStringLiteral("=\x00!");

    for (const QString &v : {value, noBreaks, spaced, unpadded, lfOnly, withJunk}) {
        SCOPED_TRACE(v.left(40).toStdString());
        EXPECT_EQ(decodePhotoValue(v), bytes);
    }
}

TEST(PhotoCodec, DecodeDropsLeftoverBits)
{
    // Four characters carry 24 bits, which is three bytes; three characters carry 18 bits, enough
    // for two bytes, and the 2 bits left over are dropped.
    EXPECT_EQ(decodePhotoValue(QStringLiteral("TWFu")), QByteArray("Man"));
    EXPECT_EQ(decodePhotoValue(QStringLiteral("TWE=")), QByteArray("Ma"));
    EXPECT_EQ(decodePhotoValue(QStringLiteral("TWE")), QByteArray("Ma"));
    // Two characters give 12 bits, which is one byte; a single character's 6 bits make no byte at
    // all.
    EXPECT_EQ(decodePhotoValue(QStringLiteral("TQ")), QByteArray("M"));
    EXPECT_EQ(decodePhotoValue(QStringLiteral("T")), QByteArray());
    EXPECT_EQ(decodePhotoValue(QString()), QByteArray());
    EXPECT_EQ(decodePhotoValue(QStringLiteral("T=W=F=u")), QByteArray("Man"));
    // Characters beyond ASCII are skipped, also those whose low byte is a base64 letter.
    EXPECT_EQ(decodePhotoValue(QString::fromUtf16(u"T\u0141W\uFF21F\u00C1u\u0100")),
              QByteArray("Man"));
}

TEST(PhotoCodec, detectImageFormat)
{
    // Signatures cut short give no format: two SOI bytes alone, the first four PNG bytes, 'GIF8'
    // without its version letters, a lone 'B' and empty data. A RIFF/WEBP header is not among the
    // detected formats.
    const std::pair<QByteArray, const char *> cases[] = {
        {QByteArray("\xFF\xD8\xFF\xE0", 4), "JPEG"},
        {QByteArray("\x89PNG\r\n\x1A\n\0\0", 10), "PNG"},
        {QByteArray("GIF87a...."), "GIF"},
        {QByteArray("GIF89a...."), "GIF"},
        {QByteArray("BM\x36\0\0\0", 6), "BMP"},
        {QByteArray("\xFF\xD8", 2), ""},
        {QByteArray("\x89PNG", 4), ""},
        {QByteArray("GIF8"), ""},
        {QByteArray("B"), ""},
        {QByteArray(), ""},
        {QByteArray("RIFF....WEBP"), ""},
    };
    for (const auto &[bytes, format] : cases) {
        SCOPED_TRACE(format);
        EXPECT_EQ(detectImageFormat(bytes), QString::fromLatin1(format));
    }
}

TEST(PhotoCodec, RandomTextIsNoImage)
{
    // Fifty seeded strings of 200 printable ASCII characters (0x20 plus 0 to 0x5E) join three
    // fixed sentences, and none may decode to bytes with an image signature.
    QRandomGenerator rng(7);
    QStringList texts = {QStringLiteral("This is not a photo at all!"),
                         QStringLiteral("Hello, world"), QStringLiteral("---")};
    for (int i = 0; i < 50; ++i) {
        QString s;
        for (int k = 0; k < 200; ++k)
            s += QChar(char16_t(0x20 + rng.bounded(0x5F)));
        texts << s;
    }
    for (const QString &t : texts) {
        SCOPED_TRACE(t.left(40).toStdString());
        EXPECT_TRUE(detectImageFormat(decodePhotoValue(t)).isEmpty());
    }
}
