#pragma once
// Debian's Radicale for the tests: one htpasswd user and one empty address book, over
// plain http:// or, after useTls(), https:// with a self-signed certificate that no
// client trusts.
#include "CardDavTestServer.h"

class RadicaleServer : public CardDavTestServer
{
public:
    explicit RadicaleServer(const QString &displayName = QStringLiteral("Contacts"));

    // Empty when Radicale can be started here; else why the tests skip.
    static QString unavailableReason();

    // Before start(): serve https:// with a certificate made now by openssl. False,
    // with the reason, when it cannot be made here.
    bool useTls(QString *why);

    QString name() const override { return QStringLiteral("Radicale"); }
    QUrl bookUrl() const override;
    QString bookFolder() const; // where Radicale keeps the cards
    // One more empty address book of the user, also while the server runs: `folder` is
    // the last part of its URL, `displayName` its name. Its URL, ending in "/".
    QUrl addBook(const QString &folder, const QString &displayName);

protected:
    QString program() const override;
    QStringList arguments() const override;

private:
    void writeConfig();
};
