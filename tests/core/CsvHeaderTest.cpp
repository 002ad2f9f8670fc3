// CSV files of other programs: header maps, separators, labels and multi-values,
// values without a field kept as card properties, a first row of unknown names, the
// field guessed for an unknown header. The export layouts: CsvLayoutTest.
#include "TestSupport.h"
#include "contact/ExtraProperties.h"
#include "csv/CsvColumnMemory.h"
#include "csv/CsvColumns.h"
#include "csv/CsvReader.h"
#include "csv/CsvWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

using Expected = std::map<InfoType, std::string>;

// Wraps readCsv for the tests. The text goes in as UTF-8, and chosen maps header names to field
// names. A null separator, the default, leaves the reader to find one, as
// SeparatorIsFoundUnlessGiven checks.
CsvReadResult read(const QString &text, const QHash<QString, QString> &chosen = {},
                   QChar separator = QChar())
{
    // Only these two options are set; everything else keeps the defaults of CsvReadOptions.
    CsvReadOptions options;
    options.separator = separator;
    options.chosenFields = chosen;
    return readCsv(text.toUtf8(), options);
}

// Checks every field of the contact, not only the listed ones. A field missing from expected must
// be empty, so a value that lands in the wrong slot is caught both where it lands and where it is
// missing.
void expectValues(const ContactValues &v, const Expected &expected)
{
    for (int i = 0; i < kInfoTypeCount; ++i) {
        const InfoType t = infoTypeAt(i);
        const auto it = expected.find(t);
        // Names the field in any failure below, since the loop index alone would not show which
        // field differed.
        SCOPED_TRACE(infoTypeName(t).toStdString());
        // Both sides are compared as UTF-8 std::string, so the literals holding ö and ß in the
        // cases are compared byte for byte.
        EXPECT_EQ(v[t].toStdString(), it == expected.end() ? std::string() : it->second);
    }
}

