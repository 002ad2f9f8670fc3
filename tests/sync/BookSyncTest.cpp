// Two-way sync with a real Radicale: devices are data folders syncing one address book.
#include "SyncFixture.h"
#include "contact/PhotoCodec.h"
#include "contact/PostalAddress.h"
#include "sync/CardDavConnection.h"
#include "vcard/VCardReader.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace
{

// An 8x8 JPEG made in memory in a single colour, turned into a stored photo value by
// photoValueFromBytes.
QString smallPhoto(int shade)
{
    QImage image(8, 8, QImage::Format_RGB32);
    // The red channel takes shade % 256, so 7 and 263 give the same colour.
    image.fill(QColor(shade % 256, 80, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return photoValueFromBytes(bytes);
}

// Contacts with every field and some kept properties; every 50th has a photo.
QVector<ContactValues> makeContacts(int count, const QString &prefix)
{
    // Every field is worked out from i and the prefix, so the same call always gives the same
    // contacts. For i = 0 and prefix "f": Ann0 Q fSmith, Firm 0, postcode 62700, phones "+1 555
    // 010000" and "+1 555 020000", a second email, birthday 1980-01-01, a photo and UID "f-uid-0".
    QVector<ContactValues> contacts;
    for (int i = 0; i < count; ++i) {
        ContactValues v;
        const QString n = QString::number(i);
        v[InfoType::FirstName] = QStringLiteral("Ann%1").arg(n);
        // A middle name only for every third contact; the others get an empty value.
        v[InfoType::MiddleName] = i % 3 == 0 ? QStringLiteral("Q") : QString();
        v[InfoType::LastName] = QStringLiteral("%1Smith").arg(prefix);
        v[InfoType::Organization] = QStringLiteral("Firm %1").arg(i % 17);
        v[InfoType::Address] = joinAddress(
            {QString(), QString(), QStringLiteral("%1 Main St").arg(n),
             QStringLiteral("Springfield"), QStringLiteral("IL"),
             QStringLiteral("627%1").arg(i % 100, 2, 10, QLatin1Char('0')), QStringLiteral("USA")});
        // The number is padded to four digits, so i = 7 gives "+1 555 010007".
        v[InfoType::Phone1] = QStringLiteral("+1 555 01%1").arg(i, 4, 10, QLatin1Char('0'));
        if (i % 2 == 0)
            v[InfoType::Phone3] = QStringLiteral("+1 555 02%1").arg(i, 4, 10, QLatin1Char('0'));
        v[InfoType::Email1] = QStringLiteral("ann%1@example.org").arg(n);
        if (i % 4 == 0)
            v[InfoType::Email2] = QStringLiteral("ann.%1@work.example").arg(n);
        v[InfoType::Website] = QStringLiteral("https://example.org/%1").arg(n);
        // Months run 1 to 12 and days 1 to 28, so every date exists.
        v[InfoType::Birthday] = QStringLiteral("1980-%1-%2")
                                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        // A CRLF, a comma and a semicolon, all of which vCard has to escape, so the notes test
        // escaping both ways.
        v[InfoType::Notes] = QStringLiteral("Line one of %1\r\nline two, with; marks").arg(n);
        if (i % 50 == 0)
            v[InfoType::Photo] = smallPhoto(i);
        // The tests find contacts by this UID; the prefix keeps one test's contacts apart from
        // another's.
        v[InfoType::Uid] = QStringLiteral("%1-uid-%2").arg(prefix).arg(i);
        // The Card value carries properties that have no field of their own: a TITLE, and a group
        // item1 pairing a related name with its label; comparing books after a sync covers them
        // too.
        v[InfoType::Card] = QStringLiteral("TITLE:Engineer %1\nitem1.X-ABRELATEDNAMES:Bob\n"
                                           "item1.X-ABLabel:_$!<Friend>!$_")
                                .arg(n);
        contacts.append(v);
    }
    return contacts;
}

// Contacts are keyed by UID. Equal sizes plus every left key found on the right means the two key
// sets are the same. An ASSERT failure returns only from this helper.
void expectSameBooks(Device &a, Device &b)
{
    const auto left = a.contacts();
    const auto right = b.contacts();
    EXPECT_EQ(left.size(), right.size());
    for (auto it = left.constBegin(); it != left.constEnd(); ++it) {
        ASSERT_TRUE(right.contains(it.key())) << "missing " << str(it.key());
        expectSameContact(it.value(), right.value(it.key()));
    }
}

// Counts the .vcf files in the server's folder directly, without HTTP; this works only for a
// RadicaleServer.
QStringList serverCards(const RadicaleServer &server)
{
    return QDir(server.bookFolder()).entryList({QStringLiteral("*.vcf")}, QDir::Files);
}

// The four counts are compared as text, so a failure shows all of them at once; the sync must also
// not have failed.
void expectCounts(const SyncOutcome &o, qint64 sent, qint64 received, qint64 deleted,
                  qint64 conflicts)
{
    EXPECT_FALSE(o.error.failed()) << str(syncErrorText(o.error));
    EXPECT_EQ(str(syncCountsText(o.counts)),
              str(syncCountsText({sent, received, deleted, conflicts})));
}

// Runs curl, the other client, against the server.
QByteArray curl(const CardDavTestServer &server, const QStringList &arguments)
{
    // -s keeps curl quiet, -f turns an HTTP error into a nonzero exit status, which the check
    // below catches, and -u sends the test user's credentials.
    QProcess p;
    p.start(QStringLiteral("curl"),
            QStringList{QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-u"),
                        QStringLiteral("%1:%2").arg(QLatin1String(RadicaleServer::kUser),
                                                    QLatin1String(RadicaleServer::kPassword))} +
                arguments);
    // Twenty seconds at most; the exit status is then checked and only standard output is
    // returned.
    p.waitForFinished(20000);
    EXPECT_EQ(p.exitCode(), 0) << "curl " << str(arguments.join(u' '));
    Q_UNUSED(server);
    return p.readAllStandardOutput();
}

} // namespace

// Every AnyServerSyncTest runs once against each server kind, and serverKindName names each
// instance.
INSTANTIATE_TEST_SUITE_P(Servers, AnyServerSyncTest,
                         ::testing::Values(ServerKind::Radicale, ServerKind::Xandikos),
                         serverKindName);

TEST_P(AnyServerSyncTest, FirstSyncGoesUpAndThenIntoAnEmptySecondDeviceWhole)
{
    Device laptop;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(60, QStringLiteral("f"))));
    linkDevice(laptop);
    // All sixty go up on the first sync, and the empty phone then receives all sixty.
    expectCounts(laptop.sync(), 60, 0, 0, 0);
    EXPECT_EQ(serverCardCount(*server), 60);
    Device phone;
    linkDevice(phone);
    expectCounts(phone.sync(), 0, 60, 0, 0);
    expectSameBooks(laptop, phone);
    // The photos (every 50th contact has one) came through whole.
    EXPECT_FALSE(phone.contacts().value(QStringLiteral("f-uid-50"))[InfoType::Photo].isEmpty());
    // Further syncs on both sides move nothing, so the round trip changed no contact.
    expectCounts(laptop.sync(), 0, 0, 0, 0);
    expectCounts(phone.sync(), 0, 0, 0, 0);
}

