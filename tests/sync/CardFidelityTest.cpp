// A card made by another program keeps what Pennacard does not show: an edit made in
// Pennacard reaches the other device as a change of that one property, whatever else
// the card holds (groups, labels, parameters, a structured name, a 4.0 card's URIs).
// The other device is vdirsyncer's folder beside Radicale. Radicale writes every card
// anew as it stores it, so a card is compared with the server's own form of it before
// the edit: what any client fetching it would have seen.
#include "SyncFixture.h"
#include "VdirsyncerDevice.h"

#include "sync/SyncContent.h"

#include <QStringList>

namespace
{

// One property of a card as written: group, name, the parameters as one text, value.
struct CardLine {
    QString group;
    QString name;
    QString params;
    QString value;

    QString label() const { return group.isEmpty() ? name : group + u'.' + name; }
    bool operator==(const CardLine &) const = default;
};

// The properties of vCard text after unfolding, in their order.
QList<CardLine> cardLines(const QByteArray &vcf)
{
    QString text = QString::fromUtf8(vcf);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\n "), QString()).replace(QLatin1String("\n\t"), QString());
    QList<CardLine> lines;
    for (const QString &raw : text.split(u'\n', Qt::SkipEmptyParts)) {
        // A quoted parameter value may hold ";" and ":".
        qsizetype semicolon = -1, colon = -1;
        bool quoted = false;
        for (qsizetype i = 0; i < raw.size() && colon < 0; ++i) {
            const QChar c = raw.at(i);
            if (c == u'"')
                quoted = !quoted;
            else if (!quoted && c == u';' && semicolon < 0)
                semicolon = i;
            else if (!quoted && c == u':')
                colon = i;
        }
        CardLine line;
        if (colon < 0) {
            // Kept whole, so that a broken line still counts as a difference.
            line.name = raw;
            lines.append(line);
            continue;
        }
        const QString head = raw.left(semicolon >= 0 ? semicolon : colon);
        const qsizetype dot = head.indexOf(u'.');
        line.group = dot < 0 ? QString() : head.left(dot);
        line.name = head.mid(dot + 1);
        line.params = semicolon >= 0 ? raw.mid(semicolon + 1, colon - semicolon - 1) : QString();
        line.value = raw.mid(colon + 1);
        lines.append(line);
    }
    return lines;
}

// The labels ("item2.TEL", "NOTE") of the properties that are not in both cards exactly
// as written, sorted, each once. Order is not compared.
QStringList differingProperties(const QList<CardLine> &before, const QList<CardLine> &after)
{
    QList<CardLine> unmatched = after;
    QStringList labels;
    for (const CardLine &b : before) {
        const qsizetype at = unmatched.indexOf(b);
        if (at >= 0)
            unmatched.removeAt(at);
        else
            labels.append(b.label());
    }
    for (const CardLine &a : unmatched)
        labels.append(a.label());
    labels.sort();
    labels.removeDuplicates();
    return labels;
}

QList<CardLine> linesLabelled(const QList<CardLine> &card, const QString &label)
{
    QList<CardLine> out;
    for (const CardLine &l : card)
        if (l.label().compare(label, Qt::CaseInsensitive) == 0)
            out.append(l);
    return out;
}

// Those of `label` that are not in the other card as written.
QList<CardLine> changedLines(const QList<CardLine> &card, const QList<CardLine> &other,
                             const QString &label)
{
    QList<CardLine> out;
    for (const CardLine &l : linesLabelled(card, label))
        if (!other.contains(l))
            out.append(l);
    return out;
}

std::string lineText(const QList<CardLine> &lines)
{
    QStringList out;
    for (const CardLine &l : lines)
        out.append(l.label() + (l.params.isEmpty() ? QString() : u';' + l.params) + u':' + l.value);
    return str(out.join(QLatin1String(" | ")));
}

std::string bothCards(const QByteArray &before, const QByteArray &after)
{
    return "\n--- before ---\n" + before.toStdString() + "--- after ---\n" + after.toStdString();
}

void expectCounts(const SyncOutcome &o, const SyncCounts &expected)
{
    EXPECT_FALSE(o.error.failed()) << str(syncErrorText(o.error));
    EXPECT_EQ(str(syncCountsText(o.counts)), str(syncCountsText(expected)));
}

// After an edit of the property `label`: that property has the value `written` and its
// group and parameters as before; REV is there; every other property is as it was.
void expectOnlyEdited(const QByteArray &beforeText, const QByteArray &afterText,
                      const QString &label, const QString &written)
{
    const QList<CardLine> before = cardLines(beforeText);
    const QList<CardLine> after = cardLines(afterText);
    QStringList differing = differingProperties(before, after);
    differing.removeAll(QStringLiteral("REV"));
    EXPECT_EQ(str(differing.join(u' ')), str(label))
        << "properties that differ besides REV" << bothCards(beforeText, afterText);
    EXPECT_EQ(linesLabelled(after, QStringLiteral("REV")).size(), 1)
        << "an edited card says when" << bothCards(beforeText, afterText);

    const QList<CardLine> was = changedLines(before, after, label);
    const QList<CardLine> now = changedLines(after, before, label);
    ASSERT_EQ(was.size(), 1) << lineText(was);
    ASSERT_EQ(now.size(), 1) << lineText(now);
    EXPECT_EQ(str(now.first().value), str(written)) << str(label);
    EXPECT_EQ(str(now.first().group), str(was.first().group)) << str(label);
    EXPECT_EQ(str(now.first().params), str(was.first().params)) << str(label);
}

// The card Pennacard writes for a contact it only received (as it would send it back, or
// export it) is the card it received, property by property.
void expectWrittenAsReceived(const QByteArray &received, const ContactValues &contact)
{
    const QByteArray written = contactCard(contact, VCardVersion::V30);
    EXPECT_EQ(str(differingProperties(cardLines(received), cardLines(written)).join(u' ')), "")
        << "properties that differ" << bothCards(received, written);
}

class CardFidelityTest : public SyncTest
{
protected:
    void SetUp() override
    {
        const QString reason = VdirsyncerDevice::unavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << str(reason);
        SyncTest::SetUp();
        if (HasFatalFailure())
            return;
        phone = std::make_unique<VdirsyncerDevice>(server->bookUrl(),
                                                   QString::fromLatin1(RadicaleServer::kUser),
                                                   QString::fromLatin1(RadicaleServer::kPassword));
        ASSERT_TRUE(phone->error().isEmpty()) << str(phone->error());
        linkDevice(laptop);
    }

