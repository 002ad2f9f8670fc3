#include "gui/PhotoBox.h"

#include "contact/PhotoCodec.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>

namespace
{
const char *const kFormats[] = {"jpeg", "png", "gif", "bmp"};
}

PhotoBox::PhotoBox(QWidget *parent) : QLabel(parent)
{
    setFixedSize(108, 108);
    setScaledContents(true);
    setObjectName(QStringLiteral("photoBox"));
    showPlaceholder();
}

void PhotoBox::showImage(const QImage &image)
{
    // Stretched to the whole area, as the picture control always did.
    setPixmap(QPixmap::fromImage(
        image.scaled(108, 108, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void PhotoBox::showPlaceholder()
{
    QFile f(QStringLiteral(":/person.png"));
    m_bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    m_placeholder = true;
    setPixmap(QPixmap(QStringLiteral(":/person.png")));
}

bool PhotoBox::showPhotoValue(const QString &value)
{
    const QByteArray bytes = decodePhotoValue(value);
    for (const char *format : kFormats) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setDecideFormatFromContent(false);
        // Decoded straight to the box's size: a JPEG is then decoded at a fraction of
        // its size, and a 2 MB photo shows in a few milliseconds instead of some 80
        // when a contact is picked. The stored bytes stay as they are.
        reader.setScaledSize(size());
        const QImage image = reader.read();
        if (!image.isNull()) {
            m_bytes = bytes;
            m_placeholder = false;
            showImage(image);
            return true;
        }
    }
    return false;
}

bool PhotoBox::showFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
    const QImage image = reader.read();
    if (image.isNull()) {
        *error = QStringLiteral("%1: %2").arg(path, reader.errorString());
        return false;
    }
    m_bytes = bytes;
    m_placeholder = false;
    showImage(image);
    return true;
}

void PhotoBox::mousePressEvent(QMouseEvent *event)
{
    Q_EMIT pressed(event->globalPosition().toPoint());
    event->accept();
}
