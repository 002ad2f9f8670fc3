#pragma once
// The search box above the list: Return or its magnifier searches, Escape empties it,
// and an emptied box shows the whole list again.
#include <QLineEdit>

class SearchEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit SearchEdit(QWidget *parent = nullptr);

Q_SIGNALS:
    // The text to search for; empty for the whole list.
    void searchRequested(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
