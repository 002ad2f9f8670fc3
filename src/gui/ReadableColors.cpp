/*
 * Works out how readable one colour is on another, using sRGB relative luminance and the contrast
 * ratio built on it. withContrast moves a colour toward black or white in 5% steps until it
 * reaches the ratio asked for. errorTextColor, withReadablePlaceholders and the focus and outline
 * colours all rely on it. showAsErrorText attaches an ErrorTextKeeper child to a widget; the
 * keeper re-applies the red whenever the widget's palette changes.
 */
#include "gui/ReadableColors.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

namespace
{

double channel(double value)
{
    // Turns a gamma-encoded sRGB channel into linear light: for example, 0.5 becomes about 0.214.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

QColor mixed(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// The red the error text starts from: the usual dark red on light backgrounds, a
// light red on dark ones; withContrast then goes as far as the background needs.
const QColor kErrorOnLight(0xb0, 0x1c, 0x1c);
const QColor kErrorOnDark(0xff, 0x8a, 0x80);

// Keeps a widget's WindowText in the error red of whatever palette it inherits.
class ErrorTextKeeper : public QObject
{
public:
    // Parented to the widget, so it is destroyed with it; showAsErrorText finds it again by its
    // object name.
    explicit ErrorTextKeeper(QWidget *widget) : QObject(widget)
    {
        setObjectName(QStringLiteral("errorTextKeeper"));
        apply(widget);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // setPalette in apply raises a PaletteChange of its own, and m_applying keeps that event
        // from starting apply again.
        if (event->type() == QEvent::PaletteChange && !m_applying)
            apply(static_cast<QWidget *>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    void apply(QWidget *widget)
    {
        m_applying = true;
        QPalette palette = widget->palette();
        const QColor red = errorTextColor(palette);
        // Only a red that differs is written, so a palette already in red causes no further change
        // event.
        if (palette.color(QPalette::WindowText) != red) {
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                palette.setColor(group, QPalette::WindowText, red);
            widget->setPalette(palette);
        }
        m_applying = false;
    }

    bool m_applying = false;
};

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Adding 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withContrast(const QColor &color, const QColor &background, double ratio)
{
    // Towards whichever end lies further from the background.
    const QColor end = luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    QColor result = color.toRgb();
    result.setAlpha(255);
    // Each step mixes the original colour 5% further toward the end colour; if no step reaches the
    // ratio, step 20 returns pure black or white.
    for (int step = 1; step <= 20 && contrastRatio(result, background) < ratio; ++step)
        result = mixed(color.toRgb(), end, step / 20.0);
    return result;
}

QColor errorTextColor(const QPalette &palette)
{
    const QColor background = palette.color(QPalette::Window);
    const QColor start = luminance(background) > 0.18 ? kErrorOnLight : kErrorOnDark;
    return withContrast(start, background, kTextContrast);
}

QPalette withReadablePlaceholders(QPalette palette)
{
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor base = palette.color(group, QPalette::Base);
        QColor placeholder = palette.color(group, QPalette::PlaceholderText);
        // A see-through placeholder is drawn over the field: judge it as it shows.
        if (placeholder.alpha() < 255)
            placeholder = mixed(base, placeholder, placeholder.alphaF());
        palette.setColor(group, QPalette::PlaceholderText,
                         withContrast(placeholder, base, kTextContrast));
    }
    return palette;
}

void showAsErrorText(QWidget *widget, bool error)
{
    QObject *keeper =
        widget->findChild<QObject *>(QStringLiteral("errorTextKeeper"), Qt::FindDirectChildrenOnly);
    if (error && !keeper) {
        widget->installEventFilter(new ErrorTextKeeper(widget));
    } else if (!error && keeper) {
        delete keeper;
        widget->setPalette(QPalette());
    }
}
