/*
 * Shows the given page in a resizable top-level dialog holding a text browser and a Close button.
 */
#include "gui/HelpWindow.h"

#include "i18n/Translator.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(const QUrl &page, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinMaxButtonsHint)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(translateText(QStringLiteral("Help")));
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    m_browser->setAccessibleName(translateText(QStringLiteral("Help")));
    // Links to other sites go to the browser when there is one; the page's own anchors
    // stay here.
    m_browser->setOpenExternalLinks(true);
    m_browser->setSource(page);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(translateText(QStringLiteral("Close")));
    // The button box's rejected signal closes the window.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addWidget(buttons);
    const int line = fontMetrics().lineSpacing();
    // The size is counted in lines of the dialog's font, so the window grows with larger fonts; at
    // a 16-pixel line spacing it is 640 by 512.
    resize(line * 40, line * 32);
}
