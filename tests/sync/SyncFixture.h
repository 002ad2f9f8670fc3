/*
 * Gives the sync tests devices that each own a temporary folder holding a copy of an empty books
 * database, plus fixtures that start a CardDAV server for every test. A test builds a Device,
 * links its book to the server's address book through the fixture's linkDevice, and then calls
 * sync, which hands the database path to syncBook. SyncTest always uses Radicale, while
 * AnyServerSyncTest picks Radicale or Xandikos from its parameter and skips when that server is
 * not installed. The free helpers count the cards a plain client sees on the server and compare
 * two contacts field by field.
 */
#pragma once
// Devices (each a data folder with its own books.db) syncing with one real server:
// Radicale for every case, Xandikos too for the main ones.
#include "RadicaleServer.h"
#include "XandikosServer.h"
#include "contact/ContactCard.h"
#include "contact/ExtraProperties.h"
#include "store/ContactStore.h"
#include "sync/BookLink.h"
#include "sync/BookSync.h"
#include "sync/DavClient.h"
#include "testconfig.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Turns a QString into the std::string that gtest messages and EXPECT_EQ comparisons print
// readably.
inline std::string str(const QString &s)
{
    return s.toStdString();
}

class Device
{
public:
    // Copies the empty template and then makes the copy readable and writable by its owner before
    // the store opens it; if the schema check or book load fails, bookId stays 0, which
    // linkDevice's ASSERT_NE then reports.
    Device()
    {
        path = dir.filePath(QStringLiteral("books.db"));
        QFile::copy(QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        store.setDatabasePath(path);
        QVector<BookEntry> books;
        if (store.checkSchema() && store.loadBooks(&books))
            bookId = books.first().id;
    }

    // Stores only the URL and user name in the link; the password goes to sync instead, and
    // linkBook's error text is dropped, so callers see only true or false.
    bool link(const QUrl &url)
    {
        BookLink l;
        l.bookId = bookId;
        l.url = url;
        l.userName = QString::fromLatin1(RadicaleServer::kUser);
        QString error;
        return linkBook(store, l, &error);
    }

    // The default password is the test account's, so a test can pass another one to make the
    // server refuse it.
    SyncOutcome sync(const QString &password = QString::fromLatin1(RadicaleServer::kPassword),
                     const SyncControl &control = {})
    {
        store.close(); // the sync opens its own connection
        return syncBook(path, bookId, password, control);
    }

    // The live contacts by UID.
    QHash<QString, ContactValues> contacts()
    {
        // Two contacts with one UID fail the test, and the later one replaces the earlier in the
        // returned hash.
        QHash<QString, ContactValues> byUid;
        QVector<qint64> numbers;
        EXPECT_TRUE(store.contactNumbers(bookId, &numbers));
        EXPECT_TRUE(store.readContacts(bookId, numbers, [&](qsizetype, const ContactValues &v) {
            EXPECT_FALSE(byUid.contains(v[InfoType::Uid]))
                << "two contacts with UID " << str(v[InfoType::Uid]);
            byUid.insert(v[InfoType::Uid], v);
        }));
        return byUid;
    }

    // Gives 0 when no live contact has that UID, since QHash::value returns a default-constructed
    // value.
    qint64 numberOf(const QString &uid)
    {
        QHash<QString, qint64> byUid;
        EXPECT_TRUE(store.contactsByUid(bookId, &byUid));
        return byUid.value(uid);
    }

    // Reads the whole contact, changes the one field and saves it back, so every other field keeps
    // its stored value.
    void edit(const QString &uid, InfoType type, const QString &value)
    {
        qint64 no = numberOf(uid);
        ContactValues v = store.contactValues(bookId, no);
        v[type] = value;
        ASSERT_TRUE(store.saveContact(bookId, &no, v)) << str(store.lastError());
    }

    QTemporaryDir dir;
    QString path;
    ContactStore store;
    // Stays 0 until the constructor has loaded a book; 0 means the device has no usable book.
    qint64 bookId = 0;
};

class SyncTest : public ::testing::Test
{
protected:
    // Each test gets a freshly started server, and when Radicale is missing the test is skipped
    // rather than failed.
    void SetUp() override
    {
        const QString reason = RadicaleServer::unavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << str(reason);
        server = std::make_unique<RadicaleServer>();
        ASSERT_TRUE(server->start()) << str(server->error());
    }

