#pragma once
// WebDAV requests over Qt Network, one at a time or side by side (their answers are read
// by DavMultiStatus.h). One client per thread; the calls that wait run an event loop
// until the answer they wait for.
#include "sync/DavMultiStatus.h"
#include "sync/SyncError.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

class QEventLoop;
class QNetworkReply;

struct DavReply {
    int status = 0;  // HTTP status; 0 when no answer came
    SyncError error; // the network's failure, or a status that is one (401, 403, 5xx)
    QByteArray body;
    QByteArray etag; // the ETag header, as sent (quotes included)
    QUrl url;        // where the request ended after redirects
};

class DavClient
{
public:
    // timeoutSeconds: how long the server may stay silent (nothing sent, nothing
    // received on any request of this client) before the requests waiting for it fail.
    // A request that is not answered whole within ten times its timeout fails too (a
    // server that trickles a byte now and then is never silent), and so does an answer
    // larger than kMaxAnswerBytes.
    static constexpr qint64 kMaxAnswerBytes = qint64(512) << 20;
    static constexpr int kDeadlineTimeouts = 10;
    DavClient(const QString &userName, const QString &password, int timeoutSeconds,
              const std::atomic_bool *cancel);
    ~DavClient();

    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // extraHeaders: name, value pairs. Redirects are followed on the same host, with
    // the same method and body. timeoutSeconds, when not 0, replaces the client's for
    // this request: a listing of a large collection keeps the server thinking for a
    // long time before it sends a byte.
    DavReply send(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                  const Headers &extraHeaders = {}, int timeoutSeconds = 0);
    DavReply propfind(const QUrl &url, int depth, const QByteArray &body, int timeoutSeconds = 0);
    DavReply report(const QUrl &url, int depth, const QByteArray &body, int timeoutSeconds = 0);

    // Requests side by side: start returns at once with the request's number,
    // takeFinished waits until one of the started requests is answered (the oldest
    // answer first). send waits for its own answer only; answers to the others that
    // come meanwhile are kept for takeFinished.
    qint64 start(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                 const Headers &extraHeaders = {}, int timeoutSeconds = 0);
    DavReply takeFinished(qint64 *id);
    // The answer to one started request, the others' kept for takeFinished.
    DavReply waitFor(qint64 id);
    // Waits until the request has reached the server whole, or was answered: local work
    // that does not need its answer can then run while the server works on it.
    void waitUntilSent(qint64 id);
    // Started and not yet taken.
    int unfinished() const { return int(m_running.size() + m_finished.size()); }

    bool cancelled() const { return m_cancel && m_cancel->load(); }

private:
    struct Request {
        qint64 id = 0;
        QByteArray method;
        QUrl url;
        QByteArray body;
        Headers headers;
        int timeoutMs = 0;
        int hops = 0;
        bool certificateFailed = false;
        SyncProblem stoppedFor = SyncProblem::None; // Cancelled, Timeout or ServerError
        QString stoppedWhy;                         // the detail of that stop
        QElapsedTimer started;                      // for the request's deadline
    };
    void launch(Request request);
    bool isRunning(qint64 id) const;
    void replyFinished(QNetworkReply *reply);
    // Aborts a running request for `problem`; its answer says `why`.
    void stop(QNetworkReply *reply, SyncProblem problem, const QString &why);
    // Runs the event loop until done() holds, watching for cancel and silence.
    void waitUntil(const std::function<bool()> &done);
    void watch();

    std::unique_ptr<QNetworkAccessManager> m_network;
    QByteArray m_authorization;
    int m_timeoutMs;
    const std::atomic_bool *m_cancel;
    QHash<QNetworkReply *, Request> m_running;
    QList<QPair<qint64, DavReply>> m_finished;
    QList<QNetworkReply *> m_spent; // deleted outside their own signals
    QSet<qint64> m_sent;            // running requests the server has whole
    QEventLoop *m_loop = nullptr;
    QElapsedTimer m_quiet; // since the server was last heard from
    qint64 m_lastId = 0;
};
