#pragma once
// The file dialogs and stock buttons of the toolkit speak the chosen language too,
// where the system ships the toolkit's translation for it.
#include <QString>

// Installs the toolkit's translation for one of our language names ("German", ...);
// does nothing for English or a language the system has no translation of.
void installToolkitTranslation(const QString &languageName);
