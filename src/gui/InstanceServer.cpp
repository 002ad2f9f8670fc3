#include "gui/InstanceServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace
{
// The request: this line, one path per line, then an empty line. The answer: "OK".
const QByteArray kRequest = "PENNACARD-OPEN 1\n";
const QByteArray kAnswer = "OK\n";
// A request is a few paths; anything far larger is not one of ours.
constexpr qint64 kMaxRequest = 1 << 20;
} // namespace

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this,
                    [this, socket] { readRequest(socket); });
            readRequest(socket);
        }
    });
}

QString InstanceServer::serverName(const QString &dataFolder)
{
    QString folder = QFileInfo(dataFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString name = QStringLiteral("pennacard-%1-%2").arg(::getuid()).arg(hash);
    // The runtime folder is the user's alone; the temporary folder is shared, which the
    // user id in the name and the socket's owner-only mode answer.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return runtime + QLatin1Char('/') + name;
    return name;
}

bool InstanceServer::handToRunning(const QString &name, const QStringList &files, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray request = kRequest;
    for (const QString &file : files)
        request += file.toUtf8() + '\n';
    request += '\n';
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        answer += socket.readAll();
    }
    socket.disconnectFromServer();
    return answer == kAnswer;
}

bool InstanceServer::listen(const QString &name)
{
    if (m_server->listen(name))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // In use: by a running window, or by a socket file a crash left behind.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(1000))
        return false;
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void InstanceServer::readRequest(QLocalSocket *socket)
{
    QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
    if (buffer.size() > kMaxRequest ||
        (buffer.size() >= kRequest.size() && !buffer.startsWith(kRequest))) {
        socket->abort();
        return;
    }
    socket->setProperty("request", buffer);
    if (!buffer.endsWith("\n\n") || buffer.size() < kRequest.size() + 1)
        return;
    QStringList files;
    const QList<QByteArray> lines = buffer.mid(kRequest.size()).split('\n');
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            files.append(QString::fromUtf8(line));
    }
    socket->setProperty("request", QByteArray());
    socket->write(kAnswer);
    socket->flush();
    Q_EMIT filesReceived(files);
}