// Disconnect, then Connect to the same address book with nothing edited: the cards
// and the contacts pair up by UID and content, silently, with nothing in the trash.
TEST_P(AnyServerSyncTest, ReconnectingToTheSameAddressBookIsNoConflict)
{
    Device laptop;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(30, QStringLiteral("r"))));
    linkDevice(laptop);
    expectCounts(laptop.sync(), 30, 0, 0, 0);
    QString error;
    // Unlinking leaves the local contacts in place; the count of 30 afterwards shows it.
    ASSERT_TRUE(unlinkBook(laptop.store, laptop.bookId, &error)) << str(error);
    linkDevice(laptop);
    // All zeros: every card paired with its contact, with nothing sent, received or counted as a
    // conflict.
    expectCounts(laptop.sync(), 0, 0, 0, 0);
    QVector<TrashEntry> trash;
    ASSERT_TRUE(laptop.store.listTrash(&trash, laptop.bookId));
    EXPECT_TRUE(trash.isEmpty()) << trash.size() << " copies in the trash";
    EXPECT_EQ(laptop.contacts().size(), 30);
    expectCounts(laptop.sync(), 0, 0, 0, 0);
}

// The same with cards of other programs (the golden cards, and the corpus when it is
// there): what the server gives back of a card Pennacard sent is the same content.
TEST_P(AnyServerSyncTest, ReconnectingWithCardsOfOtherProgramsIsNoConflict)
{
    QStringList files;
    for (const QString &folder : {QStringLiteral(PENNACARD_TEST_DATA_DIR "/golden"),
                                  QStringLiteral(PENNACARD_CORPUS_DIR "/vcard")}) {
        QDirIterator it(folder, {QStringLiteral("*.vcf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    // Sorted, so the same cards are picked on every run whatever order the folders are listed in.
    files.sort();
    QVector<ContactValues> contacts;
    QSet<QString> uids;
    // A name no version allows ("X-messaging/xmpp-All" of an old KDE) is kept as read,
    // and a server that checks names refuses the card: such cards are left out here.
    static const QRegularExpression badName(
        QStringLiteral("(^|\n)([^\t\n]*\t)?[^:;\n]*[^A-Za-z0-9.:;\t\n-][^:;\n]*[:;]"));
    // Radicale cuts a URL or GEO value at its first comma: a real difference, and so a
    // conflict; such cards are left out for it.
    static const QRegularExpression cutByRadicale(QStringLiteral("(URL|GEO)[;:][^\n]*,"));
    for (const ContactValues &v : readVCardFiles(files).contacts) {
        if (badName.match(v[InfoType::Card]).hasMatch() ||
            (GetParam() == ServerKind::Radicale &&
             cutByRadicale.match(v[InfoType::Card]).hasMatch()))
            continue;
        // At most 120 contacts, and only the first card of each UID; contacts and cards pair up by
        // UID, so a repeated UID would spoil the count.
        if (contacts.size() < 120 && !uids.contains(v[InfoType::Uid])) {
            uids.insert(v[InfoType::Uid]);
            contacts.append(v);
        }
    }
    Device laptop;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, contacts));
    linkDevice(laptop);
    // Only the success of the first sync is checked; the reconnect below is what is measured.
    const SyncOutcome first = laptop.sync();
    ASSERT_FALSE(first.error.failed()) << str(syncErrorText(first.error));
    QString error;
    ASSERT_TRUE(unlinkBook(laptop.store, laptop.bookId, &error)) << str(error);
    linkDevice(laptop);
    const SyncOutcome again = laptop.sync();
    EXPECT_FALSE(again.error.failed()) << str(syncErrorText(again.error));
    // The test's main check: every card the server gave back paired with its contact.
    EXPECT_EQ(again.counts.conflicts, 0);
    QVector<TrashEntry> trash;
    ASSERT_TRUE(laptop.store.listTrash(&trash, laptop.bookId));
    EXPECT_TRUE(trash.isEmpty()) << trash.size() << " copies in the trash";
    // Every contact is still there, and none is doubled.
    EXPECT_EQ(laptop.contacts().size(), contacts.size());
}

// A side emptied since the last sync (a wrong restore, a merge gone wrong) deletes
// nothing on the other until the person says which way: deletes carried over, or both
// sides brought together again.
TEST_P(AnyServerSyncTest, AnEmptiedSideDeletesNothingUntilAsked)
{
    using When = SyncControl::WhenSideEmptied;
    // Syncs with the choice to make if a side has been emptied since the last sync.
    auto syncWith = [](Device &device, When when) {
        SyncControl control;
        control.whenSideEmptied = when;
        return device.sync(QString::fromLatin1(CardDavTestServer::kPassword), control);
    };
    // Deletes every contact outright, not into the trash; a failed ASSERT returns from this lambda
    // only.
    auto emptyBook = [](Device &device) {
        QVector<qint64> numbers;
        ASSERT_TRUE(device.store.contactNumbers(device.bookId, &numbers));
        ASSERT_TRUE(device.store.deleteContacts(device.bookId, numbers));
    };
    Device laptop, phone;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(5, QStringLiteral("m"))));
    linkDevice(laptop);
    linkDevice(phone);
    // Both sides sync first, so each has a last sync to measure the emptying against.
    expectCounts(laptop.sync(), 5, 0, 0, 0);
    expectCounts(phone.sync(), 0, 5, 0, 0);

    // Emptied here: the server keeps its cards.
    emptyBook(phone);
    // The phone's book is now empty, so its sync stops with SideEmptied and its message names the
    // five cards still on the server.
    SyncOutcome refused = phone.sync();
    EXPECT_EQ(refused.error.problem, SyncProblem::SideEmptied);
    EXPECT_TRUE(refused.error.detail.contains(QLatin1String("5 cards on the server")))
        << str(refused.error.detail);
    EXPECT_EQ(serverCardCount(*server), 5);
    // Brought together again: the cards come back here.
    expectCounts(syncWith(phone, When::SendAgain), 0, 5, 0, 0);
    EXPECT_EQ(phone.contacts().size(), 5);

    // Emptied here again, and this time the deletes are wanted: the server follows.
    emptyBook(phone);
    // DeleteOnOtherSide carries the five deletes to the server.
    expectCounts(syncWith(phone, When::DeleteOnOtherSide), 0, 0, 5, 0);
    EXPECT_EQ(serverCardCount(*server), 0);

    // Emptied on the server: the laptop keeps its contacts until told.
    refused = laptop.sync();
    EXPECT_EQ(refused.error.problem, SyncProblem::SideEmptied);
    // The laptop still has its five contacts while the server's book is empty, and its message
    // says both.
    EXPECT_TRUE(refused.error.detail.contains(QLatin1String("on the server is empty; 5 contacts")))
        << str(refused.error.detail);
    EXPECT_EQ(laptop.contacts().size(), 5);
    // SendAgain sends the laptop's five back to the server.
    expectCounts(syncWith(laptop, When::SendAgain), 5, 0, 0, 0);
    EXPECT_EQ(serverCardCount(*server), 5);
    // Both sides agree again, so a plain sync has nothing to do.
    expectCounts(laptop.sync(), 0, 0, 0, 0);
}

