#pragma once
// The search box above the list: the list follows the text a moment after the last
// keystroke; Return or its magnifier searches at once, Escape empties it, and an
// emptied box shows the whole list again.
#include <QLineEdit>

class QTimer;

class SearchEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit SearchEdit(QWidget *parent = nullptr);

    // How long the box waits after a keystroke before it searches.
    static constexpr int kTypingPauseMs = 150;

Q_SIGNALS:
    // The text to search for; empty for the whole list.
    void searchRequested(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void searchNow();

    QTimer *m_typingPause = nullptr;
    QString m_searched;
};
