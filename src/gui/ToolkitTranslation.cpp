/*
 * Installs the toolkit's own translation for the chosen language from the toolkit's translations
 * folder. It skips English and empty names.
 */
#include "gui/ToolkitTranslation.h"

#include "i18n/Translator.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void installToolkitTranslation(const QString &languageName)
{
    const QLocale locale = languageLocale(languageName);
    if (languageName.isEmpty() || locale.language() == QLocale::English)
        return;
    // The application object owns the translator, so an installed one lives as long as the
    // application. A failed load deletes it.
    auto *translator = new QTranslator(qApp);
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
