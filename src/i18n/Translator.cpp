#include "i18n/Translator.h"

#include "common/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

Translator &Translator::instance()
{
    static Translator translator;
    return translator;
}

QString TranslateText(const QString &text)
{
    return Translator::instance().TranslateText(text);
}

void Translator::reset()
{
    LanguagesFolder.clear();
    LanguageFiles.clear();
    LanguageName.clear();
    LanguageFilePath.clear();
    TranslationLines.clear();
    m_index.clear();
}

bool Translator::ReadLanguageFile(const QString &path, QStringList *lines)
{
    lines->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Invalid sequences become U+FFFD: a damaged line cannot match any key, the rest works.
    *lines = SplitLines(QString::fromUtf8(bytes));
    return true;
}

namespace {

QStringList readCodesFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    else
        text = QString::fromLatin1(bytes);
    return SplitLines(text);
}

bool equalsAsciiCaseInsensitive(const QString &a, const QString &b)
{
    return a.size() == b.size() && AsciiUpper(a) == AsciiUpper(b);
}

} // namespace

void Translator::LoadLanguage(const QString &requested, const QString &languagesFolder,
                              quint16 languageId)
{
    reset();
    LanguagesFolder = languagesFolder;
    const QDir dir(LanguagesFolder);
    if (LanguagesFolder.isEmpty() || !dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(
        {QStringLiteral("*lang.txt")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &fi : entries)
        LanguageFiles.append(fi.fileName());

    QString name = requested;
    if (TrimControl(name).isEmpty()) {
        name.clear();
        const QString codes = dir.filePath(QStringLiteral("LanguageCodes.csv"));
        QString candidate;
        if (QFileInfo::exists(codes)) {
            const QString id = QString::number(languageId);
            for (const QString &line : readCodesFile(codes)) {
                const qsizetype comma = line.indexOf(QLatin1Char(','));
                if (comma < 0)
                    continue;
                if (TrimControl(line.left(comma)) == id) {
                    candidate = TrimControl(line.mid(comma + 1));
                    break;
                }
            }
        }
        if (!candidate.isEmpty()) {
            for (const QString &file : std::as_const(LanguageFiles)) {
                if (equalsAsciiCaseInsensitive(file, candidate)) {
                    name = file;
                    break;
                }
            }
        }
    }
    if (name.isEmpty())
        return;
    const QString path = LanguagesFolder + QLatin1Char('/') + name;
    if (!QFileInfo(path).isFile())
        return;
    QStringList lines;
    if (!ReadLanguageFile(path, &lines))
        return;
    const qsizetype dot = name.indexOf(QLatin1String(".lang.txt"));
    LanguageName = dot >= 0 ? name.left(dot) : QString();
    LanguageFilePath = path;
    TranslationLines = lines;
    for (const QString &line : std::as_const(TranslationLines)) {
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

QString Translator::TranslateText(const QString &text) const
{
    if (LanguageFilePath.isEmpty())
        return text;
    if (!text.contains(QLatin1Char('}'))) {
        const auto it = m_index.constFind(text);
        if (it == m_index.constEnd() || it->isEmpty())
            return text;
        return *it;
    }
    // A text with a brace of its own cannot use the index; scan as the file reads.
    const QString key = QLatin1Char('{') + text + QLatin1Char('}');
    for (const QString &line : TranslationLines) {
        if (line.startsWith(key)) {
            const QString rest = line.mid(line.indexOf(QLatin1Char('}')) + 1);
            return rest.isEmpty() ? text : rest;
        }
    }
    return text;
}

QString Translator::LookupTranslation(const QStringList &lines, const QString &key)
{
    const QString wanted = QLatin1Char('{') + key + QLatin1Char('}');
    for (const QString &line : lines) {
        if (line.startsWith(wanted))
            return line.mid(line.indexOf(QLatin1Char('}')) + 1);
    }
    return key;
}
