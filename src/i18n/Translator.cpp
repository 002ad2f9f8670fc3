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
    lines->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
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
    return splitLines(text);
}

bool equalsAsciiCaseInsensitive(const QString &a, const QString &b)
{
    return a.size() == b.size() && toAsciiUpper(a) == toAsciiUpper(b);
}

} // namespace

void Translator::loadLanguage(const QString &requested, const QString &languagesFolder,
                              quint16 languageId)
{
    reset();
    m_languagesFolder = languagesFolder;
    const QDir dir(m_languagesFolder);
    if (m_languagesFolder.isEmpty() || !dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(
        {QStringLiteral("*lang.txt")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &fi : entries)
        m_languageFiles.append(fi.fileName());

    QString name = requested;
    if (trimControlChars(name).isEmpty()) {
        name.clear();
        const QString codes = dir.filePath(QStringLiteral("LanguageCodes.csv"));
        QString candidate;
        if (QFileInfo::exists(codes)) {
            const QString id = QString::number(languageId);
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
            for (const QString &file : std::as_const(m_languageFiles)) {
                if (equalsAsciiCaseInsensitive(file, candidate)) {
                    name = file;
                    break;
                }
            }
        }
    }
    if (name.isEmpty())
        return;
    const QString path = m_languagesFolder + QLatin1Char('/') + name;
    if (!QFileInfo(path).isFile())
        return;
    QStringList lines;
    if (!readLanguageFile(path, &lines))
        return;
    const qsizetype dot = name.indexOf(QLatin1String(".lang.txt"));
    m_languageName = dot >= 0 ? name.left(dot) : QString();
    m_languageFilePath = path;
    m_translationLines = lines;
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
    if (!text.contains(QLatin1Char('}'))) {
        const auto it = m_index.constFind(text);
        if (it == m_index.constEnd() || it->isEmpty())
            return text;
        return *it;
    }
    // A text with a brace of its own cannot use the index; scan as the file reads.
    const QString key = QLatin1Char('{') + text + QLatin1Char('}');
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
    return key;
}

QString translateText(const QString &pattern, const QString &value)
{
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
