#include "platform/Settings.h"

#include "common/TextUtil.h"
#include "text/FileWriter.h"
#include "text/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace
{
const QString kSection = QStringLiteral("Settings");
}

Settings::Settings(const QString &path) : m_path(path) {}

bool Settings::parse(const QByteArray &bytes, QList<QPair<QString, QString>> *entries)
{
    entries->clear();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = decoder(data);
    // Binary content is no settings file, even where it happens to decode.
    if (decoder.hasError() || text.contains(QChar(0)))
        return false;
    QString section;
    for (const QString &raw : splitLines(text)) {
        const QString line = trimControlChars(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return false;
        if (section.compare(kSection, Qt::CaseInsensitive) == 0)
            entries->append({line.left(eq).trimmed(), raw.mid(raw.indexOf(QLatin1Char('=')) + 1)});
    }
    return true;
}

QByteArray Settings::serialize(const QList<QPair<QString, QString>> &entries)
{
    QString text = QLatin1Char('[') + kSection + QLatin1String("]\r\n");
    for (const auto &e : entries)
        text += e.first + QLatin1Char('=') + e.second + QLatin1String("\r\n");
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool isRegularFileOrAbsent(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() || (!info.exists() && !info.isSymLink());
}

void Settings::load()
{
    m_entries.clear();
    if (!QFileInfo::exists(m_path))
        return;
    // A FIFO, device or folder of that name is not ours to read (a FIFO would wait for
    // a writer for ever) nor to delete: the settings keep their defaults.
    if (!isRegularFileOrAbsent(m_path))
        return;
    QByteArray bytes;
    if (!readWholeFile(m_path, &bytes, nullptr)) {
        if (isRegularFileOrAbsent(m_path))
            QFile::remove(m_path);
        return;
    }
    if (!parse(bytes, &m_entries)) {
        QFile::remove(m_path);
        m_entries.clear();
    }
}

QString Settings::value(const QString &key, const QString &defaultValue) const
{
    for (const auto &e : m_entries) {
        if (e.first.compare(key, Qt::CaseInsensitive) == 0)
            return e.second;
    }
    return defaultValue;
}

bool Settings::setValue(const QString &key, const QString &value)
{
    bool found = false;
    for (auto &e : m_entries) {
        if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
            e.second = value;
            found = true;
            break;
        }
    }
    if (!found)
        m_entries.append({key, value});
    // A complete new file is renamed over the old one, and only once every byte
    // was written: a crash or a full disk leaves the previous settings, never an
    // empty or half-written file.
    QString error;
    // Written in place, a FIFO would block until someone reads it.
    if (!isRegularFileOrAbsent(m_path)) {
        m_lastError = m_path + QStringLiteral(": not a regular file");
        return false;
    }
    if (!writeWholeFile(m_path, serialize(m_entries), &error)) {
        m_lastError = error;
        return false;
    }
    return true;
}
