/*
 * Runs a server program as a child process and waits until it accepts TCP connections on a
 * loopback port chosen at construction. stop() ends the process, first asking and then killing it.
 * The subclasses' program() and arguments() must make the server listen on m_port.
 */
#include "CardDavTestServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

quint16 closedLoopbackPort()
{
    // Port 0 lets the system pick a free port. The probe closes on return, leaving nothing
    // listening there.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

CardDavTestServer::CardDavTestServer() : m_port(closedLoopbackPort())
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

CardDavTestServer::~CardDavTestServer()
{
    stop();
}

bool CardDavTestServer::start()
{
    // Zero means the probe could not listen.
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    m_process.start(program(), arguments());
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Each round waits up to 200 ms for a connection plus 50 ms for an exit, for at most 30
    // seconds.
    while (waited.elapsed() < 30000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(200))
            return true;
        // Also lets the process object notice an early exit.
        if (m_process.waitForFinished(50) || m_process.state() != QProcess::Running) {
            m_error =
                QStringLiteral("%1 exited with status %2").arg(name()).arg(m_process.exitCode());
            return false;
        }
    }
    m_error = QStringLiteral("%1 did not start listening").arg(name());
    return false;
}

void CardDavTestServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Kill is used only when terminate is ignored for five seconds.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QUrl CardDavTestServer::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(scheme()).arg(m_port));
}
