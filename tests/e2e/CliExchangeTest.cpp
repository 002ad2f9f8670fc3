// Files in and out through pennacard-cli: the shared corpus of other programs' files,
// and round trips of awkward contacts through every export format.
#include "CliSupport.h"
#include "TestSupport.h"
#include "contact/PhotoCodec.h"
#include "csv/CsvWriter.h"
#include "testconfig.h"

#include <QDate>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <map>

using namespace e2e;

namespace
{

QString corpus(const char *kind)
{
    return QStringLiteral(PENNACARD_CORPUS_DIR "/") + QLatin1String(kind);
}

#define SKIP_WITHOUT(dir)                                                                          \
    if (!QDir(dir).exists())                                                                       \
    GTEST_SKIP() << "corpus folder not found (a clone without ../shared): " << s(dir)

QStringList filesUnder(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

// Stderr of an import may hold empty-file warnings and nothing else.
QStringList unexpectedWarnings(const CliResult &r)
{
    QStringList other;
    for (const QString &line : r.errLines()) {
        if (!(line.startsWith(QLatin1String("warning: ")) &&
              line.endsWith(QLatin1String(": the file is empty"))))
            other.append(line);
    }
    return other;
}

// The contacts of a book by number: an import numbers them in the order of its
// file, which is the order of the list that was exported.
QStringList numbersOf(const DataFolder &d, const QString &book)
{
    QStringList numbers = listNumbers(d, {"--book-id", book});
    std::sort(numbers.begin(), numbers.end(),
              [](const QString &a, const QString &b) { return a.toLongLong() < b.toLongLong(); });
    return numbers;
}

// `show` of every contact of a book: in list order (the order an export writes), or
// in import order.
QStringList showAll(const DataFolder &d, const QString &book, bool imported)
{
    QStringList shown;
    for (const QString &no : imported ? numbersOf(d, book) : listNumbers(d, {"--book-id", book})) {
        const CliResult r = d.run({"show", no, "--book-id", book});
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        // REV is the time of the last save: the books compared here were saved apart.
        QStringList lines = r.out.split(u'\n');
        lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("REV: ")); });
        shown.append(lines.join(u'\n'));
    }
    return shown;
}

// The raw values of every contact of a book, in list or import order.
QVector<ContactValues> valuesAll(const DataFolder &d, qint64 book, bool imported)
{
    QVector<ContactValues> all;
    const QString b = QString::number(book);
    for (const QString &no : imported ? numbersOf(d, b) : listNumbers(d, {"--book-id", b}))
        all.append(d.values(book, no.toLongLong()));
    return all;
}

QString jpegPhoto(int payload)
{
    QByteArray bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    for (int i = 0; i < payload; ++i)
        bytes.append(char((i * 37 + 11) & 0xFF));
    bytes.append("\xFF\xD9", 2);
    return photoValueFromBytes(bytes);
}

