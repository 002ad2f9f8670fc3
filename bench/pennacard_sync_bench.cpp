// Sync with a real Radicale on the loopback: the first sync of N contacts up, the same
// into an empty book, and an incremental sync with one change, run as the command-line
// program (the whole process, start to exit), with the peak memory of each.
//   pennacard_sync_bench N BIN_DIR WORK_DIR
// BIN_DIR holds empty.db and pennacard-cli. Needs Debian's radicale.
#include "contact/ContactIdentity.h"
#include "store/ContactStore.h"
#include "sync/BookLink.h"
#include "sync/BookSync.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cstdio>
#include <sys/resource.h>

namespace
{

double peakMb(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss / 1024.0;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

ContactValues contact(int i)
{
    ContactValues v;
    v[InfoType::FirstName] = QStringLiteral("Ann%1").arg(i);
    v[InfoType::LastName] = QStringLiteral("Smith");
    v[InfoType::Organization] = QStringLiteral("Firm %1").arg(i % 97);
    v[InfoType::Phone1] = QStringLiteral("+1 555 %1").arg(i);
    v[InfoType::Email1] = QStringLiteral("ann%1@example.org").arg(i);
    v[InfoType::Notes] = QStringLiteral("Note of %1\r\nsecond line").arg(i);
    v[InfoType::Uid] = QStringLiteral("bench-%1").arg(i);
    v[InfoType::Extra] = QStringLiteral("TITLE:Engineer\nitem1.X-ABLabel:Desk");
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: pennacard_sync_bench N BIN_DIR WORK_DIR\n");
        return 1;
    }
    const int n = QString::fromLocal8Bit(argv[1]).toInt();
    const QString bin = QString::fromLocal8Bit(argv[2]);
    const QDir work(QString::fromLocal8Bit(argv[3]));
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    const QString root = work.absoluteFilePath(QStringLiteral("radicale"));
    QDir().mkpath(root + QStringLiteral("/storage/collection-root/u/book"));
    write(root + QStringLiteral("/storage/collection-root/u/book/.Radicale.props"),
          R"({"tag": "VADDRESSBOOK"})");
    write(root + QStringLiteral("/users"), "u:p\n");
    write(root + QStringLiteral("/config"),
          "[server]\nhosts = 127.0.0.1:" + QByteArray::number(port) +
              "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " + QFile::encodeName(root) +
              "/users\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = " +
              QFile::encodeName(root) + "/storage\n[logging]\nlevel = error\n");
    QProcess radicale;
    radicale.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"),
                    root + QStringLiteral("/config")});
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        listening = s.waitForConnected(100);
        if (!listening)
            QThread::msleep(100);
    }
    if (!listening) {
        std::fprintf(stderr, "Radicale did not start\n");
        return 2;
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/u/book/").arg(port));

    auto device = [&](const QString &name, bool fill) {
        const QString dir = work.absoluteFilePath(name);
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/books.db");
        QFile::remove(path);
        QFile::copy(bin + QStringLiteral("/empty.db"), path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ContactStore store(path);
        QVector<BookEntry> books;
        if (!store.checkSchema() || !store.loadBooks(&books))
            return QString();
        if (fill) {
            QVector<ContactValues> all;
            for (int i = 0; i < n; ++i)
                all.append(contact(i));
            if (!store.addContacts(books.first().id, all))
                return QString();
        }
        BookLink link;
        link.bookId = books.first().id;
        link.url = url;
        link.userName = QStringLiteral("u");
        QString error;
        linkBook(store, link, &error);
        return path;
    };
    const QString up = device(QStringLiteral("laptop"), true);
    const QString down = device(QStringLiteral("phone"), false);

    QElapsedTimer t;
    t.start();
    SyncOutcome first = syncBook(up, 1, QStringLiteral("p"));
    const double upSeconds = t.elapsed() / 1000.0;
    std::printf("SYNC\tfirst sync up, %d contacts\t%.2f s\t%s\t%s\n", n, upSeconds,
                qPrintable(syncCountsText(first.counts)), qPrintable(syncErrorText(first.error)));
    std::printf("SYNC\tpeak memory after the first sync up\t%.1f MB\n", peakMb(RUSAGE_SELF));
    t.restart();
    SyncOutcome second = syncBook(down, 1, QStringLiteral("p"));
    std::printf("SYNC\tfirst sync down into an empty book\t%.2f s\t%s\t%s\n", t.elapsed() / 1000.0,
                qPrintable(syncCountsText(second.counts)), qPrintable(syncErrorText(second.error)));
    std::printf("SYNC\tpeak memory after the sync down\t%.1f MB\n", peakMb(RUSAGE_SELF));

    {
        ContactStore store(up);
        qint64 no = 0;
        QHash<QString, qint64> byUid;
        if (store.contactsByUid(1, &byUid))
            no = byUid.value(QStringLiteral("bench-7"));
        ContactValues v = store.contactValues(1, no);
        v[InfoType::Email1] = QStringLiteral("changed@example.org");
        if (!store.saveContact(1, &no, v))
            std::fprintf(stderr, "edit failed\n");
    }
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PENNACARD_PASSWORD"), QStringLiteral("p"));
    cli.setProcessEnvironment(environment);
    t.restart();
    cli.start(bin + QStringLiteral("/pennacard-cli"),
              {QStringLiteral("--data"), work.absoluteFilePath(QStringLiteral("laptop")),
               QStringLiteral("sync")});
    cli.waitForFinished(-1);
    const double incremental = t.elapsed() / 1000.0;
    std::printf("SYNC\tincremental sync, one change in %d (pennacard-cli sync, whole "
                "process; goal <= 1 s)\t%.2f s\t%s\n",
                n, incremental, cli.readAllStandardOutput().trimmed().constData());
    std::printf("SYNC\tpeak memory of that process\t%.1f MB\n", peakMb(RUSAGE_CHILDREN));
    radicale.terminate();
    radicale.waitForFinished(5000);
    return 0;
}