    bool syncPhone()
    {
        QString output;
        const bool ok = phone->sync(&output);
        EXPECT_TRUE(ok) << str(output);
        return ok;
    }

    DavClient client() const
    {
        return DavClient(QString::fromLatin1(RadicaleServer::kUser),
                         QString::fromLatin1(RadicaleServer::kPassword), 30, nullptr);
    }

    // The card with this UID as the server hands it out.
    QByteArray serverCard(const QString &uid)
    {
        DavClient dav = client();
        const DavReply listing = dav.propfind(
            server->bookUrl(), 1,
            "<?xml version=\"1.0\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/>"
            "</d:prop></d:propfind>");
        EXPECT_EQ(listing.status, 207);
        for (const DavResource &r : parseMultiStatus(listing.body).resources) {
            if (r.isCollection)
                continue;
            const DavReply got = dav.send("GET", resolveHref(server->bookUrl(), r.href));
            const QList<CardLine> uids = linesLabelled(cardLines(got.body), QStringLiteral("UID"));
            if (got.status == 200 && uids.size() == 1 && uids.first().value == uid)
                return got.body;
        }
        return QByteArray();
    }

    Device laptop;
    std::unique_ptr<VdirsyncerDevice> phone;
};

// Written the way a phone's address book writes: grouped properties with their labels,
// types repeated, a formatted name of its own, escapes, a URL with "," and ";".
const char kRichCard[] =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "PRODID:-//Apple Inc.//iPhone OS 17.4//EN\r\n"
    "N:Lindqvist;Åsa;;Dr.;\r\n"
    "FN:Dr. Åsa Lindqvist\r\n"
    "ORG:Nordljus Arkitekter AB;Gestaltning\r\n"
    "item1.EMAIL;type=INTERNET;type=pref:asa.lindqvist@nordljus.example\r\n"
    "item1.X-ABLabel:_$!<Other>!$_\r\n"
    "TEL;type=CELL;type=VOICE;type=pref:+46 70 555 01 23\r\n"
    "item2.TEL:+46 8 555 014 00\r\n"
    "item2.X-ABLabel:Ateljé\r\n"
    "ADR;type=HOME;type=pref:;;Södermannagatan 12;Stockholm;;116 23;Sverige\r\n"
    "ADR;type=WORK:;;Hornsgatan 45;Stockholm;;118 49;Sverige\r\n"
    "NOTE:Träffades på Arkitekturmässan\\, Göteborg\\; bokar via assistenten.\r\n"
    "URL:https://nordljus.example/team?who=asa,lindqvist;lang=sv\r\n"
    "X-SOCIALPROFILE;type=twitter:https://twitter.com/asalindqvist\r\n"
    "UID:card-fidelity-asa\r\n"
    "END:VCARD\r\n";

// One edit in Pennacard and the property it must change on the other device.
struct FieldEdit {
    InfoType field;
    const char *shown;    // the field before the edit; null where the server decides it
    const char *typed;    // the field after the edit
    const char *property; // the property behind the field, with its group
    const char *written;  // that property's value on the other device
};

const FieldEdit kEdits[] = {
    // The untyped number of the "Ateljé" group: it fills the home slot.
    {InfoType::Phone2, "+46 8 555 014 00", "+46 8 555 014 99", "item2.TEL", "+46 8 555 014 99"},
    {InfoType::Email1, "asa.lindqvist@nordljus.example", "asa@nordljus.example", "item1.EMAIL",
     "asa@nordljus.example"},
    // The unit stays with the company.
    {InfoType::Organization, "Nordljus Arkitekter AB", "Nordljus Arkitektur AB", "ORG",
     "Nordljus Arkitektur AB;Gestaltning"},
    // The preferred home address is the one shown; the work address stays as it is.
    {InfoType::Address, ";;Södermannagatan 12;Stockholm;;116 23;Sverige",
     ";;Götgatan 3;Stockholm;;116 20;Sverige", "ADR", ";;Götgatan 3;Stockholm;;116 20;Sverige"},
    {InfoType::Notes, "Träffades på Arkitekturmässan, Göteborg; bokar via assistenten.",
     "Ny adress från mars, ring först; kod 4512", "NOTE",
     "Ny adress från mars\\, ring först\\; kod 4512"},
    // Radicale may shorten a URL holding ",": the field shows what the server kept.
    {InfoType::Website, nullptr, "https://nordljus.example/asa", "URL",
     "https://nordljus.example/asa"},
};

} // namespace

