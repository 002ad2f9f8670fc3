#include "gui/ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void installToolkitTranslation(const QString &languageName)
{
    static const struct {
        const char *language;
        const char *locale;
    } locales[] = {
        {"German", "de"},
        {"French", "fr"},
        {"Spanish", "es"},
        {"Turkish", "tr"},
        {"Italian", "it"},
        {"Dutch", "nl"},
        {"PortugueseBrazil", "pt_BR"},
        {"Polish", "pl"},
        {"Russian", "ru"},
        {"Czech", "cs"},
        {"Hungarian", "hu"},
        {"Japanese", "ja"},
        {"Korean", "ko"},
        {"Ukrainian", "uk"},
        {"ChineseSimplified", "zh_CN"},
        {"ChineseTraditional", "zh_TW"},
    };
    for (const auto &entry : locales) {
        if (languageName != QLatin1String(entry.language))
            continue;
        auto *translator = new QTranslator(qApp);
        if (translator->load(QLocale(QString::fromLatin1(entry.locale)), QStringLiteral("qtbase"),
                             QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
        return;
    }
}
