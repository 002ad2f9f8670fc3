#pragma once
// Language files: "{English text}translation" lines, chosen once at start.
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

class Translator
{
public:
    static Translator &instance();

    // Fills the state from the Languages folder. An empty requested name picks the
    // file that LanguageCodes.csv maps the user's language id to.
    void loadLanguage(const QString &requested, const QString &languagesFolder, quint16 languageId);
    void reset();

    QString translateText(const QString &text) const;
    // The same search over lines the caller loaded; an empty remainder is returned
    // as it is, where translateText falls back to the English text.
    static QString lookupTranslation(const QStringList &lines, const QString &key);
    // Lines of a language file: UTF-8 with an optional mark, CR LF, LF or CR.
    static bool readLanguageFile(const QString &path, QStringList *lines);

    // The folder searched, its language files, and the one loaded (name without
    // ".lang.txt", its path and lines); empty when English stays.
    const QString &languagesFolder() const { return m_languagesFolder; }
    const QStringList &languageFiles() const { return m_languageFiles; }
    const QString &languageName() const { return m_languageName; }
    const QString &languageFilePath() const { return m_languageFilePath; }
    const QStringList &translationLines() const { return m_translationLines; }

private:
    QString m_languagesFolder;
    QStringList m_languageFiles;
    QString m_languageName;
    QString m_languageFilePath;
    QStringList m_translationLines;
    // First line of each key, cut after its first "}", as a linear scan would find it.
    QHash<QString, QString> m_index;
};

#include "common/TextNoop.h"

// The locale of a language file's name ("German" de, "PortugueseBrazil" pt_BR), for the
// toolkit's own texts and the list's order; English for an empty or unknown name.
QLocale languageLocale(const QString &languageName);

// A language file's name as the language calls itself ("German" Deutsch, "PortugueseBrazil"
// Português (Brasil)); the name itself for a language the table does not know.
QString languageOwnName(const QString &languageName);

// Translation of a text the user is about to see.
QString translateText(const QString &text);

// The translation of a pattern with its "%s" replaced by value (the language files
// carry the placeholder where each language puts it).
QString translateText(const QString &pattern, const QString &value);

// The translation of a pattern with its successive "%s" replaced by the values in
// order (a language may reorder the words around them, not the values themselves).
// A placeholder without a value becomes empty.
QString translateText(const QString &pattern, const QStringList &values);
