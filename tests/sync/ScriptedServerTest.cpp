// Sync against a server of the test's own on 127.0.0.1 that answers as a faulty
// server does: a card it lists but does not deliver, an error for one card, a card
// listed outside the address book. Nothing listed may be passed over: the sync fails
// and says which card, keeps the token it had, and the next sync brings everything.
#include "SyncFixture.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace
{

// What a script returns for one request; status and body are sent with a matching Content-Length
// and Connection: close.
struct Answer {
    int status = 207;
    QByteArray body;
    bool hangUp = false; // the server goes away instead of answering
};

// Loopback HTTP server whose every answer comes from a script given method, path and body;
// setScript swaps the behaviour between syncs while port and URL stay the same.
class ScriptedServer
{
public:
    using Script = std::function<Answer(const QByteArray &method, const QString &path,
                                        const QByteArray &body)>;

    explicit ScriptedServer(Script script) : m_script(std::move(script))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
        });
    }

    QUrl bookUrl() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/book/").arg(m_server.serverPort()));
    }
    void setScript(Script script) { m_script = std::move(script); }

private:
    // Bytes are gathered per socket until the blank line after the headers and then Content-Length
    // more bytes have arrived: headers ending at offset 100 with length 20 need 124 bytes. Without
    // a Content-Length header the body is taken as empty.
    void read(QTcpSocket *socket)
    {
        QByteArray &bytes = m_received[socket];
        bytes += socket->readAll();
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        const QList<QByteArray> lines = bytes.left(end).split('\n');
        for (const QByteArray &line : lines)
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (bytes.size() < end + 4 + length)
            return;
        // Splits the request line at spaces into method and path; value() gives an empty array
        // where a part is missing.
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        const Answer answer =
            m_script(request.value(0), QString::fromUtf8(request.value(1)), bytes.mid(end + 4));
        bytes.clear();
        if (answer.hangUp) {
            // Drops the connection with no answer at all, as a server that goes away would.
            socket->abort();
            return;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                      " Scripted\r\nContent-Type: application/xml; charset=utf-8\r\n"
                      "Content-Length: " +
                      QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                      answer.body);
        socket->disconnectFromHost();
    }

    Script m_script;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_received;
};

// Wraps response elements in a multistatus with the DAV prefix d and the CardDAV prefix c; a
// sync-token element is added only when a token is given.
QByteArray multistatus(const QByteArray &responses, const QByteArray &token = QByteArray())
{
    return "<?xml version=\"1.0\"?>\n<d:multistatus xmlns:d=\"DAV:\" "
           "xmlns:c=\"urn:ietf:params:xml:ns:carddav\">" +
           responses +
           (token.isEmpty() ? QByteArray() : "<d:sync-token>" + token + "</d:sync-token>") +
           "</d:multistatus>";
}

// Smallest vCard 3.0 the tests need: UID, FN and N.
QByteArray card(const char *uid, const char *name)
{
    return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:") + uid + "\r\nFN:" + name +
           "\r\nN:" + name + ";;;;\r\nEND:VCARD\r\n";
}

