#pragma once
// settings.ini: section [Settings], UTF-8 with a byte-order mark, written whole at every change.
#include <QList>
#include <QPair>
#include <QString>

// True for a regular file (or a link to one) and for a name nothing has yet: what the
// program may open as a file of its own without waiting on a FIFO or a device.
bool isRegularFileOrAbsent(const QString &path);

class Settings
{
public:
    explicit Settings(const QString &path = QString());

    // Reads the file; a file that cannot be read or is no INI file is deleted and
    // the settings start empty, so every key takes its default. What is not a regular
    // file (a FIFO, a folder) is left alone and never opened.
    void load();
    QString value(const QString &key, const QString &defaultValue = QString()) const;
    // Changes one key and writes the whole file atomically; false with lastError(),
    // also when the name is taken by something that is not a regular file.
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
