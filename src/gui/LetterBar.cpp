/*
 * Builds a strip of 27 fixed-size buttons: A to M in a left column, N to Z and "#" in a right
 * column, and a stretch between them that setCenterWidget later swaps for the caller's widget. A
 * mouse press or the Alt+Shift key of a button emits letterChosen with the button's text. button()
 * finds a button by comparing that text with letterAt, and markLetter uses that lookup, so the
 * text passed around is the only link between a letter and its button.
 */
#include "gui/LetterBar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace
{

constexpr int ButtonWidth = 41;
constexpr int ButtonHeight = 25;
// Indexes 0 to 12 (A to M) form the left column, and 13 to 26 (N to Z, then "#") form the right.
constexpr int LeftColumnCount = 13;
constexpr int NormalPointSize = 8;
constexpr int MarkedPointSize = 12;

void setMarked(QPushButton *button, bool marked)
{
    QFont font = button->font();
    font.setBold(marked);
    font.setPointSize(marked ? MarkedPointSize : NormalPointSize);
    button->setFont(font);
}

} // namespace

LetterBar::LetterBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("letterBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto makeColumn = [this](int from, int to) {
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        for (int i = from; i < to; ++i) {
            const QString letter = letterAt(i);
            auto *button = new QPushButton(letter, this);
            // The names run "letterButtonA" to "letterButtonZ", then "letterButtonOther" for index
            // 26. Each shortcut takes its button's name plus "Shortcut".
            button->setObjectName(i < 26 ? QStringLiteral("letterButton") + letter
                                         : QStringLiteral("letterButtonOther"));
            button->setFixedSize(ButtonWidth, ButtonHeight);
            // Out of the Tab chain, which would otherwise pass 27 buttons on its way from
            // the list to the fields; Alt+Shift and the letter presses one from anywhere.
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QPushButton::clicked, this,
                    [this, letter] { Q_EMIT letterChosen(letter); });
            // Qt's letter keys are consecutive, so Key_A + 3 is Key_D. The "#" button at index 26
            // uses Alt+Shift+0.
            const QKeySequence keys(Qt::ALT | Qt::SHIFT |
                                    (i < 26 ? Qt::Key(Qt::Key_A + i) : Qt::Key_0));
            auto *shortcut = new QShortcut(keys, this);
            shortcut->setObjectName(button->objectName() + QLatin1String("Shortcut"));
            // The shortcut clicks the button instead of emitting directly, so key and mouse both
            // go through the one clicked connection above.
            connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
            button->setToolTip(keys.toString(QKeySequence::NativeText));
            m_buttons[i] = button;
            column->addWidget(button);
        }
        column->addStretch(1);
        return column;
    };
    row->addLayout(makeColumn(0, LeftColumnCount));
    row->addStretch(1); // the center widget takes this place
    row->addLayout(makeColumn(LeftColumnCount, LetterCount));
    // Room for one button from each column, plus 120 pixels for the center widget.
    setMinimumWidth(ButtonWidth * 2 + 120);
}

void LetterBar::setCenterWidget(QWidget *center)
{
    // The row holds the left column at item 0, the stretch or center at 1 and the right column at
    // 2.
    auto *row = static_cast<QHBoxLayout *>(layout());
    // On later calls the old center is swapped in place and deleted, so the bar owns only one
    // center at a time.
    if (m_center) {
        row->replaceWidget(m_center, center);
        delete m_center;
    } else {
        delete row->takeAt(1); // the stretch
        row->insertWidget(1, center, 1);
    }
    center->setParent(this);
    m_center = center;
}

void LetterBar::markLetter(const QString &letter)
{
    // Every button is unmarked first, so at most one stays marked. An unknown or empty letter
    // finds no button and leaves all plain.
    for (QPushButton *b : m_buttons)
        setMarked(b, false);
    if (QPushButton *b = button(letter))
        setMarked(b, true);
}

QPushButton *LetterBar::button(const QString &letter) const
{
    for (int i = 0; i < LetterCount; ++i) {
        if (letterAt(i) == letter)
            return m_buttons[i];
    }
    return nullptr;
}

QString LetterBar::letterAt(int index)
{
    // Index 0 gives "A" and 25 gives "Z"; 26 and above give "#".
    return index < 26 ? QString(QChar(u'A' + index)) : QStringLiteral("#");
}
