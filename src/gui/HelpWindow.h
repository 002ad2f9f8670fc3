#pragma once
// The help page in a window of the program, for desktops where no browser opens it.
#include <QDialog>
#include <QUrl>

class QTextBrowser;

class HelpWindow : public QDialog
{
    Q_OBJECT
public:
    explicit HelpWindow(const QUrl &page, QWidget *parent = nullptr);
    QTextBrowser *browser() const { return m_browser; }

private:
    QTextBrowser *m_browser;
};
