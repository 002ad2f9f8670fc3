#pragma once
// settings.ini: section [Settings], UTF-8 with a byte-order mark, written whole at every change.
#include <QList>
#include <QPair>
#include <QString>

class Settings
{
public:
    explicit Settings(const QString &path = QString());

    // Reads the file; a file that cannot be read or is no INI file is deleted and
    // the settings start empty, so every key takes its default.
    void load();
    QString value(const QString &key, const QString &defaultValue = QString()) const;
    // Changes one key and writes the whole file atomically; false with lastError().
    bool setValue(const QString &key, const QString &value);
    const QString &lastError() const { return m_lastError; }
    const QString &path() const { return m_path; }

    static bool parse(const QByteArray &bytes, QList<QPair<QString, QString>> *entries);
    static QByteArray serialize(const QList<QPair<QString, QString>> &entries);

private:
    QString m_path;
    QList<QPair<QString, QString>> m_entries;
    QString m_lastError;
};