TEST(CsvHeaderTest, HeadersMapValuesToTheirFields)
{
    // Each case is one header row and one record, read with no chosen fields and with the
    // separator found by the reader.
    struct Case {
        const char *name;
        QString text;
        Expected expected;
        // Columns that fed no field, in the reader's order. These are unknown header names, plus
        // "Column N" for a cell past the last header: the fifth cell under a four-name header
        // gives "Column 5".
        QStringList unused;
        // Several lines are joined by newlines and compared whole with keptText, so their order
        // matters. Empty means nothing beyond the fields was kept.
        const char *extra = ""; // the kept property lines
    } cases[] = {
        {"Outlook in German: names, phones, business address, zero birthday",
         QStringLiteral("Vorname,Nachname,Firma,Mobiltelefon,Telefon privat,Telefon geschäftlich,"
                        "Straße geschäftlich,Ort geschäftlich,Postleitzahl geschäftlich,"
                        "Land/Region geschäftlich,Geburtstag,E-Mail-Adresse,Notizen\n"
                        "Jörg,Groß,ACME,0151 1,030 2,030 3,Hauptstr. 1,Berlin,10115,"
                        "Deutschland,0.0.00,j@x.de,Hallo\n"),
         {{InfoType::FirstName, "Jörg"},
          {InfoType::LastName, "Groß"},
          {InfoType::Organization, "ACME"},
          {InfoType::Phone1, "0151 1"},
          {InfoType::Phone2, "030 2"},
          {InfoType::Phone3, "030 3"},
          {InfoType::Address, ";;Hauptstr. 1;Berlin;;10115;Deutschland"},
          {InfoType::Email1, "j@x.de"},
          {InfoType::Notes, "Hallo"}},
         {}},
        {"Google: labels choose the slot, ::: values each get a place, a pager is kept",
         QStringLiteral("Given Name,Family Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,"
                        "Phone 2 - Value,E-mail 1 - Type,E-mail 1 - Value,Notes\n"
                        "Ann,Lee,* Mobile ::: Home,111 ::: 222,Pager ::: Work,333 ::: 444,"
                        "Home,a@x ::: b@x,\"two\nlines\"\n"),
         {{InfoType::FirstName, "Ann"},
          {InfoType::LastName, "Lee"},
          {InfoType::Phone1, "111"},
          {InfoType::Phone2, "222"},
          {InfoType::Phone3, "444"},
          {InfoType::Email1, "a@x"},
          {InfoType::Email2, "b@x"},
          {InfoType::Notes, "two\nlines"}},
         {},
         "TEL;TYPE=pager:333"},
        {"Google's current layout: a second mobile is kept as one, its labels as categories",
         QStringLiteral(
             "First Name,Middle Name,Last Name,Labels,Phone 1 - Label,Phone 1 - Value,"
             "Phone 2 - Label,Phone 2 - Value,Address 1 - Label,Address 1 - Street,"
             "Address 1 - City,Address 1 - Postal Code\n"
             "A,B,C,* myContacts ::: Friends,Mobile,1,Mobile,2,Home,Street 1,Town,999\n"),
         {{InfoType::FirstName, "A"},
          {InfoType::MiddleName, "B"},
          {InfoType::LastName, "C"},
          {InfoType::Phone1, "1"},
          {InfoType::Address, ";;Street 1;Town;;999;"}},
         {},
         "CATEGORIES:Friends\nTEL;TYPE=cell:2"},
        {"Thunderbird: birth year, month and day; display name when no names",
         QStringLiteral("First Name,Last Name,Display Name,Primary Email,Birth Year,Birth Month,"
                        "Birth Day,Mobile Number\n"
                        ",,Acme,a@acme,1970,3,7,0170\n"),
         {{InfoType::FirstName, "Acme"},
          {InfoType::Email1, "a@acme"},
          {InfoType::Birthday, "1970-03-07"},
          {InfoType::Phone1, "0170"}},
         {}},
        {"a birthday without a year",
         QStringLiteral("First Name,Birth Year,Birth Month,Birth Day\nA,,12,24\n"),
         {{InfoType::FirstName, "A"}, {InfoType::Birthday, "--12-24"}},
         {}},
        {"Outlook: home address wins over the business one, which is kept",
         QStringLiteral("First Name,Business Street,Business City,Home Street,Home Street 2,"
                        "Home City,Home Address PO Box,Birthday\n"
                        "A,Work 1,Wtown,Home 1,Apt 2,Htown,PO 9,0/0/00\n"),
         {{InfoType::FirstName, "A"}, {InfoType::Address, "PO 9;Apt 2;Home 1;Htown;;;"}},
         {},
         "ADR;TYPE=work:;;Work 1;Wtown;;;"},
        {"Outlook: name parts, department, title, other phones, categories, spouse",
         QStringLiteral("Title,First Name,Suffix,Company,Department,Job Title,Business Fax,Pager,"
                        "Anniversary,Categories,Spouse,E-mail Address,Other Phone,Home Phone,"
                        "Home Phone 2,Gender\n"
                        "Dr.,Ann,Jr.,ACME,\"Sales, East\",Boss,555 1,555 2,0/0/00,Business;VIP,"
                        "Tom,a@x,555 3,555 4,555 5,Female\n"),
         {{InfoType::FirstName, "Ann"},
          {InfoType::Organization, "ACME"},
          {InfoType::Email1, "a@x"},
          {InfoType::Phone2, "555 4"}},
         {},
         "N:;;;Dr.;Jr.\nORG:;Sales\\, East\nTITLE:Boss\nTEL;TYPE=fax,work:555 1\n"
         "TEL;TYPE=pager:555 2\nCATEGORIES:Business,VIP\nRELATED;TYPE=spouse;VALUE=text:Tom\n"
         "TEL:555 3\nTEL;TYPE=home:555 5\nGENDER:F"},
        {"Google: what overflows the slots keeps its label, as a type or as the label itself",
         QStringLiteral(
             "Given Name,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,"
             "Address 1 - Type,Address 1 - Street,Address 1 - City,Address 2 - Type,"
             "Address 2 - Street,Relation 1 - Type,Relation 1 - Value,Event 1 - Type,"
             "Event 1 - Value,Event 2 - Type,Event 2 - Value,Website 1 - Type,Website 1 - Value,"
             "Organization 1 - Name,Organization 1 - Title,Organization 1 - Department\n"
             "Eve,* Home ::: Work,a@x ::: b@x ::: c@x ::: d@x ::: e@x ::: f@x,Main ::: Home Fax,"
             "1 ::: 2,Home ::: Work,S1 ::: S2,C1 ::: C2,Holiday,S3,Mother,Ann,Anniversary,"
             "2001-05-06,Name day,--03-04,Profile ::: Blog,p.example ::: b.example,Acme,Chief,"
             "R&D\n"),
         {{InfoType::FirstName, "Eve"},
          {InfoType::Email1, "a@x"},
          {InfoType::Email2, "b@x"},
          {InfoType::Email3, "c@x"},
          {InfoType::Email4, "d@x"},
          {InfoType::Email5, "e@x"},
          {InfoType::Address, ";;S1;C1;;;"},
          {InfoType::Website, "p.example"},
          {InfoType::Organization, "Acme"}},
         {},
         "ORG:;R&D\nEMAIL;TYPE=home:f@x\nitem1.TEL:1\nitem1.X-ABLabel:Main\n"
         "TEL;TYPE=fax,home:2\nitem2.RELATED;VALUE=text:Ann\nitem2.X-ABLabel:Mother\n"
         "ANNIVERSARY:2001-05-06\nitem3.X-ABDATE:--03-04\nitem3.X-ABLabel:Name day\n"
         "item4.URL:b.example\nitem4.X-ABLabel:Blog\nTITLE:Chief\nADR;TYPE=work:;;S2;C2;;;\n"
         "item5.ADR:;;S3;;;;\nitem5.X-ABLabel:Holiday\nitem6.X-ABLabel:Profile"},
        {"unknown columns and cells past the header go to the notes and the report",
         QStringLiteral("First Name,Last Name,Lieblingsfarbe,Empty\nA,B,blau,,extra\n"),
         {{InfoType::FirstName, "A"},
          {InfoType::LastName, "B"},
          {InfoType::Notes, "Lieblingsfarbe: blau\nColumn 5: extra"}},
         {"Lieblingsfarbe", "Column 5"}},
        {"our own header: the full-name column is never a name",
         pennacardCsvHeader().join(u',') + QStringLiteral("\n(Unnamed),,,,,,,,,,x@y,,,,,,\n"),
         {{InfoType::Email1, "x@y"}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CsvReadResult result = read(c.text);
        // An ASSERT here ends the whole test, not only this case, so a warning or a wrong count
        // hides the later cases. The count check also guards the [0] used below.
        ASSERT_TRUE(result.warnings.isEmpty());
        EXPECT_TRUE(result.hasHeader);
        ASSERT_EQ(result.contacts.size(), 1);
        expectValues(result.contacts[0], c.expected);
        // Compared as ordered lists, so "Lieblingsfarbe" must come before "Column 5" in that case.
        EXPECT_EQ(toStd(result.unusedColumns), toStd(c.unused));
        EXPECT_EQ(keptText(result.contacts[0]).toStdString(), c.extra);
        // Every kept line is one a card property parser takes whole.
        for (const ExtraProperty &p : parseExtraProperties(result.contacts[0][InfoType::Card]))
            EXPECT_FALSE(p.name.isEmpty()) << p.line().toStdString();
    }
}

TEST(CsvHeaderTest, WhatIsAndIsNotAHeader)
{
    // `unknownHeader`: read by position, but the first record looks like a header of
    // names no map knows (the window asks; the CLI says so).
    struct Case {
        // Set up like the header cases, plus the fields a person chose for named columns.
        const char *name;
        QString text;
        QHash<QString, QString> chosen;
        // header is what hasHeader must report, and contacts is how many records were read. In
        // most cases where the first record is not a header, the expected count is zero.
        bool header;
        qsizetype contacts;
        bool unknownHeader = false;
    } cases[] = {
        {"two known names", QStringLiteral("Name,E-mail\nA,a@x\n"), {}, true, 1},
        {"one column, known", QStringLiteral("Email\na@x\nb@x\n"), {}, true, 2},
        {"one known name of three, none of our rows",
         QStringLiteral("First Name,Farbe,Tier\nA,b,c\n"),
         {},
         false,
         0},
        {"no name known, above a phone number: nothing read until named",
         QStringLiteral("Kosename,Handynummer\nAnna,0151\n"),
         {},
         false,
         0,
         true},
        {"no name known, above an e-mail and a date",
         QStringLiteral("Rufname;Mail;Tag\nAnna;a@x.de;1.2.1980\n"),
         {},
         false,
         0,
         true},
        {"nothing known, but the person named a column",
         QStringLiteral("Kosename,Handynummer\nAnna,0151\n"),
         {{QStringLiteral("Handynummer"), QStringLiteral("Phone1")}},
         true,
         1},
        {"a few names before a positional record's seventeen columns: not our row",
         QStringLiteral("Nachname;Vorname\nA B;A;;B;;;;;;;;;;;;;note\n"),
         {},
         false,
         0},
        {"our positional layout", QStringLiteral("Ann Lee,Ann,,Lee,,,,1,,,,,,,,,\n"), {}, false, 1},
        // First contacts that hold no e-mail, phone or date.
        {"a contact of words only, then contacts with data where it has none",
         QStringLiteral("Anna,Berg,,\nBob,Smith,bob@x.org,0151 2223334\n"),
         {},
         false,
         0},
        {"our own row of names above one whose notes hold a number",
         QStringLiteral("Ann Lee,Ann,,Lee,,,,,,,,,,,,,call me\n"
                        "Bob Roe,Bob,,Roe,,,,,,,,,,,,,0151 2223334\n"),
         {},
         false,
         2},
        {"our own nameless row above one whose notes hold a number",
         QStringLiteral("(Unnamed),,,,,,Acme,,,,,,,,,,note\n"
                        "Bob Roe,Bob,,Roe,,,,,,,,,,,,,0151 2223334\n"),
         {},
         false,
         2},
        {"names only, no data anywhere", QStringLiteral("Anna,Berg\nBob,Smith\n"), {}, false, 0},
        {"one word", QStringLiteral("Kosename\n0151 222\n"), {}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CsvReadResult result = read(c.text, c.chosen);
        EXPECT_EQ(result.hasHeader, c.header);
        EXPECT_EQ(result.contacts.size(), c.contacts);
        EXPECT_EQ(result.unknownHeader, c.unknownHeader);
        CsvReadOptions options;
        options.chosenFields = c.chosen;
        // The preview of the same bytes, with the same chosen fields, must flag an unknown header
        // exactly when the read does.
        const CsvPreview preview = previewCsv(c.text.toUtf8(), options);
        EXPECT_EQ(preview.unknownHeader, c.unknownHeader);
        if (c.unknownHeader) {
            // The window shows every column with its first values.
            EXPECT_EQ(preview.unknownColumns.size(), preview.header.size());
            // Each unknown-header case has a single record under its header, hence one sample row.
            // All header names are listed as unknown because none of them was mapped.
            EXPECT_EQ(preview.samples.size(), 1);
        }
    }
    // Told that the first record is a contact, the reader reads every record by position,
    // whatever the first holds.
    CsvReadOptions byPosition;
    // Forces positional reading, so the header row becomes the first of two contacts. "Last Name"
    // lands in FirstName because the first position is the column that holds "Ann Lee" in the
    // positional rows above. "First Name" fills that column, and the second position is the first
    // name.
    byPosition.firstRecordIsContact = true;
    const CsvReadResult own =
        readCsv(QByteArrayLiteral("First Name,Last Name\nAnna,Berg\n"), byPosition);
    EXPECT_FALSE(own.hasHeader);
    ASSERT_EQ(own.contacts.size(), 2);
    EXPECT_EQ(own.contacts[0][InfoType::FirstName], QStringLiteral("Last Name"));
    // The chosen field takes the column.
    const CsvReadResult chosen = read(QStringLiteral("Kosename,Handynummer,Farbe\nAnna,0151,rot\n"),
                                      {{QStringLiteral("Kosename"), QStringLiteral("firstname")},
                                       {QStringLiteral("Handynummer"), QStringLiteral("Phone1")},
                                       {QStringLiteral("Farbe"), QStringLiteral("Ignore")}});
    // The field name "firstname" is taken here in lower case, and "FirstName" elsewhere. The
    // column set to Ignore feeds no field but is still reported as unused.
    ASSERT_EQ(chosen.contacts.size(), 1);
    expectValues(chosen.contacts[0], {{InfoType::FirstName, "Anna"}, {InfoType::Phone1, "0151"}});
    EXPECT_EQ(toStd(chosen.unusedColumns), toStd(QStringList{QStringLiteral("Farbe")}));
}

TEST(CsvHeaderTest, SeparatorIsFoundUnlessGiven)
{
    // The header and the record each hold two commas and three semicolons, none of them quoted.
    // Split on ';', the names become "First Name,Last Name,Notes", "x", "y" and "z", and the file
    // is read as none of ours, with no contact.
    const QString mostlySemicolons =
        QStringLiteral("First Name,Last Name,Notes;x;y;z\nA,B,n;1;2;3\n");
    struct Case {
        const char *name;
        QString text;
        QChar given;
        QChar found;
        qsizetype contacts;
    } cases[] = {
        {"comma", QStringLiteral("First Name,Last Name\nA,B\n"), QChar(), u',', 1},
        {"semicolon", QStringLiteral("First Name;Last Name\nA;B\n"), QChar(), u';', 1},
        {"tab", QStringLiteral("First Name\tLast Name\nA\tB\n"), QChar(), u'\t', 1},
        {"separators inside quotes do not count",
         QStringLiteral("\"a,b,c,d\";First Name;Last Name\nx;A;B\n"), QChar(), u';', 1},
        {"the most frequent wins (and the file is none of ours)", mostlySemicolons, QChar(), u';',
         0},
        {"a given separator wins", mostlySemicolons, u',', u',', 1},
    };
    // result.separator reports the separator that was used, whether it was found or given.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CsvReadResult result = read(c.text, {}, c.given);
        EXPECT_EQ(result.separator, c.found);
        EXPECT_EQ(result.contacts.size(), c.contacts);
    }
    // A file that switches from commas to tabs after its first record.
    const CsvReadResult mixed =
        read(QStringLiteral("1,1,1,1,,,,,,,,,,,,,\n2\t2\t2\t2\t\t\t\t\t\t\t\t\t\t\t\t\t\n"));
    // The first record is split on commas and the second on tabs. Split on commas, the second
    // would be one field, and its fourth field, "2", could not reach LastName as the positional
    // layout places it.
    ASSERT_EQ(mixed.contacts.size(), 2);
    EXPECT_EQ(mixed.contacts[1][InfoType::LastName], QStringLiteral("2"));
}

TEST(CsvHeaderTest, EncodingsAreRecognised)
{
    const QString text = QStringLiteral("First Name,Last Name\nJörg,Groß\n");
    // FF FE is the little-endian byte-order mark. The units after it are copied from the QString
    // in the host's byte order, two bytes per unit, hence size() * 2.
    QByteArray utf16 = QByteArrayLiteral("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray utf16NoMark(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const std::pair<const char *, QByteArray> cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with mark", QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-16 LE with mark", utf16},
        {"UTF-16 LE without mark", utf16NoMark},
        {"Windows-1252", QByteArrayLiteral("First Name,Last Name\nJ\xF6rg,Gro\xDF\n")},
    };
    // No option is set, so the reader must find each encoding itself, with or without a mark. The
    // last case writes each letter of the two names as a single byte, and every case must yield
    // the same names.
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const CsvReadResult result = readCsv(bytes, CsvReadOptions());
        ASSERT_EQ(result.contacts.size(), 1);
        EXPECT_EQ(result.contacts[0][InfoType::FirstName], QStringLiteral("Jörg"));
        EXPECT_EQ(result.contacts[0][InfoType::LastName], QStringLiteral("Groß"));
    }
}

// guessCsvChoice proposes a field name for a header no map knows, and an empty header also gets
// "Unused". Each proposal here, "Unused" included, must be a name csvColumnForChoice accepts, so
// each of these guesses can be turned into a column.
TEST(CsvHeaderTest, UnknownHeadersGetAGuessedField)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Handynummer", "Phone1"},      {"Courriel", "Email1"},       {"Mail privat", "Email1"},
        {"Telefon privat 3", "Phone2"}, {"Geburtsdatum", "Birthday"}, {"PLZ", "PostalCode"},
        {"Strasse", "Street"},          {"Homepage URL", "Website"},  {"Bemerkungen", "Notes"},
        {"Rufname", "FullName"},        {"Lieblingsfarbe", "Unused"}, {"", "Unused"},
        {"Faxnummer", "Fax"},           {"Kosename", "Nickname"},     {"Abteilung", "Department"},
    };
    for (const auto &[header, choice] : cases) {
        SCOPED_TRACE(header);
        EXPECT_EQ(guessCsvChoice(QString::fromUtf8(header)).toStdString(), choice);
        CsvColumn column;
        EXPECT_TRUE(csvColumnForChoice(QString::fromUtf8(choice), &column));
    }
}

