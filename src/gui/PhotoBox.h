#pragma once
// The 108 x 108 picture area of the details panel and the photo value it holds.
#include <QByteArray>
#include <QLabel>

class PhotoBox : public QLabel
{
    Q_OBJECT
public:
    explicit PhotoBox(QWidget *parent = nullptr);

    // Decodes a stored value and shows it; false (picture unchanged) when no
    // image reader accepts the bytes.
    bool showPhotoValue(const QString &value);
    void showPlaceholder();
    // Shows a picture read from a file by its extension; false with the reason.
    bool showFile(const QString &path, QString *error);

    // The bytes behind the picture shown and their format, for Save Image.
    const QByteArray &pictureBytes() const { return m_bytes; }
    bool isPlaceholder() const { return m_placeholder; }

Q_SIGNALS:
    void pressed(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showImage(const QImage &image);
    QByteArray m_bytes;
    bool m_placeholder = true;
};
