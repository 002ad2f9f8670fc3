/*
 * A line edit that asks for a search after a pause in typing, and at once on Return, on its
 * magnifier action or when the box is emptied; Escape empties it. Every search goes through
 * searchNow, which stops a pending pause and records the text it searched, so a pause that later
 * ends on that same text searches nothing.
 */
#include "gui/SearchEdit.h"

#include "i18n/Translator.h"

#include <QAction>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>

SearchEdit::SearchEdit(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("searchEdit"));
    QAction *searchAction =
        addAction(QIcon(QStringLiteral(":/icons/search.svg")), QLineEdit::TrailingPosition);
    searchAction->setObjectName(QStringLiteral("searchAction"));
    searchAction->setText(translateText(QStringLiteral("Search")));
    // The trailing action is drawn by a tool button the line edit makes for it; giving that button
    // the action's text gives it an accessible name.
    for (QToolButton *button : findChildren<QToolButton *>()) {
        if (button->defaultAction() == searchAction)
            button->setAccessibleName(searchAction->text());
    }
    m_typingPause = new QTimer(this);
    m_typingPause->setSingleShot(true);
    m_typingPause->setInterval(kTypingPauseMs);
    connect(m_typingPause, &QTimer::timeout, this, [this] {
        // A pause on the text already shown (typed and taken back) searches nothing new.
        if (text() != m_searched)
            searchNow();
    });
    connect(this, &QLineEdit::returnPressed, this, &SearchEdit::searchNow);
    connect(searchAction, &QAction::triggered, this, &SearchEdit::searchNow);
    connect(this, &QLineEdit::textChanged, this, [this](const QString &now) {
        if (now.isEmpty())
            searchNow();
        else
            m_typingPause->start();
    });
}

void SearchEdit::searchNow()
{
    m_typingPause->stop();
    m_searched = text();
    Q_EMIT searchRequested(m_searched);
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