// Contacts that trip up writers: quotes, separators, backslashes, line breaks,
// emoji, right-to-left text and very long values, in every field.
QVector<ContactValues> awkwardContacts()
{
    QVector<ContactValues> all;
    ContactValues a;
    a[InfoType::FirstName] = QStringLiteral("Zoë \"Zed\"");
    a[InfoType::MiddleName] = QStringLiteral("a;b,c");
    a[InfoType::LastName] = QStringLiteral("O'Brien, Jr. \\ III");
    a[InfoType::Address] =
        QStringLiteral("PO Box 12;Suite 5, Floor 2;Main St. 1\\2;Springfield;IL;62701;USA");
    a[InfoType::Organization] = QStringLiteral("Smith, Jones & Co. \"Ltd\" \\ Dept");
    a[InfoType::Phone1] = QStringLiteral("+1 (555) 010-1010");
    a[InfoType::Phone2] = QStringLiteral("+44 20 7946 0958, ext. 12");
    a[InfoType::Phone3] = QStringLiteral("555\\0103");
    a[InfoType::Email1] = QStringLiteral("zoe@example.org");
    a[InfoType::Email2] = QStringLiteral("\"odd,name\"@example.org");
    a[InfoType::Email3] = QStringLiteral("z3@example.org");
    a[InfoType::Email4] = QStringLiteral("z4@example.org");
    a[InfoType::Email5] = QStringLiteral("z5@example.org");
    a[InfoType::Website] = QStringLiteral("https://example.org/a?b=1,2&c=\\d");
    a[InfoType::Birthday] = QStringLiteral("1980-07-01");
    a[InfoType::Notes] = QStringLiteral(
        "Line 1 with \\ backslash and \\n literal\r\nLine 2; semi, comma \"quote\"\r\n"
        "\r\nLine 4 😀 done");
    a[InfoType::Photo] = jpegPhoto(6000);
    all.append(a);

    ContactValues b;
    b[InfoType::FirstName] = QStringLiteral("שלום");
    b[InfoType::LastName] = QStringLiteral("مرحبا بالعالم");
    b[InfoType::Organization] = QStringLiteral("🚀 Rockets 👩‍👩‍👧 Ünïcödé");
    b[InfoType::Address] = QStringLiteral(";;רחוב הרצל 1;תל אביב;;;ישראל");
    b[InfoType::Phone1] = QStringLiteral("٠١٢٣٤٥");
    b[InfoType::Email1] = QStringLiteral("rtl@example.org");
    b[InfoType::Notes] = QStringLiteral("سطر أول\r\nשורה שנייה 👍🏽");
    all.append(b);

    ContactValues c;
    c[InfoType::FirstName] = QStringLiteral("Big");
    c[InfoType::LastName] = QStringLiteral("Values");
    QString org;
    while (org.size() < 100 * 1024)
        org += QStringLiteral("Ä,;\\\"x ");
    c[InfoType::Organization] = org + QStringLiteral("end"); // the importer trims outer blanks
    QString notes;
    for (int i = 0; notes.size() < 100 * 1024; ++i)
        notes += QStringLiteral("note line %1 with ; and , and \\\r\n").arg(i);
    notes.chop(2);
    c[InfoType::Notes] = notes;
    c[InfoType::Website] = QStringLiteral("https://example.org/") + QString(100 * 1024, u'w');
    c[InfoType::Photo] = jpegPhoto(100 * 1024);
    all.append(c);

    ContactValues d;
    d[InfoType::LastName] = QStringLiteral("Only-Last");
    all.append(d);
    return all;
}

// Every value comes back as it went: a ";" inside a name, an organisation, a number or
// an address is escaped by the writer and kept by the reader, and the name parts stay
// where they were: a lone last or middle name is no first name.
ContactValues afterVCardImport(ContactValues v)
{
    return v;
}

// Line by line, so that a failure names the field and shows only its start.
void expectSameShow(const QString &got, const QString &want, qsizetype contact)
{
    const QStringList g = got.split(u'\n');
    const QStringList w = want.split(u'\n');
    EXPECT_EQ(g.size(), w.size()) << "contact " << contact;
    for (qsizetype i = 0; i < qMin(g.size(), w.size()); ++i) {
        if (g[i] != w[i]) {
            ADD_FAILURE() << "contact " << contact << "\n  got:  " << s(g[i].left(160)) << " ("
                          << g[i].size() << " chars)\n  want: " << s(w[i].left(160)) << " ("
                          << w[i].size() << " chars)";
        }
    }
}

void expectSameValues(const ContactValues &got, const ContactValues &want, qsizetype contact)
{
    for (int f = 0; f < kInfoTypeCount; ++f) {
        const QString &g = got.values[f];
        const QString &w = want.values[f];
        if (g != w) {
            qsizetype at = 0;
            while (at < g.size() && at < w.size() && g[at] == w[at])
                ++at;
            ADD_FAILURE() << "contact " << contact << " " << s(infoTypeName(infoTypeAt(f)))
                          << " differs at " << at
                          << "\n  got:  " << s(g.mid(qMax<qsizetype>(0, at - 20), 80)) << " ("
                          << g.size()
                          << " chars)\n  want: " << s(w.mid(qMax<qsizetype>(0, at - 20), 80))
                          << " (" << w.size() << " chars)";
        }
    }
}

} // namespace