TEST_P(AnyServerSyncTest, DiscoveryFromTheBaseUrlFindsTheAddressBook)
{
    CardDavAccount account;
    account.userName = QString::fromLatin1(CardDavTestServer::kUser);
    account.password = QString::fromLatin1(CardDavTestServer::kPassword);
    account.url = server->baseUrl();
    // Starting from the base URL, the check looks for address books under it and lists them.
    const ConnectionCheck check = checkConnection(account);
    ASSERT_FALSE(check.error.failed()) << str(syncErrorText(check.error));
    EXPECT_FALSE(check.urlIsAddressBook);
    QList<QUrl> found;
    for (const RemoteAddressBook &book : check.addressBooks)
        found.append(book.url);
    EXPECT_TRUE(found.contains(server->bookUrl())) << str(server->bookUrl().toString());

    // The address book's own URL is recognised as an address book.
    account.url = server->bookUrl();
    const ConnectionCheck direct = checkConnection(account);
    EXPECT_TRUE(direct.urlIsAddressBook) << str(syncErrorText(direct.error));
}

TEST_F(SyncTest, ThousandContactsGoUpAndIntoAnEmptySecondDeviceWhole)
{
    Device laptop;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(1000, QStringLiteral("a"))));
    linkDevice(laptop);
    expectCounts(laptop.sync(), 1000, 0, 0, 0);
    // One file per card in the server's folder.
    EXPECT_EQ(serverCards(*server).size(), 1000);
    // Radicale announces no vCard version: 3.0 is sent.
    QFile first(server->bookFolder() + QStringLiteral("/a-uid-0.vcf"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll().contains("VERSION:3.0"));

    Device phone;
    linkDevice(phone);
    expectCounts(phone.sync(), 0, 1000, 0, 0);
    expectSameBooks(laptop, phone);
    // Nothing changed: nothing moves, either way.
    expectCounts(laptop.sync(), 0, 0, 0, 0);
    expectCounts(phone.sync(), 0, 0, 0, 0);
}

