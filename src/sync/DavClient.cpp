/*
 * Wraps QNetworkAccessManager as a blocking WebDAV client for use on one worker thread. start
 * launches a request and returns its id. Answers gather in m_finished until waitFor takes one by
 * id or takeFinished takes the oldest; send does both in one call. Every wait runs through
 * waitUntil, which spins a local event loop with a 100 ms timer calling watch to apply per-request
 * deadlines, whole-client silence and cancellation. replyFinished turns each QNetworkReply into a
 * DavReply, follows same-host redirects by launching the request again, and parks the reply in
 * m_spent until the wait ends.
 */
#include "sync/DavClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>

namespace
{

// A request is launched again at most five times; a sixth redirect answer comes back as it is,
// with its 3xx status.
constexpr int kMaxRedirects = 5;

// What went wrong, in words, where Qt's own text says nothing ("Unknown error"): the
// text of a socket error that has no name of its own, as when a server goes away in the
// middle of a request.
QString networkErrorWords(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection before it answered");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("the network connection was lost");
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("the connection broke off: the server went away or the network "
                              "dropped");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("the proxy server failed");
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("the server's answer was no valid HTTP");
    case QNetworkReply::ContentReSendError:
        return QStringLiteral("the request had to be sent again and could not be");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("the connection timed out");
    default:
        return QStringLiteral("network error %1").arg(int(code));
    }
}

SyncError networkError(QNetworkReply *reply, bool certificateFailed)
{
    QString detail = reply->errorString();
    // Qt sometimes puts context before the text, as in "...: Unknown error", hence the endsWith
    // test.
    if (detail.isEmpty() || detail == QLatin1String("Unknown error") ||
        detail.endsWith(QLatin1String(": Unknown error")))
        detail = networkErrorWords(reply->error());
    // A certificate flagged by sslErrors decides the problem before the reply's error code is
    // looked at.
    if (certificateFailed)
        return {SyncProblem::Certificate, detail};
    switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
        // Only the host name is kept as detail, since that is what the user has to check.
        return {SyncProblem::HostNotFound, reply->url().host()};
    case QNetworkReply::ConnectionRefusedError:
        return {SyncProblem::ConnectionRefused, detail};
    case QNetworkReply::SslHandshakeFailedError:
        return {SyncProblem::Certificate, detail};
    case QNetworkReply::TimeoutError:
    // A reply aborted without stoppedFor set lands here with OperationCanceledError and is
    // reported as a timeout.
    case QNetworkReply::OperationCanceledError:
        return {SyncProblem::Timeout, detail};
    case QNetworkReply::RemoteHostClosedError:
        return {SyncProblem::ConnectionRefused, detail};
    default:
        return {SyncProblem::NetworkError, detail};
    }
}

// Only 401, 403 and 5xx become errors; 404, 412, redirects and other statuses come back with no
// error, and the caller judges the status.
SyncError statusError(int status, const QUrl &url)
{
    if (status == 401)
        return {SyncProblem::WrongCredentials, QString()};
    if (status == 403)
        return {SyncProblem::Forbidden, url.path()};
    if (status >= 500)
        return {SyncProblem::ServerError, QStringLiteral("HTTP %1").arg(status)};
    return {};
}

} // namespace

DavClient::DavClient(const QString &userName, const QString &password, int timeoutSeconds,
                     const std::atomic_bool *cancel)
    : m_network(std::make_unique<QNetworkAccessManager>()), m_timeoutMs(timeoutSeconds * 1000),
      m_cancel(cancel)
{
    // Redirects are followed by hand: Qt would drop the body of a PROPFIND or REPORT.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // The Basic header is built once and sent with every request, without waiting for a challenge;
    // with both user name and password empty, none is sent.
    if (!userName.isEmpty() || !password.isEmpty())
        m_authorization = "Basic " + (userName + QLatin1Char(':') + password).toUtf8().toBase64();
}

DavClient::~DavClient()
{
    // Each reply is disconnected before abort, so the finished signal that abort raises does not
    // reach replyFinished while the client is being destroyed.
    for (QNetworkReply *reply : m_running.keys()) {
        reply->disconnect();
        reply->abort();
        delete reply;
    }
    qDeleteAll(m_spent);
}

DavReply DavClient::send(const QByteArray &method, const QUrl &url, const QByteArray &body,
                         const Headers &extraHeaders, int timeoutSeconds)
{
    return waitFor(start(method, url, body, extraHeaders, timeoutSeconds));
}