TEST(CliCorpus, EveryVCardFileImportsAndRoundTrips)
{
    const QString dir = corpus("vcard");
    SKIP_WITHOUT(dir);
    const QStringList files = filesUnder(dir);
    ASSERT_FALSE(files.isEmpty());

    // Every card becomes a contact here, also where files of different projects hold
    // the same card (the same UID): --on-existing add.
    DataFolder each;
    int sum = 0;
    for (const QString &file : files) {
        const CliResult r = each.run({"import-vcard", "--on-existing", "add", "--", file});
        const std::string name = s(file.mid(dir.size() + 1));
        EXPECT_FALSE(r.crashed) << name;
        EXPECT_EQ(r.exitCode, 0) << name << "\n" << describe(r);
        EXPECT_EQ(unexpectedWarnings(r), QStringList()) << name;
        const int n = importedCount(r);
        EXPECT_GE(n, 0) << name << "\n" << describe(r);
        sum += qMax(n, 0);
    }
    EXPECT_GT(sum, 1600);
    EXPECT_EQ(listNumbers(each).size(), sum);

    // All files in one run give the same total.
    DataFolder all;
    const CliResult r = all.run(QStringList{"import-vcard", "--on-existing", "add", "--"} + files);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(unexpectedWarnings(r), QStringList());
    EXPECT_EQ(importedCount(r), sum);
    EXPECT_EQ(listNumbers(all).size(), sum);

    // Each file imported again finds its cards by their UID, kept or made from their
    // values: nothing is added, and the cards the files hold are updated.
    for (const QString &file : files) {
        const CliResult again = each.run({"import-vcard", "--", file});
        EXPECT_EQ(again.exitCode, 0) << describe(again);
        EXPECT_EQ(importedCount(again), 0) << s(file) << "\n" << describe(again);
    }
    EXPECT_EQ(listNumbers(each).size(), sum);

    // Out in each version and back into a new book: nothing lost, nothing split.
    qint64 book = 1;
    for (const char *version : {"2.1", "3.0", "4.0"}) {
        const QString out = all.file(QStringLiteral("corpus-%1.vcf").arg(QLatin1String(version)));
        const CliResult e = all.run({"export-vcard", out, "--version", version});
        ASSERT_EQ(e.exitCode, 0) << version << "\n" << describe(e);
        EXPECT_EQ(s(e.out), "Exported " + std::to_string(sum) + " contacts\n");
        const CliResult nb =
            all.run({"add-book", QStringLiteral("Again %1").arg(QLatin1String(version))});
        ASSERT_EQ(nb.exitCode, 0) << describe(nb);
        ++book;
        ASSERT_EQ(nb.out.section(u'\t', 0, 0).toLongLong(), book);
        const CliResult back = all.run({"import-vcard", out, "--book-id", QString::number(book)});
        ASSERT_EQ(back.exitCode, 0) << version << "\n" << describe(back);
        EXPECT_EQ(s(back.err), "") << version;
        EXPECT_EQ(importedCount(back), sum) << version;
        EXPECT_EQ(listNumbers(all, {"--book-id", QString::number(book)}).size(), sum) << version;
    }
}

