// The request plumbing against a small server of the test's own on the loopback that
// answers one request at a time, each after a pause, as a server that writes one card
// at a time does when several requests wait for it.
#include "sync/DavClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

class SlowServer
{
public:
    explicit SlowServer(int pauseMs)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
        });
        m_timer.setInterval(pauseMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerOldest(); });
        m_timer.start();
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int received = 0; // whole requests
    int answered = 0;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &bytes = m_received[socket];
        bytes += socket->readAll();
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : bytes.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (bytes.size() < end + 4 + length)
            return;
        bytes.clear();
        ++received;
        m_waiting.append(socket);
    }

    void answerOldest()
    {
        if (m_waiting.isEmpty())
            return;
        QTcpSocket *socket = m_waiting.takeFirst();
        socket->write("HTTP/1.1 201 Created\r\nETag: \"e\"\r\nContent-Length: 0\r\n"
                      "Connection: close\r\n\r\n");
        socket->disconnectFromHost();
        ++answered;
    }

    QTcpServer m_server;
    QTimer m_timer;
    QHash<QTcpSocket *, QByteArray> m_received;
    QList<QTcpSocket *> m_waiting;
};

} // namespace

TEST(DavClientTest, RequestsWaitingTheirTurnDoNotTimeOutWhileTheServerAnswersOthers)
{
    // Six requests at once, answered 0.5 s apart: the last waits 3 s, longer than the
    // client lets the server stay silent (2 s).
    SlowServer server(500);
    DavClient client(QString(), QString(), 2, nullptr);
    QSet<qint64> started;
    for (int i = 0; i < 6; ++i)
        started.insert(client.start("PUT", server.url(QStringLiteral("/c%1.vcf").arg(i)), "card",
                                    {{"If-None-Match", "*"}}));
    QSet<qint64> answered;
    while (client.unfinished() > 0) {
        qint64 id = 0;
        const DavReply reply = client.takeFinished(&id);
        EXPECT_EQ(reply.status, 201) << syncErrorText(reply.error).toStdString();
        EXPECT_EQ(reply.etag, "\"e\"");
        answered.insert(id);
    }
    EXPECT_EQ(answered, started);
}

TEST(DavClientTest, SilenceLongerThanTheTimeoutFailsUnlessTheRequestMayWaitLonger)
{
    SlowServer server(2500);
    DavClient client(QString(), QString(), 1, nullptr);
    const DavReply silent = client.send("REPORT", server.url(QStringLiteral("/book/")), "<x/>");
    EXPECT_EQ(silent.error.problem, SyncProblem::Timeout);

    SlowServer patient(2500);
    const DavReply listing =
        client.report(patient.url(QStringLiteral("/book/")), 1, "<x/>", /*timeoutSeconds*/ 5);
    EXPECT_EQ(listing.status, 201) << syncErrorText(listing.error).toStdString();
}

TEST(DavClientTest, CancelStopsEveryRequestOnItsWay)
{
    SlowServer server(60000);
    std::atomic_bool cancel{false};
    DavClient client(QString(), QString(), 30, &cancel);
    for (int i = 0; i < 3; ++i)
        client.start("DELETE", server.url(QStringLiteral("/c%1.vcf").arg(i)));
    QTimer::singleShot(300, [&cancel] { cancel = true; });
    int cancelled = 0;
    while (client.unfinished() > 0) {
        qint64 id = 0;
        if (client.takeFinished(&id).error.problem == SyncProblem::Cancelled)
            ++cancelled;
    }
    EXPECT_EQ(cancelled, 3);
    // Once cancelled, nothing more goes out.
    client.start("GET", server.url(QStringLiteral("/c.vcf")));
    qint64 id = 0;
    EXPECT_EQ(client.takeFinished(&id).error.problem, SyncProblem::Cancelled);
}

TEST(DavClientTest, LocalWorkCanGoOnOnceTheServerHasTheWholeRequest)
{
    // The server keeps its answer: waiting until it was sent must not wait for it.
    SlowServer server(60000);
    std::atomic_bool cancel{false};
    DavClient client(QString(), QString(), 30, &cancel);
    const qint64 listing =
        client.start("REPORT", server.url(QStringLiteral("/book/")), QByteArray(20000, 'x'));
    client.waitUntilSent(listing);
    QElapsedTimer waited;
    waited.start();
    while (server.received == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(server.received, 1);

    // Another request's answer is taken alone, the listing still on its way: cancelled
    // now, not timed out, as it would be had the wait above waited for its answer.
    SlowServer quick(100);
    const DavReply put =
        client.waitFor(client.start("PUT", quick.url(QStringLiteral("/c.vcf")), "card"));
    EXPECT_EQ(put.status, 201) << syncErrorText(put.error).toStdString();
    cancel = true;
    EXPECT_EQ(client.waitFor(listing).error.problem, SyncProblem::Cancelled);
    EXPECT_EQ(server.answered, 0);
}

namespace
{

// Answers every request with a status line and headers at once, then its body a few
// bytes at a time: `total` is the Content-Length it announces.
class TrickleServer
{
public:
    TrickleServer(qint64 total, int pauseMs) : m_total(total)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n"
                              "Content-Length: " +
                              QByteArray::number(m_total) + "\r\n\r\n<");
                m_sockets.append(socket);
            }
        });
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QTcpSocket *socket : std::as_const(m_sockets))
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->write("x");
        });
        m_timer.start(pauseMs);
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/book/").arg(m_server.serverPort()));
    }

private:
    qint64 m_total;
    QTcpServer m_server;
    QTimer m_timer;
    QList<QTcpSocket *> m_sockets;
};

} // namespace

// A server that is never silent but never done: the request has a deadline of ten
// times its timeout, and the message says which limit it met.
TEST(DavClientTest, AnAnswerThatTricklesInFailsAtItsDeadline)
{
    TrickleServer server(1000, 200);
    DavClient client(QString(), QString(), 1, nullptr);
    QElapsedTimer took;
    took.start();
    const DavReply reply = client.send("REPORT", server.url(), "<x/>");
    EXPECT_EQ(reply.error.problem, SyncProblem::Timeout);
    EXPECT_EQ(syncErrorText(reply.error).toStdString(),
              "The server stopped answering. (no complete answer within 10 s)");
    EXPECT_EQ(reply.status, 0);
    EXPECT_LT(took.elapsed(), 20000);
}

// An answer announced larger than the limit is refused before it arrives.
TEST(DavClientTest, AnAnswerLargerThanTheLimitIsRefusedAsItComes)
{
    TrickleServer server(DavClient::kMaxAnswerBytes + 1, 50);
    DavClient client(QString(), QString(), 30, nullptr);
    const DavReply reply = client.send("REPORT", server.url(), "<x/>");
    EXPECT_EQ(reply.error.problem, SyncProblem::ServerError);
    EXPECT_TRUE(syncErrorText(reply.error).contains(QLatin1String("larger than 512 MB")))
        << syncErrorText(reply.error).toStdString();
    EXPECT_TRUE(reply.body.isEmpty());
}
