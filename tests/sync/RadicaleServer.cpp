/*
 * Runs a real Radicale CardDAV server as a child Python process for the sync tests. The
 * constructor picks a free loopback port and lays out, in a temporary folder, an empty address
 * book, a plain-text user file and a config naming both; start() launches the process and polls
 * the port until it accepts connections, and stop() ends it. The URL and folder getters are all
 * built from the same port and user, and since folder and port outlive the process, start() can
 * run again after stop() with the stored cards intact.
 */
#include "RadicaleServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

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

RadicaleServer::RadicaleServer()
{
    // Binding port 0 lets the system choose a free port; the probe releases it when it goes out of
    // scope, so Radicale can bind it later. If listen fails, m_port stays 0 and start() refuses.
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, 0))
        m_port = probe.serverPort();
    const QString root = m_dir.path();
    const QString book = bookFolder();
    QDir().mkpath(book);
    // These properties mark the folder as an address book named Contacts.
    writeFile(book + QStringLiteral("/.Radicale.props"),
              R"({"tag": "VADDRESSBOOK", "D:displayname": "Contacts"})");
    // One "user:password" line in plain text, matching htpasswd_encryption = plain in the config
    // below.
    writeFile(root + QStringLiteral("/users"), QByteArray(kUser) + ':' + kPassword + '\n');
    // Paths go through encodeName so Radicale reads them in the file system's encoding.
    const QByteArray config =
        "[server]\nhosts = 127.0.0.1:" + QByteArray::number(m_port) +
        "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " + QFile::encodeName(root) +
        "/users\nhtpasswd_encryption = plain\n"
        "[rights]\ntype = owner_only\n"
        "[storage]\nfilesystem_folder = " +
        QFile::encodeName(root) + "/storage\n[logging]\nlevel = warning\n";
    writeFile(root + QStringLiteral("/config"), config);
}

RadicaleServer::~RadicaleServer()
{
    stop();
}

QString RadicaleServer::unavailableReason()
{
    if (!QFile::exists(kPython))
        return QStringLiteral("no /usr/bin/python3");
    QProcess check;
    check.start(kPython, {QStringLiteral("-c"), QStringLiteral("import radicale")});
    // A timeout or a nonzero exit both count as the module not being importable.
    if (!check.waitForFinished(20000) || check.exitCode() != 0)
        return QStringLiteral("Radicale is not installed (Debian package radicale)");
    return QString();
}

bool RadicaleServer::start()
{
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    // Radicale's error output goes straight to the test's own output; nothing reads its standard
    // output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(kPython,
                    {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"),
                     m_dir.filePath(QStringLiteral("config"))});
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Each attempt waits up to 200 ms to connect and then 50 ms for an exit, so a process that
    // dies early is reported before the 20 s limit.
    while (waited.elapsed() < 20000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(200))
            return true;
        // Also lets the process object notice an early exit.
        if (m_process.waitForFinished(50) || m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("Radicale exited with status %1").arg(m_process.exitCode());
            return false;
        }
    }
    m_error = QStringLiteral("Radicale did not start listening");
    return false;
}

void RadicaleServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills only if the process has not ended within 5 s.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QUrl RadicaleServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

QUrl RadicaleServer::bookUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2/contacts/").arg(m_port).arg(kUser));
}

QString RadicaleServer::bookFolder() const
{
    return m_dir.path() + QStringLiteral("/storage/collection-root/%1/contacts").arg(kUser);
}
