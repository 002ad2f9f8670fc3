#pragma once
// Colours that stay readable on the palette in use, light or dark: the red of error
// text, placeholders and the focus frame are worked out from the background they are
// drawn on rather than fixed, and reach the contrast WCAG 2 asks of text (4.5:1) and
// of a control's outline (3:1).
#include <QColor>
#include <QPalette>

class QWidget;

constexpr double kTextContrast = 4.5;
constexpr double kOutlineContrast = 3.0;

// The WCAG 2 contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// `color` moved towards black on a light background, towards white on a dark one,
// just far enough to reach `ratio` against `background`.
QColor withContrast(const QColor &color, const QColor &background, double ratio);

// The red of error text on the palette's window background.
QColor errorTextColor(const QPalette &palette);

// The palette with its placeholder text readable on its fields (the disabled state
// keeps its own, as disabled text may be faint).
QPalette withReadablePlaceholders(QPalette palette);

// Draws `widget`'s text (its WindowText) in the error red, and again whenever its
// palette changes, so that a switch to a dark desktop keeps the text readable; false
// gives it back the colour it inherits.
void showAsErrorText(QWidget *widget, bool error = true);