// Other programs' CSV exports come in as a person reading the file expects: the header
// row is no contact, names, phones in their slots, e-mails, address parts, birthdays.
TEST(CliCorpus, OtherProgramsCsvFilesImportByTheirHeaders)
{
    const QString dir = corpus("csv");
    SKIP_WITHOUT(dir);
    using Values = std::map<InfoType, const char *>;
    const struct {
        const char *file;
        int contacts;
        Values first; // every value of the first record; the notes only when given
        QStringList notesHold;
        QStringList extraHolds; // lines of the kept properties
        const char *report;     // the import's line
    } cases[] = {
        {"mozilla__releases-comm-central/csv_semicolon.csv",
         2,
         {{InfoType::FirstName, "John"},
          {InfoType::LastName, "Doe"},
          {InfoType::Email1, "john@doe.invalid"}},
         {},
         {},
         "Imported 2 contacts"},
        {"mozilla__releases-comm-central/quote.csv",
         1,
         // Its display name is its organisation: a company's card, not a person.
         {{InfoType::Organization, "Acer America"}, {InfoType::Phone3, "(800) 000-0000"}},
         {},
         {},
         "Imported 1 contacts"},
        {"mozilla__releases-comm-central/shiftjis_addressbook.csv",
         1,
         {{InfoType::FirstName, "権兵衛"},
          {InfoType::LastName, "名無し"},
          {InfoType::Email1, "名無しの権兵衛@host.invalid"}},
         {},
         {},
         "Imported 1 contacts"},
        {"mozilla__releases-comm-central/tab_comma_mixed.csv",
         4,
         {{InfoType::FirstName, "1"},
          {InfoType::LastName, "1"},
          {InfoType::Email1, "1@host.invalid"}},
         {},
         {"NICKNAME:1"},
         "Imported 4 contacts"},
        {"mozilla__releases-comm-central/utf16_addressbook.csv",
         1,
         {{InfoType::FirstName, "John"},
          {InfoType::LastName, "Doe"},
          {InfoType::Email1, "johndoe@host.invalid"}},
         {},
         {},
         "Imported 1 contacts"},
        {"roundcube__roundcubemail/all.csv",
         1,
         {{InfoType::FirstName, "First Name"},
          {InfoType::MiddleName, "Middle Name"},
          {InfoType::LastName, "Last Name"},
          {InfoType::Organization, "Company"},
          {InfoType::Phone1, "500"},
          {InfoType::Phone2, "100"},
          {InfoType::Phone3, "300"},
          {InfoType::Email1, "home@example.com"},
          {InfoType::Email2, "work@example.com"},
          {InfoType::Email3, "other@example.com"},
          {InfoType::Address, ";;Home Street;Home City;Home State;Home Zip;Home Country"},
          {InfoType::Birthday, "1991-01-20"},
          {InfoType::Website, "https://blog"}},
         {"Notes", "Maiden Name: Maiden Name"},
         {"N:;;;Prefix;Suffix", "TITLE:Job Title", "ORG:;Department", "TEL;TYPE=pager:111",
          "TEL;TYPE=fax,work:800", "TEL;TYPE=home:200", "ANNIVERSARY:1992-02-20",
          "RELATED;TYPE=spouse;VALUE=text:Spouse", "X-SKYPE:skype", "URL:https://work",
          "CATEGORIES:test",
          "ADR;TYPE=work:;;Work Street;Work City;Work State;Work Zip;Work Country",
          "ADR:;;Other Street;Other City;Other State;Other Zip;Other Country"},
         "Imported 1 contacts; columns not used: Maiden Name"},
        {"roundcube__roundcubemail/gmail.csv",
         1,
         {{InfoType::FirstName, "Firstname"},
          {InfoType::MiddleName, "Middle"},
          {InfoType::LastName, "Lastname"},
          {InfoType::Organization, "company"},
          {InfoType::Phone1, "mobile"},
          {InfoType::Phone2, "homephone"},
          {InfoType::Phone3, "workphone"},
          {InfoType::Email1, "home@aaa.pl"},
          {InfoType::Email2, "work@email.pl"},
          {InfoType::Email3, "unknown@email.com"},
          {InfoType::Email4, "other@email.com"},
          {InfoType::Address, "home_pobox;;home_street;home_city;home_state;home_zip;home_country"},
          {InfoType::Birthday, "1975-12-12"},
          {InfoType::Website, "test.com"}},
         {"note\"note"},
         {"N:;;;Prefix;Suffix", "NICKNAME:nick", "CATEGORIES:Test", "TEL;TYPE=pager:pager",
          "item1.TEL:mainphone", "item1.X-ABLabel:Main", "TEL;TYPE=fax,home:homefax",
          "TITLE:jobtitle", "RELATED;TYPE=spouse;VALUE=text:spouse", "item2.URL:home.page.com",
          "item2.X-ABLabel:Home Page",
          "ADR;TYPE=work:;;work_street;work_city;;work_zip;work_country"},
         "Imported 1 contacts"},
        {"roundcube__roundcubemail/outlook.csv",
         1,
         {{InfoType::Email1, "test1@domain.tld"},
          {InfoType::Email2, "test2@domain.tld"},
          {InfoType::Email3, "test3@domain.tld"}},
         {},
         {},
         "Imported 1 contacts"},
        {"roundcube__roundcubemail/tb_plain.csv",
         1,
         {{InfoType::FirstName, "Firstname"},
          {InfoType::LastName, "Lastname"},
          {InfoType::Organization, "Organization"},
          {InfoType::Phone1, "mobile"},
          {InfoType::Phone2, "phone home"},
          {InfoType::Phone3, "phone work"},
          {InfoType::Email1, "test@domain.tld"},
          {InfoType::Email2, "next@domain.tld"},
          {InfoType::Address, ";;Priv address;City;region;xx-xxx;USA"},
          {InfoType::Birthday, "1970-11-15"},
          {InfoType::Website, "http://page.com"}},
         {},
         {"NICKNAME:Nick", "URL:http://webpage.tld", "TEL;TYPE=fax:fax", "TEL;TYPE=pager:pager",
          "TITLE:title", "ORG:;department", "ADR;TYPE=work:;;Addr work;Wcity;Wstate;33-333;Poland"},
         "Imported 1 contacts"},
    };
    EXPECT_EQ(filesUnder(dir).size(), std::size(cases)) << "a corpus file without a case here";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        DataFolder d;
        // No --separator: each file's own is found from its first record.
        const CliResult r = d.run({"import-csv", dir + "/" + QLatin1String(c.file)});
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_EQ(importedCount(r), c.contacts) << describe(r);
        if (c.report) {
            EXPECT_EQ(s(r.outLines().value(0)), c.report);
        }
        const QStringList numbers = numbersOf(d, QStringLiteral("1"));
        ASSERT_EQ(numbers.size(), c.contacts);
        const ContactValues got = d.values(1, numbers.first().toLongLong());
        for (int f = 0; f < kInfoTypeCount; ++f) {
            const InfoType t = infoTypeAt(f);
            SCOPED_TRACE(s(infoTypeName(t)));
            const auto it = c.first.find(t);
            if (t == InfoType::Notes && it == c.first.end() && !c.notesHold.isEmpty())
                continue;
            EXPECT_EQ(s(got[t]), it == c.first.end() ? std::string() : std::string(it->second));
        }
        for (const QString &line : c.notesHold)
            EXPECT_TRUE(got[InfoType::Notes].split(u'\n').contains(line))
                << s(line) << "\nnotes: " << s(got[InfoType::Notes]);
        // What the fields have no place for is kept as the card's properties, not in the notes.
        const QString kept = keptText(got);
        for (const QString &line : c.extraHolds)
            EXPECT_TRUE(kept.split(u'\n').contains(line)) << s(line) << "\nkept: " << s(kept);
        if (c.extraHolds.isEmpty()) {
            EXPECT_EQ(s(kept), "");
        }
        // The header row is never a contact.
        for (const QString &no : numbers) {
            const ContactValues v = d.values(1, no.toLongLong());
            EXPECT_FALSE(v[InfoType::FirstName].contains(QLatin1String("First Name")) &&
                         v[InfoType::LastName] == QLatin1String("Last Name") &&
                         v[InfoType::Email1].isEmpty());
            EXPECT_NE(v[InfoType::FirstName], QLatin1String("Given Name"));
        }
    }
}