TEST(CsvHeaderTest, FieldMapText)
{
    // The text is comma-separated Header=Field pairs, with blanks around each part trimmed, so "
    // Rufname = firstname" is stored under "Rufname".
    QHash<QString, QString> chosen;
    QString error;
    EXPECT_TRUE(
        parseCsvFieldMap(QStringLiteral("Handy=Phone1, Rufname = firstname"), &chosen, &error));
    // The field name is stored as written, in the case it was given.
    EXPECT_EQ(chosen.value(QStringLiteral("Handy")), QStringLiteral("Phone1"));
    EXPECT_EQ(chosen.value(QStringLiteral("Rufname")), QStringLiteral("firstname"));
    // An entry without '=' fails, and so does an unknown field name, whose error text names it.
    // The same word is accepted on the header side, as the last call shows.
    EXPECT_FALSE(parseCsvFieldMap(QStringLiteral("Handy"), &chosen, &error));
    EXPECT_FALSE(parseCsvFieldMap(QStringLiteral("Handy=Telefax"), &chosen, &error));
    EXPECT_TRUE(error.contains(QLatin1String("Telefax"))) << error.toStdString();
    EXPECT_TRUE(parseCsvFieldMap(QStringLiteral("Telefax=Fax"), &chosen, &error));
}

} // namespace

