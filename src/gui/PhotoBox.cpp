#include "gui/PhotoBox.h"

#include "contact/PhotoCodec.h"
#include "gui/ReadableColors.h"
#include "i18n/Translator.h"

#include <QAccessibleWidget>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace
{
const char *const kFormats[] = {"jpeg", "png", "gif", "bmp"};
constexpr int kBoxSize = 108;

// To a screen reader the box is what it is to the eye and the keyboard: a button that
// opens the photo's menu.
class PhotoBoxAccessible : public QAccessibleWidget
{
public:
    explicit PhotoBoxAccessible(PhotoBox *box) : QAccessibleWidget(box, QAccessible::Button) {}

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            static_cast<PhotoBox *>(widget())->openMenu();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *photoBoxAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("PhotoBox") && object && object->isWidgetType())
        return new PhotoBoxAccessible(static_cast<PhotoBox *>(object));
    return nullptr;
}

// The size a picture of `size` takes inside the box, proportions kept.
QSize fitted(const QSize &size)
{
    if (size.isEmpty())
        return {kBoxSize, kBoxSize};
    return size.scaled(kBoxSize, kBoxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool readImage(const QByteArray &bytes, QImage *image, QByteArray *format, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    *image = reader.read();
    if (image->isNull()) {
        *error = reader.errorString();
        return false;
    }
    *format = reader.format().toLower();
    return true;
}
} // namespace

PhotoBox::PhotoBox(QWidget *parent) : QLabel(parent)
{
    setFixedSize(kBoxSize, kBoxSize);
    setAlignment(Qt::AlignCenter);
    setObjectName(QStringLiteral("photoBox"));
    // Reached with Tab like any field; Space, Enter or the menu key open its menu.
    setFocusPolicy(Qt::StrongFocus);
    static const bool accessible = (QAccessible::installFactory(photoBoxAccessible), true);
    (void)accessible;
    retranslate();
    showPlaceholder();
}

void PhotoBox::openMenu()
{
    Q_EMIT pressed(mapToGlobal(rect().center()));
}

void PhotoBox::retranslate()
{
    m_hint = translateText(QStringLiteral("Click to add a photo"));
    setAccessibleName(translateText(QStringLiteral("Photo")));
    setToolTip(m_placeholder ? m_hint : QString());
    update();
}

void PhotoBox::showImage(const QImage &image)
{
    // Whole and in proportion: a portrait stays a portrait, centred in the box.
    setPixmap(QPixmap::fromImage(
        image.scaled(fitted(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    setToolTip(QString());
}

QSize PhotoBox::shownSize() const
{
    return pixmap().isNull() ? QSize() : pixmap().deviceIndependentSize().toSize();
}

void PhotoBox::showPlaceholder()
{
    QFile f(QStringLiteral(":/person.png"));
    m_bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    m_placeholder = true;
    setPixmap(QPixmap(QStringLiteral(":/person.png"))
                  .scaled(kBoxSize, kBoxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    setToolTip(m_hint);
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
        // Decoded straight to the size it is shown at: a JPEG is then decoded at a
        // fraction of its size, and a 2 MB photo shows in a few milliseconds instead of
        // some 80 when a contact is picked. The stored bytes stay as they are.
        const QSize full = reader.size();
        if (full.isValid())
            reader.setScaledSize(fitted(full));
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
    QImage image;
    QByteArray format;
    QString why;
    if (!readImage(bytes, &image, &format, &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    m_bytes = bytes;
    m_placeholder = false;
    showImage(image);
    return true;
}

bool PhotoBox::photoValueFromFile(const QString &path, QString *value, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    const QString kind = detectImageFormat(bytes);
    // A JPEG goes through the full check of its data, and is kept byte for byte.
    if (kind == QLatin1String("JPEG"))
        return encodePhotoFile(path, value, error);
    QImage image;
    QByteArray format;
    QString why;
    if (!readImage(bytes, &image, &format, &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    if (kind == QLatin1String("PNG")) {
        *value = photoValueFromBytes(bytes);
        return true;
    }
    // Every other format becomes PNG, which every address book reads.
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG")) {
        *error = QStringLiteral("%1: cannot be converted to PNG").arg(path);
        return false;
    }
    *value = photoValueFromBytes(png);
    return true;
}

QStringList PhotoBox::openFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!patterns.contains(pattern))
            patterns.append(pattern);
    }
    std::sort(patterns.begin(), patterns.end());
    return {translateText(QStringLiteral("Images")) + QStringLiteral(" (") +
            patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

void PhotoBox::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    Q_EMIT pressed(event->globalPosition().toPoint());
    event->accept();
}

void PhotoBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Menu:
        openMenu();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void PhotoBox::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    if (m_placeholder && !m_hint.isEmpty()) {
        // The hint on a light band at the foot of the placeholder.
        QFont small = font();
        small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
        painter.setFont(small);
        const QRect band(2, height() * 2 / 3, width() - 4, height() / 3 - 2);
        QColor shade = palette().color(QPalette::Base);
        shade.setAlpha(210);
        painter.fillRect(band, shade);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(band, Qt::AlignCenter | Qt::TextWordWrap, m_hint);
    }
    if (hasFocus()) {
        // The style's own focus frame is faint (and drawn only after a Tab): a solid frame
        // in the highlight, as far from the background as an outline must be.
        const QColor frame = withContrast(palette().color(QPalette::Highlight),
                                          palette().color(QPalette::Window), kOutlineContrast);
        painter.setPen(QPen(frame, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}
