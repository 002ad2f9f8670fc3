#include "platform/PasswordStore.h"

#include "platform/AppInfo.h"

#include <qt6keychain/keychain.h>

namespace
{

// The keyring's entries of this program are found under its name.
QString serviceName()
{
    return productName();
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
        // Without a session bus or a Secret Service on it, QtKeychain reports the
        // D-Bus failure as "other": no keyring is there to ask.
        result.status =
            job->errorString().contains(QLatin1String("DBus"), Qt::CaseInsensitive) ||
                    job->errorString().contains(QLatin1String("D-Bus"), Qt::CaseInsensitive)
                ? PasswordStore::Status::NoKeyring
                : PasswordStore::Status::Failed;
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

QString PasswordStore::accountKey(const QString &url, const QString &user)
{
    return user + QLatin1Char('@') + url;
}

KeyringPasswordStore::KeyringPasswordStore(QObject *parent) : PasswordStore(parent) {}

void KeyringPasswordStore::readPassword(const QString &account, Callback done)
{
    runJob(new QKeychain::ReadPasswordJob(serviceName(), this), account, std::move(done));
}

void KeyringPasswordStore::writePassword(const QString &account, const QString &password,
                                         Callback done)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName(), this);
    job->setTextData(password);
    runJob(job, account, std::move(done));
}

void KeyringPasswordStore::deletePassword(const QString &account, Callback done)
{
    runJob(new QKeychain::DeletePasswordJob(serviceName(), this), account, std::move(done));
}