TEST_P(AnyServerSyncTest, EditsAndDeletesOnBothDevicesReachTheOther)
{
    Device laptop, phone;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(20, QStringLiteral("e"))));
    linkDevice(laptop);
    linkDevice(phone);
    laptop.sync();
    expectCounts(phone.sync(), 0, 20, 0, 0);

    // Changes on both devices before either syncs: an edit on each side, edits to different fields
    // of one contact, and a contact moved to the trash on each side.
    laptop.edit(QStringLiteral("e-uid-1"), InfoType::Email1, QStringLiteral("new@laptop"));
    phone.edit(QStringLiteral("e-uid-2"), InfoType::Phone2, QStringLiteral("+44 20 1234"));
    // The same contact, different fields: merged without a conflict.
    laptop.edit(QStringLiteral("e-uid-3"), InfoType::Organization, QStringLiteral("Laptop Ltd"));
    phone.edit(QStringLiteral("e-uid-3"), InfoType::Notes, QStringLiteral("from the phone"));
    ASSERT_TRUE(laptop.store.trashContacts(laptop.bookId, {laptop.numberOf("e-uid-4")}));
    ASSERT_TRUE(phone.store.trashContacts(phone.bookId, {phone.numberOf("e-uid-5")}));

    // Laptop: sends uid-1 and uid-3, deletes uid-4 on the server.
    expectCounts(laptop.sync(), 2, 0, 1, 0);
    // Phone: sends uid-2 and the merged uid-3, receives uid-1 and uid-3, deletes uid-5 on the
    // server and takes the server's delete of uid-4, 2 each.
    expectCounts(phone.sync(), 2, 2, 2, 0);
    // Laptop: receives uid-2 and the merged uid-3, and takes the delete of uid-5.
    expectCounts(laptop.sync(), 0, 2, 1, 0);
    expectSameBooks(laptop, phone);
    const auto contacts = laptop.contacts();
    // 20 less the two deleted.
    EXPECT_EQ(contacts.size(), 18);
    EXPECT_FALSE(contacts.contains(QStringLiteral("e-uid-4")));
    EXPECT_FALSE(contacts.contains(QStringLiteral("e-uid-5")));
    EXPECT_EQ(str(contacts.value("e-uid-1")[InfoType::Email1]), "new@laptop");
    EXPECT_EQ(str(contacts.value("e-uid-2")[InfoType::Phone2]), "+44 20 1234");
    EXPECT_EQ(str(contacts.value("e-uid-3")[InfoType::Organization]), "Laptop Ltd");
    EXPECT_EQ(str(contacts.value("e-uid-3")[InfoType::Notes]), "from the phone");
    EXPECT_EQ(serverCardCount(*server), 18);
    // A delete from the server goes to the trash, where it can be restored.
    QVector<TrashEntry> trash;
    ASSERT_TRUE(laptop.store.listTrash(&trash, laptop.bookId));
    // Two copies: uid-4, which the laptop trashed itself, and uid-5, deleted on the server.
    ASSERT_EQ(trash.size(), 2);
}

TEST_P(AnyServerSyncTest, SameFieldChangedOnBothSidesKeepsTheServersAndTrashesTheLocalCopy)
{
    Device laptop, phone;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(3, QStringLiteral("c"))));
    linkDevice(laptop);
    linkDevice(phone);
    laptop.sync();
    phone.sync();
    laptop.edit(QStringLiteral("c-uid-0"), InfoType::Email1, QStringLiteral("laptop@x"));
    phone.edit(QStringLiteral("c-uid-0"), InfoType::Email1, QStringLiteral("phone@x"));
    phone.edit(QStringLiteral("c-uid-0"), InfoType::Phone2, QStringLiteral("+1 2"));
    // The laptop syncs first, so its email reaches the server first.
    expectCounts(laptop.sync(), 1, 0, 0, 0);
    // Phone: the same field changed on both sides counts one conflict; the server's email wins,
    // the phone's Phone2 is merged in and sent back, and the phone's own version goes to the
    // trash.
    expectCounts(phone.sync(), 1, 1, 0, 1);
    // The laptop receives the merged card.
    expectCounts(laptop.sync(), 0, 1, 0, 0);
    expectSameBooks(laptop, phone);
    const ContactValues merged = phone.contacts().value(QStringLiteral("c-uid-0"));
    EXPECT_EQ(str(merged[InfoType::Email1]), "laptop@x");
    EXPECT_EQ(str(merged[InfoType::Phone2]), "+1 2");
    QVector<TrashEntry> trash;
    ASSERT_TRUE(phone.store.listTrash(&trash, phone.bookId));
    ASSERT_EQ(trash.size(), 1);
    // Restored, the local version is a contact of its own that goes to the server.
    ASSERT_TRUE(phone.store.restoreContacts({trash.first().contactNo}));
    const ContactValues copy = phone.store.contactValues(phone.bookId, trash.first().contactNo);
    EXPECT_EQ(str(copy[InfoType::Email1]), "phone@x");
    // The restored copy gets a new UID, so it does not pair with c-uid-0 again.
    EXPECT_NE(str(copy[InfoType::Uid]), "c-uid-0");
    expectCounts(phone.sync(), 1, 0, 0, 0);
    // Three cards plus the restored copy.
    EXPECT_EQ(serverCardCount(*server), 4);
}