// What the fields have no place for (a fax, a job title, the name's prefix) comes out of
// `show` as kept properties and out of every vCard export as the card's properties.
TEST(CliCorpus, CsvValuesWithoutAFieldAreShownAndExported)
{
    const QString dir = corpus("csv");
    SKIP_WITHOUT(dir);
    const struct {
        const char *file;
        QStringList shown;   // lines of `show`
        QStringList written; // lines of the 3.0 and the 4.0 export
    } cases[] = {
        {"roundcube__roundcubemail/gmail.csv",
         {"TEL;TYPE=fax,home: homefax", "TEL;TYPE=fax,work: workfax", "TEL;TYPE=pager: pager",
          "TITLE: jobtitle", "NICKNAME: nick", "N: Prefix, Suffix", "CATEGORIES: Test",
          "RELATED;TYPE=spouse;VALUE=text: spouse"},
         {"TEL;TYPE=fax,work:workfax", "TITLE:jobtitle", "NICKNAME:nick",
          "N:Lastname;Firstname;Middle;Prefix;Suffix", "CATEGORIES:Test",
          "ADR;TYPE=work:;;work_street;work_city;;work_zip;work_country",
          "TEL;TYPE=fax,home:homefax", "TEL;TYPE=pager:pager"}},
        {"roundcube__roundcubemail/tb_plain.csv",
         {"TEL;TYPE=fax: fax", "TITLE: title", "ORG: department", "NICKNAME: Nick",
          "URL: http://webpage.tld"},
         // The department is the unit of the organisation, in its ORG.
         {"TEL;TYPE=fax:fax", "TITLE:title", "ORG:Organization;department", "NICKNAME:Nick",
          "ADR;TYPE=work:;;Addr work;Wcity;Wstate;33-333;Poland"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        DataFolder d;
        const CliResult r = d.run({"import-csv", dir + "/" + QLatin1String(c.file)});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        const QStringList numbers = numbersOf(d, QStringLiteral("1"));
        ASSERT_EQ(numbers.size(), 1);
        const CliResult shown = d.run({"show", numbers.first()});
        ASSERT_EQ(shown.exitCode, 0) << describe(shown);
        for (const QString &line : c.shown)
            EXPECT_TRUE(shown.outLines().contains(line)) << s(line) << "\n" << s(shown.out);
        for (const char *version : {"3.0", "4.0"}) {
            SCOPED_TRACE(version);
            const CliResult e = d.run({"export-vcard", "-", "--version", version});
            ASSERT_EQ(e.exitCode, 0) << describe(e);
            const QStringList lines = e.out.split(QStringLiteral("\r\n"));
            for (const QString &line : c.written)
                EXPECT_TRUE(lines.contains(line)) << s(line) << "\n" << s(e.out);
        }
    }
}

// Unknown headers through --map: the named columns take their fields; the others stay
// in the notes and are named; a --map that names no field is refused. Without --map,
// a first row of unknown names above data stores nothing and says how to name them.
TEST(CliCsv, MapNamesTheFieldsOfUnknownColumns)
{
    DataFolder d;
    const QString file = d.file(QStringLiteral("unknown.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Rufname;Zuname;Handynummer;Lieblingsfarbe\r\nAnna;Berg;0151 222;blau\r\n");
    }
    struct Case {
        const char *name;
        QString map;
        qsizetype contacts;
        const char *report;
        ContactValues expected;
    };
    ContactValues mapped;
    mapped[InfoType::FirstName] = QStringLiteral("Anna");
    mapped[InfoType::LastName] = QStringLiteral("Berg");
    mapped[InfoType::Phone1] = QStringLiteral("0151 222");
    mapped[InfoType::Notes] = QStringLiteral("Lieblingsfarbe: blau");
    const Case cases[] = {
        {"mapped", "Rufname=FirstName,Zuname=LastName,Handynummer=Phone1", 1,
         "Imported 1 contacts; columns not used: Lieblingsfarbe", mapped},
        {"without --map", QString(), 0, "Imported 0 contacts", ContactValues()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(d.run({"add-book", c.name}).exitCode, 0);
        const QString book = d.run({"books"}).outLines().last().section(u'\t', 0, 0);
        QStringList args = {"import-csv", file, "--book-id", book};
        if (!c.map.isEmpty())
            args << "--map" << c.map;
        const CliResult r = d.run(args);
        EXPECT_EQ(s(r.outLines().value(0)), c.report);
        const QStringList numbers = numbersOf(d, book);
        ASSERT_EQ(numbers.size(), c.contacts);
        if (c.contacts == 0) {
            EXPECT_EQ(r.exitCode, 2) << describe(r);
            EXPECT_TRUE(r.err.contains(QLatin1String("--map \"Rufname=FirstName"))) << describe(r);
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        expectSameValues(d.values(book.toLongLong(), numbers.first().toLongLong()), c.expected, 0);
    }
    for (const char *bad : {"Handynummer", "Handynummer=Telefax"}) {
        const CliResult r = d.run({"import-csv", file, "--map", bad});
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_TRUE(r.err.contains(QLatin1String("--map"))) << describe(r);
    }
}

// A file without a header is read by position only when it has our own columns; any
// other stores nothing, exits 2 and says which columns do not fit, until --map names
// them by number.
TEST(CliCsv, FilesWithoutAHeaderThatAreNoneOfOursAreReadOnlyWhenNamed)
{
    const struct {
        const char *name;
        const char *text;
        int exitCode;
        int contacts;
        const char *says;
    } cases[] = {
        {"ours", "Ann Lee,Ann,,Lee,,,,0151 1,,,ann@x.org,,,,,,\r\n", 0, 1, ""},
        {"ours with an empty name", ",,,,,,Acme,,,,x@y.org,,,,,,\r\n", 0, 1, ""},
        {"foreign, words only", "Hans,Meier\r\nEva,Roth\r\n", 2, 0,
         "2 columns where Pennacard's own file has 17"},
        {"foreign, an e-mail in column 3", "Hans,Meier,hans@example.de,+49 30 1234\r\n", 2, 0,
         "column 3 holds an e-mail address where the middle name belongs"},
        {"another column count", "Ann Lee,Ann,,Lee,,,,0151 1,,,ann@x.org,,,,,,,,x\r\n", 2, 0,
         "19 columns where Pennacard's own file has 17"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder d;
        const QString file = d.file(QStringLiteral("people.csv"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.text);
        }
        const CliResult r = d.run({"import-csv", file});
        EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
        EXPECT_EQ(numbersOf(d, QStringLiteral("1")).size(), c.contacts);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << describe(r);
        if (c.exitCode != 0) {
            EXPECT_TRUE(r.err.contains(QLatin1String("--map \"1=FirstName,2=LastName")))
                << describe(r);
        }
    }
    // Named by number, the file is read whole.
    DataFolder d;
    const QString file = d.file(QStringLiteral("people.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Hans,Meier,hans@example.de,+49 30 1234\r\nEva,Roth,eva@x.org,\r\n");
    }
    const CliResult r =
        d.run({"import-csv", file, "--map", "1=FirstName,2=LastName,3=Email1,4=Phone2"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    const QStringList numbers = numbersOf(d, QStringLiteral("1"));
    ASSERT_EQ(numbers.size(), 2);
    ContactValues hans;
    hans[InfoType::FirstName] = QStringLiteral("Hans");
    hans[InfoType::LastName] = QStringLiteral("Meier");
    hans[InfoType::Email1] = QStringLiteral("hans@example.de");
    hans[InfoType::Phone2] = QStringLiteral("+49 30 1234");
    bool found = false;
    for (const QString &n : numbers) {
        const ContactValues v = d.values(1, n.toLongLong());
        if (v[InfoType::FirstName] == QLatin1String("Hans")) {
            expectSameValues(v, hans, 0);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(CliRoundTrip, VCardEveryVersionKeepsEveryField)
{
    DataFolder d;
    const QVector<ContactValues> contacts = awkwardContacts();
    for (const ContactValues &v : contacts)
        d.addContact(1, v);
    const QStringList original = showAll(d, "1", false);
    ASSERT_EQ(original.size(), contacts.size());
    const QVector<ContactValues> originalValues = valuesAll(d, 1, false);
    // What show prints for the values the import is meant to give.
    QStringList expectedShow;
    {
        ASSERT_EQ(d.run({"add-book", "expected"}).exitCode, 0);
        for (const ContactValues &v : originalValues)
            d.addContact(2, afterVCardImport(v));
        expectedShow = showAll(d, "2", true);
        ASSERT_EQ(d.run({"delete-book", "2"}).exitCode, 0);
    }

    for (const char *version : {"2.1", "3.0", "4.0"}) {
        SCOPED_TRACE(version);
        const QString out = d.file(QStringLiteral("out-%1.vcf").arg(QLatin1String(version)));
        const CliResult e = d.run({"export-vcard", out, "--version", version, "--book-id", "1"});
        ASSERT_EQ(e.exitCode, 0) << describe(e);
        const CliResult nb = d.run({"add-book", QStringLiteral("v%1").arg(QLatin1String(version))});
        ASSERT_EQ(nb.exitCode, 0) << describe(nb);
        const qint64 book = nb.out.section(u'\t', 0, 0).toLongLong();
        // The list separator of the locale leaves vCard values alone.
        const CliResult i =
            d.run({"--separator", ",", "import-vcard", out, "--book-id", QString::number(book)});
        ASSERT_EQ(i.exitCode, 0) << describe(i);
        EXPECT_EQ(s(i.err), "");
        EXPECT_EQ(importedCount(i), contacts.size());
        const QStringList back = showAll(d, QString::number(book), true);
        ASSERT_EQ(back.size(), original.size());
        for (qsizetype k = 0; k < back.size(); ++k)
            expectSameShow(back[k], expectedShow[k], k);
        // Beyond what show prints: the stored values themselves, line breaks included.
        const QVector<ContactValues> values = valuesAll(d, book, true);
        for (qsizetype k = 0; k < values.size(); ++k)
            expectSameValues(values[k], afterVCardImport(originalValues[k]), k);
        // The import exported again is the same file, byte for byte.
        const QString again = out + QStringLiteral(".again.vcf");
        const CliResult e2 = d.run(
            {"export-vcard", again, "--version", version, "--book-id", QString::number(book)});
        ASSERT_EQ(e2.exitCode, 0) << describe(e2);
        QFile first(out), second(again);
        ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
        EXPECT_TRUE(first.readAll() == second.readAll()) << "the second export differs";
    }
}

// Every layout, with either list separator, read back by our own reader gives every
// value but the photo exactly (Outlook's dates where they say which number is the day).
TEST(CliRoundTrip, CsvEveryLayoutKeepsEveryFieldButThePhoto)
{
    DataFolder d;
    const QVector<ContactValues> contacts = awkwardContacts();
    for (const ContactValues &v : contacts)
        d.addContact(1, v);
    const QVector<ContactValues> original = valuesAll(d, 1, false);

    qint64 book = 1;
    for (const char *layout : {"pennacard", "google", "outlook"}) {
        for (const QChar sep : {u',', u';'}) {
            SCOPED_TRACE(std::string(layout) + " separator " + char(sep.unicode()));
            const QString out = d.file(
                QStringLiteral("out-%1-%2.csv").arg(QLatin1String(layout)).arg(int(sep.unicode())));
            const CliResult e = d.run({"--separator", QString(sep), "export-csv", out, "--layout",
                                       layout, "--book-id", "1"});
            ASSERT_EQ(e.exitCode, 0) << describe(e);
            QFile written(out);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            const QByteArray bytes = written.readAll();
            EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), qstrcmp(layout, "outlook") == 0);
            const QByteArray headerLine = bytes.left(bytes.indexOf("\r\n"));
            EXPECT_TRUE(headerLine.contains("First Name")) << headerLine.left(200).toStdString();

            ASSERT_EQ(d.run({"add-book", QStringLiteral("%1 %2").arg(QLatin1String(layout), sep)})
                          .exitCode,
                      0);
            ++book;
            // Read with the separator found in the file, as a person's import would.
            const CliResult i = d.run({"import-csv", out, "--book-id", QString::number(book)});
            ASSERT_EQ(i.exitCode, 0) << describe(i);
            EXPECT_EQ(s(i.err), "");
            EXPECT_EQ(s(i.outLines().value(0)),
                      s(QStringLiteral("Imported %1 contacts").arg(contacts.size())));
            const QVector<ContactValues> back = valuesAll(d, book, true);
            ASSERT_EQ(back.size(), original.size());
            for (qsizetype k = 0; k < back.size(); ++k) {
                ContactValues expected = original[k];
                expected[InfoType::Photo].clear();
                // Outlook's M/D/YYYY comes back as typed where the day could be the month.
                const QDate date = QDate::fromString(expected[InfoType::Birthday], Qt::ISODate);
                if (qstrcmp(layout, "outlook") == 0 && date.isValid() && date.day() <= 12 &&
                    date.day() != date.month())
                    expected[InfoType::Birthday] = QStringLiteral("%1/%2/%3")
                                                       .arg(date.month())
                                                       .arg(date.day())
                                                       .arg(date.year());
                expectSameValues(back[k], expected, k);
            }
            // The import exported again is the same file, byte for byte.
            const QString again = out + QStringLiteral(".again.csv");
            const CliResult e2 = d.run({"--separator", QString(sep), "export-csv", again,
                                        "--layout", layout, "--book-id", QString::number(book)});
            ASSERT_EQ(e2.exitCode, 0) << describe(e2);
            QFile second(again);
            ASSERT_TRUE(second.open(QIODevice::ReadOnly));
            EXPECT_TRUE(second.readAll() == bytes) << "the second export differs from the first";
        }
    }
}
