#include "gui/SearchEdit.h"

#include <QAction>
#include <QKeyEvent>

SearchEdit::SearchEdit(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("searchEdit"));
    QAction *searchAction =
        addAction(QIcon(QStringLiteral(":/icons/search.svg")), QLineEdit::TrailingPosition);
    searchAction->setObjectName(QStringLiteral("searchAction"));
    auto requestSearch = [this] { Q_EMIT searchRequested(text()); };
    connect(this, &QLineEdit::returnPressed, this, requestSearch);
    connect(searchAction, &QAction::triggered, this, requestSearch);
    // Typing alone does not search; emptying the box does.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &now) {
        if (now.isEmpty())
            Q_EMIT searchRequested(QString());
    });
}

void SearchEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        clear();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
