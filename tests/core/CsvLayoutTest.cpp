// The Google and Outlook layouts written from a book that holds every kind of value and
// read back; Google's current header; Outlook's default values; dates of other
// programs' files; files without a header that are none of ours.
#include "TestSupport.h"
#include "csv/CsvDates.h"
#include "csv/CsvReader.h"
#include "csv/CsvWriter.h"
#include "vcard/VCardReader.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <string>

namespace
{

// A book of every kind of value: names with prefix and suffix, a nickname, a company
// with its unit and a job title, dates, every phone kind, five e-mails and one more, two
// addresses, web sites, categories, a spouse, notes of several lines with the
// characters CSV quotes; then a contact with gaps between its e-mails, one with a last
// name only, and a company.
QVector<ContactValues> everyKindOfValue()
{
    const QByteArray card =
        "BEGIN:VCARD\r\nVERSION:4.0\r\n"
        "N:M\xC3\xBCller;Jo\\, \"JJ\"\\; x;lead;Dr.;Jr.\r\nFN:Jo M\xC3\xBCller\r\n"
        "NICKNAME:Jojo\r\nORG:\"Acme\"\\, Inc.;Sales\r\nTITLE:Boss\r\n"
        "BDAY:19800221\r\nANNIVERSARY:20010516\r\n"
        "TEL;TYPE=cell:+1 (555) 123\r\nTEL;TYPE=home:a\\;b\\,c\r\nTEL;TYPE=work:3\r\n"
        "TEL;TYPE=fax,work:555 1\r\nTEL;TYPE=pager:555 2\r\nTEL;TYPE=fax,home:555 3\r\n"
        "TEL;TYPE=cell:555 4\r\nitem1.TEL:555 5\r\nitem1.X-ABLabel:Boat\r\n"
        "EMAIL;TYPE=home:a@b.c\r\nEMAIL;TYPE=work:b@b.c\r\nEMAIL:c@b.c\r\nEMAIL:d@b.c\r\n"
        "EMAIL:e@b.c\r\nEMAIL;TYPE=work:f@b.c\r\n"
        "ADR;TYPE=home:PO 1;Apt \"2\";Main St 1\\, back;Town;Region;12345;Country\r\n"
        "ADR;TYPE=work:;;Work 1;Wtown;;999;\r\n"
        "URL:http://x/?a=1,2;3\r\nURL;TYPE=work:https://work.example\r\n"
        "CATEGORIES:Friends,VIP\r\nRELATED;TYPE=spouse;VALUE=text:Tom\r\n"
        "NOTE:one; two\\, \"three\"\\nback\\\\slash\\n\\nlast\r\n"
        "END:VCARD\r\n";
    VCardReadResult read = readVCard(card);
    EXPECT_EQ(read.contacts.size(), 1);
    QVector<ContactValues> book = read.contacts;
    ContactValues gaps;
    gaps[InfoType::Email2] = QStringLiteral("only2@x");
    gaps[InfoType::Email5] = QStringLiteral("only5@x");
    gaps[InfoType::Phone3] = QStringLiteral("work");
    ContactValues lastOnly;
    lastOnly[InfoType::LastName] = QStringLiteral("Smith");
    ContactValues company;
    company[InfoType::Organization] = QStringLiteral("Acer America");
    company[InfoType::Phone3] = QStringLiteral("(800) 000-0000");
    book << gaps << lastOnly << company;
    return book;
}

QByteArray written(const QVector<ContactValues> &book, CsvLayout layout)
{
    QStringList names;
    for (const ContactValues &v : book)
        names.append(v[InfoType::LastName].isEmpty() ? v[InfoType::Organization]
                                                     : v[InfoType::LastName]);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    buffer.write(csvLayoutPrologue(layout, u','));
    EXPECT_TRUE(writeCsv(&buffer, book, names, csvLayoutSeparator(layout, u','), layout));
    return buffer.data();
}

// What a layout brings back: every field but the photo, and these kept properties.
TEST(CsvLayoutTest, EveryLayoutReadsBackEveryValueItHasAColumnFor)
{
    const QVector<ContactValues> book = everyKindOfValue();
    ASSERT_EQ(book.size(), 4);
    struct Case {
        CsvLayout layout;
        const char *name;
        QStringList kept; // lines the first contact's card keeps beyond the fields
    } cases[] = {
        {CsvLayout::Pennacard, "pennacard", {}},
        {CsvLayout::Google,
         "google",
         {"N:;;;Dr.;Jr.", "ORG:;Sales", "NICKNAME:Jojo", "TITLE:Boss", "CATEGORIES:Friends,VIP",
          "TEL;TYPE=fax,work:555 1", "TEL;TYPE=pager:555 2", "TEL;TYPE=fax,home:555 3",
          "TEL;TYPE=cell:555 4", "X-ABLabel:Boat", "EMAIL;TYPE=work:f@b.c",
          "ADR;TYPE=work:;;Work 1;Wtown;;999;", "URL;TYPE=work:https://work.example",
          "RELATED;TYPE=spouse;VALUE=text:Tom", "ANNIVERSARY:2001-05-16"}},
        {CsvLayout::Outlook,
         "outlook",
         {"N:;;;Dr.;Jr.", "ORG:;Sales", "TITLE:Boss", "CATEGORIES:Friends,VIP",
          "TEL;TYPE=fax,work:555 1", "TEL;TYPE=pager:555 2", "TEL;TYPE=fax,home:555 3",
          "ADR;TYPE=work:;;Work 1;Wtown;;999;", "RELATED;TYPE=spouse;VALUE=text:Tom",
          "ANNIVERSARY:2001-05-16"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = written(book, c.layout);
        EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), c.layout == CsvLayout::Outlook);
        const CsvReadResult back = readCsv(bytes, CsvReadOptions());
        EXPECT_TRUE(back.hasHeader);
        EXPECT_EQ(toStd(back.unusedColumns), toStd({}));
        ASSERT_EQ(back.contacts.size(), book.size());
        for (qsizetype i = 0; i < book.size(); ++i) {
            SCOPED_TRACE(i);
            for (int k = 0; k < kInfoTypeCount; ++k) {
                const InfoType t = infoTypeAt(k);
                SCOPED_TRACE(infoTypeName(t).toStdString());
                // Other programs' layouts write the birthday as a date.
                const QString expected =
                    t == InfoType::Photo ? QString()
                    : t == InfoType::Birthday && c.layout != CsvLayout::Pennacard
                        ? normalisedCsvDate(book[i][t])
                        : book[i][t];
                EXPECT_EQ(back.contacts[i][t].toStdString(), expected.toStdString());
            }
        }
        const QString kept = keptText(back.contacts[0]);
        for (const QString &line : c.kept)
            EXPECT_TRUE(kept.contains(line)) << line.toStdString() << " not in\n"
                                             << kept.toStdString();
        // The company stays a company: no person's name made of its organisation.
        EXPECT_TRUE(back.contacts[3][InfoType::FirstName].isEmpty());
        // Written again from what was read, Google's file is the same bytes.
        if (c.layout == CsvLayout::Google) {
            EXPECT_EQ(written(back.contacts, c.layout).toStdString(), bytes.toStdString());
        }
    }
}

// The header row of the file Google Contacts exports today, for a book whose contacts
// have up to five e-mails and five phones, two addresses and two web sites, a relation
// and an event.
TEST(CsvLayoutTest, GoogleHeaderIsTheOneGoogleExportsToday)
{
    const QString google = QStringLiteral(
        "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,"
        "Phonetic Last Name,Name Prefix,Name Suffix,Nickname,File As,Organization Name,"
        "Organization Title,Organization Department,Birthday,Notes,Photo,Labels,"
        "E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 - Value,"
        "E-mail 3 - Label,E-mail 3 - Value,E-mail 4 - Label,E-mail 4 - Value,"
        "E-mail 5 - Label,E-mail 5 - Value,Phone 1 - Label,Phone 1 - Value,"
        "Phone 2 - Label,Phone 2 - Value,Phone 3 - Label,Phone 3 - Value,"
        "Phone 4 - Label,Phone 4 - Value,Phone 5 - Label,Phone 5 - Value,"
        "Address 1 - Label,Address 1 - Formatted,Address 1 - Street,Address 1 - City,"
        "Address 1 - PO Box,Address 1 - Region,Address 1 - Postal Code,Address 1 - Country,"
        "Address 1 - Extended Address,Address 2 - Label,Address 2 - Formatted,"
        "Address 2 - Street,Address 2 - City,Address 2 - PO Box,Address 2 - Region,"
        "Address 2 - Postal Code,Address 2 - Country,Address 2 - Extended Address,"
        "Website 1 - Label,Website 1 - Value,Website 2 - Label,Website 2 - Value,"
        "Relation 1 - Label,Relation 1 - Value,Event 1 - Label,Event 1 - Value");
    EXPECT_EQ(csvLayoutHeader(CsvLayout::Google).join(u',').toStdString(), google.toStdString());
    EXPECT_EQ(csvLayoutPrologue(CsvLayout::Google, u';').toStdString(),
              (google + QStringLiteral("\r\n")).toStdString());
}

// Values that say only how each program writes dates, labels and several values.
TEST(CsvLayoutTest, GoogleAndOutlookCellsOfOneContact)
{
    const QVector<ContactValues> book = everyKindOfValue();
    const CsvReadResult google = readCsv(written(book, CsvLayout::Google), CsvReadOptions());
    const CsvReadResult outlook = readCsv(written(book, CsvLayout::Outlook), CsvReadOptions());
    ASSERT_FALSE(google.contacts.isEmpty());
    auto cell = [](const QByteArray &bytes, const char *column, int row) {
        QStringList cells;
        QString text = QString::fromUtf8(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        CsvReader reader(text, u',');
        QStringList header;
        reader.readRecord(&header);
        for (int r = 0; r <= row; ++r)
            reader.readRecord(&cells);
        return cells.value(header.indexOf(QLatin1String(column))).toStdString();
    };
    const QByteArray g = written(book, CsvLayout::Google);
    const QByteArray o = written(book, CsvLayout::Outlook);
    const std::pair<const char *, const char *> googleCells[] = {
        {"Birthday", "1980-02-21"},
        {"Labels", "Friends ::: VIP"},
        {"Name Prefix", "Dr."},
        {"Organization Department", "Sales"},
        {"E-mail 1 - Label", "Home"},
        {"E-mail 2 - Label", "Work"},
        {"E-mail 5 - Value", "e@b.c ::: f@b.c"},
        {"Phone 1 - Label", "Mobile"},
        {"Phone 5 - Label", "Pager ::: Home Fax ::: Mobile ::: Boat"},
        {"Address 2 - Label", "Work"},
        {"Event 1 - Label", "Anniversary"},
        {"Event 1 - Value", "2001-05-16"},
    };
    for (const auto &[column, value] : googleCells)
        EXPECT_EQ(cell(g, column, 0), value) << column;
    const std::pair<const char *, const char *> outlookCells[] = {
        {"Title", "Dr."},
        {"Suffix", "Jr."},
        {"Department", "Sales"},
        {"Job Title", "Boss"},
        {"Business Fax", "555 1"},
        {"Home Fax", "555 3"},
        {"Pager", "555 2"},
        {"Business Street", "Work 1"},
        {"Home Street", "Main St 1, back"},
        {"Birthday", "2/21/1980"},
        {"Anniversary", "5/16/2001"},
        {"Categories", "Friends;VIP"},
        {"Spouse", "Tom"},
        {"E-mail Type", "SMTP"},
    };
    for (const auto &[column, value] : outlookCells)
        EXPECT_EQ(cell(o, column, 0), value) << column;
    // The gaps between e-mails stay where they were.
    EXPECT_EQ(cell(g, "E-mail 2 - Value", 1), "only2@x");
    EXPECT_EQ(cell(g, "E-mail 5 - Value", 1), "only5@x");
    EXPECT_EQ(outlook.contacts.value(1)[InfoType::Email5].toStdString(), "only5@x");
}

// Outlook fills some columns of every contact with its defaults; they are no data.
TEST(CsvLayoutTest, OutlookDefaultsAreNotData)
{
    struct Case {
        const char *name;
        QString text;
        std::string notes;
        QStringList unused;
    } cases[] = {
        {"English defaults",
         QStringLiteral("First Name,E-mail Address,E-mail Type,E-mail Display Name,Priority,"
                        "Private,Sensitivity,Notes\r\n"
                        "Ann,ann@x.org,SMTP,Ann (ann@x.org),Normal,False,Normal,Hi\r\n"),
         "Hi",
         {}},
        {"German defaults",
         QStringLiteral("Vorname,E-Mail-Adresse,E-Mail-Typ,E-Mail: Angezeigter Name,"
                        "Priorität,Privat,Vertraulichkeit,Notizen\r\n"
                        "Jörg,j@x.de,SMTP,j@x.de,Normal,Aus,Normal,\"Zeile 1\r\nZeile 2\"\r\n"),
         "Zeile 1\r\nZeile 2",
         {}},
        {"other values stay, in the note's own line ending",
         QStringLiteral("Vorname,E-Mail-Adresse,E-Mail-Typ,E-Mail: Angezeigter Name,"
                        "Priorität,Privat,Vertraulichkeit,Notizen\r\n"
                        "Jörg,j@x.de,EX,Chef,Hoch,Ein,Privat,\"Zeile 1\r\nZeile 2\"\r\n"),
         "Zeile 1\r\nZeile 2\r\nE-Mail-Typ: EX\r\nE-Mail: Angezeigter Name: Chef\r\n"
         "Priorität: Hoch\r\nPrivat: Ein\r\nVertraulichkeit: Privat",
         {"E-Mail-Typ", "E-Mail: Angezeigter Name", "Priorität", "Privat", "Vertraulichkeit"}},
        {"English: other values stay",
         QStringLiteral("First Name,Priority,Sensitivity,Private\r\nAnn,High,Private,True\r\n"),
         "Priority: High\nSensitivity: Private\nPrivate: True",
         {"Priority", "Sensitivity", "Private"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CsvReadResult result = readCsv(c.text.toUtf8(), CsvReadOptions());
        ASSERT_EQ(result.contacts.size(), 1);
        EXPECT_EQ(result.contacts[0][InfoType::Notes].toStdString(), c.notes);
        EXPECT_EQ(toStd(result.unusedColumns), toStd(c.unused));
    }
}

TEST(CsvLayoutTest, DatesAreReadWhereTheirFormIsPlain)
{
    const std::pair<const char *, const char *> cases[] = {
        {"20/02/1992", "1992-02-20"}, {"2/20/1992", "1992-02-20"},  {"23.4.1968", "1968-04-23"},
        {"19720308", "1972-03-08"},   {"1972-03-08", "1972-03-08"}, {"--08-03", "--08-03"},
        {"03/03/1990", "1990-03-03"}, {"03/04/1990", "03/04/1990"}, {"31/02/1990", "31/02/1990"},
        {"1.2.80", "1.2.80"},         {"next May", "next May"},     {"", ""},
    };
    for (const auto &[typed, stored] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(normalisedCsvDate(QString::fromUtf8(typed)).toStdString(), stored);
    }
    // In a file: the birthday and anniversary columns, Thunderbird's three columns; our
    // own file keeps the birthday as typed.
    const CsvReadResult outlook =
        readCsv(QByteArrayLiteral("First Name,Birthday,Anniversary\nA,23.4.1968,20/02/1992\n"
                                  "B,03/04/1990,0/0/00\n"),
                CsvReadOptions());
    ASSERT_EQ(outlook.contacts.size(), 2);
    EXPECT_EQ(outlook.contacts[0][InfoType::Birthday], QStringLiteral("1968-04-23"));
    EXPECT_EQ(keptText(outlook.contacts[0]), QStringLiteral("ANNIVERSARY:1992-02-20"));
    EXPECT_EQ(outlook.contacts[1][InfoType::Birthday], QStringLiteral("03/04/1990"));
    QStringList own(17);
    own[0] = QStringLiteral("A");
    own[4] = QStringLiteral("23.4.1968");
    const CsvReadResult ours = readCsv((own.join(u',') + u'\n').toUtf8(), u',');
    ASSERT_EQ(ours.contacts.size(), 1);
    EXPECT_EQ(ours.contacts[0][InfoType::Birthday], QStringLiteral("23.4.1968"));
}

// A file without a header is read by position only when it has our own columns.
TEST(CsvLayoutTest, FilesWithoutAHeaderThatAreNoneOfOurs)
{
    const QString own17 = QStringLiteral("Ann Lee,Ann,,Lee,,,,0151 1,,,ann@x.org,,,,,,\n");
    struct Case {
        const char *name;
        QString text;
        qsizetype contacts; // read by position
        bool asked;         // the window asks for the columns, the command line refuses
        const char *why = "";
    } cases[] = {
        {"ours", own17, 1, false},
        {"ours with an empty name", QStringLiteral(",,,,,,Acme,,,,x@y.org,,,,,,\n"), 1, false},
        {"foreign, words only", QStringLiteral("Hans,Meier\nEva,Roth\n"), 0, true,
         "2 columns where Pennacard's own file has 17"},
        {"foreign, an e-mail in column 3",
         QStringLiteral("Hans,Meier,hans@example.de,+49 30 1234\n"), 0, true,
         "column 3 holds an e-mail address where the middle name belongs"},
        {"seventeen columns, a phone where the last name belongs",
         QStringLiteral("Hans,Hans,,+49 30 1234,,,,,,,,,,,,,\n"), 0, true,
         "column 4 holds a number where the last name belongs"},
        {"another column count",
         QStringLiteral("Ann Lee,Ann,,Lee,,,,0151 1,,,ann@x.org,,,,,,,,extra\n"), 0, true,
         "19 columns where Pennacard's own file has 17"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CsvReadResult result = readCsv(c.text.toUtf8(), CsvReadOptions());
        EXPECT_FALSE(result.hasHeader);
        EXPECT_EQ(result.contacts.size(), c.contacts);
        EXPECT_EQ(!result.misfits.isEmpty(), c.asked);
        if (c.asked) {
            EXPECT_TRUE(result.misfits.contains(QLatin1String(c.why)))
                << result.misfits.join(u'\n').toStdString();
        }
        const CsvPreview preview = previewCsv(c.text.toUtf8(), CsvReadOptions());
        EXPECT_EQ(preview.headerless, c.asked);
        if (c.asked) {
            // The columns by number, the first record among the samples.
            EXPECT_EQ(preview.header.value(0), QStringLiteral("1"));
            EXPECT_EQ(preview.unknownColumns.size(), preview.header.size());
            EXPECT_EQ(preview.samples.value(0).value(0), c.text.section(u',', 0, 0));
        }
    }
    // Named by number, every record is a contact; the Full Name column fills the names
    // of a record that has none, as the vCard reader takes an FN.
    CsvReadOptions named;
    named.chosenFields = {{QStringLiteral("1"), QStringLiteral("FullName")},
                          {QStringLiteral("2"), QStringLiteral("LastName")},
                          {QStringLiteral("3"), QStringLiteral("Email1")},
                          {QStringLiteral("4"), QStringLiteral("Phone2")}};
    const CsvReadResult result = readCsv(
        QByteArrayLiteral("Hans,Meier,hans@example.de,+49 30 1234,x\nEva Roth,,eva@x.org,,\n"),
        named);
    ASSERT_EQ(result.contacts.size(), 2);
    const ContactValues &hans = result.contacts[0];
    EXPECT_EQ(hans[InfoType::LastName], QStringLiteral("Meier"));
    EXPECT_EQ(hans[InfoType::Email1], QStringLiteral("hans@example.de"));
    EXPECT_EQ(hans[InfoType::Phone2], QStringLiteral("+49 30 1234"));
    EXPECT_EQ(hans[InfoType::Notes], QStringLiteral("Column 5: x"));
    // A full name that is more than the names stays what the card shows.
    EXPECT_TRUE(hans[InfoType::Card].contains(QLatin1String("FN:Hans")))
        << hans[InfoType::Card].toStdString();
    EXPECT_EQ(result.contacts[1][InfoType::FirstName], QStringLiteral("Eva Roth"));
}

} // namespace
