/*
 * Steps the label's point size down by one from its rounded current size until the text's width
 * fits the label's width, and stops at 1.
 */
#include "gui/FitLabelFont.h"

#include <QFontMetrics>
#include <QLabel>

void FitLabelFont(QLabel *label)
{
    QFont font = label->font();
    int size = qRound(font.pointSizeF());
    if (size <= 1)
        return;
    QFont measuring = font;
    while (size > 1) {
        measuring.setPointSize(size);
        if (QFontMetrics(measuring).horizontalAdvance(label->text()) <= label->width())
            break;
        --size;
    }
    font.setPointSize(size);
    label->setFont(font);
}
