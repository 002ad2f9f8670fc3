// Sync with a real Radicale on the loopback: the first sync of UP_N contacts up (default
// N), the first sync of N contacts into an empty book, and three incremental syncs with
// one change each in that book, run as the command-line program (the whole process,
// start to exit), with the peak memory of each; beside them the server's own time for
// the requests of the incremental sync.
//   pennacard_sync_bench N BIN_DIR WORK_DIR [UP_N]
// The N cards of the second address book are written by Pennacard's card writer
// straight into Radicale's storage folder, as another client's uploads would have left
// them: Radicale creates a new card in time that grows with the cards it holds (it looks
// through all of them for the UID), so a first sync up of 10,000 takes hours here.
// BIN_DIR holds empty.db and pennacard-cli. Needs Debian's radicale.
//   pennacard_sync_bench --plan N
// The sync's decision alone, without a server or a store: the plan for N contacts
// synced before, of which a few changed here, a few there and a few on both sides, a
// few deleted on each side and a few new on each, from a full listing (the slowest).
#include "contact/ContactIdentity.h"
#include "store/ContactStore.h"
#include "sync/BookLink.h"
#include "sync/BookSync.h"
#include "sync/DavClient.h"
#include "sync/SyncContent.h"
#include "sync/SyncPlan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>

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
    v[InfoType::Card] = QStringLiteral("TITLE:Engineer\nitem1.X-ABLabel:Desk");
    return v;
}