// An address book that supports sync-collection and lists `listed` (href, etag) under
// token "t1"; `deliver` answers the multiget for each href.
ScriptedServer::Script book(const QList<QPair<QByteArray, QByteArray>> &listed,
                            const std::function<QByteArray(const QByteArray &href)> &deliver)
{
    // PROPFIND always gets the book's properties, claiming an address book with sync-collection
    // support. A body containing "sync-collection" gets every listed href with its etag and token
    // t1. Any other request is treated as a multiget: deliver is called once for each listed href
    // the body names, so an href that is not listed is never answered.
    return [listed, deliver](const QByteArray &method, const QString &, const QByteArray &body) {
        if (method == "PROPFIND")
            return Answer{207, multistatus("<d:response><d:href>/book/</d:href><d:propstat><d:prop>"
                                           "<d:resourcetype><d:collection/><c:addressbook/>"
                                           "</d:resourcetype><d:supported-report-set>"
                                           "<d:supported-report><d:report><d:sync-collection/>"
                                           "</d:report></d:supported-report>"
                                           "</d:supported-report-set></d:prop>"
                                           "<d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                                           "</d:response>")};
        QByteArray responses;
        if (body.contains("sync-collection")) {
            for (const auto &[href, etag] : listed)
                responses += "<d:response><d:href>" + href +
                             "</d:href><d:propstat><d:prop><d:getetag>\"" + etag +
                             "\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
                             "</d:propstat></d:response>";
            return Answer{207, multistatus(responses, "t1")};
        }
        for (const auto &[href, etag] : listed)
            if (body.contains(href))
                responses += deliver(href);
        return Answer{207, multistatus(responses)};
    };
}

// One multiget response for href carrying etag "1" and the card text as address data.
QByteArray delivered(const QByteArray &href, const QByteArray &vcard)
{
    return "<d:response><d:href>" + href +
           "</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag><c:address-data>" + vcard +
           "</c:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
           "</d:response>";
}

// Plain http has to be allowed, since the scripted server speaks no TLS.
void linkTo(Device &device, const ScriptedServer &server)
{
    BookLink link;
    link.bookId = device.bookId;
    link.url = server.bookUrl();
    link.allowInsecureHttp = true;
    QString error;
    ASSERT_TRUE(linkBook(device.store, link, &error)) << str(error);
}

// The store is closed after reading so the next sync can open it again.
QString storedToken(Device &device)
{
    SyncLinkRow link;
    bool found = false;
    EXPECT_TRUE(device.store.syncLink(device.bookId, &link, &found));
    device.store.close();
    return link.syncToken;
}

} // namespace

TEST(ScriptedServerTest, AListedCardTheServerDoesNotDeliverFailsTheSyncUntilItComes)
{
    const QList<QPair<QByteArray, QByteArray>> listed = {{"/book/a.vcf", "1"},
                                                         {"/book/b.vcf", "1"}};
    // Two ways the server fails to deliver b.vcf while a.vcf arrives: b left out of the answer, or
    // b answered with a per-card 500.
    const struct {
        const char *name;
        std::function<QByteArray(const QByteArray &)> faulty;
    } cases[] = {
        {"left out of the answer",
         [](const QByteArray &href) {
             return href.endsWith("a.vcf") ? delivered(href, card("a", "Ann")) : QByteArray();
         }},
        {"answered with an error",
         [](const QByteArray &href) {
             return href.endsWith("a.vcf")
                        ? delivered(href, card("a", "Ann"))
                        : "<d:response><d:href>" + href +
                              "</d:href><d:status>HTTP/1.1 500 Internal Server Error"
                              "</d:status></d:response>";
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(book(listed, c.faulty));
        Device device;
        linkTo(device, server);

        // Each fault must fail the sync, name b.vcf and store no token, so the next sync lists
        // everything again.
        const SyncOutcome failed = device.sync(QString());
        ASSERT_TRUE(failed.error.failed());
        EXPECT_TRUE(syncErrorText(failed.error).contains(QLatin1String("/book/b.vcf")))
            << str(syncErrorText(failed.error));
        EXPECT_EQ(str(storedToken(device)), "");

        // Now both cards are delivered, so the same device completes the sync and keeps t1.
        server.setScript(book(listed, [](const QByteArray &href) {
            return delivered(href, card(href.endsWith("a.vcf") ? "a" : "b",
                                        href.endsWith("a.vcf") ? "Ann" : "Bob"));
        }));
        const SyncOutcome next = device.sync(QString());
        EXPECT_FALSE(next.error.failed()) << str(syncErrorText(next.error));
        const auto contacts = device.contacts();
        EXPECT_TRUE(contacts.contains(QStringLiteral("a")));
        EXPECT_TRUE(contacts.contains(QStringLiteral("b")));
        EXPECT_EQ(str(storedToken(device)), "t1");
    }
}

TEST(ScriptedServerTest, ACardListedOutsideTheAddressBookFailsTheSyncAndIsNotAskedFor)
{
    // Set when a request's path or a fetch body names the outside card; the listing request is
    // left out because it never names a card.
    bool askedOutside = false;
    // The second href climbs out of /book/ with "..", which must not be fetched even though it is
    // listed.
    const QList<QPair<QByteArray, QByteArray>> listed = {{"/book/a.vcf", "1"},
                                                         {"/book/../other/x.vcf", "1"}};
    ScriptedServer server(
        [&](const QByteArray &method, const QString &path, const QByteArray &body) {
            askedOutside = askedOutside || path.contains(QLatin1String("other")) ||
                           (body.contains("other") && !body.contains("sync-collection"));
            return book(listed, [](const QByteArray &href) {
                return delivered(href, card("a", "Ann"));
            })(method, path, body);
        });
    Device device;
    linkTo(device, server);
    const SyncOutcome outcome = device.sync(QString());
    ASSERT_TRUE(outcome.error.failed());
    EXPECT_TRUE(syncErrorText(outcome.error).contains(QLatin1String("/book/../other/x.vcf")))
        << str(syncErrorText(outcome.error));
    EXPECT_FALSE(askedOutside);
    // The failed sync keeps no token, so the card is listed again next time.
    EXPECT_EQ(str(storedToken(device)), "");
}

TEST(ScriptedServerTest, ACardLargerThanTheLimitIsRefusedByName)
{
    // 21 << 20 is 22,020,096 bytes of note, just over 20 << 20 (20,971,520), the limit named in
    // the message.
    const QByteArray huge =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:h\r\nFN:Huge\r\nNOTE:" + QByteArray(21 << 20, 'x') +
        "\r\nEND:VCARD\r\n";
    ScriptedServer server(book({{"/book/h.vcf", "1"}},
                               [&huge](const QByteArray &href) { return delivered(href, huge); }));
    Device device;
    linkTo(device, server);
    const SyncOutcome outcome = device.sync(QString());
    ASSERT_TRUE(outcome.error.failed());
    EXPECT_TRUE(
        syncErrorText(outcome.error).contains(QLatin1String("larger than 20 MB: /book/h.vcf")))
        << str(syncErrorText(outcome.error));
    EXPECT_TRUE(device.contacts().isEmpty());
    EXPECT_EQ(str(storedToken(device)), "");
}

// The server goes away while a card is being sent: the sync fails with a reason a
// person can act on, never "Unknown error", and the next sync sends the card.
TEST(ScriptedServerTest, AServerThatGoesAwayMidUploadIsNamedAsSuch)
{
    // away decides whether a PUT is answered or the connection dropped; puts counts upload
    // attempts.
    bool away = true;
    int puts = 0;
    // A book that lists nothing, so the only work is uploading the local contact.
    const auto listing = book({}, [](const QByteArray &) { return QByteArray(); });
    ScriptedServer server(
        [&](const QByteArray &method, const QString &path, const QByteArray &body) {
            if (method != "PUT")
                return listing(method, path, body);
            ++puts;
            Answer answer{201, QByteArray()};
            answer.hangUp = away;
            return answer;
        });
    Device device;
    ASSERT_TRUE(device.store.addContacts(device.bookId, {[] {
                                             ContactValues v;
                                             v[InfoType::FirstName] = QStringLiteral("Ann");
                                             v[InfoType::Uid] = QStringLiteral("ann");
                                             return v;
                                         }()}));
    linkTo(device, server);
    const SyncOutcome failed = device.sync(QString());
    ASSERT_TRUE(failed.error.failed());
    const QString text = syncErrorText(failed.error);
    EXPECT_FALSE(text.contains(QLatin1String("Unknown error"), Qt::CaseInsensitive)) << str(text);
    // The error text has to carry a detail in parentheses next to the general message.
    EXPECT_TRUE(text.contains(QLatin1Char('('))) << str(text);
    EXPECT_GT(puts, 0);
    // From here on PUTs get 201, so the next sync must send the one card.
    away = false;
    const SyncOutcome next = device.sync(QString());
    EXPECT_FALSE(next.error.failed()) << str(syncErrorText(next.error));
    EXPECT_EQ(next.counts.sent, 1);
}

// A server that lists the changes a part at a time (507 on the address book itself):
// every part is taken, and the token kept is the last one.
TEST(ScriptedServerTest, ChangesListedInPartsAreAllTaken)
{
    // Builds one listing part: one href with etag "1" and, when more is true, a 507 response on
    // /book/ itself that says the listing goes on.
    const auto part = [](const QByteArray &href, const QByteArray &token, bool more) {
        QByteArray responses = "<d:response><d:href>" + href +
                               "</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag>"
                               "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                               "</d:response>";
        if (more)
            responses += "<d:response><d:href>/book/</d:href><d:status>HTTP/1.1 507 Insufficient "
                         "Storage</d:status></d:response>";
        return multistatus(responses, token);
    };
    const auto probe = book({}, [](const QByteArray &) { return QByteArray(); });
    ScriptedServer server(
        [&](const QByteArray &method, const QString &path, const QByteArray &body) {
            if (method == "PROPFIND")
                return probe(method, path, body);
            // A request without token t1 gets a.vcf, t1 and the 507; the follow-up carrying t1
            // gets b.vcf and t2 with no 507, which ends the listing.
            if (body.contains("sync-collection")) {
                if (body.contains("<d:sync-token>t1<"))
                    return Answer{207, part("/book/b.vcf", "t2", false)};
                return Answer{207, part("/book/a.vcf", "t1", true)};
            }
            QByteArray responses;
            if (body.contains("a.vcf"))
                responses += delivered("/book/a.vcf", card("a", "Ann"));
            if (body.contains("b.vcf"))
                responses += delivered("/book/b.vcf", card("b", "Bob"));
            return Answer{207, multistatus(responses)};
        });
    Device device;
    linkTo(device, server);
    const SyncOutcome outcome = device.sync(QString());
    EXPECT_FALSE(outcome.error.failed()) << str(syncErrorText(outcome.error));
    // Both parts count: a.vcf from the first and b.vcf from the second.
    EXPECT_EQ(outcome.counts.received, 2);
    const auto contacts = device.contacts();
    EXPECT_TRUE(contacts.contains(QStringLiteral("a")));
    EXPECT_TRUE(contacts.contains(QStringLiteral("b")));
    // The token kept is the one from the last part.
    EXPECT_EQ(str(storedToken(device)), "t2");
}
