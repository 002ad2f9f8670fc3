// pennacard-cli as a user runs it: books, the list, a contact, exit statuses.
#include "CliSupport.h"
#include "TestSupport.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

using namespace e2e;

namespace
{

// Everything in a folder, to show that a failing command wrote nothing beside it.
QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

// The data folder path points at a child of the temporary directory that does not exist yet, so
// this run must create the folder as well as the database in it.
TEST(CliBooks, NewFolderGetsDefaultBookAndFullSchema)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("new"));
    const CliResult r = runCli({QStringLiteral("--data"), data, QStringLiteral("books")});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    // The default book must come out as ID 1 with exactly this name, in the same ID, tab, name,
    // newline form that every books listing uses.
    EXPECT_EQ(s(r.out), "1\tMy Address Book\n");
    EXPECT_EQ(s(r.err), "");
    // An exact one-entry list, so any side file the first run leaves beside books.db, hidden ones
    // included, fails the test.
    EXPECT_EQ(folderEntries(data), QStringList{QStringLiteral("books.db")});

    sqlite3 *db = nullptr;
    // Opened read-only so that inspecting the schema cannot itself change the file the CLI made.
    ASSERT_EQ(sqlite3_open_v2((data + "/books.db").toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    // Runs one query and returns the first column of its first row as text; it yields an empty
    // string when preparing fails or no row comes back, and it finalizes the statement in every
    // case.
    auto one = [&](const char *sql) {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sql;
        QString v;
        if (st && sqlite3_step(st) == SQLITE_ROW)
            v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return v;
    };
    // Ordering in the subquery makes group_concat give a fixed comma list; sqlite_sequence is
    // expected because SQLite creates it only for a table declared AUTOINCREMENT.
    EXPECT_EQ(s(one("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                    "WHERE type='table' ORDER BY name)")),
              "BOOKS,CONTACTS,SYNC_BOOKS,SYNC_CONTACTS,TRASH_BOOKS,TRASH_CONTACTS,sqlite_sequence");
    // Filtering on sql IS NOT NULL drops the automatic indexes SQLite builds for PRIMARY KEY and
    // UNIQUE constraints, leaving only explicitly created ones.
    EXPECT_EQ(s(one("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                    "WHERE type='index' AND sql IS NOT NULL ORDER BY name)")),
              "IDX_CONTACTS_BOOK_CONTACT_TYPE,IDX_CONTACTS_CONTACTNO,IDX_SYNC_CONTACTS_HREF,"
              "IDX_TRASH_CONTACTS_BOOK_CONTACT,IDX_TRASH_CONTACTS_CONTACTNO");
    EXPECT_EQ(s(one("SELECT group_concat(name, ',') FROM "
                    "pragma_index_info('IDX_CONTACTS_BOOK_CONTACT_TYPE')")),
              "BOOKNO,CONTACTNO,INFOTYPE");
    EXPECT_EQ(
        s(one("SELECT group_concat(name, ',') FROM pragma_index_info('IDX_CONTACTS_CONTACTNO')")),
        "CONTACTNO");
    // The file's user_version must equal the version constant the store is compiled with.
    EXPECT_EQ(one("PRAGMA user_version").toInt(), ContactStore::kSchemaVersion);
    EXPECT_EQ(s(one("SELECT ID || '|' || BOOKNAME FROM BOOKS")), "1|My Address Book");
    sqlite3_close(db);

    // A second run finds the book and adds none.
    const CliResult again = runCli({QStringLiteral("--data"), data, QStringLiteral("books")});
    // Byte-for-byte the same output: the existing book keeps ID 1 and no second default is made.
    EXPECT_EQ(s(again.out), "1\tMy Address Book\n");
}

TEST(CliBooks, AddRenameDeleteInDropDownOrder)
{
    DataFolder d;
    // With only the default book present, the new book takes the next ID, 2.
    CliResult r = d.run({"add-book", "work"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(s(r.out), "2\twork\n");
    ASSERT_EQ(d.run({"add-book", "Family"}).exitCode, 0);
    // Drop-down order: by name, without regard to case.
    EXPECT_EQ(s(d.run({"books"}).out), "3\tFamily\n1\tMy Address Book\n2\twork\n");

    // Renaming keeps ID 2, and the new name "Archive" moves the book to the front of the list.
    r = d.run({"rename-book", "2", "Archive"});
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(s(d.run({"books"}).out), "2\tArchive\n3\tFamily\n1\tMy Address Book\n");

    // Deleting a book takes its contacts and only them.
    const qint64 inArchive = d.addContact(2, person("Ann", "Archived"));
    const qint64 inDefault = d.addContact(1, person("Dan", "Default"));
    r = d.run({"delete-book", "2"});
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(s(d.run({"books"}).out), "3\tFamily\n1\tMy Address Book\n");
    // An empty ContactValues means nothing of the contact remains under book 2 once its book is
    // gone.
    EXPECT_EQ(d.values(2, inArchive), ContactValues());
    // The contact in book 1 survives the delete with its fields intact.
    EXPECT_EQ(s(d.values(1, inDefault)[InfoType::LastName]), "Default");

    // Deleting every book brings the default back, as at a first start.
    EXPECT_EQ(d.run({"delete-book", "3"}).exitCode, 0);
    // This removes the last remaining book, so the following books run must recreate a default.
    EXPECT_EQ(d.run({"delete-book", "1"}).exitCode, 0);
    const QStringList books = d.run({"books"}).outLines();
    ASSERT_EQ(books.size(), 1);
    // Only the name is checked, because the recreated book's ID need not be 1 again.
    EXPECT_TRUE(books[0].endsWith(QLatin1String("\tMy Address Book"))) << s(books[0]);
}

TEST(CliBooks, HostileNamesStoredAndShownUnchanged)
{
    // SQL fragments, both quote kinds, LIKE wildcards with a backslash, non-Latin script and
    // emoji, a 10000-character name, and a name that looks like an option.
    const QString names[] = {
        QStringLiteral("'; DROP TABLE BOOKS; --"),
        QStringLiteral("Robert'); DELETE FROM CONTACTS; --"),
        QStringLiteral("\"double\" and 'single' quotes"),
        QStringLiteral("O'Brien"),
        QStringLiteral("%_ wildcards \\ backslash"),
        QStringLiteral("Émile 😀 שלום"),
        QString(10000, u'x'),
        QStringLiteral("--data"), // looks like an option but follows the command
    };
    DataFolder d;
    // Taken before any add, this snapshot is compared after the adds and again after the renames,
    // so a name run as SQL would show up as a changed schema.
    const QString schema = schemaOf(d.db());
    ASSERT_FALSE(schema.isEmpty());
    // Starts at the default book's ID, so the first name is expected as 2, the second as 3, and so
    // on.
    qint64 id = 1;
    for (const QString &name : names) {
        ++id;
        // "--" ends the options, so that even a name like "--data" is a name.
        const CliResult r = d.run({QStringLiteral("add-book"), QStringLiteral("--"), name});
        ASSERT_EQ(r.exitCode, 0) << s(name.left(40)) << "\n" << describe(r);
        // Compared as QString and not through s, so the exact characters must round-trip, all
        // 10000 x's included.
        EXPECT_EQ(r.out, QString::number(id) + u'\t' + name + u'\n');
    }
    const QStringList lines = d.run({QStringLiteral("books")}).outLines();
    // One line per name plus the default book, so no name was split or duplicated.
    EXPECT_EQ(lines.size(), int(std::size(names)) + 1);
    // Takes the ID of the first line holding tab plus the name, then counts lines exactly equal to
    // that ID, a tab and the name; a count of one means the name was stored once and unchanged.
    for (const QString &name : names)
        EXPECT_EQ(lines.count(QStringLiteral("%1\t%2").arg(
                      lines.filter(u'\t' + name).value(0).section(u'\t', 0, 0), name)),
                  1)
            << s(name.left(40));
    EXPECT_EQ(schemaOf(d.db()), schema);

    // Rename to each of them too.
    for (const QString &name : names) {
        // Renames book 1 to each name in turn, again after "--", so option-like names stay
        // arguments.
        const CliResult r =
            d.run({QStringLiteral("rename-book"), QStringLiteral("1"), QStringLiteral("--"), name});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_TRUE(
            d.run({QStringLiteral("books")}).outLines().contains(QStringLiteral("1\t") + name));
    }
    EXPECT_EQ(schemaOf(d.db()), schema);
}

TEST(CliList, SortLetterAndSearch)
{
    DataFolder d;
    const qint64 john = d.addContact(1, person("John", "Smith"));
    // An empty first name gives a caption of the last name alone, and in last-name order it sorts
    // before "Smith, John".
    const qint64 smith = d.addContact(1, person("", "Smith"));
    const qint64 anna = d.addContact(1, person("anna", "Zorn"));
    const qint64 emile = d.addContact(1, person("Émile", "Bernard"));
    const qint64 zoe = d.addContact(1, person("Zoe", "Adams"));
    // The lambda is called at once to build a contact with only a phone, which lists as
    // "(Unnamed)".
    const qint64 unnamed = d.addContact(1, [] {
        ContactValues v;
        v[InfoType::Phone1] = QStringLiteral("555");
        return v;
    }());
    const qint64 digits = d.addContact(1, person("4Tune", "Inc"));
    const qint64 jose = d.addContact(1, person("José", "Ruiz"));
    const qint64 strasse = d.addContact(1, person("Hans", "Straße"));
    const auto n = [](qint64 no) { return QString::number(no); };

    const struct {
        QStringList args;
        QStringList expected; // "NO\tcaption" lines, display order
    } cases[] = {
        // English collation: punctuation, digits, letters with their accents, case
        // ignored, the blank before a lone last name not looked at.
        {{},
         {n(unnamed) + "\t(Unnamed)", n(digits) + "\t4Tune Inc", n(anna) + "\tanna Zorn",
          n(emile) + "\tÉmile Bernard", n(strasse) + "\tHans Straße", n(john) + "\tJohn Smith",
          n(jose) + "\tJosé Ruiz", n(smith) + "\tSmith", n(zoe) + "\tZoe Adams"}},
        // Equal last names: the one without a first name, then by first name.
        {{"--sort", "last", "--letter", "S"},
         {n(smith) + "\tSmith", n(john) + "\tSmith, John", n(strasse) + "\tStraße, Hans"}},
        {{"--letter", "#"}, {n(unnamed) + "\t(Unnamed)", n(digits) + "\t4Tune Inc"}},
        {{"--letter", "E"}, {n(emile) + "\tÉmile Bernard"}},
        // A search looks through every field: the phone of the nameless contact.
        {{"--search", "555"}, {n(unnamed) + "\t(Unnamed)"}},
        {{"--search", "jose"}, {n(jose) + "\tJosé Ruiz"}},
        {{"--search", "JOSÉ"}, {n(jose) + "\tJosé Ruiz"}},
        {{"--search", "strasse"}, {n(strasse) + "\tHans Straße"}},
        {{"--search", "'; DROP TABLE CONTACTS; --"}, {}},
        {{"--search", QString(10000, u'a')}, {}},
        {{"--search", "😀"}, {}},
    };
    // All cases share the same data; stderr must stay empty, so even the SQL-like or
    // 10000-character searches produce no warning.
    for (const auto &c : cases) {
        const CliResult r = d.run(QStringList{"list"} + c.args);
        ASSERT_EQ(r.exitCode, 0) << s(c.args.join(' ').left(60)) << "\n" << describe(r);
        EXPECT_EQ(s(r.err), "");
        EXPECT_EQ(r.outLines(), c.expected) << s(c.args.join(' ').left(60)) << "\n" << s(r.out);
    }
    // Last-name order puts the last name first and sorts by it.
    const QStringList last = d.run({"list", "--sort", "last"}).outLines();
    // Nine contacts were added, and with no filter every one must be listed.
    ASSERT_EQ(last.size(), 9);
    EXPECT_EQ(s(last.first()), s(n(unnamed) + "\t(Unnamed)"));
    EXPECT_TRUE(last.contains(n(zoe) + "\tAdams, Zoe"));
    // Adams must come before Bernard, so the sort key here is the last name and not the first.
    EXPECT_LT(last.indexOf(n(zoe) + "\tAdams, Zoe"), last.indexOf(n(emile) + "\tBernard, Émile"));
    // Full-name order: a last name alone is under its first letter.
    EXPECT_EQ(d.run({"list", "--letter", "s"}).outLines(), QStringList{n(smith) + "\tSmith"});
}

TEST(CliList, SearchEveryFieldOfEveryBook)
{
    DataFolder d;
    ASSERT_EQ(d.run({"add-book", "Work"}).exitCode, 0);
    ContactValues home = person("Jürgen", "Straße");
    // The address is a semicolon-separated field; the search for "berlin" expects a match inside
    // it.
    home[InfoType::Address] = QStringLiteral("Unter den Linden 5;;Berlin;;10117;Germany;");
    // The case "301234" expects this phone to match, so the search has to look past its spaces and
    // parentheses.
    home[InfoType::Phone2] = QStringLiteral("+49 (30) 12 34");
    const qint64 jurgen = d.addContact(1, home);
    ContactValues work = person("Ann", "Lee");
    work[InfoType::Notes] = QStringLiteral("moved to Berlin");
    work[InfoType::Email1] = QStringLiteral("ann@example.org");
    // Ann sits in book 2 and her notes also mention Berlin, which lets the cases tell a search of
    // one book from a search of all books.
    const qint64 ann = d.addContact(2, work);
    const qint64 zoe = d.addContact(2, person("Zoe", "Young"));
    const auto n = [](qint64 no) { return QString::number(no); };
    // With --all-books each line gains a leading book ID column ahead of the contact number.
    const struct {
        QStringList args;
        QStringList expected;
    } cases[] = {
        {{"--search", "berlin"}, {n(jurgen) + "\tJürgen Straße"}},
        {{"--search", "301234"}, {n(jurgen) + "\tJürgen Straße"}},
        {{"--search", "jurgen"}, {n(jurgen) + "\tJürgen Straße"}},
        {{"--search", "berlin", "--book-id", "2"}, {n(ann) + "\tAnn Lee"}},
        {{"--search", "berlin", "--all-books"},
         {"1\t" + n(jurgen) + "\tJürgen Straße", "2\t" + n(ann) + "\tAnn Lee"}},
        {{"--all-books", "--sort", "last"},
         {"1\t" + n(jurgen) + "\tStraße, Jürgen", "2\t" + n(ann) + "\tLee, Ann",
          "2\t" + n(zoe) + "\tYoung, Zoe"}},
        {{"--all-books", "--letter", "Z"}, {"2\t" + n(zoe) + "\tZoe Young"}},
        {{"--search", "EXAMPLE.ORG", "--all-books"}, {"2\t" + n(ann) + "\tAnn Lee"}},
    };
    for (const auto &c : cases) {
        const CliResult r = d.run(QStringList{"list"} + c.args);
        ASSERT_EQ(r.exitCode, 0) << s(c.args.join(' ')) << "\n" << describe(r);
        EXPECT_EQ(r.outLines(), c.expected) << s(c.args.join(' ')) << "\n" << s(r.out);
    }
    // --all-books and --book-id contradict each other, so the command is refused as bad usage with
    // exit 1.
    const CliResult both = d.run({"list", "--all-books", "--book-id", "2"});
    EXPECT_EQ(both.exitCode, 1) << describe(both);
}

TEST(CliShow, SeventeenFieldsPhotoAndAge)
{
    DataFolder d;
    ContactValues v = contactWith({{InfoType::FirstName, "Anna"},
                                   {InfoType::MiddleName, "Maria"},
                                   {InfoType::LastName, "Müller"}});
    // All seven address parts are filled, and show prints the field with its semicolons as stored.
    v[InfoType::Address] = QStringLiteral("PO Box 12;Suite 5;Main St 1;Springfield;IL;62701;USA");
    v[InfoType::Organization] = QStringLiteral("ACME \"Rockets\", Inc.");
    v[InfoType::Phone1] = QStringLiteral("+1 555 0101");
    v[InfoType::Phone2] = QStringLiteral("+1 555 0102");
    v[InfoType::Phone3] = QStringLiteral("+1 555 0103");
    // Fills Email1 to Email5 by offset from Email1, relying on the five email types following one
    // another in order.
    for (int i = 0; i < 5; ++i)
        v[infoTypeAt(int(InfoType::Email1) + i)] = QStringLiteral("anna%1@example.org").arg(i + 1);
    v[InfoType::Website] = QStringLiteral("https://example.org/~anna");
    v[InfoType::Birthday] = QStringLiteral("1980-07-01");
    // The expected Notes line holds a backslash-n in place of the CRLF, so show keeps each field
    // on a single line.
    v[InfoType::Notes] = QStringLiteral("line one\r\nline two");
    // 11 header bytes, 300 filler bytes and a 2-byte tail, 313 bytes in all; the expected line
    // uses jpeg.size() rather than a fixed count.
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) +
                            QByteArray(300, 'j') + QByteArray("\xFF\xD9", 2);
    // The photo is stored base64-encoded, and show reports the decoded byte count and the format.
    v[InfoType::Photo] = QString::fromLatin1(jpeg.toBase64());
    // Extra card lines with a vCard-escaped comma and newline; the expected output shows the comma
    // escape removed while the label keeps its backslash-n.
    v[InfoType::Card] = QStringLiteral("TITLE:Chief\\, Rockets\nTEL;TYPE=fax:+1 555 0199\n"
                                       "item1.X-ABLabel:two\\nlines");
    v[InfoType::Uid] = QStringLiteral("urn:uuid:4711");
    const qint64 no = d.addContact(1, v);

    const CliResult r = d.run({"show", QString::number(no)});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    // Split without skipping empty parts, so the empty piece after the final newline is counted
    // too.
    const QStringList lines = r.out.split(u'\n');
    ASSERT_GE(lines.size(), 18) << s(r.out);
    const QStringList expected = {"FirstName: Anna",
                                  "MiddleName: Maria",
                                  "LastName: Müller",
                                  "Address: PO Box 12;Suite 5;Main St 1;Springfield;IL;62701;USA",
                                  "Organization: ACME \"Rockets\", Inc.",
                                  "Phone1: +1 555 0101",
                                  "Phone2: +1 555 0102",
                                  "Phone3: +1 555 0103",
                                  "Email1: anna1@example.org",
                                  "Email2: anna2@example.org",
                                  "Email3: anna3@example.org",
                                  "Email4: anna4@example.org",
                                  "Email5: anna5@example.org",
                                  "Website: https://example.org/~anna",
                                  "Birthday: 1980-07-01",
                                  "Notes: line one\\nline two",
                                  QStringLiteral("Photo: %1 bytes JPEG").arg(jpeg.size())};
    EXPECT_EQ(lines.mid(0, 17), expected);
    // The age, as whole years; which of two depends only on the day's time of the turn.
    const QDate today = QDate::currentDate();
    // A birthday of 1 July 1980 gives 49 on 2030-06-30 (2030 minus 1980 minus 1) and 50 on
    // 2030-07-01.
    const int years = today.year() - 1980 - (today < QDate(today.year(), 7, 1) ? 1 : 0);
    // 24 pieces: 17 fields, Age, four card lines, REV, and the empty piece after the last newline.
    ASSERT_EQ(lines.size(), 24) << s(r.out);
    const QRegularExpression age(QStringLiteral("^Age: (\\d+)$"));
    const auto m = age.match(lines[17]);
    ASSERT_TRUE(m.hasMatch()) << s(lines[17]);
    EXPECT_NEAR(m.captured(1).toInt(), years, 1);
    // Then what the card kept beyond the fields, its escapes undone, the UID and the
    // REV of the save.
    EXPECT_EQ(lines.mid(18, 4),
              (QStringList{"TITLE: Chief, Rockets", "TEL;TYPE=fax: +1 555 0199",
                           "item1.X-ABLabel: two\\nlines", "UID: urn:uuid:4711"}));
    // The REV value depends on the save time, so only its shape is checked: eight digits, T, six
    // digits, Z.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^REV: \\d{8}T\\d{6}Z$")).match(lines[22]).hasMatch())
        << s(lines[22]);
    // An empty last piece means the output ends in exactly one newline.
    EXPECT_EQ(lines[23], QString());

    // No age without a date, a PNG is named as such, empty fields keep their line.
    ContactValues w = person("Bob", "");
    // A birthday that is not a date is printed as given, and no Age line follows it.
    w[InfoType::Birthday] = QStringLiteral("sometime in spring");
    // An 8-byte header plus 10 filler bytes, so show must report 18 bytes.
    w[InfoType::Photo] =
        QString::fromLatin1((QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(10, 'p')).toBase64());
    const CliResult b = d.run({"show", QString::number(d.addContact(1, w))});
    ASSERT_EQ(b.exitCode, 0) << describe(b);
    const QStringList bl = b.outLines();
    ASSERT_EQ(bl.size(), 19) << s(b.out); // the fields, UID and REV
    // An empty field still prints its label, followed by a blank.
    EXPECT_EQ(s(bl[1]), "MiddleName: ");
    EXPECT_EQ(s(bl[14]), "Birthday: sometime in spring");
    EXPECT_EQ(s(bl[16]), "Photo: 18 bytes PNG");

    // A contact of another book is not shown from the default one.
    ASSERT_EQ(d.run({"add-book", "Other"}).exitCode, 0);
    const qint64 other = d.addContact(2, person("Carl", "Other"));
    // Without --book-id, show looks only in book 1, so a contact of book 2 is not found and gives
    // exit 1.
    EXPECT_EQ(d.run({"show", QString::number(other)}).exitCode, 1);
    EXPECT_EQ(d.run({"show", QString::number(other), "--book-id", "2"}).outLines().value(0),
              "FirstName: Carl");
}

TEST(CliDuplicates, DeletesRepeatsOfTheListOnly)
{
    DataFolder d;
    // Three spellings of one name that differ in case and a leading blank; a fourth with a middle
    // name differs in content and is kept.
    d.addContact(1, person("Anne", "Smith"));
    d.addContact(1, person("ANNE", "SMITH"));
    d.addContact(1, person(" Anne", "Smith"));
    const qint64 middle = d.addContact(1, contactWith({{InfoType::FirstName, "Anne"},
                                                       {InfoType::MiddleName, "B"},
                                                       {InfoType::LastName, "Smith"}}));
    const qint64 bob1 = d.addContact(1, person("Bob", "Jones"));
    const qint64 bob2 = d.addContact(1, person("Bob", "Jones"));

    // Without --yes the command refuses with exit 1, and all six contacts remain.
    CliResult r = d.run({"delete-duplicates"});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(listNumbers(d).size(), 6);

    // The letter filter limits the command to the list shown: the Joneses are not
    // under A, " Anne Smith" (a leading blank) is.
    // Of equal names the one standing first in the list is kept.
    const auto firstAnne = [&](const QStringList &filters) {
        // Returns the number of the first listed contact whose caption, trimmed and compared
        // without case, is "anne smith", or an empty string when there is none; the middle-name
        // variant never matches.
        for (const QString &line : d.run(QStringList{"list"} + filters).outLines()) {
            if (line.section(u'\t', 1).trimmed().compare(QLatin1String("anne smith"),
                                                         Qt::CaseInsensitive) == 0)
                return line.section(u'\t', 0, 0);
        }
        return QString();
    };
    // Read before deleting, so the check below shows the first Anne in the filtered list is the
    // one kept.
    QString keptAnne = firstAnne({"--letter", "A"});
    ASSERT_FALSE(keptAnne.isEmpty());
    r = d.run({"delete-duplicates", "--letter", "A", "--yes"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    // Three equal Annes under A leave one, so two are deleted; the Bobs are outside the filter and
    // untouched.
    EXPECT_EQ(s(r.out), "Deleted 2 duplicate contacts\n");
    QStringList left = listNumbers(d);
    EXPECT_EQ(left.size(), 4);
    EXPECT_TRUE(left.contains(keptAnne));
    EXPECT_TRUE(left.contains(QString::number(bob1)));
    EXPECT_TRUE(left.contains(QString::number(bob2)));

    // Without a filter the Joneses go down to one.
    EXPECT_EQ(firstAnne({}), keptAnne);
    // Only the two Bobs remain equal, so one is deleted; which of them stays is not fixed, so the
    // check below counts the survivors.
    r = d.run({"delete-duplicates", "--yes"});
    EXPECT_EQ(s(r.out), "Deleted 1 duplicate contacts\n");
    left = listNumbers(d);
    EXPECT_EQ(left.size(), 3);
    EXPECT_TRUE(left.contains(keptAnne));
    EXPECT_TRUE(left.contains(QString::number(middle)));
    // Adding the two bools gives the number of surviving Bobs, which must be exactly 1.
    EXPECT_EQ(left.contains(QString::number(bob1)) + left.contains(QString::number(bob2)), 1);
    // Repeating the command deletes nothing, so the result is stable.
    EXPECT_EQ(s(d.run({"delete-duplicates", "--yes"}).out), "Deleted 0 duplicate contacts\n");
}

TEST(CliExitStatus, BadUsageIsOneWithOneLine)
{
    DataFolder d;
    ASSERT_EQ(d.run({"add-book", "Second"}).exitCode, 0);
    // A base64 snapshot of the whole file, compared after every refused command below.
    const QString db = fileBytes(d.db()).toBase64();
    // Missing or extra arguments, unknown commands and options, bad or nonexistent IDs, and bad
    // values; each must give exit 1, one stderr line starting with the program name, and no
    // stdout.
    const QStringList cases[] = {
        {},
        {"frobnicate"},
        {"--bogus", "books"},
        {"--data"},
        {"add-book"},
        {"add-book", "a", "b"},
        {"rename-book", "1"},
        {"rename-book", "x", "Name"},
        {"rename-book", "99", "Name"},
        {"delete-book"},
        {"delete-book", "-1"},
        {"delete-book", "99"},
        {"list", "--book-id", "abc"},
        {"list", "--book-id", "0"},
        {"list", "--book-id", "-3"},
        {"list", "--book-id", "99"},
        {"list", "--book-id"},
        {"list", "--sort", "middle"},
        {"list", "--letter", "AB"},
        {"list", "--letter", "ä"},
        {"show"},
        {"show", "abc"},
        {"show", "12345"},
        {"import-vcard"},
        {"import-csv", "--book-id", "99", "x.csv"},
        {"export-vcard"},
        {"export-vcard", "a.vcf", "--version", "5.0"},
        {"export-csv", "a.csv", "b.csv"},
        {"--separator", "ab", "export-csv", "a.csv"},
        {"delete-duplicates"},
    };
    for (const QStringList &args : cases) {
        const CliResult r = d.run(args);
        const std::string what = s(args.join(' '));
        EXPECT_FALSE(r.crashed) << what;
        EXPECT_EQ(r.exitCode, 1) << what << "\n" << describe(r);
        EXPECT_EQ(r.errLines().size(), 1) << what << "\n" << s(r.err);
        EXPECT_TRUE(r.err.startsWith(QLatin1String("pennacard-cli: "))) << what << "\n" << s(r.err);
        EXPECT_EQ(s(r.out), "") << what;
    }
    EXPECT_EQ(fileBytes(d.db()).toBase64(), db) << "a refused command changed books.db";
    // The refused export commands must not have created a.vcf, a.csv or any other file.
    EXPECT_EQ(folderEntries(d.path()), QStringList{QStringLiteral("books.db")});
}

TEST(CliExitStatus, StoreAndFileFailuresAreTwo)
{
    const QStringList commands[] = {
        {"books"}, {"add-book", "X"}, {"list"}, {"show", "1"}, {"export-csv", "out.csv"},
    };
    // Each entry turns the books.db path into a different broken store before a command runs.
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
    } stores[] = {
        {"garbage",
         [](const QString &db) { writeFile(db, QByteArray(4096, '\x5A') + "not a database"); }},
        {"no tables",
         [](const QString &db) {
             // sqlite3_open creates a valid database file, but the only table in it is one the
             // store does not use.
             sqlite3 *h = nullptr;
             sqlite3_open(db.toUtf8().constData(), &h);
             sqlite3_exec(h, "CREATE TABLE OTHER (X INTEGER)", nullptr, nullptr, nullptr);
             sqlite3_close(h);
         }},
        {"only BOOKS",
         [](const QString &db) {
             sqlite3 *h = nullptr;
             sqlite3_open(db.toUtf8().constData(), &h);
             sqlite3_exec(h, "CREATE TABLE BOOKS (ID INTEGER PRIMARY KEY, BOOKNAME TEXT)", nullptr,
                          nullptr, nullptr);
             sqlite3_close(h);
         }},
        {"a folder", [](const QString &db) { QDir().mkpath(db); }},
    };
    // Each store and command pair gets a fresh temporary folder, so no run sees another's
    // leftovers.
    for (const auto &store : stores) {
        for (const QStringList &args : commands) {
            QTemporaryDir dir;
            const QString db = dir.filePath(QStringLiteral("books.db"));
            store.make(db);
            // Without a regular file (the folder case) there are no bytes to snapshot, and the
            // comparison below is skipped.
            const QByteArray before = QFileInfo(db).isFile() ? fileBytes(db) : QByteArray();
            const QStringList entries = folderEntries(dir.path());
            const CliResult r = runCli(QStringList{"--data", dir.path()} + args);
            const std::string what = std::string(store.name) + ": " + s(args.join(' '));
            EXPECT_FALSE(r.crashed) << what;
            EXPECT_EQ(r.exitCode, 2) << what << "\n" << describe(r);
            EXPECT_EQ(r.errLines().size(), 1) << what << "\n" << s(r.err);
            // The single error line must name books.db, so the user can tell which file failed.
            EXPECT_TRUE(r.err.contains(QLatin1String("books.db"))) << what << "\n" << s(r.err);
            EXPECT_EQ(s(r.out), "") << what;
            if (QFileInfo(db).isFile()) {
                EXPECT_EQ(fileBytes(db), before) << what;
            }
            // Nothing new may appear beside the store, such as out.csv from the export command.
            EXPECT_EQ(folderEntries(dir.path()), entries) << what;
        }
    }
}

TEST(CliExitStatus, ExportIntoMissingFolderIsTwo)
{
    DataFolder d;
    d.addContact(1, person("Ann", "Example"));
    for (const char *cmd : {"export-vcard", "export-csv"}) {
        // None of the folders above out.txt exist; the export must fail rather than create them.
        const QString out = d.file(QStringLiteral("no/such/folder/out.txt"));
        const CliResult r = d.run({cmd, out});
        EXPECT_EQ(r.exitCode, 2) << cmd << "\n" << describe(r);
        EXPECT_EQ(r.errLines().size(), 1) << s(r.err);
        // The first missing folder is checked, so no part of the path was made.
        EXPECT_FALSE(QFileInfo::exists(d.file(QStringLiteral("no"))));
    }
    EXPECT_EQ(folderEntries(d.path()), QStringList{QStringLiteral("books.db")});
}

TEST(CliExitStatus, MissingImportFileIsTwoAfterTheRest)
{
    DataFolder d;
    writeFile(d.file("one.vcf"),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nEND:VCARD\r\n");
    writeFile(d.file("one.csv"), "Jane Doe,Jane,,Doe,,,,,,,,,,,,,\r\n");
    for (const char *cmd : {"import-vcard", "import-csv"}) {
        const QString file =
            d.file(QString::fromLatin1(cmd).endsWith("vcard") ? "one.vcf" : "one.csv");
        // The missing file comes first, so exit 2 together with one import shows the readable file
        // after it was still processed.
        const CliResult r = d.run({cmd, d.file("missing.file"), file});
        EXPECT_EQ(r.exitCode, 2) << cmd << "\n" << describe(r);
        EXPECT_EQ(importedCount(r), 1) << cmd << "\n" << describe(r);
        EXPECT_EQ(r.errLines().size(), 1) << s(r.err);
        EXPECT_TRUE(r.err.contains(QLatin1String("missing.file"))) << s(r.err);
    }
    // Two contacts in all: one from the vCard run and one from the CSV run.
    EXPECT_EQ(listNumbers(d).size(), 2);
}

TEST(CliExitStatus, ReadOnlyStoreRefusesWrites)
{
    DataFolder d;
    const qint64 no = d.addContact(1, person("Ann", "Example"));
    d.addContact(1, person("Ann", "Example"));
    // Removes every write bit so that the store can only be opened for reading.
    QFile::setPermissions(d.db(),
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    {
        // If the file still opens for writing despite its mode, the owner's write bit is restored
        // before the test is skipped.
        QFile probe(d.db());
        if (probe.open(QIODevice::ReadWrite)) {
            QFile::setPermissions(d.db(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            GTEST_SKIP()
                << "the file stays writable for this user (root): read-only store not testable";
        }
    }
    // Snapshot taken after the permission change and compared once all writes have been refused.
    const QByteArray before = fileBytes(d.db());
    writeFile(d.file("in.csv"), "Jane Doe,Jane,,Doe,,,,,,,,,,,,,\r\n");
    const QStringList writes[] = {
        {"add-book", "X"},
        {"rename-book", "1", "Y"},
        {"delete-book", "1"},
        {"import-csv", d.file("in.csv")},
        {"delete-duplicates", "--yes"},
    };
    for (const QStringList &args : writes) {
        const CliResult r = d.run(args);
        // Each write must fail with exit 2 and one error line, without changing the file.
        EXPECT_EQ(r.exitCode, 2) << s(args.join(' ')) << "\n" << describe(r);
        EXPECT_EQ(r.errLines().size(), 1) << s(r.err);
    }
    EXPECT_EQ(fileBytes(d.db()), before);
    // Reading still works.
    EXPECT_EQ(d.run({"show", QString::number(no)}).exitCode, 0);
    // Restores the owner's write bit, as the skip branch does.
    QFile::setPermissions(d.db(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
