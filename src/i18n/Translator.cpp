/*
 * Loads one language file into the Translator singleton and answers lookups of English texts
 * against it, with helpers that fill "%s" placeholders and give a language file's locale and
 * native name. loadLanguage has to run before anything is translated: it resets all state, lists
 * the folder's language files, resolves an empty request through LanguageCodes.csv, reads the
 * chosen file and indexes its "{key}translation" lines. translateText then uses that index for
 * texts without a closing brace and a linear scan otherwise, returning the English text whenever
 * no file is loaded or the translation is missing or empty. The free translateText functions all
 * go through the same instance.
 */
#include "i18n/Translator.h"

#include "common/TextUtil.h"
#include "text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

Translator &Translator::instance()
{
    // A function-local static, constructed on the first call and shared by every later caller.
    static Translator translator;
    return translator;
}

QString translateText(const QString &text)
{
    return Translator::instance().translateText(text);
}

void Translator::reset()
{
    m_languagesFolder.clear();
    m_languageFiles.clear();
    m_languageName.clear();
    m_languageFilePath.clear();
    m_translationLines.clear();
    m_index.clear();
}

bool Translator::readLanguageFile(const QString &path, QStringList *lines)
{
    // Cleared first, so a caller never keeps stale lines when the read fails.
    lines->clear();
    // Only a regular file is read: a FIFO of that name would wait for a writer forever.
    QByteArray bytes;
    if (!readWholeFile(path, &bytes, nullptr))
        return false;
    // A leading UTF-8 byte-order mark is dropped so that it does not become part of the first line
    // and spoil its key.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Invalid sequences become U+FFFD: a damaged line cannot match any key, the rest works.
    *lines = splitLines(QString::fromUtf8(bytes));
    return true;
}

