/*
 * Prepares Radicale's files in the temporary folder: a plain-text htpasswd file with one user, a
 * config that points authentication and storage there, and address book folders marked as
 * VADDRESSBOOK by a .Radicale.props file. The config is written again when TLS is switched on, so
 * useTls() must come before start() for Radicale to read it. Books are made as folders directly
 * under the storage root, which is why addBook() also works while the server runs.
 */
#include "RadicaleServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace
{

// Debian's Radicale is a module of Debian's own Python; another python3 earlier on the
// PATH may not see it.
const QString kPython = QStringLiteral("/usr/bin/python3");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

RadicaleServer::RadicaleServer(const QString &displayName)
{
    addBook(QStringLiteral("contacts"), displayName);
    // One "user:password" line, read with plain encryption per the config.
    writeFile(m_dir.filePath(QStringLiteral("users")), QByteArray(kUser) + ':' + kPassword + '\n');
    writeConfig();
}

void RadicaleServer::writeConfig()
{
    const QByteArray root = QFile::encodeName(m_dir.path());
    // m_port is already set by the base constructor, so Radicale binds the port that baseUrl() and
    // bookUrl() name.
    QByteArray config = "[server]\nhosts = 127.0.0.1:" + QByteArray::number(m_port) + '\n';
    if (m_tls)
        config += "ssl = True\ncertificate = " + root + "/cert.pem\nkey = " + root + "/key.pem\n";
    // owner_only lets the user reach only its own collections, which is why every book URL sits
    // under the user's name.
    config += "[auth]\ntype = htpasswd\nhtpasswd_filename = " + root +
              "/users\nhtpasswd_encryption = plain\n"
              "[rights]\ntype = owner_only\n"
              "[storage]\nfilesystem_folder = " +
              root + "/storage\n[logging]\nlevel = warning\n";
    writeFile(m_dir.filePath(QStringLiteral("config")), config);
}

QString RadicaleServer::unavailableReason()
{
    if (!QFile::exists(kPython))
        return QStringLiteral("no /usr/bin/python3");
    QProcess check;
    check.start(kPython, {QStringLiteral("-c"), QStringLiteral("import radicale")});
    // A timeout and a failing import both count as Radicale missing.
    if (!check.waitForFinished(20000) || check.exitCode() != 0)
        return QStringLiteral("Radicale is not installed (Debian package radicale)");
    return QString();
}

bool RadicaleServer::useTls(QString *why)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        *why = QStringLiteral("openssl is not installed (Debian package openssl)");
        return false;
    }
    QProcess make;
    // Merged channels let readAll() on failure return openssl's error text.
    make.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key without a passphrase so Radicale can load it unattended. The CN is the
    // loopback address the URLs use.
    make.start(openssl,
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")),
                QStringLiteral("-out"), m_dir.filePath(QStringLiteral("cert.pem"))});
    if (!make.waitForFinished(60000) || make.exitCode() != 0) {
        *why = QStringLiteral("openssl could not make a certificate: ") +
               QString::fromLocal8Bit(make.readAll());
        return false;
    }
    // m_tls turns scheme() into https and makes writeConfig() add the ssl lines.
    m_tls = true;
    writeConfig();
    return true;
}

QString RadicaleServer::program() const
{
    return kPython;
}

QStringList RadicaleServer::arguments() const
{
    return {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"),
            m_dir.filePath(QStringLiteral("config"))};
}

QUrl RadicaleServer::bookUrl() const
{
    return QUrl(
        QStringLiteral("%1://127.0.0.1:%2/%3/contacts/").arg(scheme()).arg(m_port).arg(kUser));
}

QString RadicaleServer::bookFolder() const
{
    // The default "contacts" book made by the constructor.
    return m_dir.path() + QStringLiteral("/storage/collection-root/%1/contacts").arg(kUser);
}

QUrl RadicaleServer::addBook(const QString &folder, const QString &displayName)
{
    const QString book =
        m_dir.path() + QStringLiteral("/storage/collection-root/%1/%2").arg(kUser, folder);
    QDir().mkpath(book);
    // Double quotes in the name are backslash-escaped to keep the JSON string closed. For example,
    // Work "A" becomes "Work \"A\"".
    writeFile(book + QStringLiteral("/.Radicale.props"),
              R"({"tag": "VADDRESSBOOK", "D:displayname": )" +
                  ('"' + displayName.toUtf8().replace('"', "\\\"") + '"') + '}');
    // The scheme is read at call time, so the constructor's book URL is never returned with https.
    return QUrl(
        QStringLiteral("%1://127.0.0.1:%2/%3/%4/").arg(scheme()).arg(m_port).arg(kUser, folder));
}
