// pennacard-cli on groups and birthdays: the commands a script or a mail program uses.
#include "CliSupport.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace e2e;

namespace
{

// The three cards name the groups as "Family" and "family", and one card has no groups at all. The
// birthdays come as a full date, as --01-02 with no year and as 20000229 on a leap day, and one
// card also has an anniversary.
constexpr const char kCards[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;;;\r\nFN:Anna Berg\r\n"
                                "CATEGORIES:Family,Choir\r\nEMAIL:anna@example.org\r\n"
                                "BDAY:1980-12-20\r\nEND:VCARD\r\n"
                                "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zorn;Bert;;;\r\nFN:Bert Zorn\r\n"
                                "CATEGORIES:family\r\nEMAIL:bert@example.org\r\n"
                                "BDAY:--01-02\r\nEND:VCARD\r\n"
                                "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Ohne;Carl;;;\r\nFN:Carl Ohne\r\n"
                                "EMAIL:carl@example.org\r\nBDAY:20000229\r\n"
                                "ANNIVERSARY:20101220\r\nEND:VCARD\r\n";

class CliGroups : public ::testing::Test
{
protected:
    // The tests take Anna, Bert and Carl as contacts 1, 2 and 3, in card order.
    void SetUp() override
    {
        const CliResult r = d.run({"import-vcard", writeFile(d.file("in.vcf"), kCards)});
        ASSERT_EQ(importedCount(r), 3) << describe(r);
    }
    // Runs the arguments, expects exit code 0 and returns standard output split into lines.
    QStringList lines(const QStringList &args)
    {
        const CliResult r = d.run(args);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        return r.outLines();
    }
    DataFolder d;
};

} // namespace

TEST_F(CliGroups, GroupsListAndEdit)
{
    // "Family" and "family" count as one group of two, shown in its first spelling.
    EXPECT_EQ(lines({"groups"}), QStringList({"Choir\t1", "Family\t2"}));
    // The group filter ignores case. Bert's "family" matches "FAMILY".
    EXPECT_EQ(listNumbers(d, {"--group", "FAMILY"}), QStringList({"1", "2"}));
    EXPECT_EQ(listNumbers(d, {"--no-group"}), QStringList({"3"}));
    EXPECT_EQ(listNumbers(d, {"--group", "Family", "--letter", "B"}), QStringList({"2"}));
    EXPECT_EQ(listNumbers(d, {"--group", "Nobody"}), QStringList());

    // The Groups value is split at commas with the spaces after them dropped, as the stored
    // CATEGORIES line shows.
    EXPECT_EQ(lines({"edit", "3", "Groups=Choir, Book Club"}), QStringList({"Saved contact 3"}));
    EXPECT_EQ(lines({"groups"}), QStringList({"Book Club\t1", "Choir\t2", "Family\t2"}));
    EXPECT_TRUE(d.values(1, 3)[InfoType::Card].contains("CATEGORIES:Choir,Book Club"));
    // An empty value clears every group of contact 1.
    EXPECT_EQ(lines({"edit", "1", "Groups="}), QStringList({"Saved contact 1"}));
    // The group is spelt as its one contact left spells it.
    EXPECT_EQ(lines({"groups"}), QStringList({"Book Club\t1", "Choir\t1", "family\t1"}));

    // A group name of only whitespace is a usage error, with exit code 1.
    const CliResult bad = d.run({"list", "--group", " "});
    EXPECT_EQ(bad.exitCode, 1) << describe(bad);
}

TEST_F(CliGroups, ExportAndQueryAGroup)
{
    const QString out = d.file("family.vcf");
    // The lowercase filter still selects both Family members. Carl has no groups and stays out.
    const CliResult r = d.run({"export-vcard", out, "--group", "family", "--version", "3.0"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    const QByteArray bytes = fileBytes(out);
    EXPECT_EQ(bytes.count("BEGIN:VCARD"), 2);
    // The exported card keeps its full category list, not only the group that was asked for.
    EXPECT_TRUE(bytes.contains("CATEGORIES:Family,Choir\r\n"));
    EXPECT_FALSE(bytes.contains("Carl"));

    EXPECT_EQ(lines({"query", "--group", "Family"}),
              QStringList({"Found 2 e-mail addresses for \"Family\"",
                           "anna@example.org\tAnna Berg\tMy Address Book",
                           "bert@example.org\tBert Zorn\tMy Address Book"}));
    const CliResult none = d.run({"query", "--group", "Nobody"});
    // A group with no members gives exit code 1, so a script can test the result.
    EXPECT_EQ(none.exitCode, 1) << describe(none);
}

TEST_F(CliGroups, BirthdaysForScripts)
{
    // The columns are date, days until it, age, name and book. From 2026-12-18, Anna (1980-12-20)
    // is 2 days off and turns 46. Carl's 2010 anniversary is 16 years. Bert's date has no year, so
    // his age column is empty.
    EXPECT_EQ(lines({"birthdays", "--from", "2026-12-18"}),
              QStringList({"2026-12-20\t2\t46\tAnna Berg\tMy Address Book",
                           "2026-12-20\t2\t16\tCarl Ohne (anniversary)\tMy Address Book",
                           "2027-01-02\t15\t\tBert Zorn\tMy Address Book"}));
    // Carl's 29 February falls on 28 February in 2027, which is no leap year, and he turns 27.
    // With --days 1 from the 27th the 28th is included, so the window counts the day after the
    // start.
    EXPECT_EQ(lines({"birthdays", "--from", "2027-02-27", "--days", "1"}),
              QStringList({"2027-02-28\t1\t27\tCarl Ohne\tMy Address Book"}));
    // With --days 0 only the start day itself counts, and 1 March has no entry. So the leap-day
    // birthday was not moved to 1 March.
    EXPECT_EQ(lines({"birthdays", "--from", "2027-03-01", "--days", "0"}), QStringList());

    const CliResult json =
        d.run({"birthdays", "--from", "2026-12-20", "--days", "0", "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << describe(json);
    const QJsonArray a = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].toObject().value("name").toString(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(a[0].toObject().value("age").toInt(), 46);
    EXPECT_EQ(a[0].toObject().value("days").toInt(), 0);
    EXPECT_EQ(a[1].toObject().value("kind").toString(), QStringLiteral("anniversary"));

    const CliResult other = d.run({"add-book", "Work"});
    ASSERT_EQ(other.exitCode, 0);
    // The new book 2 is empty, so a date that has an entry in book 1 yields nothing here.
    // --all-books then finds Bert.
    EXPECT_EQ(lines({"birthdays", "--from", "2027-01-02", "--days", "0", "--book-id", "2"}),
              QStringList());
    EXPECT_EQ(lines({"birthdays", "--from", "2027-01-02", "--days", "0", "--all-books"}).size(), 1);

    // A non-numeric day count, month 13, and --all-books combined with --book-id are each refused
    // with exit code 1.
    for (const QStringList &args :
         {QStringList{"birthdays", "--days", "x"}, QStringList{"birthdays", "--from", "2027-13-01"},
          QStringList{"birthdays", "--all-books", "--book-id", "1"}}) {
        const CliResult r = d.run(args);
        EXPECT_EQ(r.exitCode, 1) << describe(r);
    }
}