TEST_P(AnyServerSyncTest, CardOfAnotherClientComesInWholeAndGoesBackWholeAfterAnEmailEdit)
{
    const QString photo = smallPhoto(7);
    QString folded;
    // The photo value is joined into one line so that it fits on the single PHOTO line written
    // below.
    for (const QString &line : photo.split(QLatin1Char('\n')))
        folded += line.trimmed();
    // A vCard 3.0 card written the way another program might: type parameters, a fax, a MAIN
    // number, a grouped TEL with its X-ABLabel, an inline JPEG, and six TEL lines in all.
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Other//Phone//EN\r\n"
                            "N:Appleseed;Johnny;;;\r\nFN:Johnny Appleseed\r\n"
                            "TITLE:Chief Orchardist\r\nORG:Orchards Inc.\r\n"
                            "TEL;type=CELL;type=VOICE;type=pref:+1 555 0001\r\n"
                            "TEL;type=HOME;type=VOICE:+1 555 0002\r\n"
                            "TEL;type=WORK;type=VOICE:+1 555 0003\r\n"
                            "TEL;type=MAIN:+1 555 0004\r\n"
                            "TEL;type=HOME;type=FAX:+1 555 0005\r\n"
                            "item1.TEL:+1 555 0006\r\nitem1.X-ABLabel:Boat\r\n"
                            "EMAIL;type=INTERNET;type=HOME;type=pref:johnny@home.example\r\n"
                            "PHOTO;ENCODING=b;TYPE=JPEG:" +
                            folded.toLatin1() +
                            "\r\n"
                            "UID:other-client-1\r\nEND:VCARD\r\n";
    // The card's name on the server is its UID plus .vcf.
    const QString url = server->bookUrl().toString() + QStringLiteral("other-client-1.vcf");
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("card.vcf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(card);
    }
    // The card is put on the server by curl, so the program first meets it as another client's
    // card.
    curl(*server, {QStringLiteral("-X"), QStringLiteral("PUT"), QStringLiteral("-H"),
                   QStringLiteral("Content-Type: text/vcard"), QStringLiteral("--data-binary"),
                   QStringLiteral("@") + file, url});

    Device laptop;
    linkDevice(laptop);
    expectCounts(laptop.sync(), 0, 1, 0, 0);
    const ContactValues local = laptop.contacts().value(QStringLiteral("other-client-1"));
    ASSERT_FALSE(local[InfoType::Uid].isEmpty());
    EXPECT_EQ(str(local[InfoType::FirstName]), "Johnny");
    EXPECT_EQ(str(local[InfoType::Photo]), str(photo));
    // The same bytes read locally serve as the reference for what came in.
    const ContactValues before = readVCard(card).contacts.value(0);
    expectSameContact(local, before);

    laptop.edit(QStringLiteral("other-client-1"), InfoType::Email1,
                QStringLiteral("johnny@new.example"));
    expectCounts(laptop.sync(), 1, 0, 0, 0);
    // The card as the server now holds it, read back with curl.
    const QByteArray after = curl(*server, {url});
    // Six phone numbers must survive the edit; the grouped one begins with "item1.", so both
    // prefixes are counted.
    EXPECT_EQ(after.count("\nTEL") + after.count("\nitem1.TEL"), 6) << after.constData();
    EXPECT_TRUE(after.contains("TITLE:Chief Orchardist"));
    // Compared in upper case, so the case the property name is written in does not matter.
    EXPECT_TRUE(after.toUpper().contains("X-ABLABEL:BOAT"));
    EXPECT_TRUE(after.contains("PHOTO;"));
    ContactValues expected = before;
    expected[InfoType::Email1] = QStringLiteral("johnny@new.example");
    // Read back, the server's card must equal the original in every field but the new email.
    expectSameContact(readVCard(after).contacts.value(0), expected);
}

TEST_F(SyncTest, WrongPasswordFailsPlainlyAndIsRecorded)
{
    Device laptop;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(2, QStringLiteral("w"))));
    linkDevice(laptop);
    // An explicit wrong password; the sync without one below uses the right one.
    const SyncOutcome outcome = laptop.sync(QStringLiteral("not the password"));
    EXPECT_EQ(outcome.error.problem, SyncProblem::WrongCredentials);
    BookLink link;
    ASSERT_TRUE(readBookLink(laptop.store, laptop.bookId, &link));
    EXPECT_EQ(link.lastError.problem, SyncProblem::WrongCredentials);
    // No sync has succeeded yet, so there is no last sync time.
    EXPECT_FALSE(link.lastSync.isValid());
    EXPECT_TRUE(serverCards(*server).isEmpty());

    // A good sync sends both contacts, clears the recorded error and sets the time.
    expectCounts(laptop.sync(), 2, 0, 0, 0);
    ASSERT_TRUE(readBookLink(laptop.store, laptop.bookId, &link));
    EXPECT_FALSE(link.lastError.failed());
    EXPECT_TRUE(link.lastSync.isValid());
}

