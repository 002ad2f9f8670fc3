#pragma once
// Passwords of server accounts, kept in the desktop's keyring (Secret Service or
// KWallet through QtKeychain) and never in a file. The calls answer later, on the
// caller's thread: a keyring may ask the person to unlock it first.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class PasswordStore : public QObject
{
    Q_OBJECT
public:
    enum class Status {
        Ok,
        NotFound,  // the keyring works but holds no password for the account
        NoKeyring, // no keyring service runs (a bare session, a headless machine), or
                   // the library that reaches it is missing
        Failed,    // the keyring refused or failed; the reason says why
    };
    struct Result {
        Status status = Status::Failed;
        QString password; // reads only
        QString reason;   // the keyring's own words when it failed
    };
    using Callback = std::function<void(const Result &)>;

    using QObject::QObject;

    // The account of a server login: the user at the host ("ann@dav.example.org", with
    // ":port" when the address names one). Every address book of one account on one
    // server shares it, and the window and the command line find the same entry.
    static QString accountKey(const QUrl &url, const QString &user);
    // The name the keyring shows for the account's entry: "Pennacard: ann@dav.example.org".
    static QString entryLabel(const QString &account);

    // Each calls `done` exactly once, never before returning.
    virtual void readPassword(const QString &account, Callback done) = 0;
    virtual void writePassword(const QString &account, const QString &password, Callback done) = 0;
    virtual void deletePassword(const QString &account, Callback done) = 0;

    // The same, waiting for the answer in an event loop of their own: for the command
    // line, which has no window to keep responsive.
    Result readPasswordAndWait(const QString &account);
    Result writePasswordAndWait(const QString &account, const QString &password);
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
