#include "sync/CardDavConnection.h"

#include <QHostAddress>

SyncError checkServerUrl(const QUrl &url, bool allowInsecureHttp)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {SyncProblem::InvalidUrl, url.toString()};
    if (scheme == QLatin1String("http") && !allowInsecureHttp) {
        const QString host = url.host().toLower();
        const QHostAddress address(host);
        const bool loopback = host == QLatin1String("localhost") ||
                              (!address.isNull() && address.isLoopback());
        if (!loopback)
            return {SyncProblem::InsecureHttp, url.host()};
    }
    return {};
}

ConnectionCheck checkConnection(const CardDavAccount &account, const std::atomic_bool *cancel)
{
    Q_UNUSED(cancel);
    ConnectionCheck check;
    check.error = checkServerUrl(account.url, account.allowInsecureHttp);
    if (!check.error.failed())
        check.error = {SyncProblem::NetworkError, QStringLiteral("not implemented yet")};
    return check;
}