TEST_F(CardFidelityTest, EachEditOfAFieldChangesOnlyItsPropertyOnTheOtherDevice)
{
    const QString uid = QStringLiteral("card-fidelity-asa");
    ASSERT_TRUE(phone->writeCard(QStringLiteral("asa.vcf"), kRichCard));
    ASSERT_TRUE(syncPhone());
    QByteArray before = serverCard(uid);
    ASSERT_FALSE(before.isEmpty());

    expectCounts(laptop.sync(), {0, 1, 0, 0});
    const ContactValues arrived = laptop.contacts().value(uid);
    EXPECT_EQ(str(arrived[InfoType::FirstName]), "Åsa");
    EXPECT_EQ(str(arrived[InfoType::LastName]), "Lindqvist");
    EXPECT_EQ(str(arrived[InfoType::Phone1]), "+46 70 555 01 23");
    expectWrittenAsReceived(before, arrived);
    // A card only received is not sent back.
    expectCounts(laptop.sync(), {0, 0, 0, 0});

    for (const FieldEdit &e : kEdits) {
        SCOPED_TRACE(str(infoTypeName(e.field)));
        if (e.shown) {
            EXPECT_EQ(str(laptop.contacts().value(uid)[e.field]), e.shown);
        }
        laptop.edit(uid, e.field, QString::fromUtf8(e.typed));
        expectCounts(laptop.sync(), {1, 0, 0, 0});
        ASSERT_TRUE(syncPhone());
        const QByteArray after = phone->card(uid);
        ASSERT_FALSE(after.isEmpty()) << str(phone->cardFiles().join(u' '));
        expectOnlyEdited(before, after, QString::fromLatin1(e.property),
                         QString::fromUtf8(e.written));
        before = after;
    }

    QString khardError;
    EXPECT_TRUE(phone->khardShow(uid, &khardError).contains(QStringLiteral("Åsa Lindqvist")))
        << str(khardError);
}

