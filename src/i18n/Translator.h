#pragma once
// Language files: "{English text}translation" lines, chosen once at start.
#include <QHash>
#include <QString>
#include <QStringList>

class Translator
{
public:
    static Translator &instance();

    // Fills the state from the Languages folder. An empty requested name picks the
    // file that LanguageCodes.csv maps the user's language id to.
    void LoadLanguage(const QString &requested, const QString &languagesFolder, quint16 languageId);
    void reset();

    QString TranslateText(const QString &text) const;
    // The same search over lines the caller loaded; an empty remainder is returned
    // as it is, where TranslateText falls back to the English text.
    static QString LookupTranslation(const QStringList &lines, const QString &key);
    // Lines of a language file: UTF-8 with an optional mark, CR LF, LF or CR.
    static bool ReadLanguageFile(const QString &path, QStringList *lines);

    QString LanguagesFolder;
    QStringList LanguageFiles;
    QString LanguageName;
    QString LanguageFilePath;
    QStringList TranslationLines;

private:
    // First line of each key, cut after its first "}", as a linear scan would find it.
    QHash<QString, QString> m_index;
};

// Marks an English text in a table that is translated later, when it is shown;
// the language-file check finds every text through this marker or TranslateText.
#define TEXT_NOOP(text) text

// Translation of a text the user is about to see.
QString TranslateText(const QString &text);
