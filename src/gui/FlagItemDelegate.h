#pragma once
// Draws a language entry of the language drop-down: its flag, then its name.
#include <QStyledItemDelegate>

class FlagItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int ItemHeight = 18;
    static constexpr int FlagSize = 16;

    // The flag picture's name for a list entry; "xx" for entries without a flag.
    static QString flagImageName(const QString &entry);
    static QPixmap flagPixmap(const QString &entry);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
