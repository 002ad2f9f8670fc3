#pragma once
// Alt and a letter for every menu item: each time a menu opens, its items get the first
// letter of their caption that no item above them took (captions change with the
// language and with undo, so the letters are chosen from what is shown then).
#include <QString>
#include <QStringList>

class QMenu;

// The captions with a "&" before each one's letter; a "&" already in a caption is kept
// as a character ("Smith && Co"). A caption without a free letter or digit gets none.
QStringList withMnemonics(const QStringList &captions);

// Gives the menu's items their letters whenever it is about to show.
void giveMnemonics(QMenu *menu);