TEST_P(AnyServerSyncTest, ServerStoppedMidSyncThenStartedAgainCompletesWithoutDuplicates)
{
    Device laptop;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(120, QStringLiteral("s"))));
    linkDevice(laptop);
    SyncControl control;
    // A short timeout, so the sync fails soon once the server is gone.
    control.timeoutSeconds = 5;
    control.progress = [&](qint64 done, qint64) {
        // The server is stopped when 40 steps are done, in the middle of the uploads.
        if (done == 40)
            server->stop();
    };
    const SyncOutcome broken = laptop.sync(QString::fromLatin1(RadicaleServer::kPassword), control);
    EXPECT_EQ(broken.error.problem, SyncProblem::ConnectionRefused)
        << str(syncErrorText(broken.error));
    // At least 39 were sent before the failure; how many more get through is not fixed.
    EXPECT_GE(broken.counts.sent, 39);
    // A failed sync keeps every local contact.
    EXPECT_EQ(laptop.contacts().size(), 120);

    ASSERT_TRUE(server->start());
    const SyncOutcome resumed = laptop.sync();
    EXPECT_FALSE(resumed.error.failed());
    // The sync after the restart sends only what is still missing, so the two counts add up to 120
    // exactly.
    EXPECT_EQ(broken.counts.sent + resumed.counts.sent, 120);
    EXPECT_EQ(serverCardCount(*server), 120);
    Device phone;
    linkDevice(phone);
    expectCounts(phone.sync(), 0, 120, 0, 0);
    expectSameBooks(laptop, phone);
}

TEST_P(AnyServerSyncTest, ComparingETagsFindsTheSameChangesAsSyncCollection)
{
    Device laptop, phone;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(10, QStringLiteral("t"))));
    linkDevice(laptop);
    linkDevice(phone);
    SyncControl etagsOnly;
    // Finds changes by comparing ETags only; the counts must be the ones a normal sync gives.
    etagsOnly.compareETagsOnly = true;
    const QString password = QString::fromLatin1(RadicaleServer::kPassword);
    expectCounts(laptop.sync(password, etagsOnly), 10, 0, 0, 0);
    expectCounts(phone.sync(password, etagsOnly), 0, 10, 0, 0);
    laptop.edit(QStringLiteral("t-uid-1"), InfoType::Email2, QStringLiteral("second@x"));
    ASSERT_TRUE(laptop.store.trashContacts(laptop.bookId, {laptop.numberOf("t-uid-2")}));
    // The edit of t-uid-1 is sent, and the trashed t-uid-2 is deleted on the server.
    expectCounts(laptop.sync(password, etagsOnly), 1, 0, 1, 0);
    // The phone receives the edit and the delete.
    expectCounts(phone.sync(password, etagsOnly), 0, 1, 1, 0);
    expectSameBooks(laptop, phone);
}

TEST_F(SyncTest, DiscoveryFromTheBaseUrlListsTheAddressBook)
{
    CardDavAccount account;
    account.userName = QString::fromLatin1(RadicaleServer::kUser);
    account.password = QString::fromLatin1(RadicaleServer::kPassword);
    account.url = server->baseUrl();
    ConnectionCheck check = checkConnection(account);
    ASSERT_FALSE(check.error.failed()) << str(syncErrorText(check.error));
    // The base URL holds one address book, named Contacts.
    ASSERT_EQ(check.addressBooks.size(), 1);
    EXPECT_EQ(check.addressBooks.first().url, server->bookUrl());
    EXPECT_EQ(str(check.addressBooks.first().displayName), "Contacts");
    EXPECT_FALSE(check.urlIsAddressBook);

    account.url = server->bookUrl();
    check = checkConnection(account);
    EXPECT_TRUE(check.urlIsAddressBook);
    ASSERT_EQ(check.addressBooks.size(), 1);

    struct Case {
        const char *name;
        QUrl url;
        const char *password;
        SyncProblem expected;
    };
    // Port 1 on the loopback address, where no server is listening.
    const QUrl stopped(QStringLiteral("http://127.0.0.1:1/"));
    // Each case changes one thing from a working account: the password, the path, the port, the
    // host or the scheme.
    const Case cases[] = {
        {"wrong password", server->baseUrl(), "nope", SyncProblem::WrongCredentials},
        {"no address book there", server->baseUrl().resolved(QUrl("alice/nothing/")),
         RadicaleServer::kPassword, SyncProblem::NotAnAddressBook},
        {"nothing listening", stopped, RadicaleServer::kPassword, SyncProblem::ConnectionRefused},
        {"http to another host", QUrl(QStringLiteral("http://example.org/dav/")),
         RadicaleServer::kPassword, SyncProblem::InsecureHttp},
        {"no http address", QUrl(QStringLiteral("ftp://127.0.0.1/")), RadicaleServer::kPassword,
         SyncProblem::InvalidUrl},
    };
    for (const Case &c : cases) {
        account.url = c.url;
        // Every case sets its own password, so none carries over from the one before.
        account.password = QString::fromLatin1(c.password);
        EXPECT_EQ(checkConnection(account).error.problem, c.expected) << c.name;
    }
    // http:// to another host only when the person allows it.
    EXPECT_FALSE(checkServerUrl(QUrl(QStringLiteral("http://example.org/")), true).failed());
    // Loopback hosts, by address or by the name localhost, pass even without that permission.
    EXPECT_FALSE(checkServerUrl(QUrl(QStringLiteral("http://[::1]:8/")), false).failed());
    EXPECT_FALSE(checkServerUrl(QUrl(QStringLiteral("http://localhost/")), false).failed());
}

