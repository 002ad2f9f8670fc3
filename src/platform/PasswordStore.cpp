#include "platform/PasswordStore.h"

#include "platform/AppInfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QLibrary>

#include <qt6keychain/keychain.h>

#include <optional>

namespace
{

// Whether a keyring could answer at all: a Secret Service or KWallet on the session
// bus (running, or started by the bus on the first call), and for the Secret Service
// the library QtKeychain reaches it through. QtKeychain reports a missing one as a
// plain "other" error with the words of the layer that failed.
bool keyringReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList keyrings = {QStringLiteral("org.freedesktop.secrets"),
                                  QStringLiteral("org.kde.kwalletd6"),
                                  QStringLiteral("org.kde.kwalletd5")};
    const QStringList startable = bus.interface()->activatableServiceNames().value();
    for (const QString &name : keyrings) {
        const bool there =
            bus.interface()->isServiceRegistered(name).value() || startable.contains(name);
        if (!there)
            continue;
        if (name != keyrings.first())
            return true;
        // The Secret Service is reached through libsecret, which QtKeychain loads only
        // when it is asked for a password.
        QLibrary libsecret(QStringLiteral("secret-1"), 0);
        if (libsecret.load())
            return true;
    }
    return false;
}

PasswordStore::Result resultOf(const QKeychain::Job *job)
{
    PasswordStore::Result result;
    switch (job->error()) {
    case QKeychain::NoError:
        result.status = PasswordStore::Status::Ok;
        break;
    case QKeychain::EntryNotFound:
        result.status = PasswordStore::Status::NotFound;
        break;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        result.status = PasswordStore::Status::NoKeyring;
        break;
    case QKeychain::OtherError:
        result.status =
            keyringReachable() ? PasswordStore::Status::Failed : PasswordStore::Status::NoKeyring;
        break;
    default:
        result.status = PasswordStore::Status::Failed;
        break;
    }
    if (result.status != PasswordStore::Status::Ok)
        result.reason = job->errorString();
    return result;
}

// Starts a job and hands its outcome to `done` once it has finished.
void runJob(QKeychain::Job *job, const QString &account, PasswordStore::Callback done)
{
    job->setAutoDelete(true);
    // Never a clear-text copy in a settings file when no keyring is there.
    job->setInsecureFallback(false);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *finished) {
                         PasswordStore::Result result = resultOf(finished);
                         if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished);
                             read && result.status == PasswordStore::Status::Ok)
                             result.password = read->textData();
                         done(result);
                     });
    job->start();
}

} // namespace

QString PasswordStore::accountKey(const QUrl &url, const QString &user)
{
    QString host = url.host();
    if (url.port() > 0)
        host += QLatin1Char(':') + QString::number(url.port());
    return user + QLatin1Char('@') + host;
}

QString PasswordStore::entryLabel(const QString &account)
{
    return productName() + QStringLiteral(": ") + account;
}

PasswordStore::Result PasswordStore::readPasswordAndWait(const QString &account)
{
    std::optional<Result> answer;
    QEventLoop loop;
    readPassword(account, [&](const Result &result) {
        answer = result;
        loop.quit();
    });
    if (!answer)
        loop.exec();
    return *answer;
}

PasswordStore::Result PasswordStore::writePasswordAndWait(const QString &account,
                                                          const QString &password)
{
    std::optional<Result> answer;
    QEventLoop loop;
    writePassword(account, password, [&](const Result &result) {
        answer = result;
        loop.quit();
    });
    if (!answer)
        loop.exec();
    return *answer;
}

KeyringPasswordStore::KeyringPasswordStore(QObject *parent) : PasswordStore(parent) {}

// The keyring shows an entry by its service name: each account's is its own label, so
// that a person looking through the keyring sees whose password it is.
void KeyringPasswordStore::readPassword(const QString &account, Callback done)
{
    runJob(new QKeychain::ReadPasswordJob(entryLabel(account), this), account, std::move(done));
}

void KeyringPasswordStore::writePassword(const QString &account, const QString &password,
                                         Callback done)
{
    auto *job = new QKeychain::WritePasswordJob(entryLabel(account), this);
    job->setTextData(password);
    runJob(job, account, std::move(done));
}

void KeyringPasswordStore::deletePassword(const QString &account, Callback done)
{
    runJob(new QKeychain::DeletePasswordJob(entryLabel(account), this), account, std::move(done));
}
