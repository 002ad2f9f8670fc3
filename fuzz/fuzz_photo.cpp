// Photos: the stored base64 form, the format sniffing, Qt's image readers under the
// window's allocation limit, and the JPEG check of a photo file.
#include "FuzzCommon.h"
#include "contact/PhotoCodec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ensureFuzzApp();
    // The same limit as the window sets at start (megabytes).
    QImageReader::setAllocationLimit(256);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);

    // The input as a stored value, and as the image bytes themselves.
    const QByteArray decoded = decodePhotoValue(QString::fromLatin1(bytes));
    FUZZ_CHECK(decodePhotoValue(photoValueFromBytes(bytes)) == bytes);

    for (const QByteArray *image : {&bytes, &decoded}) {
        const QString format = detectImageFormat(*image);
        QBuffer buffer;
        buffer.setData(*image);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format.isEmpty() ? QByteArray() : format.toLatin1());
        const QImage img = reader.read();
        if (!img.isNull())
            FUZZ_CHECK(qint64(img.sizeInBytes()) <= 256ll * 1024 * 1024);
    }

    const QString path = fuzzScratchDir() + QStringLiteral("/photo.jpg");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        file.close();
        QString value, error;
        if (encodePhotoFile(path, &value, &error))
            FUZZ_CHECK(decodePhotoValue(value) == bytes);
        else
            FUZZ_CHECK(!error.isEmpty());
    }
    return 0;
}