namespace
{

// Calls `meanwhile` once, when the sync has listed the server and is about to send its
// first local change (the progress total first counts the uploads).
SyncControl beforeFirstUpload(const std::function<void()> &meanwhile, bool *done)
{
    SyncControl control;
    // The first report with no step done and a positive total comes once the listing is done;
    // *done makes sure `meanwhile` runs only once. The flag must outlive the sync.
    control.progress = [meanwhile, done](qint64 stepsDone, qint64 total) {
        if (!*done && stepsDone == 0 && total > 0) {
            *done = true;
            meanwhile();
        }
    };
    return control;
}

QByteArray writeTempCard(QTemporaryDir &dir, const QByteArray &card)
{
    // Always the same name, truncated on opening, so a shorter card leaves nothing of the one
    // before; the path is returned even when the file could not be opened.
    const QString file = dir.filePath(QStringLiteral("card.vcf"));
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(card);
    return file.toUtf8();
}

} // namespace

// Someone writes the card between our listing and our PUT: the PUT gets 412, and the
// sync fetches the card, merges and sends again. Nothing is lost, nothing doubled.
TEST_P(AnyServerSyncTest, CardChangedOnTheServerBeforeOurPutIsFetchedMergedAndSentAgain)
{
    Device laptop, phone;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(3, QStringLiteral("p"))));
    linkDevice(laptop);
    linkDevice(phone);
    // Both devices hold the same three contacts before the cases run.
    expectCounts(laptop.sync(), 3, 0, 0, 0);
    expectCounts(phone.sync(), 0, 3, 0, 0);
    const QString password = QString::fromLatin1(RadicaleServer::kPassword);
    QTemporaryDir tmp;

    // Each case changes a contact on the laptop, lets another client write the same card during
    // the laptop's sync, then checks the counts, the server's card count and the laptop's contact.
    struct Case {
        const char *name;
        std::function<void()> localChange;
        std::function<void()> meanwhile; // another client, between our listing and our PUT
        SyncCounts expected;
        int cardsOnServer;
        std::function<void(const ContactValues &)> check; // the laptop's contact afterwards
        const char *uid;
    };
    // First case: laptop's email and phone's Phone2 on p-uid-0; the PUT is refused, the card is
    // fetched and merged: sent 1, received 1. Second: p-uid-1 is deleted on the server, the
    // laptop's edit is sent again and the card is back. Third: a card named p-new.vcf with the
    // same UID appears; the merge holds both the email and the phone, making a fourth card.
    const Case cases[] = {
        {"another field changed on the other device",
         [&] { laptop.edit(QStringLiteral("p-uid-0"), InfoType::Email1, "laptop@x"); },
         [&] {
             phone.edit(QStringLiteral("p-uid-0"), InfoType::Phone2, QStringLiteral("+1 777"));
             expectCounts(phone.sync(), 1, 0, 0, 0);
         },
         {1, 1, 0, 0},
         3,
         [](const ContactValues &v) {
             EXPECT_EQ(str(v[InfoType::Email1]), "laptop@x");
             EXPECT_EQ(str(v[InfoType::Phone2]), "+1 777");
         },
         "p-uid-0"},
        {"deleted on the other device: the local change comes back",
         [&] { laptop.edit(QStringLiteral("p-uid-1"), InfoType::Notes, "kept"); },
         [&] {
             ASSERT_TRUE(phone.store.trashContacts(phone.bookId, {phone.numberOf("p-uid-1")}));
             expectCounts(phone.sync(), 0, 0, 1, 0);
         },
         {1, 0, 0, 0},
         3,
         [](const ContactValues &v) { EXPECT_EQ(str(v[InfoType::Notes]), "kept"); },
         "p-uid-1"},
        {"a new card's name taken by another client's card of the same UID",
         [&] {
             ContactValues v;
             v[InfoType::FirstName] = QStringLiteral("Nina");
             v[InfoType::Email1] = QStringLiteral("nina@laptop");
             v[InfoType::Uid] = QStringLiteral("p-new");
             ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, {v}));
         },
         [&] {
             const QByteArray file =
                 writeTempCard(tmp, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Nina;;;\r\nFN:Nina\r\n"
                                    "TEL;TYPE=CELL:+1 555 9\r\nUID:p-new\r\nEND:VCARD\r\n");
             curl(*server, {QStringLiteral("-X"), QStringLiteral("PUT"), QStringLiteral("-H"),
                            QStringLiteral("Content-Type: text/vcard"),
                            QStringLiteral("--data-binary"), QStringLiteral("@") + file,
                            server->bookUrl().toString() + QStringLiteral("p-new.vcf")});
         },
         {1, 1, 0, 0},
         4,
         [](const ContactValues &v) {
             EXPECT_EQ(str(v[InfoType::Email1]), "nina@laptop");
             EXPECT_EQ(str(v[InfoType::Phone1]), "+1 555 9");
         },
         "p-new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.localChange();
        bool happened = false;
        const SyncOutcome outcome =
            laptop.sync(password, beforeFirstUpload(c.meanwhile, &happened));
        // Shows the other client's write really happened in the middle of the sync.
        EXPECT_TRUE(happened);
        expectCounts(outcome, c.expected.sent, c.expected.received, c.expected.deleted,
                     c.expected.conflicts);
        EXPECT_EQ(serverCardCount(*server), c.cardsOnServer);
        c.check(laptop.contacts().value(QString::fromLatin1(c.uid)));
        // The server holds the merge: the other device gets the same contact.
        expectCounts(phone.sync(), 0, 1, 0, 0);
        expectSameBooks(laptop, phone);
        // A further sync on the laptop has nothing left to do.
        expectCounts(laptop.sync(), 0, 0, 0, 0);
    }
    QVector<TrashEntry> trash;
    ASSERT_TRUE(laptop.store.listTrash(&trash, laptop.bookId));
    // An empty trash means no case was treated as a conflict.
    EXPECT_TRUE(trash.isEmpty()) << "no conflict was expected";
}

