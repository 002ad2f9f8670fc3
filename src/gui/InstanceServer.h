#pragma once
// One window per data folder: the first start listens on a local socket, and a second
// start hands its files to it (and brings it to the front) instead of opening a window
// of its own on the same data.
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class InstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);

    // The socket's name for the user and the data folder: in the user's runtime folder
    // when there is one, else a name that carries the user's id.
    static QString serverName(const QString &dataFolder);
    // Gives the files (absolute paths; none only raises the window) to the window running
    // on `name`. True once that window has taken them; false when none answers.
    static bool handToRunning(const QString &name, const QStringList &files, int timeoutMs = 3000);

    // Starts listening; a socket left behind by a window that crashed is replaced.
    // False when another window listens already (or the socket cannot be made).
    bool listen(const QString &name);

Q_SIGNALS:
    // Another start handed over these files.
    void filesReceived(const QStringList &files);

private:
    void readRequest(QLocalSocket *socket);

    QLocalServer *m_server;
};
