// Pennacard beside another client on the same address book: vdirsyncer keeps a folder
// of cards in step with Radicale, and khard reads that folder, as on a person's phone.
#include "SyncFixture.h"
#include "VdirsyncerDevice.h"
#include "contact/ContactGroups.h"

namespace
{

// Runs the sync tests with a second client beside the laptop; both must be available or the test
// is skipped.
class SecondDeviceTest : public SyncTest
{
protected:
    void SetUp() override
    {
        // Checks the second client before the base SetUp starts Radicale, so a missing tool skips
        // the test without starting a server.
        const QString reason = VdirsyncerDevice::unavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << str(reason);
        SyncTest::SetUp();
    }

    // Points the phone at the same book URL and test account as the laptop's link; construction
    // can fail, so callers check error() first.
    std::unique_ptr<VdirsyncerDevice> makeSecondDevice()
    {
        return std::make_unique<VdirsyncerDevice>(server->bookUrl(),
                                                  QString::fromLatin1(RadicaleServer::kUser),
                                                  QString::fromLatin1(RadicaleServer::kPassword));
    }
};

ContactValues person(const QString &first, const QString &last, const QString &uid)
{
    ContactValues v;
    v[InfoType::FirstName] = first;
    v[InfoType::LastName] = last;
    v[InfoType::Email1] = first.toLower() + QStringLiteral("@example.org");
    v[InfoType::Uid] = uid;
    return v;
}

// Counts are compared as text so a mismatch prints both sides readably; the error check uses
// EXPECT so the counts are still compared after a failed sync.
void expectCounts(const SyncOutcome &o, const SyncCounts &expected)
{
    EXPECT_FALSE(o.error.failed()) << str(syncErrorText(o.error));
    EXPECT_EQ(str(syncCountsText(o.counts)), str(syncCountsText(expected)));
}

} // namespace

TEST_F(SecondDeviceTest, AddsAndDeletesTravelBetweenPennacardAndVdirsyncerWithKhardReading)
{
    const QString ann = QStringLiteral("second-device-ann");
    const QString bo = QStringLiteral("second-device-bo");
    const QString cy = QStringLiteral("second-device-cy");
    Device laptop;
    ASSERT_TRUE(laptop.store.addContacts(
        laptop.bookId, {person(QStringLiteral("Ann"), QStringLiteral("Smith"), ann),
                        person(QStringLiteral("Bo"), QStringLiteral("Jones"), bo)}));
    linkDevice(laptop);
    // The laptop's first sync sends both new contacts, so the first count is 2.
    expectCounts(laptop.sync(), {2, 0, 0, 0});

    const auto phone = makeSecondDevice();
    ASSERT_TRUE(phone->error().isEmpty()) << str(phone->error());
    QString output;
    ASSERT_TRUE(phone->sync(&output)) << str(output);
    // The join prints the file names if the phone holds more or fewer cards than expected.
    EXPECT_EQ(phone->cardFiles().size(), 2) << str(phone->cardFiles().join(u' '));
    EXPECT_TRUE(phone->card(ann).contains("ann@example.org")) << phone->card(ann).constData();
    EXPECT_TRUE(phone->card(bo).contains("bo@example.org")) << phone->card(bo).constData();
    QString khardError;
    const QMap<QString, QString> seen = phone->khardList(&khardError);
    EXPECT_TRUE(khardError.isEmpty()) << str(khardError);
    // khard's list maps each UID to a "First Last" display name built from the N and FN data that
    // went up from the laptop.
    EXPECT_EQ(str(seen.value(ann)), "Ann Smith");
    EXPECT_EQ(str(seen.value(bo)), "Bo Jones");

    // A card made on the phone reaches Pennacard.
    ASSERT_TRUE(phone->writeCard(QStringLiteral("made-on-the-phone.vcf"),
                                 "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Phone//EN\r\n"
                                 "UID:" +
                                     cy.toUtf8() +
                                     "\r\nN:Castro;Cy;;;\r\nFN:Cy Castro\r\n"
                                     "EMAIL;TYPE=INTERNET:cy@example.org\r\nEND:VCARD\r\n"));
    // khard reads the new file straight from the folder, before the phone has synced it.
    EXPECT_TRUE(phone->khardShow(cy).contains(QStringLiteral("Cy Castro")));
    ASSERT_TRUE(phone->sync(&output)) << str(output);
    // Counting the server's cards proves the phone's upload happened before the laptop syncs.
    EXPECT_EQ(serverCardCount(*server), 3);
    // The card made on the phone arrives at the laptop, so only the second slot is 1 this time.
    expectCounts(laptop.sync(), {0, 1, 0, 0});
    const ContactValues arrived = laptop.contacts().value(cy);
    EXPECT_EQ(str(arrived[InfoType::FirstName]), "Cy");
    EXPECT_EQ(str(arrived[InfoType::LastName]), "Castro");
    EXPECT_EQ(str(arrived[InfoType::Email1]), "cy@example.org");

    // A card deleted on the phone goes from Pennacard too.
    ASSERT_TRUE(phone->removeCard(ann));
    ASSERT_TRUE(phone->sync(&output)) << str(output);
    // The phone's deletion shows up in the third slot, and only Ann is gone.
    expectCounts(laptop.sync(), {0, 0, 1, 0});
    const auto left = laptop.contacts();
    EXPECT_FALSE(left.contains(ann));
    EXPECT_TRUE(left.contains(bo));
    EXPECT_TRUE(left.contains(cy));
    EXPECT_EQ(left.size(), 2);

    // Both sides now agree: nothing moves either way.
    ASSERT_TRUE(phone->sync(&output)) << str(output);
    // A sync with nothing changed on either side leaves the phone's folder at two files and gives
    // the laptop all-zero counts.
    EXPECT_EQ(phone->cardFiles().size(), 2);
    expectCounts(laptop.sync(), {0, 0, 0, 0});
}