    // Links the device to the server's address book.
    void linkDevice(Device &device)
    {
        // Checks first that the device loaded a book, so a failed Device constructor is reported
        // here and not as a later link error.
        ASSERT_NE(device.bookId, 0);
        ASSERT_TRUE(device.link(server->bookUrl()));
    }

    std::unique_ptr<RadicaleServer> server;
};

enum class ServerKind { Radicale, Xandikos };

// The cases every server must pass, run against each server installed here.
class AnyServerSyncTest : public ::testing::TestWithParam<ServerKind>
{
protected:
    // The parameter chooses which server class to start; both sit behind the CardDavTestServer
    // pointer, so the test bodies stay the same for either.
    void SetUp() override
    {
        if (GetParam() == ServerKind::Radicale) {
            const QString reason = RadicaleServer::unavailableReason();
            if (!reason.isEmpty())
                GTEST_SKIP() << str(reason);
            server = std::make_unique<RadicaleServer>();
        } else {
            const QString reason = XandikosServer::unavailableReason();
            if (!reason.isEmpty())
                GTEST_SKIP() << str(reason);
            server = std::make_unique<XandikosServer>();
        }
        ASSERT_TRUE(server->start()) << str(server->error());
    }

    void linkDevice(Device &device)
    {
        ASSERT_NE(device.bookId, 0);
        ASSERT_TRUE(device.link(server->bookUrl()));
    }

    std::unique_ptr<CardDavTestServer> server;
};

// Gives the parameterised test instances readable suffixes instead of bare indexes.
inline std::string serverKindName(const ::testing::TestParamInfo<ServerKind> &info)
{
    return info.param == ServerKind::Radicale ? "Radicale" : "Xandikos";
}

// The cards in the server's address book, as a client lists them.
inline int serverCardCount(const CardDavTestServer &server)
{
    // Uses a separate client with the shared test account, so the count reflects what is on the
    // server and not what any device's store believes.
    DavClient client(QString::fromLatin1(CardDavTestServer::kUser),
                     QString::fromLatin1(CardDavTestServer::kPassword), 30, nullptr);
    // A depth-1 PROPFIND lists the book and its direct members; 207 is WebDAV's Multi-Status
    // reply, and only resources that are not collections are counted, so the book itself adds
    // nothing.
    const DavReply reply = client.propfind(
        server.bookUrl(), 1,
        "<?xml version=\"1.0\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/>"
        "</d:prop></d:propfind>");
    EXPECT_EQ(reply.status, 207);
    int cards = 0;
    for (const DavResource &r : parseMultiStatus(reply.body).resources)
        cards += r.isCollection ? 0 : 1;
    return cards;
}

// Equal field by field, and property by property for the rest of the card (a server
// may reorder properties and upper-case their names).
inline void expectSameContact(const ContactValues &a, const ContactValues &b)
{
    for (int i = 0; i < kStoredInfoTypeCount; ++i) {
        const InfoType t = infoTypeAt(i);
        // The raw card is compared after normalising further down; Revision is left out of the
        // field comparison.
        if (t == InfoType::Revision || t == InfoType::Card)
            continue;
        EXPECT_EQ(str(a[t]), str(b[t])) << str(infoTypeName(t)) << " of " << str(a[InfoType::Uid]);
    }
    // Reduces each extra property to one line: the group is lower-cased, the name upper-cased, the
    // TYPE values sorted, and the other name=value parameters upper-cased. The lines are then
    // sorted, so a group "Item1" with name "x-abc" reads "item1.X-ABC" on either card, whatever
    // the property order.
    auto lines = [](const QString &extra) {
        QStringList out;
        for (const ExtraProperty &p : parseExtraProperties(extra)) {
            QStringList types = p.types();
            types.sort();
            QStringList others;
            for (const QString &param : splitExtraParams(p.params)) {
                if (!param.toUpper().startsWith(QLatin1String("TYPE=")) && param.contains(u'='))
                    others.append(param.toUpper());
            }
            out.append(QStringLiteral("%1.%2;%3;%4:%5")
                           .arg(p.group.toLower(), p.name.toUpper(), types.join(u','),
                                others.join(u';'), p.value));
        }
        out.sort();
        return out.join(u'\n');
    };
    // What the cards keep beside the fields; the fields were compared above.
    EXPECT_EQ(str(lines(joinExtraProperties(propertiesBeyondFields(a[InfoType::Card])))),
              str(lines(joinExtraProperties(propertiesBeyondFields(b[InfoType::Card])))))
        << str(a[InfoType::Uid]);
}
