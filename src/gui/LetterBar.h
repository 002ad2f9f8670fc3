#pragma once
// The letter buttons, A to M down the left and N to Z and # down the right of the
// widget placed between them (the book row, the list and the New button).
#include <QWidget>

#include <array>

class QPushButton;

class LetterBar : public QWidget
{
    Q_OBJECT
public:
    explicit LetterBar(QWidget *parent = nullptr);

    // Places `center` between the two columns; the letter bar takes it over.
    void setCenterWidget(QWidget *center);
    QWidget *centerWidget() const { return m_center; }

    // Marks the button of `letter` (bold and large) and unmarks the others; an empty
    // letter unmarks all.
    void markLetter(const QString &letter);
    // The button of a letter ("A".."Z" or "#"), null for any other text.
    QPushButton *button(const QString &letter) const;

    // "A".."Z", then "#" for every name that starts with something else.
    static QString letterAt(int index);
    static constexpr int LetterCount = 27;

Q_SIGNALS:
    // A letter button was pressed.
    void letterChosen(const QString &letter);

private:
    std::array<QPushButton *, LetterCount> m_buttons{};
    QWidget *m_center = nullptr;
};
