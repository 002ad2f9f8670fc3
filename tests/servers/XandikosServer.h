#pragma once
// Debian's Xandikos for the tests: its default address book, no authentication (it has
// none of its own; the tests' password is sent and ignored), on the loopback only.
#include "CardDavTestServer.h"

class XandikosServer : public CardDavTestServer
{
public:
    XandikosServer();
    // Empty when Xandikos can be started here; else why the tests skip.
    static QString unavailableReason();

    QString name() const override { return QStringLiteral("Xandikos"); }
    QUrl bookUrl() const override;

protected:
    QString program() const override;
    QStringList arguments() const override;
};
