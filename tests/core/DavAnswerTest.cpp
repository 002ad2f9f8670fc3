// The protocol without a server: the XML a sync sends, and what it reads from the
// multistatus answers servers really write (removed and truncated entries, a missing
// ETag, hrefs written relative, absolute or percent-encoded in another way).
#include "sync/DavMultiStatus.h"
#include "sync/SyncPlan.h"
#include "sync/SyncRequests.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace
{

// The address book each listing is read against: relative hrefs such as "a.vcf" or "../book/c.vcf"
// are joined onto it, and the cases expect a card to be accepted only under /dav/ann/book/.
const QUrl kCollection(QStringLiteral("https://dav.example.org/dav/ann/book/"));

// Wraps the response elements in a multistatus root that declares the prefix "d" for DAV: and
// "card" for CardDAV. A sync-token element follows the responses only when token is not empty, so
// the default argument gives an answer without a token.
QByteArray multistatus(const QByteArray &responses, const QByteArray &token = {})
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:multistatus xmlns:d=\"DAV:\" "
           "xmlns:card=\"urn:ietf:params:xml:ns:carddav\">" +
           responses +
           (token.isEmpty() ? QByteArray() : "<d:sync-token>" + token + "</d:sync-token>") +
           "</d:multistatus>";
}

// One response whose single propstat carries the ETag with status 200. This is the shape a listing
// gives for a card that exists or has changed.
QByteArray found(const QByteArray &href, const QByteArray &etag)
{
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getetag>" + etag +
           "</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

// One response with a bare status and no propstat. The reason phrase is always "Whatever", so the
// cases depend on the number alone; 404 is the default, and 410, 500 and 507 are passed below.
QByteArray gone(const QByteArray &href, int status = 404)
{
    return "<d:response><d:href>" + href + "</d:href><d:status>HTTP/1.1 " +
           QByteArray::number(status) + " Whatever</d:status></d:response>";
}

// What the listing read, as "path etag" lines (sorted), removed paths as "-path".
std::string listingText(const ServerListing &listing)
{
    QStringList lines;
    // cards maps path to ETag, and each entry becomes "path etag", so a card without an ETag ends
    // in a space, as in the "no getetag" case.
    for (auto it = listing.cards.constBegin(); it != listing.cards.constEnd(); ++it)
        lines.append(it.key() + u' ' + it.value());
    for (const QString &path : listing.removed)
        lines.append(u'-' + path);
    // Sorting makes the text independent of map and list order. Because '-' sorts before '/',
    // removed paths come first; é-free "J" < "Z" < "å" by code unit, which gives the order of the
    // percent-encoding case.
    lines.sort();
    return lines.join(u'\n').toStdString();
}

// The hrefs in a request body, as an XML reader finds them.
QStringList hrefsOf(const QByteArray &body)
{
    QStringList hrefs;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        // Only href elements in the DAV: namespace count, whatever prefix the body gives them;
        // readElementText returns the text unescaped.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"href" &&
            xml.namespaceUri() == u"DAV:")
            hrefs.append(xml.readElementText());
    }
    // A body that is not well-formed fails here even when hrefs were found before the error.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return hrefs;
}

} // namespace