int benchPlan(int n)
{
    QHash<qint64, QString> here;
    QHash<qint64, SyncItemRow> synced;
    ServerListing there;
    there.complete = true;
    here.reserve(n);
    synced.reserve(n);
    there.cards.reserve(n);
    for (int i = 1; i <= n; ++i) {
        const QString path = QStringLiteral("/alice/contacts/bench-%1.vcf").arg(i);
        const QString digest = QStringLiteral("digest-%1").arg(i);
        synced.insert(i, {i, path, QStringLiteral("\"etag-%1\"").arg(i), digest});
        if (i % 97 != 1) // deleted here
            here.insert(i, i % 89 == 0 ? digest + QStringLiteral("+") : digest);
        if (i % 83 != 2) // deleted there
            there.cards.insert(path,
                               i % 79 == 0 ? QStringLiteral("\"etag-new\"") : synced.value(i).etag);
    }
    for (int i = 1; i <= n / 100; ++i) {
        here.insert(n + i, QStringLiteral("new-%1").arg(i));
        there.cards.insert(QStringLiteral("/alice/contacts/new-%1.vcf").arg(i),
                           QStringLiteral("\"1\""));
    }
    // Wall time, and the thread's processor time, which other programs on a busy
    // machine do not inflate.
    const auto cpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    };
    double best = 1e9;
    double bestCpu = 1e9;
    qsizetype steps = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        const double cpuBefore = cpuMs();
        t.start();
        const SyncPlan plan = planSync(here, there, synced);
        best = std::min(best, t.nsecsElapsed() / 1e6);
        bestCpu = std::min(bestCpu, cpuMs() - cpuBefore);
        steps = plan.steps.size();
    }
    std::printf("SYNC\tplanning a sync of %d contacts without a server, full listing (goal <= "
                "100 ms)\t%.1f ms (processor %.1f ms)\t%lld steps\n",
                n, best, bestCpu, static_cast<long long>(steps));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each row as soon as it is measured
    if (argc == 3 && qstrcmp(argv[1], "--plan") == 0)
        return benchPlan(QString::fromLocal8Bit(argv[2]).toInt());
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: pennacard_sync_bench N BIN_DIR WORK_DIR [UP_N]\n");
        return 1;
    }
    const int n = QString::fromLocal8Bit(argv[1]).toInt();
    const int upN = argc == 5 ? QString::fromLocal8Bit(argv[4]).toInt() : n;
    const QString bin = QString::fromLocal8Bit(argv[2]);
    const QDir work(QString::fromLocal8Bit(argv[3]));
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    const QString root = work.absoluteFilePath(QStringLiteral("radicale"));
    const QString books = root + QStringLiteral("/storage/collection-root/u/");
    for (const QString &name : {QStringLiteral("up"), QStringLiteral("book")}) {
        QDir().mkpath(books + name);
        write(books + name + QStringLiteral("/.Radicale.props"), R"({"tag": "VADDRESSBOOK"})");
    }
    for (int i = 0; i < n; ++i) {
        const ContactValues v = contact(i);
        write(books + QStringLiteral("book/") + v[InfoType::Uid] + QStringLiteral(".vcf"),
              contactCard(v, VCardVersion::V30));
    }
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
    const QString server = QStringLiteral("http://127.0.0.1:%1/u/").arg(port);

    auto device = [&](const QString &name, const QString &addressBook, int fill) {
        const QString dir = work.absoluteFilePath(name);
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/books.db");
        QFile::remove(path);
        QFile::copy(bin + QStringLiteral("/empty.db"), path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ContactStore store(path);
        QVector<BookEntry> entries;
        if (!store.checkSchema() || !store.loadBooks(&entries))
            return QString();
        if (fill > 0) {
            QVector<ContactValues> all;
            for (int i = 0; i < fill; ++i)
                all.append(contact(i));
            if (!store.addContacts(entries.first().id, all))
                return QString();
        }
        BookLink link;
        link.bookId = entries.first().id;
        link.url = QUrl(server + addressBook + QLatin1Char('/'));
        link.userName = QStringLiteral("u");
        QString error;
        linkBook(store, link, &error);
        return path;
    };
    const QString up = device(QStringLiteral("laptop"), QStringLiteral("up"), upN);
    const QString down = device(QStringLiteral("phone"), QStringLiteral("book"), 0);
    DavClient client(QStringLiteral("u"), QStringLiteral("p"), 3600, nullptr);
    const QUrl book(server + QStringLiteral("book/"));

    QElapsedTimer t;
    t.start();
    SyncOutcome first = syncBook(up, 1, QStringLiteral("p"));
    const double upSeconds = t.elapsed() / 1000.0;
    std::printf("SYNC\tfirst sync up, %d contacts\t%.2f s\t%s\t%s\n", upN, upSeconds,
                qPrintable(syncCountsText(first.counts)), qPrintable(syncErrorText(first.error)));
    std::printf("SYNC\tpeak memory after the first sync up\t%.1f MB\n", peakMb(RUSAGE_SELF));

    // Radicale reads a card written behind its back once, into its cache, at the first
    // listing: the server's alone, a request no client can make cheaper.
    const QByteArray etags = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind "
                             "xmlns:d=\"DAV:\"><d:prop><d:getetag/></d:prop></d:propfind>";
    t.restart();
    const DavReply cold = client.propfind(book, 1, etags);
    std::printf("SYNC\tserver alone: first listing of %d cards it never read (PROPFIND "
                "Depth 1)\t%.2f s\tHTTP %d\n",
                n, t.elapsed() / 1000.0, cold.status);
    t.restart();
    SyncOutcome second = syncBook(down, 1, QStringLiteral("p"));
    std::printf("SYNC\tfirst sync down into an empty book, %d contacts\t%.2f s\t%s\t%s\n", n,
                t.elapsed() / 1000.0, qPrintable(syncCountsText(second.counts)),
                qPrintable(syncErrorText(second.error)));
    std::printf("SYNC\tpeak memory after the sync down\t%.1f MB\n", peakMb(RUSAGE_SELF));

    // The server's part of an incremental sync, asked by this process with nothing
    // changed: the sync-collection report (it reads every card's state) and one PUT.
    QString token;
    {
        ContactStore store(down);
        SyncLinkRow row;
        bool found = false;
        if (store.syncLink(1, &row, &found))
            token = row.syncToken;
    }
    const QByteArray report = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:sync-collection "
                              "xmlns:d=\"DAV:\"><d:sync-token>" +
                              token.toUtf8() +
                              "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/>"
                              "</d:prop></d:sync-collection>";
    for (int i = 0; i < 3; ++i) {
        t.restart();
        const DavReply r = client.report(book, 0, report);
        std::printf("SYNC\tserver alone: sync-collection report, nothing changed in %d\t%.2f "
                    "s\tHTTP %d\n",
                    n, t.elapsed() / 1000.0, r.status);
    }
    const QUrl cardUrl(server + QStringLiteral("book/bench-9.vcf"));
    for (int i = 0; i < 3; ++i) {
        const DavReply got = client.send("GET", cardUrl);
        t.restart();
        const DavReply put = client.send("PUT", cardUrl, got.body, {{"If-Match", got.etag}});
        std::printf("SYNC\tserver alone: PUT of one card it holds, in %d\t%.2f s\tHTTP %d\n", n,
                    t.elapsed() / 1000.0, put.status);
    }
    // That PUT changed nothing the phone would take: its content is the phone's.

    // Three times: one contact edited, then the command-line program syncs the book.
    // The peak is the command's own as GNU time reports it: a child of this process
    // would be charged the pages this process held until its exec.
    const QString out = work.absoluteFilePath(QStringLiteral("cli-output.txt"));
    const QString peakFile = work.absoluteFilePath(QStringLiteral("cli-peak.txt"));
    const bool gnuTime = QFile::exists(QStringLiteral("/usr/bin/time"));
    for (int run = 0; run < 3; ++run) {
        {
            ContactStore store(down);
            qint64 no = 0;
            QHash<QString, qint64> byUid;
            if (store.contactsByUid(1, &byUid))
                no = byUid.value(QStringLiteral("bench-%1").arg(7 + run));
            ContactValues v = store.contactValues(1, no);
            v[InfoType::Email1] = QStringLiteral("changed@example.org");
            if (!store.saveContact(1, &no, v))
                std::fprintf(stderr, "edit failed\n");
        }
        QStringList args;
        if (gnuTime)
            args << QStringLiteral("-f") << QStringLiteral("%M %U %S") << QStringLiteral("-o")
                 << peakFile << bin + QStringLiteral("/pennacard-cli");
        args << QStringLiteral("--data") << work.absoluteFilePath(QStringLiteral("phone"))
             << QStringLiteral("sync");
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PENNACARD_PASSWORD"), QStringLiteral("p"));
        cli.setProcessEnvironment(environment);
        cli.setStandardOutputFile(out);
        t.restart();
        cli.start(gnuTime ? QStringLiteral("/usr/bin/time")
                          : bin + QStringLiteral("/pennacard-cli"),
                  args);
        cli.waitForFinished(-1);
        const double incremental = t.elapsed() / 1000.0;
        QFile result(out);
        result.open(QIODevice::ReadOnly);
        std::printf("SYNC\tincremental sync, one change in %d (pennacard-cli sync, whole "
                    "process; goal <= 1 s)\t%.2f s\t%s\n",
                    n, incremental, result.readAll().trimmed().constData());
        QFile peak(peakFile);
        // "%M %U %S": the peak, and the processor time of the client itself, user and
        // system: what the sync costs beside the time it waits for the server.
        const QList<QByteArray> measured = gnuTime && peak.open(QIODevice::ReadOnly)
                                               ? peak.readAll().simplified().split(' ')
                                               : QList<QByteArray>();
        if (measured.size() == 3) {
            std::printf("SYNC\tpeak memory of that process\t%.1f MB\n",
                        measured.at(0).toDouble() / 1024.0);
            std::printf("SYNC\tthe client's own time in it (processor, user + system)\t%.2f s\n",
                        measured.at(1).toDouble() + measured.at(2).toDouble());
        } else {
            std::printf("SYNC\tpeak memory of that process\tnot measured (needs /usr/bin/time)\n");
        }
    }
    radicale.terminate();
    radicale.waitForFinished(5000);
    return 0;
}