namespace
{

// CsvColumnMemory keeps column choices in a JSON file, keyed by the whole header. A set of choices
// comes back only for the same list of header names, compared after blanks are trimmed.
TEST(CsvColumnMemoryTest, ChoicesComeBackForTheSameHeaderOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("csv-columns.json"));
    // " Handy " has blanks on purpose: the later lookup with a plain "Handy" must still match it.
    const QStringList header = {QStringLiteral("Rufname"), QStringLiteral(" Handy ")};
    const QHash<QString, QString> choices = {
        {QStringLiteral("Rufname"), QStringLiteral("FirstName")},
        {QStringLiteral("Handy"), QStringLiteral("Phone1")}};
    {
        // The braces end this instance before the next one is made, so the later lookups have only
        // the file to go by.
        CsvColumnMemory memory(path);
        // Nothing is remembered for a header before remember() has been called for it.
        EXPECT_TRUE(memory.choicesFor(header).isEmpty());
        QString error;
        ASSERT_TRUE(memory.remember(header, choices, &error)) << error.toStdString();
    }
    // Read again from the file; blanks around a name do not make another header.
    const CsvColumnMemory again(path);
    EXPECT_EQ(again.choicesFor({QStringLiteral("Rufname"), QStringLiteral("Handy")}), choices);
    // A header that is only part of the remembered one gets nothing back.
    EXPECT_TRUE(again.choicesFor({QStringLiteral("Rufname")}).isEmpty());

    // A damaged file remembers nothing and is replaced whole by the next choice.
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Truncated JSON. Reading it must not fail loudly; the instance simply starts with no choices.
    damaged.write("{\"headers\": [ {\"header\": 5");
    damaged.close();
    CsvColumnMemory memory(path);
    EXPECT_TRUE(memory.choicesFor(header).isEmpty());
    QString error;
    EXPECT_TRUE(memory.remember(header, choices, &error));
    // A new instance reads the rewritten file, which shows the damaged content was replaced and
    // not kept alongside.
    EXPECT_EQ(CsvColumnMemory(path).choicesFor(header), choices);
    // A folder that is not there: the reason, and nothing thrown.
    CsvColumnMemory nowhere(dir.filePath(QStringLiteral("missing/csv-columns.json")));
    EXPECT_FALSE(nowhere.remember(header, choices, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
