#pragma once
// The fields a person chose for the columns of a CSV header, kept in a small file of
// its own beside the settings, so that the next file with the same header is read the
// same way.
#include <QHash>
#include <QString>
#include <QStringList>

class CsvColumnMemory
{
public:
    // Reads the file at `path`; a missing or unreadable file remembers nothing.
    explicit CsvColumnMemory(const QString &path);

    // The choices (header name -> choice name) made for exactly this header row.
    QHash<QString, QString> choicesFor(const QStringList &header) const;
    // Keeps the choices for this header row and writes the file whole; false, with
    // the reason, when it cannot be written.
    bool remember(const QStringList &header, const QHash<QString, QString> &choices,
                  QString *error);

private:
    static QString keyOf(const QStringList &header);

    QString m_path;
    QHash<QString, QHash<QString, QString>> m_choices;
};