TEST_F(CardFidelityTest, AVersion4CardStaysVersion4WithItsUrisAndParameters)
{
    const QString uid = QStringLiteral("urn:uuid:card-fidelity-jonas");
    const QByteArray card =
        "BEGIN:VCARD\r\n"
        "VERSION:4.0\r\n"
        "PRODID:-//Example//Phonebook 2.0//EN\r\n"
        "UID:urn:uuid:card-fidelity-jonas\r\n"
        "KIND:individual\r\n"
        "FN:Jonas Weber\r\n"
        "N:Weber;Jonas;;;\r\n"
        "TEL;VALUE=uri;PREF=1;TYPE=\"voice,cell\":tel:+49-170-555-0101\r\n"
        "EMAIL;PREF=1;TYPE=home:jonas.weber@example.de\r\n"
        "ADR;TYPE=home;LABEL=\"Lindenstraße 7\\n10969 Berlin\":;;Lindenstraße 7;Berlin;;10969;"
        "Deutschland\r\n"
        "BDAY:--0412\r\n"
        "END:VCARD\r\n";
    DavClient dav = client();
    const DavReply put =
        dav.send("PUT", server->bookUrl().resolved(QUrl(QStringLiteral("jonas.vcf"))), card,
                 {{"Content-Type", "text/vcard; charset=utf-8"}, {"If-None-Match", "*"}});
    ASSERT_EQ(put.status, 201) << put.body.constData();
    ASSERT_TRUE(syncPhone());
    const QByteArray before = phone->card(uid);
    ASSERT_FALSE(before.isEmpty()) << str(phone->cardFiles().join(u' '));

    expectCounts(laptop.sync(), {0, 1, 0, 0});
    const ContactValues arrived = laptop.contacts().value(uid);
    EXPECT_EQ(str(arrived[InfoType::Phone1]), "+49-170-555-0101");
    EXPECT_EQ(str(arrived[InfoType::Email1]), "jonas.weber@example.de");
    EXPECT_EQ(str(arrived[InfoType::Birthday]), "--04-12");
    expectWrittenAsReceived(before, arrived);

    laptop.edit(uid, InfoType::Email1, QStringLiteral("jonas@weber-familie.example"));
    expectCounts(laptop.sync(), {1, 0, 0, 0});
    ASSERT_TRUE(syncPhone());
    const QByteArray after = phone->card(uid);
    ASSERT_FALSE(after.isEmpty()) << str(phone->cardFiles().join(u' '));

    const QList<CardLine> was = cardLines(before);
    const QList<CardLine> now = cardLines(after);
    EXPECT_EQ(lineText(linesLabelled(now, QStringLiteral("VERSION"))), "VERSION:4.0");
    // Named one by one so that a failure says which of them was lost.
    for (const char *kept : {"TEL", "ADR", "KIND", "BDAY", "N", "FN", "PRODID"}) {
        const QString label = QString::fromLatin1(kept);
        EXPECT_EQ(lineText(linesLabelled(now, label)), lineText(linesLabelled(was, label))) << kept;
    }
    expectOnlyEdited(before, after, QStringLiteral("EMAIL"),
                     QStringLiteral("jonas@weber-familie.example"));
}