TEST(DavAnswerTest, ListingsAreReadAsServersWriteThem)
{
    struct Case {
        const char *name;
        QByteArray answer;
        std::string listing;
        bool truncated;
    };
    // In the 507 case the status sits on the collection's own href, so it marks the listing
    // truncated instead of removing a card, and only a.vcf is left. A propstat answering 404 for
    // getetag still lists the card, with an empty ETag. "/dav/ann/book" without a slash is the
    // collection itself and is dropped. Lowercase "%c3%a5" and "//" end in the same decoded path
    // form as the other hrefs.
    const Case cases[] = {
        {"a change and a removal (404 and 410)",
         multistatus(found("/dav/ann/book/a.vcf", "\"1\"") + gone("/dav/ann/book/b.vcf") +
                     gone("/dav/ann/book/c.vcf", 410)),
         "-/dav/ann/book/b.vcf\n-/dav/ann/book/c.vcf\n/dav/ann/book/a.vcf \"1\"", false},
        {"the collection answers 507: only a part of the changes",
         multistatus(found("/dav/ann/book/a.vcf", "\"1\"") + gone("/dav/ann/book/", 507)),
         "/dav/ann/book/a.vcf \"1\"", true},
        {"no getetag: the card is listed without one",
         multistatus("<d:response><d:href>/dav/ann/book/a.vcf</d:href><d:propstat><d:prop>"
                     "<d:getetag/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status>"
                     "</d:propstat></d:response>"),
         "/dav/ann/book/a.vcf ", false},
        {"percent-encoding in other ways, a doubled slash",
         multistatus(found("/dav/ann/book/J%C3%BCrgen%20M.vcf", "\"1\"") +
                     found("/dav/ann//book/%c3%a5sa.vcf", "\"2\"") +
                     found("/dav/ann/book/Zo%C3%AB.vcf", "\"3\"")),
         "/dav/ann/book/Jürgen M.vcf \"1\"\n/dav/ann/book/Zoë.vcf \"3\"\n/dav/ann/book/åsa.vcf "
         "\"2\"",
         false},
        {"relative and absolute hrefs, the collection itself left out",
         multistatus(found("a.vcf", "\"1\"") +
                     found("https://dav.example.org/dav/ann/book/b.vcf", "\"2\"") +
                     found("/dav/ann/book", "\"c\"") + found("../book/c.vcf", "\"3\"")),
         "/dav/ann/book/a.vcf \"1\"\n/dav/ann/book/b.vcf \"2\"\n/dav/ann/book/c.vcf \"3\"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The answer must parse before readListing is tried; readListing fills listing and, on a
        // refusal, sets error.
        const DavMultiStatus answer = parseMultiStatus(c.answer);
        ASSERT_TRUE(answer.ok);
        ServerListing listing;
        QString error;
        ASSERT_TRUE(readListing(answer, kCollection, true, &listing, &error))
            << error.toStdString();
        EXPECT_EQ(listingText(listing), c.listing);
        EXPECT_EQ(listing.truncated, c.truncated);
        // A part of the cards never says that the others are gone.
        EXPECT_EQ(listing.complete, !c.truncated);
    }
}

// Each answer holds one entry that readListing must refuse. The error quotes the href as the
// server wrote it (with "../.." kept) or the card's status, and it is compared in full.
TEST(DavAnswerTest, AListingNamingWhatTheSyncCannotTakeIsRefusedByName)
{
    struct Case {
        const char *name;
        QByteArray answer;
        const char *error;
    };
    const Case cases[] = {
        {"outside the collection", multistatus(found("/dav/ann/book/../../other/x.vcf", "\"1\"")),
         "it listed a card outside the address book: /dav/ann/book/../../other/x.vcf"},
        {"another host's path", multistatus(found("https://elsewhere.example/x.vcf", "\"1\"")),
         "it listed a card outside the address book: https://elsewhere.example/x.vcf"},
        {"an error for one card", multistatus(gone("/dav/ann/book/a.vcf", 500)),
         "it answered HTTP 500 for /dav/ann/book/a.vcf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ServerListing listing;
        QString error;
        // The parse result is passed in without checking ok, because every answer here is
        // well-formed.
        EXPECT_FALSE(readListing(parseMultiStatus(c.answer), kCollection, false, &listing, &error));
        EXPECT_EQ(error.toStdString(), c.error);
    }
}

TEST(DavAnswerTest, MultistatusPartsAreReadWhateverThePrefixes)
{
    // Default namespace, CDATA card, the sync token, a card answered 404 in a multiget.
    const QByteArray answer =
        "<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:"
        "carddav\"><response><href>/b/a.vcf</href><propstat><prop><getetag>\"x&amp;1\"</getetag>"
        "<C:address-data><![CDATA[BEGIN:VCARD\r\nFN:A & B\r\nEND:VCARD\r\n]]></C:address-data>"
        "</prop><status>HTTP/1.1 200 OK</status></propstat></response><response><href>/b/z.vcf"
        "</href><status>HTTP/1.1 404 Not Found</status></response><sync-token>http://t/42"
        "</sync-token></multistatus>";
    const DavMultiStatus status = parseMultiStatus(answer);
    ASSERT_TRUE(status.ok);
    // The 404 response is kept as a second resource and is not dropped.
    ASSERT_EQ(status.resources.size(), 2);
    // "&amp;" is unescaped to "&", and the quotes stay because they belong to the ETag.
    EXPECT_EQ(status.resources.at(0).etag.toStdString(), "\"x&1\"");
    // XML reads every line end as LF, inside CDATA too.
    EXPECT_EQ(status.resources.at(0).addressData.toStdString(),
              "BEGIN:VCARD\nFN:A & B\nEND:VCARD\n");
    EXPECT_EQ(status.resources.at(1).status, 404);
    EXPECT_TRUE(status.resources.at(1).addressData.isEmpty());
    EXPECT_EQ(status.syncToken.toStdString(), "http://t/42");
    // Not a multistatus, or cut off: not ok.
    EXPECT_FALSE(parseMultiStatus("<html><body>Login</body></html>").ok);
    // Cutting the answer at half leaves elements unclosed, so even the part that parses does not
    // make the answer ok.
    EXPECT_FALSE(parseMultiStatus(answer.left(answer.size() / 2)).ok);
}

TEST(DavAnswerTest, RequestsCarryTheirValuesEscaped)
{
    // "%20" must stay as written and not be decoded, while "&", "<" and ">" must be escaped, so
    // reading the hrefs back returns the same strings.
    const QStringList paths = {QStringLiteral("/b/a%20b.vcf"), QStringLiteral("/b/x&y<z>.vcf")};
    EXPECT_EQ(hrefsOf(multigetRequest(paths)), paths);
    const QString token = QStringLiteral("http://radicale.org/ns/sync/a&b<c>");
    QXmlStreamReader xml(syncCollectionRequest(token));
    QString read;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sync-token")
            read = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError());
    EXPECT_EQ(read, token);
    // Bodies with no values of their own, and a sync request with an empty token, are checked only
    // for being well-formed XML.
    for (const QByteArray &body :
         {collectionPropertiesRequest(), etagsRequest(), syncCollectionRequest(QString())}) {
        QXmlStreamReader check(body);
        while (!check.atEnd())
            check.readNext();
        EXPECT_FALSE(check.hasError()) << body.toStdString();
    }
}
