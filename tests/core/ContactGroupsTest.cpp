// Groups: what a card's CATEGORIES make of them, how a change of groups is written back,
// and how the store keeps them beside each contact for the list's group filter.
#include "contact/ContactGroups.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "browse/ContactList.h"
#include "browse/ContactListLoad.h"
#include "vcard/VCardReader.h"

namespace
{

// Reads a vCard that must hold exactly one contact. With none, value(0) yields an empty
// ContactValues, so later checks fail on content instead.
ContactValues readOne(const QByteArray &vcard)
{
    const VCardReadResult r = readVCard(vcard);
    EXPECT_EQ(r.contacts.size(), 1) << vcard.toStdString();
    return r.contacts.value(0);
}

// Wraps the lines in a card with the given version, N and FN. Each line must end in CRLF, because
// the lines are joined as given.
QByteArray card(const char *version, const QByteArray &name, const QByteArray &lines)
{
    return "BEGIN:VCARD\r\nVERSION:" + QByteArray(version) + "\r\nN:" + name +
           ";;;;\r\nFN:" + name + "\r\n" + lines + "END:VCARD\r\n";
}

} // namespace

TEST(ContactGroups, CategoriesFormsGiveTheGroupsAPersonSees)
{
    struct Case {
        const char *version;
        QByteArray lines;
        QStringList groups;
    };
    // Commas separate groups unless escaped with a backslash. Blanks are trimmed, empty entries
    // are dropped, and repeats that differ only in letter case collapse to the first spelling.
    // Several CATEGORIES lines, group-prefixed ones too, merge in order, and version 2.1 splits at
    // semicolons. "CATEGORIES:" inside another property's value gives nothing.
    const Case cases[] = {
        {"3.0", "CATEGORIES:Family,Choir\r\n", {"Family", "Choir"}},
        {"3.0", "CATEGORIES:Work\\, Berlin,Friends\r\n", {"Work, Berlin", "Friends"}},
        {"4.0", "CATEGORIES: Family , ,Choir,\r\n", {"Family", "Choir"}},
        {"3.0", "CATEGORIES:Family,family,FAMILY,Choir\r\n", {"Family", "Choir"}},
        {"3.0", "CATEGORIES:Family\r\nitem1.CATEGORIES:Choir,Family\r\n", {"Family", "Choir"}},
        {"4.0", "CATEGORIES:A\\;B\r\n", {"A;B"}},
        {"2.1", "CATEGORIES:Family;Business\r\n", {"Family", "Business"}},
        {"3.0", "CATEGORIES:\r\n", {}},
        {"3.0", "NOTE:CATEGORIES:not a group\r\n", {}},
        {"4.0", "CATEGORIES:Ελληνικά,Ёлка\r\n", {"Ελληνικά", "Ёлка"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        const ContactValues v = readOne(card(c.version, "Ann", c.lines));
        EXPECT_EQ(contactGroups(v), c.groups);
        // The stored values and the parsed card must yield the same groups.
        EXPECT_EQ(cardGroups(parseCard(v[InfoType::Card])), c.groups);
    }
}

TEST(ContactGroups, ChangingGroupsRewritesOnlyCategories)
{
    ContactValues v = readOne(card("3.0", "Ann",
                                   "item1.CATEGORIES;X-SRC=phone:Family\r\nCATEGORIES:Choir\r\n"
                                   "TITLE:Singer\r\n"));
    const QString before = v[InfoType::Card];
    // Groups equal to the current ones return false and leave the card exactly as it was.
    EXPECT_FALSE(setContactGroups(&v, {"Family", "Choir"})) << "the same groups write nothing";
    EXPECT_EQ(v[InfoType::Card], before);

    ASSERT_TRUE(setContactGroups(&v, {"Family", "Choir", "Book Club, Tuesdays"}));
    // The new list goes into the first CATEGORIES line, keeping its item1 prefix and X-SRC
    // parameter, and the comma inside a group is escaped.
    EXPECT_TRUE(v[InfoType::Card].contains(
        "item1.CATEGORIES;X-SRC=phone:Family,Choir,Book Club\\, Tuesdays"))
        << v[InfoType::Card].toStdString();
    EXPECT_EQ(v[InfoType::Card].count("CATEGORIES"), 1) << "the second line is merged";
    EXPECT_TRUE(v[InfoType::Card].contains("TITLE:Singer"));
    EXPECT_EQ(contactGroups(v), QStringList({"Family", "Choir", "Book Club, Tuesdays"}));

    // An empty list removes the property altogether.
    ASSERT_TRUE(setContactGroups(&v, {}));
    EXPECT_FALSE(v[InfoType::Card].contains("CATEGORIES"));

    // A contact with no card still takes groups; contactGroups must read back what was set.
    ContactValues fresh;
    fresh[InfoType::FirstName] = QStringLiteral("Bo");
    ASSERT_TRUE(setContactGroups(&fresh, {"Choir"}));
    EXPECT_EQ(contactGroups(fresh), QStringList{"Choir"});
}

TEST(ContactGroups, TypedListsAreSplitAtCommas)
{
    // Typed text follows the card's rules: trimmed, empty parts dropped, repeats in any letter
    // case removed with the first kept. Display joins with a comma and a space.
    EXPECT_EQ(parseGroupList(u" Family,Choir , family,,"), QStringList({"Family", "Choir"}));
    EXPECT_EQ(parseGroupList(u""), QStringList());
    EXPECT_EQ(groupListText({"Family", "Choir"}), QStringLiteral("Family, Choir"));
}

class GroupStore : public StoreFixture
{
protected:
    // Adds one contact to book 1 and returns its new number, or 0 if none was reported.
    qint64 add(const QByteArray &name, const QByteArray &lines)
    {
        QVector<qint64> numbers;
        EXPECT_TRUE(store.addContacts(1, {readOne(card("3.0", name, lines))}, &numbers));
        return numbers.value(0);
    }
    // Full names in book 1's list under a letter, a search text and a group filter, in full-name
    // order. A failed load fails the test.
    QStringList names(const QString &letter, const QString &search, const GroupFilter &group)
    {
        bool ok = false;
        const ContactList list =
            loadContactList(store, 1, letter, search, SortOrder::FullName, &ok, group);
        EXPECT_TRUE(ok) << store.lastError().toStdString();
        QStringList out;
        for (const ContactListEntry &e : list)
            out.append(e.fullName);
        return out;
    }
};

TEST_F(GroupStore, TheListFiltersByGroupWithTheLetterAndTheSearch)
{
    makeBooks(1);
    add("Anna Berg", "CATEGORIES:Family,Choir\r\nNOTE:sings alto\r\n");
    add("Arne Dahl", "CATEGORIES:choir\r\n");
    add("Bert Zorn", "CATEGORIES:Family\r\nNOTE:sings bass\r\n");
    add("Alma Nohl", "NOTE:sings soprano\r\n");
    // Group names match in any letter case, so "CHOIR" finds both "Choir" and "choir". The group
    // filter narrows the letter and search results: "sings" matches three notes, and Family keeps
    // Anna and Bert of them.
    const struct {
        const char *letter, *search;
        GroupFilter group;
        QStringList expected;
    } cases[] = {
        {"", "", GroupFilter::inGroup("CHOIR"), {"Anna Berg", "Arne Dahl"}},
        {"", "", GroupFilter::inGroup("Family"), {"Anna Berg", "Bert Zorn"}},
        {"", "", GroupFilter::noGroup(), {"Alma Nohl"}},
        {"", "", GroupFilter::inGroup("Nobody"), {}},
        {"A", "", GroupFilter::inGroup("Family"), {"Anna Berg"}},
        {"", "sings", GroupFilter::inGroup("Family"), {"Anna Berg", "Bert Zorn"}},
        {"A", "sings", GroupFilter::inGroup("Choir"), {"Anna Berg"}},
        {"A", "sings", GroupFilter::noGroup(), {"Alma Nohl"}},
        {"", "", GroupFilter::all(), {"Alma Nohl", "Anna Berg", "Arne Dahl", "Bert Zorn"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.letter) + "|" + c.search + "|" + c.group.group.toStdString());
        EXPECT_EQ(names(c.letter, c.search, c.group), c.expected);
    }

    bool ok = false;
    // Over the unfiltered list, "Choir" and "choir" count as one group of two. Alma is the only
    // contact without a group, and the total is all four.
    const GroupCounts counts =
        countGroups(loadContactList(store, 1, QString(), nullptr, SortOrder::FullName, &ok));
    ASSERT_TRUE(ok);
    ASSERT_EQ(counts.groups.size(), 2);
    EXPECT_EQ(counts.groups[0].name, QStringLiteral("Choir"));
    EXPECT_EQ(counts.groups[0].count, 2);
    EXPECT_EQ(counts.groups[1].name, QStringLiteral("Family"));
    EXPECT_EQ(counts.groups[1].count, 2);
    EXPECT_EQ(counts.ungrouped, 1);
    EXPECT_EQ(counts.total, 4);
}

TEST_F(GroupStore, EveryWriteKeepsTheGroupsAndUndoPutsThemBack)
{
    makeBooks(1);
    const qint64 anna = add("Anna Berg", "CATEGORIES:Family\r\n");
    const qint64 bert = add("Bert Zorn", "");
    QVector<qint64> changed;
    QVector<ContactValues> before;
    // The callback gets each contact's current groups and returns the new ones, adding Choir only
    // where it is missing. changed receives the numbers rewritten and before their prior values,
    // which the undo below writes back.
    ASSERT_TRUE(store.changeContactGroups(
        1, {anna, bert},
        [](const QStringList &g) {
            return hasGroup(g, u"Choir") ? g : g + QStringList{QStringLiteral("Choir")};
        },
        &changed, &before));
    EXPECT_EQ(changed, QVector<qint64>({anna, bert}));
    EXPECT_EQ(names({}, {}, GroupFilter::inGroup("Choir")),
              QStringList({"Anna Berg", "Bert Zorn"}));

    // An edit of a field keeps the groups row current.
    ContactValues v = store.contactValues(1, bert);
    v[InfoType::Notes] = QStringLiteral("new note");
    qint64 no = bert;
    // Saving another field must not lose the groups row. A lookup by "choir" in lower case still
    // finds both.
    ASSERT_TRUE(store.saveContact(1, &no, v));
    QVector<qint64> members;
    ASSERT_TRUE(store.groupMembers(1, QStringLiteral("choir"), &members));
    EXPECT_EQ(members, QVector<qint64>({anna, bert}));

    // The trash takes the groups along and gives them back.
    ASSERT_TRUE(store.trashContacts(1, {anna}));
    EXPECT_EQ(names({}, {}, GroupFilter::inGroup("Family")), QStringList());
    ASSERT_TRUE(store.restoreContacts({anna}));
    EXPECT_EQ(names({}, {}, GroupFilter::inGroup("Family")), QStringList({"Anna Berg"}));

    // Undo: the cards as they were.
    ASSERT_TRUE(store.updateContacts(1, changed, before));
    EXPECT_EQ(names({}, {}, GroupFilter::inGroup("Choir")), QStringList());
    EXPECT_EQ(names({}, {}, GroupFilter::inGroup("Family")), QStringList({"Anna Berg"}));
}

TEST(GroupUpgrade, AFileOfThePreviousSchemaGetsItsGroupsRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    execSql(path, "PRAGMA user_version = 5;"
                  "INSERT INTO BOOKS (ID, BOOKNAME) VALUES (1, 'My Address Book');"
                  "INSERT INTO CONTACTS (BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE) VALUES "
                  "(1, 1, 'FirstName', 'Ann'), (1, 1, 'Card', 'Name' || char(9) || 'N:;Ann;;;' || "
                  "char(10) || 'CATEGORIES:Family,Work\\, Berlin'),"
                  "(1, 2, 'FirstName', 'Bob'), (1, 2, 'Card', 'Name' || char(9) || 'N:;Bob;;;');"
                  "INSERT INTO TRASH_CONTACTS (BOOKNO, CONTACTNO, INFOTYPE, INFOVALUE, DELETEDAT, "
                  "WITHBOOK) VALUES (1, 3, 'FirstName', 'Cy', 1700000000000, 0), (1, 3, 'Card', "
                  "'Name' || char(9) || 'N:;Cy;;;' || char(10) || 'CATEGORIES:Family', "
                  "1700000000000, 0);");
    const QStringList cardsBefore =
        dump(path, "SELECT BOOKNO, CONTACTNO, INFOVALUE FROM CONTACTS WHERE INFOTYPE='Card'");

    // checkSchema moves the file to version 6 and keeps the old file as .v5.bak. It builds the
    // groups rows from the existing cards and leaves the cards untouched.
    ContactStore store(path);
    ASSERT_TRUE(store.checkSchema()) << store.lastError().toStdString();
    EXPECT_EQ(dump(path, "PRAGMA user_version"), QStringList{"6"});
    EXPECT_EQ(dump(path + QStringLiteral(".v5.bak"), "PRAGMA user_version"), QStringList{"5"});
    EXPECT_EQ(dump(path, "SELECT BOOKNO, CONTACTNO, INFOVALUE FROM CONTACTS WHERE INFOTYPE='Card'"),
              cardsBefore)
        << "the cards are not rebuilt";
    QVector<qint64> members;
    // The escaped comma in the stored card yields one group, "Work, Berlin", not two.
    ASSERT_TRUE(store.groupMembers(1, QStringLiteral("Work, Berlin"), &members));
    EXPECT_EQ(members, QVector<qint64>{1});
    // Contact 3 was in the trash during the upgrade; once restored, it must show up as a member of
    // Family.
    ASSERT_TRUE(store.restoreContacts({3}));
    ASSERT_TRUE(store.groupMembers(1, QStringLiteral("family"), &members));
    EXPECT_EQ(members, QVector<qint64>({1, 3})) << "the trash's contacts got theirs too";
}
