#pragma once
// A real Radicale CardDAV server for the sync tests: started on 127.0.0.1 on a free
// port, with a temporary storage folder, one htpasswd user and one empty address book.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

class RadicaleServer
{
public:
    static constexpr const char *kUser = "alice";
    static constexpr const char *kPassword = "wonderland";

    RadicaleServer();
    ~RadicaleServer();

    // Empty when Radicale can be started here; else why the tests skip.
    static QString unavailableReason();

    // Starts it (again, on the same port and storage after stop()); false on failure.
    bool start();
    void stop();

    QUrl baseUrl() const;
    QUrl bookUrl() const;       // the address book, ending in "/"
    QString bookFolder() const; // where Radicale keeps the cards
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