DavReply DavClient::waitFor(qint64 id)
{
    // A default DavReply comes back for an id that was already taken or never started.
    waitUntil([this, id] { return !isRunning(id); });
    for (qsizetype i = 0; i < m_finished.size(); ++i) {
        if (m_finished.at(i).first == id)
            return m_finished.takeAt(i).second;
    }
    return {}; // taken before, or never started
}

bool DavClient::isRunning(qint64 id) const
{
    for (const Request &request : m_running) {
        if (request.id == id)
            return true;
    }
    return false;
}

qint64 DavClient::start(const QByteArray &method, const QUrl &url, const QByteArray &body,
                        const Headers &extraHeaders, int timeoutSeconds)
{
    Request request;
    request.id = ++m_lastId;
    request.method = method;
    request.url = url;
    request.body = body;
    request.headers = extraHeaders;
    // A positive per-call timeout replaces the client's; zero or less keeps it, and a timeout of 0
    // turns off both the deadline and the silence check in watch.
    request.timeoutMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : m_timeoutMs;
    // A cancelled client sends nothing but still queues an answer under a fresh id, so callers
    // handle it like any other answer.
    if (cancelled()) {
        DavReply reply;
        reply.url = url;
        reply.error = {SyncProblem::Cancelled, QString()};
        m_finished.append({request.id, reply});
        return request.id;
    }
    launch(std::move(request));
    return m_lastId;
}

DavReply DavClient::takeFinished(qint64 *id)
{
    // Answers come out in the order they finished; with nothing finished and nothing running, *id
    // is 0 and the reply empty.
    waitUntil([this] { return !m_finished.isEmpty() || m_running.isEmpty(); });
    if (m_finished.isEmpty()) {
        *id = 0;
        return {};
    }
    const auto first = m_finished.takeFirst();
    *id = first.first;
    return first.second;
}

void DavClient::waitUntilSent(qint64 id)
{
    // Returns once the request body has gone out or the request has ended, so the caller can do
    // local work while the server prepares its answer.
    waitUntil([this, id] { return m_sent.contains(id) || !isRunning(id); });
}

void DavClient::launch(Request request)
{
    QNetworkRequest http(request.url);
    if (!m_authorization.isEmpty())
        http.setRawHeader("Authorization", m_authorization);
    // Content-Type is set only when there is a body: a vCard for PUT, XML for every other method.
    // The extra headers are set after it, so they can replace it.
    if (!request.body.isEmpty()) {
        const bool card = request.method == "PUT";
        http.setHeader(QNetworkRequest::ContentTypeHeader,
                       card ? QByteArrayLiteral("text/vcard; charset=utf-8")
                            : QByteArrayLiteral("application/xml; charset=utf-8"));
    }
    for (const auto &header : std::as_const(request.headers))
        http.setRawHeader(header.first, header.second);

    QNetworkReply *reply = m_network->sendCustomRequest(http, request.method, request.body);
    const qint64 id = request.id;
    // The deadline clock starts here, so after a redirect each hop gets the full deadline again.
    request.started.start();
    m_running.insert(reply, std::move(request));
    m_quiet.start();
    auto heard = [this] { m_quiet.start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, heard);
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply,
        [this, reply](qint64 received, qint64 total) {
            m_quiet.start();
            // Refused as soon as it says or shows that it is too large,
            // before it fills the memory.
            if (std::max(received, total) <= kMaxAnswerBytes)
                return;
            stop(reply, SyncProblem::ServerError,
                 QStringLiteral("an answer larger than %1 MB").arg(kMaxAnswerBytes >> 20));
        });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, heard);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [this, id] {
        m_quiet.start();
        // The loop is quit so that waitUntilSent checks its condition again.
        m_sent.insert(id);
        if (m_loop)
            m_loop->quit();
    });
    // SSL errors are only flagged, not ignored, so Qt fails the reply and networkError reports
    // Certificate.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [this, reply](const QList<QSslError> &) {
                         const auto it = m_running.find(reply);
                         if (it != m_running.end())
                             it->certificateFailed = true;
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [this, reply] { replyFinished(reply); });
}

