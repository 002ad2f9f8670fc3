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
    // Shows a picture read from a file in any format the image readers know; false with
    // the reason.
    bool showFile(const QString &path, QString *error);

    // The stored form of an image file: a JPEG or PNG as its own bytes, any other format
    // the image readers know converted to PNG. False with a readable reason.
    static bool photoValueFromFile(const QString &path, QString *value, QString *error);
    // "Images (*.jpg *.png ...)|..." for the open dialog: every format the readers know.
    static QStringList openFilter();

    // The bytes behind the picture shown and their format, for Save Image.
    const QByteArray &pictureBytes() const { return m_bytes; }
    bool isPlaceholder() const { return m_placeholder; }
    // The size of the picture as drawn, in proportion to the photo.
    QSize shownSize() const;
    // The hint drawn over the placeholder, in the language shown.
    void retranslate();

public Q_SLOTS:
    // Opens the photo's menu below the box's middle, as Space and a screen reader's press do.
    void openMenu();

Q_SIGNALS:
    // A mouse button on the picture, or Space, Enter or the menu key while it has the
    // focus: the photo menu opens there.
    void pressed(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showImage(const QImage &image);
    QByteArray m_bytes;
    QString m_hint;
    bool m_placeholder = true;
};
