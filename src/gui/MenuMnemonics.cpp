#include "gui/MenuMnemonics.h"

#include <QAction>
#include <QMenu>
#include <QSet>

namespace
{
// The caption as the code set it, kept beside the one with its letter.
const char *const kPlainText = "textWithoutMnemonic";
const char *const kShownText = "textWithMnemonic";
// A submenu's title already carries its letter; it is chosen again with the others.
QString withoutMnemonic(const QString &text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain += text.at(i);
    }
    return plain;
}
} // namespace

QStringList withMnemonics(const QStringList &captions)
{
    QSet<QChar> taken;
    QStringList result;
    for (const QString &caption : captions) {
        QString shown;
        bool given = false;
        for (const QChar c : caption) {
            if (!given && c.isLetterOrNumber() && !taken.contains(c.toCaseFolded())) {
                taken.insert(c.toCaseFolded());
                shown += QLatin1Char('&');
                given = true;
            }
            shown += c;
            if (c == QLatin1Char('&'))
                shown += QLatin1Char('&');
        }
        result.append(shown);
    }
    return result;
}

void giveMnemonics(QMenu *menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        QList<QAction *> items;
        QStringList plain;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // A caption changed since the last opening (a new undo step) is taken as it is.
            const QString text = action->text();
            const bool ours = action->property(kShownText).toString() == text;
            plain.append(ours             ? action->property(kPlainText).toString()
                         : action->menu() ? withoutMnemonic(text)
                                          : text);
            items.append(action);
        }
        const QStringList shown = withMnemonics(plain);
        for (qsizetype i = 0; i < items.size(); ++i) {
            items[i]->setProperty(kPlainText, plain.at(i));
            items[i]->setProperty(kShownText, shown.at(i));
            items[i]->setText(shown.at(i));
        }
    });
}