namespace
{

QStringList readCodesFile(const QString &path)
{
    QByteArray bytes;
    if (!readWholeFile(path, &bytes, nullptr))
        return {};
    // Unlike a language file, the codes file may be UTF-8 or UTF-16 in either byte order, chosen
    // by its leading mark; without a mark its bytes are read as Latin-1, so every byte decodes to
    // some character.
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    else
        text = QString::fromLatin1(bytes);
    return splitLines(text);
}

bool isPlainFileName(const QString &name)
{
    // True only for a bare name: not empty, no slash, neither "." nor "..", and no NUL character.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

bool equalsAsciiCaseInsensitive(const QString &a, const QString &b)
{
    // The sizes are compared first, so strings of different length are unequal without
    // upper-casing either of them.
    return a.size() == b.size() && toAsciiUpper(a) == toAsciiUpper(b);
}

} // namespace

void Translator::loadLanguage(const QString &requested, const QString &languagesFolder,
                              quint16 languageId)
{
    // Everything is cleared before any check, so each early return below leaves no file loaded and
    // translateText hands back English texts unchanged; the folder path is still recorded even
    // when it does not exist.
    reset();
    m_languagesFolder = languagesFolder;
    const QDir dir(m_languagesFolder);
    if (m_languagesFolder.isEmpty() || !dir.exists())
        return;
    // Regular files only (QDir::System would add FIFOs, sockets and devices).
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*lang.txt")}, QDir::Files | QDir::Hidden, QDir::Name);
    // The pattern also admits hidden files and names with no dot before "lang.txt"; entries come
    // in name order.
    for (const QFileInfo &fi : entries) {
        if (fi.isFile())
            m_languageFiles.append(fi.fileName());
    }

    QString name = requested;
    // When the request is empty after trimControlChars, the name is cleared and looked up through
    // the codes file instead.
    if (trimControlChars(name).isEmpty()) {
        name.clear();
        const QString codes = dir.filePath(QStringLiteral("LanguageCodes.csv"));
        QString candidate;
        if (QFileInfo::exists(codes)) {
            const QString id = QString::number(languageId);
            // Each line is "id,file name"; lines without a comma are skipped and the first whose
            // trimmed id equals languageId in decimal wins, so for id 42 a line "42, Foo.lang.txt"
            // gives the candidate "Foo.lang.txt".
            for (const QString &line : readCodesFile(codes)) {
                const qsizetype comma = line.indexOf(QLatin1Char(','));
                if (comma < 0)
                    continue;
                if (trimControlChars(line.left(comma)) == id) {
                    candidate = trimControlChars(line.mid(comma + 1));
                    break;
                }
            }
        }
        if (!candidate.isEmpty()) {
            // The candidate is used only if it matches a listed file, and then with that file's
            // own spelling; otherwise name stays empty, the plain-name check returns, and English
            // stays.
            for (const QString &file : std::as_const(m_languageFiles)) {
                if (equalsAsciiCaseInsensitive(file, candidate)) {
                    name = file;
                    break;
                }
            }
        }
    }
    // The name comes from settings.ini: it names a file in the folder, never a path
    // that leads out of it.
    if (!isPlainFileName(name))
        return;
    const QString path = m_languagesFolder + QLatin1Char('/') + name;
    if (!QFileInfo(path).isFile())
        return;
    QStringList lines;
    if (!readLanguageFile(path, &lines))
        return;
    // For "German.lang.txt" the language name is "German"; a file the pattern admitted without
    // ".lang.txt" gets an empty name but still loads.
    const qsizetype dot = name.indexOf(QLatin1String(".lang.txt"));
    m_languageName = dot >= 0 ? name.left(dot) : QString();
    m_languageFilePath = path;
    m_translationLines = lines;
    // Only lines that start with "{" and hold a "}" are entries. The key ends at the first "}",
    // and an earlier line for a key is kept, so a repeated key later in the file never overrides
    // it.
    for (const QString &line : std::as_const(m_translationLines)) {
        if (!line.startsWith(QLatin1Char('{')))
            continue;
        const qsizetype close = line.indexOf(QLatin1Char('}'));
        if (close < 0)
            continue;
        const QString key = line.mid(1, close - 1);
        if (!m_index.contains(key))
            m_index.insert(key, line.mid(close + 1));
    }
}

QString Translator::translateText(const QString &text) const
{
    if (m_languageFilePath.isEmpty())
        return text;
    // A text holding "}" cannot be an index key, because every key stops at its first closing
    // brace.
    if (!text.contains(QLatin1Char('}'))) {
        const auto it = m_index.constFind(text);
        // An empty translation counts as missing, so the English text is shown.
        if (it == m_index.constEnd() || it->isEmpty())
            return text;
        return *it;
    }
    // A text with a brace of its own cannot use the index; scan as the file reads.
    const QString key = QLatin1Char('{') + text + QLatin1Char('}');
    // Lines are scanned in file order and the first that starts with the braced text decides.
    for (const QString &line : m_translationLines) {
        if (line.startsWith(key)) {
            const QString rest = line.mid(line.indexOf(QLatin1Char('}')) + 1);
            return rest.isEmpty() ? text : rest;
        }
    }
    return text;
}

QString Translator::lookupTranslation(const QStringList &lines, const QString &key)
{
    const QString wanted = QLatin1Char('{') + key + QLatin1Char('}');
    for (const QString &line : lines) {
        if (line.startsWith(wanted))
            return line.mid(line.indexOf(QLatin1Char('}')) + 1);
    }
    // With no matching line the key comes back unchanged.
    return key;
}

QString translateText(const QString &pattern, const QString &value)
{
    // Every "%s" receives the same value, so a translation that uses the placeholder twice shows
    // the value twice.
    return translateText(pattern).replace(QLatin1String("%s"), value);
}

QString translateText(const QString &pattern, const QStringList &values)
{
    // One pass, so that a value holding "%s" itself is never filled in turn.
    const QString translated = translateText(pattern);
    QString result;
    result.reserve(translated.size());
    qsizetype next = 0;
    qsizetype from = 0;
    // Searching always runs over the translated pattern, never over result, so inserted values are
    // never scanned; the pattern "%s of %s" with values {"3"} gives "3 of ".
    for (qsizetype at = translated.indexOf(QLatin1String("%s")); at >= 0;
         at = translated.indexOf(QLatin1String("%s"), from)) {
        result += QStringView(translated).mid(from, at - from);
        result += next < values.size() ? values.at(next) : QString();
        ++next;
        from = at + 2;
    }
    result += QStringView(translated).mid(from);
    return result;
}

QLocale languageLocale(const QString &languageName)
{
    static const struct {
        const char *language;
        const char *locale;
    } locales[] = {
        {"German", "de_DE"},
        {"French", "fr_FR"},
        {"Spanish", "es_ES"},
        {"Turkish", "tr_TR"},
        {"Italian", "it_IT"},
        {"Dutch", "nl_NL"},
        {"PortugueseBrazil", "pt_BR"},
        {"Polish", "pl_PL"},
        {"Russian", "ru_RU"},
        {"Czech", "cs_CZ"},
        {"Hungarian", "hu_HU"},
        {"Japanese", "ja_JP"},
        {"Korean", "ko_KR"},
        {"Ukrainian", "uk_UA"},
        {"ChineseSimplified", "zh_CN"},
        {"ChineseTraditional", "zh_TW"},
        {"Swedish", "sv_SE"},
    };
    // Names are matched exactly and with case against the table; anything else, an empty name
    // included, falls back to US English.
    for (const auto &entry : locales) {
        if (languageName == QLatin1String(entry.language))
            return QLocale(QString::fromLatin1(entry.locale));
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString languageOwnName(const QString &languageName)
{
    const QLocale locale = languageLocale(languageName);
    // English files and unknown names both map to an English locale, so their file name is shown
    // as it is.
    if (locale.language() == QLocale::English)
        return languageName;
    QString own = locale.nativeLanguageName();
    if (own.isEmpty())
        return languageName;
    // Lists show the names as words of their own, capitalised as a list starts.
    own = locale.toUpper(own.left(1)) + own.mid(1);
    // A file for one country of a language names the country too; a file for the whole
    // language does not ("español de España" is "Español").
    const QString country = locale.nativeTerritoryName();
    // A name that differs from the toolkit's English name for its language, as "PortugueseBrazil"
    // differs from "Portuguese", marks a file for one country and gets the country appended;
    // otherwise, when the native language name contains the country name, only its first word is
    // kept.
    if (languageName != QLocale::languageToString(locale.language()))
        own += QStringLiteral(" (") + country + QLatin1Char(')');
    else if (!country.isEmpty() && own.contains(country))
        own = own.section(QLatin1Char(' '), 0, 0);
    return own;
}