// A contact saved (by the window, say) while the sync merges the server's version of
// it: the merge is made again from what was saved, and the save is not overwritten.
TEST_P(AnyServerSyncTest, ContactSavedWhileTheSyncMergesItIsNotOverwritten)
{
    Device laptop, phone;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(3, QStringLiteral("r"))));
    linkDevice(laptop);
    linkDevice(phone);
    laptop.sync();
    phone.sync();
    phone.edit(QStringLiteral("r-uid-0"), InfoType::Email1, QStringLiteral("phone@x"));
    // The phone's new email is on the server before the laptop syncs.
    expectCounts(phone.sync(), 1, 0, 0, 0);

    // The first step done is the server's card read and merged, not yet written.
    SyncControl control;
    bool saved = false;
    control.progress = [&](qint64 done, qint64) {
        // The edit is made in the middle of the merge, and only once.
        if (done == 1 && !saved) {
            saved = true;
            laptop.edit(QStringLiteral("r-uid-0"), InfoType::Phone2, QStringLiteral("+1 888"));
        }
    };
    // The phone's email comes in, and the card merged with the save goes out.
    expectCounts(laptop.sync(QString::fromLatin1(RadicaleServer::kPassword), control), 1, 1, 0, 0);
    ASSERT_TRUE(saved);
    const ContactValues v = laptop.contacts().value(QStringLiteral("r-uid-0"));
    // Both the server's change and the local save survive.
    EXPECT_EQ(str(v[InfoType::Email1]), "phone@x");
    EXPECT_EQ(str(v[InfoType::Phone2]), "+1 888");
    // The phone receives the laptop's Phone2.
    expectCounts(phone.sync(), 0, 1, 0, 0);
    expectSameBooks(laptop, phone);
}

TEST_F(SyncTest, CancelledSyncLeavesTheBookSoundAndTheNextOneCompletesIt)
{
    Device laptop;
    ASSERT_TRUE(laptop.store.addContacts(laptop.bookId, makeContacts(60, QStringLiteral("x"))));
    linkDevice(laptop);
    std::atomic_bool cancel(false);
    SyncControl control;
    // The sync checks the flag through control.cancel, and the progress callback sets it once 20
    // steps are done.
    control.cancel = &cancel;
    control.progress = [&](qint64 done, qint64) {
        if (done == 20)
            cancel = true;
    };
    const SyncOutcome stopped =
        laptop.sync(QString::fromLatin1(RadicaleServer::kPassword), control);
    EXPECT_EQ(stopped.error.problem, SyncProblem::Cancelled);
    // At least 20 were sent before the stop, but not all 60.
    EXPECT_GE(stopped.counts.sent, 20);
    EXPECT_LT(stopped.counts.sent, 60);
    BookLink link;
    ASSERT_TRUE(readBookLink(laptop.store, laptop.bookId, &link));
    // The cancel is recorded in the book's link as its last error.
    EXPECT_EQ(link.lastError.problem, SyncProblem::Cancelled);
    EXPECT_EQ(laptop.contacts().size(), 60);

    const SyncOutcome resumed = laptop.sync();
    EXPECT_FALSE(resumed.error.failed()) << str(syncErrorText(resumed.error));
    // The next sync sends only the rest, so the two counts add up to 60.
    EXPECT_EQ(stopped.counts.sent + resumed.counts.sent, 60);
    EXPECT_EQ(serverCards(*server).size(), 60);
    Device phone;
    linkDevice(phone);
    // A new device receives all 60, identical to the laptop's.
    expectCounts(phone.sync(), 0, 60, 0, 0);
    expectSameBooks(laptop, phone);
}
