#pragma once
// A real CardDAV server for the tests, run as a process of its own on 127.0.0.1 on a
// free port with a temporary storage folder, stopped when the object goes. The
// subclasses say which server and how it is started.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

class CardDavTestServer
{
public:
    // The account the tests log in with (a server without authentication ignores it).
    static constexpr const char *kUser = "alice";
    static constexpr const char *kPassword = "wonderland";

    virtual ~CardDavTestServer();

    virtual QString name() const = 0;
    // Starts it (again, on the same port and storage after stop()); false on failure.
    bool start();
    void stop();

    QUrl baseUrl() const;
    // The address book, ending in "/".
    virtual QUrl bookUrl() const = 0;
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }

protected:
    CardDavTestServer();
    virtual QString program() const = 0;
    virtual QStringList arguments() const = 0;
    QString scheme() const { return m_tls ? QStringLiteral("https") : QStringLiteral("http"); }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
    QString m_error;
};

// A loopback port where nothing listens: every connection to it is refused.
quint16 closedLoopbackPort();
