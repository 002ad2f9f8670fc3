#include "contact/PhotoCodec.h"

#include <QFile>

#include <array>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

namespace
{

// Far beyond any camera, far below what a few bytes can claim (65500 x 65500).
constexpr quint64 kMaxPhotoPixels = 200'000'000;

// libjpeg reports fatal errors through error_exit, which must not return: jump back
// to the check instead of letting the library end the process.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// A file cut short only raises a warning (libjpeg pads the missing data); for a photo to be
// kept whole that is an error.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        jpegErrorExit(cinfo);
}

enum class JpegCheck { Ok, Error, TooLarge };

// Decodes the image at one eighth of its size, which reads every byte of the compressed
// data while doing little work. Only plain C objects live here because of the longjmp.
JpegCheck checkJpeg(const unsigned char *data, unsigned long size, JpegErrorManager *err,
                    quint64 *width, quint64 *height)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err->pub);
    err->pub.error_exit = jpegErrorExit;
    err->pub.emit_message = jpegEmitMessage;
    err->message[0] = '\0';
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return JpegCheck::Error;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    *width = cinfo.image_width;
    *height = cinfo.image_height;
    if (*width * *height > kMaxPhotoPixels) {
        jpeg_destroy_decompress(&cinfo);
        return JpegCheck::TooLarge;
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    const JDIMENSION rowBytes = cinfo.output_width * JDIMENSION(cinfo.output_components);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                rowBytes, 1);
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, row, 1);
    // Whatever follows the last scan line (the end marker, trailing bytes) does not
    // change the picture, so it is not read.
    jpeg_destroy_decompress(&cinfo);
    return JpegCheck::Ok;
}

constexpr int sextet(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

} // namespace

QString photoValueFromBytes(const QByteArray &bytes)
{
    const QByteArray b64 = bytes.toBase64();
    QString out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        const QByteArray line = b64.mid(i, 76);
        out += QString::fromLatin1(line);
        if (line.size() == 76)
            out += QLatin1String("\r\n");
    }
    return out;
}

bool encodePhotoFile(const QString &path, QString *value, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    if (bytes.isEmpty())
        return fail(QStringLiteral("%1 is empty, not a JPEG image").arg(path));

    JpegErrorManager err;
    quint64 width = 0, height = 0;
    switch (checkJpeg(reinterpret_cast<const unsigned char *>(bytes.constData()),
                      static_cast<unsigned long>(bytes.size()), &err, &width, &height)) {
    case JpegCheck::Error:
        return fail(QStringLiteral("%1 is not a readable JPEG image: %2")
                        .arg(path, QString::fromLocal8Bit(err.message)));
    case JpegCheck::TooLarge:
        return fail(QStringLiteral("%1 declares a picture of %2 x %3 pixels, too large for a photo")
                        .arg(path)
                        .arg(width)
                        .arg(height));
    case JpegCheck::Ok:
        break;
    }
    if (value)
        *value = photoValueFromBytes(bytes);
    return true;
}

QByteArray decodePhotoValue(const QString &value)
{
    // Written through a pointer into a buffer of the largest possible size: a 2 MB photo
    // is decoded whenever its contact is shown, and appending byte by byte was most of that.
    QByteArray out(value.size() / 4 * 3 + 3, Qt::Uninitialized);
    char *dst = out.data();
    quint32 acc = 0;
    int bits = 0;
    // A table instead of sextet()'s comparisons: on base64 text the letter, digit and
    // sign ranges follow each other at random, and the branches mispredicted.
    static constexpr auto table = [] {
        std::array<qint8, 128> t{};
        for (int c = 0; c < 128; ++c)
            t[size_t(c)] = qint8(sextet(char16_t(c)));
        return t;
    }();
    for (QChar c : value) {
        const char16_t u = c.unicode();
        const int v = u < 128 ? table[u] : -1;
        if (v < 0)
            continue;
        acc = (acc << 6) | quint32(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *dst++ = char((acc >> bits) & 0xFF);
            acc &= (1u << bits) - 1;
        }
    }
    out.truncate(dst - out.constData());
    return out;
}

QString detectImageFormat(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("JPEG");
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("PNG");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("GIF");
    if (bytes.startsWith("BM"))
        return QStringLiteral("BMP");
    return QString();
}