TEST_F(SecondDeviceTest, GroupsTravelInCategoriesBothWays)
{
    const QString ann = QStringLiteral("groups-ann");
    Device laptop;
    QVector<qint64> numbers;
    ASSERT_TRUE(laptop.store.addContacts(
        laptop.bookId, {person(QStringLiteral("Ann"), QStringLiteral("Smith"), ann)}, &numbers));
    // The callback gets each contact's current group list and returns the new one; the chosen name
    // holds a comma on purpose.
    ASSERT_TRUE(laptop.store.changeContactGroups(laptop.bookId, numbers, [](const QStringList &g) {
        return withGroup(g, QStringLiteral("Choir, Tuesdays"));
    }));
    linkDevice(laptop);
    expectCounts(laptop.sync(), {1, 0, 0, 0});

    const auto phone = makeSecondDevice();
    ASSERT_TRUE(phone->error().isEmpty()) << str(phone->error());
    QString output;
    ASSERT_TRUE(phone->sync(&output)) << str(output);
    // In a vCard, a comma inside one category is escaped as "\," while a bare comma separates
    // categories, so this line holds a single group.
    EXPECT_TRUE(phone->card(ann).contains("CATEGORIES:Choir\\, Tuesdays"))
        << phone->card(ann).constData();

    // The phone puts her in a second group: Pennacard's list counts it.
    QByteArray card = phone->card(ann);
    // Appending ",Family" after the escaped name adds a second category without touching the
    // first.
    card.replace("CATEGORIES:Choir\\, Tuesdays", "CATEGORIES:Choir\\, Tuesdays,Family");
    // There must be exactly one file, because the card is written back under that same name, which
    // replaces it instead of adding a second card.
    ASSERT_EQ(phone->cardFiles().size(), 1);
    ASSERT_TRUE(phone->writeCard(phone->cardFiles().constFirst(), card));
    ASSERT_TRUE(phone->sync(&output)) << str(output);
    expectCounts(laptop.sync(), {0, 1, 0, 0});
    QVector<qint64> members;
    // The lookup uses "family" in lower case while the card says "Family", and the test expects it
    // to find her.
    ASSERT_TRUE(laptop.store.groupMembers(laptop.bookId, QStringLiteral("family"), &members));
    EXPECT_EQ(members.size(), 1);
    // Reading the groups back must keep the escaped comma inside the first name and split only at
    // the bare one.
    EXPECT_EQ(contactGroups(laptop.contacts().value(ann)),
              QStringList({"Choir, Tuesdays", "Family"}));
}
