/*
 * Starts the xandikos executable found on the PATH, serving a data folder inside the temporary
 * directory with its default principal and address book. Its error output goes to a log file
 * instead of the test's own output.
 */
#include "XandikosServer.h"

#include <QStandardPaths>

XandikosServer::XandikosServer()
{
    // It logs every request; the log stays in the temporary folder.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // This replaces the forwarded error channel set by the base constructor. The log is removed
    // with m_dir.
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("xandikos.log")));
}

QString XandikosServer::unavailableReason()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xandikos")).isEmpty())
        return QStringLiteral("Xandikos is not installed (Debian package xandikos)");
    return QString();
}

QString XandikosServer::program() const
{
    return QStandardPaths::findExecutable(QStringLiteral("xandikos"));
}

QStringList XandikosServer::arguments() const
{
    // --defaults makes the principal /user/ with the address book below.
    return {QStringLiteral("--directory"), m_dir.filePath(QStringLiteral("data")),
            QStringLiteral("--defaults"),  QStringLiteral("--listen-address"),
            QStringLiteral("127.0.0.1"),   QStringLiteral("--port"),
            QString::number(m_port)};
}

QUrl XandikosServer::bookUrl() const
{
    // The path follows from --defaults in arguments().
    return QUrl(
        QStringLiteral("%1://127.0.0.1:%2/user/contacts/addressbook/").arg(scheme()).arg(m_port));
}
