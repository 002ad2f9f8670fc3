/*
 * Keeps, for each CSV header row, the column choices a person made, stored as one JSON file. The
 * constructor loads every entry into m_choices under keyOf's key. choicesFor looks up that same
 * key, and remember replaces the entry before rewriting all entries to the file. Because keys join
 * trimmed names, two headers that differ only in surrounding blanks share one entry.
 */
#include "csv/CsvColumnMemory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

// The file: {"headers": [{"header": [names…], "fields": {name: choice, …}}, …]}.
CsvColumnMemory::CsvColumnMemory(const QString &path) : m_path(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Malformed JSON or a missing "headers" array yields an empty array, so nothing is remembered
    // and no error is raised.
    const QJsonArray headers =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("headers")).toArray();
    for (const QJsonValue &entry : headers) {
        const QJsonObject o = entry.toObject();
        QStringList header;
        for (const QJsonValue &name : o.value(QLatin1String("header")).toArray())
            header.append(name.toString());
        QHash<QString, QString> fields;
        const QJsonObject f = o.value(QLatin1String("fields")).toObject();
        for (auto it = f.begin(); it != f.end(); ++it)
            fields.insert(it.key(), it.value().toString());
        m_choices.insert(keyOf(header), fields);
    }
}

QString CsvColumnMemory::keyOf(const QStringList &header)
{
    QStringList trimmed;
    for (const QString &name : header)
        trimmed.append(name.trimmed());
    // The names are joined by the character 0x1F, and remember splits on that same character to
    // rebuild the header list. Trimming means " Name" and "Name" give the same key.
    return trimmed.join(QChar(0x1F));
}

QHash<QString, QString> CsvColumnMemory::choicesFor(const QStringList &header) const
{
    return m_choices.value(keyOf(header));
}

bool CsvColumnMemory::remember(const QStringList &header, const QHash<QString, QString> &choices,
                               QString *error)
{
    // This replaces any earlier choices for the same key, so only the newest choices for a header
    // survive.
    m_choices.insert(keyOf(header), choices);
    QJsonArray headers;
    for (auto it = m_choices.cbegin(); it != m_choices.cend(); ++it) {
        QJsonObject fields;
        for (auto f = it.value().cbegin(); f != it.value().cend(); ++f)
            fields.insert(f.key(), f.value());
        QJsonObject entry;
        entry.insert(QLatin1String("header"),
                     QJsonArray::fromStringList(it.key().split(QChar(0x1F))));
        entry.insert(QLatin1String("fields"), fields);
        headers.append(entry);
    }
    QJsonObject root;
    root.insert(QLatin1String("headers"), headers);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous file intact.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 ||
        !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
