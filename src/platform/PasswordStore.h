#pragma once
// Passwords of server accounts, kept in the desktop's keyring (Secret Service or
// KWallet through QtKeychain) and never in a file. The calls answer later, on the
// caller's thread: a keyring may ask the person to unlock it first.
#include <QObject>
#include <QString>

#include <functional>

class PasswordStore : public QObject
{
    Q_OBJECT
public:
    enum class Status {
        Ok,
        NotFound,  // the keyring works but holds no password for the account
        NoKeyring, // no keyring service runs (a bare session, a headless machine)
        Failed,    // the keyring refused or failed; the reason says why
    };
    struct Result {
        Status status = Status::Failed;
        QString password; // reads only
        QString reason;   // the keyring's own words when it failed
    };
    using Callback = std::function<void(const Result &)>;

    using QObject::QObject;

    // The account key of a server login: the user at the address.
    static QString accountKey(const QString &url, const QString &user);

    // Each calls `done` exactly once, never before returning.
    virtual void readPassword(const QString &account, Callback done) = 0;
    virtual void writePassword(const QString &account, const QString &password, Callback done) = 0;
    virtual void deletePassword(const QString &account, Callback done) = 0;
};

// The desktop's keyring.
class KeyringPasswordStore : public PasswordStore
{
    Q_OBJECT
public:
    explicit KeyringPasswordStore(QObject *parent = nullptr);

    void readPassword(const QString &account, Callback done) override;
    void writePassword(const QString &account, const QString &password, Callback done) override;
    void deletePassword(const QString &account, Callback done) override;
};