void DavClient::replyFinished(QNetworkReply *reply)
{
    const auto it = m_running.find(reply);
    if (it == m_running.end())
        return;
    Request request = std::move(it.value());
    m_running.erase(it);
    m_sent.remove(request.id);
    m_quiet.start();
    // Deleted once out of this signal, but soon: a worker thread may never return to
    // an event loop that would run a deferred delete.
    reply->disconnect();
    m_spent.append(reply);

    DavReply result;
    result.url = request.url;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen()) // an aborted or refused request has nothing to read
        result.body = reply->readAll();
    result.etag = reply->rawHeader("ETag");
    // A cancelled request keeps whatever status and body it had; any other stop clears them.
    if (request.stoppedFor == SyncProblem::Cancelled) {
        result.error = {SyncProblem::Cancelled, QString()};
    } else if (request.stoppedFor != SyncProblem::None) {
        // Whatever came of it is no answer to act on.
        result.error = {request.stoppedFor, request.stoppedWhy};
        result.status = 0;
        result.body.clear();
    } else if (result.status == 0) {
        result.error = networkError(reply, request.certificateFailed);
    } else {
        result.error = statusError(result.status, request.url);
        if ((result.status == 301 || result.status == 302 || result.status == 303 ||
             result.status == 307 || result.status == 308) &&
            reply->hasRawHeader("Location") && request.hops < kMaxRedirects) {
            const QUrl target =
                request.url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
            // The password goes only where it went already; https never falls back to http.
            if (target.host() == request.url.host() && target.port() == request.url.port() &&
                (request.url.scheme() != QLatin1String("https") ||
                 target.scheme() == QLatin1String("https"))) {
                request.url = target;
                ++request.hops;
                launch(std::move(request));
                return;
            }
        }
    }
    // Quitting the loop makes waitUntil test its condition again.
    m_finished.append({request.id, result});
    if (m_loop)
        m_loop->quit();
}

void DavClient::stop(QNetworkReply *reply, SyncProblem problem, const QString &why)
{
    const auto it = m_running.find(reply);
    if (it == m_running.end() || it->stoppedFor != SyncProblem::None)
        return;
    it->stoppedFor = problem;
    it->stoppedWhy = why;
    // abort raises finished at once, so replyFinished has removed the entry before stop returns;
    // it is not used after this line.
    reply->abort(); // finishes it, synchronously
}

// The keys are copied because stop removes entries while the loop runs; constFind checks again
// that each reply is still running.
void DavClient::watch()
{
    if (m_running.isEmpty())
        return;
    // A request past its deadline fails by itself: the others may be answered in time.
    for (QNetworkReply *reply : m_running.keys()) {
        const auto it = m_running.constFind(reply);
        if (it == m_running.constEnd() || it->timeoutMs <= 0)
            continue;
        // Per-request deadline: with a 30 s timeout and kDeadlineTimeouts of 4, a request still
        // running after 120 s is stopped, even if data keeps coming.
        const qint64 deadlineMs = qint64(it->timeoutMs) * kDeadlineTimeouts;
        if (it->started.isValid() && it->started.elapsed() > deadlineMs)
            stop(reply, SyncProblem::Timeout,
                 QStringLiteral("no complete answer within %1 s").arg(deadlineMs / 1000));
    }
    SyncProblem problem = SyncProblem::None;
    QString why;
    if (cancelled()) {
        problem = SyncProblem::Cancelled;
    } else {
        // Silence counts for the client as a whole: requests waiting their turn on a
        // busy server are not stuck as long as it answers the others.
        int patience = 0;
        // With requests running at 30 s and 60 s, the whole client waits 60 s without any signal
        // from any reply before all of them are stopped.
        for (const Request &request : std::as_const(m_running))
            patience = std::max(patience, request.timeoutMs);
        if (patience > 0 && m_quiet.isValid() && m_quiet.elapsed() > patience) {
            problem = SyncProblem::Timeout;
            why = QStringLiteral("no answer for %1 s").arg(m_quiet.elapsed() / 1000);
        }
    }
    if (problem == SyncProblem::None)
        return;
    for (QNetworkReply *reply : m_running.keys())
        stop(reply, problem, why);
}

// Each pass runs a fresh event loop that replyFinished or requestSent quits; the timer's watch
// stops requests through abort, which leads to such a quit.
void DavClient::waitUntil(const std::function<bool()> &done)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [this] { watch(); });
    poll.start(100);
    while (!done()) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_loop = nullptr;
    }
    poll.stop();
    // Spent replies are deleted here, outside their own signal handlers; this also happens when
    // done() held from the start.
    qDeleteAll(m_spent);
    m_spent.clear();
}

DavReply DavClient::propfind(const QUrl &url, int depth, const QByteArray &body, int timeoutSeconds)
{
    // Depth is sent as given; probe uses 0 for the resource alone and 1 for its members.
    return send("PROPFIND", url, body, {{"Depth", QByteArray::number(depth)}}, timeoutSeconds);
}

DavReply DavClient::report(const QUrl &url, int depth, const QByteArray &body, int timeoutSeconds)
{
    // Sent like propfind, with the REPORT method and a Depth header.
    return send("REPORT", url, body, {{"Depth", QByteArray::number(depth)}}, timeoutSeconds);
}
