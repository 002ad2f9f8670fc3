// The list as the window loads it: query and name composing run side by side in chunks,
// and the result must be the list built from all rows at once.
#include "StoreFixture.h"
#include "TestSupport.h"

#include "browse/ContactListLoad.h"

namespace
{

constexpr SortOrder kFull = SortOrder::FullName;
constexpr SortOrder kLast = SortOrder::LastName;

QStringList captions(const ContactList &list)
{
    QStringList out;
    for (const ContactListEntry &r : list)
        out.append(r.fullName + QLatin1Char('|') + r.lastNameFirst + QLatin1Char('|') +
                   QString::number(r.id));
    return out;
}

} // namespace

using ContactListLoadTest = StoreFixture;

TEST_F(ContactListLoadTest, ChunkedLoadEqualsTheWholeBuildForEveryFilter)
{
    // More rows than one chunk holds, names that sort differently by full and last
    // name, some unnamed, and a contact of another book that must not show.
    makeBooks(2);
    QVector<ContactValues> contacts;
    const char *firsts[] = {"Émile", "anna", "Zoe", "", "José", "Straße"};
    const char *lasts[] = {"Martin", "Smith", "", "Müller", "Ávila", "Mann"};
    for (int i = 0; i < 5000; ++i) {
        ContactValues v;
        v[InfoType::FirstName] =
            QString::fromUtf8(firsts[i % 6]) + (i % 7 ? QString::number(i % 50) : QString());
        v[InfoType::LastName] = QString::fromUtf8(lasts[(i / 6) % 6]);
        v[InfoType::Notes] = QStringLiteral("n"); // contacts without any name are listed too
        contacts.append(v);
    }
    ASSERT_TRUE(store.addContacts(1, contacts));
    ContactValues other;
    other[InfoType::FirstName] = QStringLiteral("Other book");
    ASSERT_TRUE(store.addContacts(2, {other}));

    QVector<NameRow> rows;
    ASSERT_TRUE(store.listNames(1, &rows));
    ASSERT_EQ(rows.size(), 5000);
    const struct {
        const char *startsWith, *search;
        SortOrder order;
    } cases[] = {{"", "", kFull},   {"", "", kLast},  {"M", "", kFull},  {"M", "", kLast},
                 {"", "an", kFull}, {"#", "", kFull}, {"", "zzz", kFull}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.startsWith) + "/" + c.search + "/" +
                     std::to_string(int(c.order)));
        const QString startsWith = QString::fromUtf8(c.startsWith);
        const QString search = QString::fromUtf8(c.search);
        bool ok = false;
        const ContactList loaded = loadContactList(store, 1, startsWith, search, c.order, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(captions(loaded),
                  captions(buildContactListFor(rows, startsWith, search, c.order)));
    }
}

TEST_F(ContactListLoadTest, FailedQueryGivesAnEmptyListAndSaysSo)
{
    const QString broken = dir.filePath(QStringLiteral("no-tables.db"));
    writeFile(broken, QByteArray());
    ContactStore empty(broken);
    bool ok = true;
    EXPECT_TRUE(loadContactList(empty, 1, QString(), QString(), kFull, &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(empty.lastError().isEmpty());
}

// What a person types into the search box, against a small book: every word must be
// found, in any order and any field, with case and the marks of letters folded.
TEST_F(ContactListLoadTest, EveryWordInAnyOrderAndAnyScript)
{
    makeBooks(1);
    auto add = [this](std::initializer_list<std::pair<InfoType, const char *>> fields) {
        ContactValues v;
        for (const auto &[type, value] : fields)
            v[type] = QString::fromUtf8(value);
        qint64 no = 0;
        EXPECT_TRUE(store.saveContact(1, &no, v)) << store.lastError().toStdString();
    };
    add({{InfoType::FirstName, "Ann"}, {InfoType::LastName, "O'Brien"}});
    add({{InfoType::FirstName, "Jürgen"},
         {InfoType::LastName, "Müller"},
         {InfoType::Address, ";;Hauptstr. 1;Berlin;;10115;"}});
    add({{InfoType::FirstName, "Thị Hồng"}, {InfoType::LastName, "Nguyễn"}});
    add({{InfoType::FirstName, "Γιώργος"}, {InfoType::LastName, "Παπαδόπουλος"}});
    add({{InfoType::FirstName, "Пётр"}, {InfoType::LastName, "Йолкин"}});
    add({{InfoType::FirstName, "Işıl"}, {InfoType::LastName, "Yılmaz"}});
    add({{InfoType::FirstName, "Sunny"}, {InfoType::Notes, "likes ☀️ and 🌊"}});
    add({{InfoType::Organization, "Nordljus Arkitekter AB"},
         {InfoType::Phone1, "+46 8 123 45 67"}});
    const struct {
        const char *text;
        QStringList expected; // captions, in the list's order
    } cases[] = {
        {"ann o'b", {"Ann O'Brien"}},
        {"o'brien ann", {"Ann O'Brien"}},
        {"Ann Smith", {}},
        {"jürgen berlin", {"Jürgen Müller"}},
        {"Jurgen Mül", {"Jürgen Müller"}},
        {"MULLER", {"Jürgen Müller"}},
        {"nguyen", {"Thị Hồng Nguyễn"}},
        {"hong thi", {"Thị Hồng Nguyễn"}},
        {"γιωργ", {"Γιώργος Παπαδόπουλος"}},
        {"ΠΑΠΑΔΟΠΟΥΛΟΣ", {"Γιώργος Παπαδόπουλος"}},
        {"петр", {"Пётр Йолкин"}},
        {"иолкин", {}}, // й is a letter of its own
        {"isil yilmaz", {"Işıl Yılmaz"}},
        {"🌊", {"Sunny"}},
        {"nordljus 123 45", {"Nordljus Arkitekter AB"}},
        {"08 123", {}},
        {"8 123 45", {"Nordljus Arkitekter AB"}},
        {"  ", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = false;
        const ContactList list = loadContactList(store, 1, QString(), QString::fromUtf8(c.text),
                                                 SortOrder::FullName, &ok);
        ASSERT_TRUE(ok);
        QStringList shown;
        for (const ContactListEntry &e : list)
            shown.append(entryCaption(e, SortOrder::FullName));
        EXPECT_EQ(shown, c.expected);
    }
}
