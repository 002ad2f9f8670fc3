// CSV writing and reading: exact rows, the record splitter, the column map, round trips.
#include "TestSupport.h"
#include "csv/CsvReader.h"
#include "csv/CsvWriter.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Writes the contacts with writeCsv into an in-memory buffer and returns its bytes. No layout
// argument is passed, so rows come out in the seventeen-column form that the Rows cases spell out.
// A failed write is reported as a test failure, not returned.
QByteArray csvBytes(const QVector<ContactValues> &contacts, const QStringList &fullNames, QChar sep)
{
    QBuffer buffer;
    // The buffer must be open for writing before writeCsv runs; FileBytes shows writeCsv returns
    // false on a device opened read-only.
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writeCsv(&buffer, contacts, fullNames, sep));
    return buffer.data();
}

// One contact's row as the export writes it, without its CR LF.
QString csvRow(const ContactValues &values, const QString &fullName, QChar sep)
{
    // Wraps the single contact and its full name in one-element lists, so the bytes hold exactly
    // one row. Every row ends in CR LF, which is checked here and then cut off.
    QByteArray row = csvBytes({values}, {fullName}, sep);
    EXPECT_TRUE(row.endsWith("\r\n"));
    row.chop(2);
    return QString::fromUtf8(row);
}

// The records the import's record reader finds in a text.
std::vector<std::vector<std::string>> recordsOf(const QString &text, QChar sep)
{
    // Each record is converted to std::string so that gtest can print both sides of a mismatch.
    std::vector<std::vector<std::string>> records;
    CsvReader reader(text, sep);
    QStringList columns;
    // readRecord returns false once the text is used up. A blank line still yields a record, with
    // no columns.
    while (reader.readRecord(&columns))
        records.push_back(toStd(columns));
    return records;
}

// The quoting rule, seen through the full name column. A value is quoted only when it holds the
// current separator, a double quote, CR or LF, and inner quotes are doubled. For example, say "hi"
// becomes "say ""hi""". A separator of the other kind and leading or trailing blanks stay bare,
// and an empty value stays empty.
TEST(CsvWriterTest, QuoteField)
{
    struct Case {
        QString value;
        QChar sep;
        QString expected;
    } cases[] = {
        {"", ',', ""},
        {" lead and trail ", ',', " lead and trail "},
        {"a;b", ',', "a;b"},
        {"a,b", ',', "\"a,b\""},
        {"a;b", ';', "\"a;b\""},
        {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
        {"\"", ';', "\"\"\"\""},
        {"a\nb", ',', "\"a\nb\""},
        {"a\rb", ';', "\"a\rb\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // The full name column: the other sixteen are empty.
        EXPECT_EQ(csvRow(ContactValues(), c.value, c.sep).toStdString(),
                  (c.expected + QString(16, c.sep)).toStdString());
    }
}

// Whole rows in column order: full name, first, middle, last, birthday, address, organisation,
// three phones, five e-mails, website and notes. The photo has no column.
TEST(CsvWriterTest, Rows)
{
    struct Case {
        const char *name;
        ContactValues values;
        QString fullName;
        QChar sep;
        std::string expected;
    };
    ContactValues firstLast;
    firstLast[InfoType::FirstName] = QStringLiteral("John");
    firstLast[InfoType::LastName] = QStringLiteral("Smith");

    ContactValues withAddress = firstLast;
    withAddress[InfoType::Address] = QStringLiteral(";;Main St 1;Town;;12345;Country");
    // Set only to show that a photo never reaches the row.
    withAddress[InfoType::Photo] = QStringLiteral("QUJD");

    ContactValues quoted;
    quoted[InfoType::FirstName] = QStringLiteral("Jo \"JJ\"");

    ContactValues notes = firstLast;
    notes[InfoType::Notes] =
        QStringLiteral("one; two, three\r\nsecond \"q\"\r\nthird\\nfourth\\N end");

    ContactValues breaks;
    breaks[InfoType::Organization] = QStringLiteral("Acme\r\nCorp");
    breaks[InfoType::Website] = QStringLiteral("a\nb");
    breaks[InfoType::Notes] = QStringLiteral("x\ny");

    // Counting columns: "John Smith,John,,Smith" fills columns 1 to 4, and the thirteen commas
    // after it leave columns 5 to 17 empty. The address holds semicolons, so only the semicolon
    // separator forces quotes around it. Escapes such as \n and \N in the notes are written as
    // typed, not turned into breaks.
    const Case cases[] = {
        {"first and last name only: 16 separators", firstLast, "John Smith", ',',
         "John Smith,John,,Smith,,,,,,,,,,,,,"},
        {"semicolon separator quotes the address, photo not written", withAddress, "John Smith",
         ';', "John Smith;John;;Smith;;\";;Main St 1;Town;;12345;Country\";;;;;;;;;;;"},
        {"comma separator leaves the address bare", withAddress, "John Smith", ',',
         "John Smith,John,,Smith,,;;Main St 1;Town;;12345;Country,,,,,,,,,,,"},
        {"double quote in the first name", quoted, "Jo \"JJ\"", ',',
         "\"Jo \"\"JJ\"\"\",\"Jo \"\"JJ\"\"\",,,,,,,,,,,,,,,"},
        {"three-line notes kept whole, comma separator", notes, "John Smith", ',',
         "John Smith,John,,Smith,,,,,,,,,,,,,\"one; two, three\r\nsecond "
         "\"\"q\"\"\r\nthird\\nfourth\\N "
         "end\""},
        {"three-line notes kept whole, semicolon separator", notes, "John Smith", ';',
         "John Smith;John;;Smith;;;;;;;;;;;;;\"one; two, three\r\nsecond "
         "\"\"q\"\"\r\nthird\\nfourth\\N "
         "end\""},
        {"line breaks kept inside quotes", breaks, "(Unnamed)", ',',
         "(Unnamed),,,,,,\"Acme\r\nCorp\",,,,,,,,,\"a\nb\",\"x\ny\""},
        {"nothing at all", ContactValues(), "", ',', ",,,,,,,,,,,,,,,,"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString row = csvRow(c.values, c.fullName, c.sep);
        EXPECT_EQ(row.toStdString(), c.expected);
    }
}

TEST(CsvWriterTest, FileBytes)
{
    // An empty book gives no bytes at all, because this form writes no header row.
    EXPECT_TRUE(csvBytes({}, {}, u',').isEmpty());
    ContactValues jorg;
    jorg[InfoType::FirstName] = QStringLiteral("Jörg");
    // The output is UTF-8 with no byte order mark; ö is written as its two bytes C3 B6.
    EXPECT_EQ(
        csvBytes({jorg, ContactValues()}, {QStringLiteral("Jörg"), QStringLiteral("b")}, u';'),
        QByteArray("J\xC3\xB6rg;J\xC3\xB6rg;;;;;;;;;;;;;;;\r\nb;;;;;;;;;;;;;;;;\r\n"));
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    // A device that cannot be written makes writeCsv return false instead of writing nothing
    // silently.
    EXPECT_FALSE(writeCsv(&readOnly, {jorg}, {QStringLiteral("Jörg")}, u','));

    // A file gets the same bytes as a buffer in memory, also past the size at
    // which the writer hands its bytes on.
    const QVector<ContactValues> many(40000, jorg);
    // The names list runs in parallel with the contacts, one full name per contact.
    const QStringList names(40000, QStringLiteral("Jörg"));
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(writeCsv(&file, many, names, u','));
    // Writing leaves the file position at the end, so it must be set back to the start before
    // readAll can return anything.
    file.seek(0);
    EXPECT_EQ(file.readAll(), csvBytes(many, names, u','));
}

// How the record reader splits text. A quote opens a quoted field only as a field's first
// character, so a leading blank leaves it literal. Text after a closing quote is appended to the
// field. An unterminated quote runs to the end of the text. A line holding only blanks or tabs is
// a record with no columns.
TEST(CsvReaderTest, SplitsLinesIntoRecords)
{
    struct Case {
        const char *name;
        QStringList lines;
        QChar sep;
        std::vector<std::vector<std::string>> records;
    } cases[] = {
        {"plain fields", {"a,b,c"}, ',', {{"a", "b", "c"}}},
        {"empty fields and trailing separator", {",a,,"}, ',', {{"", "a", "", ""}}},
        {"blank lines give records without columns",
         {"a", "", "  \t", "b"},
         ',',
         {{"a"}, {}, {}, {"b"}}},
        {"unquoted quotes stay as they stand", {"a\"b,c\"d\""}, ',', {{"a\"b", "c\"d\""}}},
        {"empty quoted field then text", {"\"\"x "}, ',', {{"x "}}},
        {"field starting with a blank is not quoted", {" \"a,b\""}, ',', {{" \"a", "b\""}}},
        {"quoted separator and doubled quote",
         {"\"a,b\",\"say \"\"hi\"\"\",c"},
         ',',
         {{"a,b", "say \"hi\"", "c"}}},
        {"semicolon separator", {"\";;x;\";y"}, ';', {{";;x;", "y"}}},
        {
            "quoted line breaks join lines",
            {"\"a", "", "b\",c", "d"},
            ',',
            {{"a\n\nb", "c"}, {"d"}},
        },
        {"text after a closing quote kept", {"\"a\"b,c"}, ',', {{"ab", "c"}}},
        {"empty quoted field", {"\"\",x"}, ',', {{"", "x"}}},
        {"quoted blank is not a blank line", {"\" \""}, ',', {{" "}}},
        {"unterminated quote takes the rest", {"a,\"b", "c,d", "e"}, ',', {{"a", "b\nc,d\ne"}}},
        {"tab separator: a line of tabs is blank", {"\t\t", "a\tb"}, '\t', {{}, {"a", "b"}}},
        {"other separator: one column", {"a;b"}, ',', {{"a;b"}}},
        {"no lines", {}, ',', {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The import reads a text whose every line ends in LF.
        QString text;
        // Each line gets an LF, so the quoted line breaks in the expectations appear as \n.
        for (const QString &line : c.lines)
            text += line + u'\n';
        EXPECT_EQ(recordsOf(text, c.sep), c.records);
    }
}

TEST(CsvReaderTest, TextKeepsQuotedLineBreaksExactly)
{
    // Inside quotes, CR LF, a lone CR and a lone LF are all kept exactly. Outside quotes, CR LF
    // ends the record, and the empty line between gives an empty record.
    const QString text = QStringLiteral("\"a\r\nb\rc\nd\",x\r\n\r\ny\n");
    const std::vector<std::vector<std::string>> expected = {{"a\r\nb\rc\nd", "x"}, {}, {"y"}};
    EXPECT_EQ(recordsOf(text, u','), expected);
}

TEST(CsvReaderTest, StreamingReaderReportsPositionAndEnds)
{
    const QString text = QStringLiteral("a,b\r\n\"unterminated,\r\nrest");
    CsvReader reader(text, QLatin1Char(','));
    QStringList columns;
    ASSERT_TRUE(reader.readRecord(&columns));
    EXPECT_EQ(columns, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The position counts characters past the record's line ending: "a,b\r\n" is five characters.
    EXPECT_EQ(reader.position(), 5);
    ASSERT_TRUE(reader.readRecord(&columns));
    EXPECT_EQ(columns, QStringList{QStringLiteral("unterminated,\r\nrest")});
    // The unterminated quote takes the rest of the text, so the reader stands at its end. Reading
    // again keeps returning false.
    EXPECT_EQ(reader.position(), reader.size());
    EXPECT_FALSE(reader.readRecord(&columns));
    EXPECT_FALSE(reader.readRecord(&columns));
}

TEST(CsvReaderTest, ColumnMap)
{
    auto columns = [](int count) {
        QStringList c;
        for (int i = 1; i <= count; ++i)
            c << QStringLiteral("c%1").arg(i);
        return c;
    };
    // One record of our seventeen columns (the fields given, the rest empty) as the
    // import reads it: its contact, if any.
    auto read = [](QStringList fields) {
        // Short field lists are padded to seventeen, so the headerless record matches our own
        // column count and is read by position.
        while (fields.size() < 17)
            fields.append(QString());
        const CsvReadResult result = readCsv((fields.join(u',') + u'\n').toUtf8(), u',');
        // The record is counted even when it yields no contact, as in the header-line and empty
        // cases.
        EXPECT_EQ(result.records, 1);
        return result.contacts;
    };
    const QVector<ContactValues> read17 = read(columns(17));
    ASSERT_EQ(read17.size(), 1);
    const ContactValues &all = read17[0];
    // Column k+1 maps to the k-th field listed. Column 1, the full name, has no field of its own,
    // and the photo stays empty because no column feeds it.
    const std::pair<InfoType, const char *> expected[] = {
        {InfoType::FirstName, "c2"}, {InfoType::MiddleName, "c3"}, {InfoType::LastName, "c4"},
        {InfoType::Birthday, "c5"},  {InfoType::Address, "c6"},    {InfoType::Organization, "c7"},
        {InfoType::Phone1, "c8"},    {InfoType::Phone2, "c9"},     {InfoType::Phone3, "c10"},
        {InfoType::Email1, "c11"},   {InfoType::Email2, "c12"},    {InfoType::Email3, "c13"},
        {InfoType::Email4, "c14"},   {InfoType::Email5, "c15"},    {InfoType::Website, "c16"},
        {InfoType::Notes, "c17"},    {InfoType::Photo, ""},
    };
    for (const auto &[type, value] : expected) {
        SCOPED_TRACE(infoTypeName(type).toStdString());
        EXPECT_EQ(all[type].toStdString(), value);
    }

    struct Case {
        const char *name;
        QStringList columns;
        bool stored;
        std::string first, middle, website;
    } cases[] = {
        {"no names: the full name is the first name", {"Ann Lee"}, true, "Ann Lee", "", ""},
        {"a middle name: the full name repeats the names",
         {"Full Name", "", "M"},
         true,
         "",
         "M",
         ""},
        {"column 2 replaces column 1", {"Full Name", "Jo"}, true, "Jo", "", ""},
        {"a header line is never a contact",
         {"Name", "First", "Middle", "Last", "Birthday", "Address", "Org", "Cell", "Home", "Work",
          "E1", "E2", "E3", "E4", "E5", "Web", "Notes"},
         false,
         "",
         "",
         ""},
        {"values not trimmed, quotes kept", {" \"A\" ", "", "  "}, true, "", "  ", ""},
        {"values not trimmed, quotes kept, no names", {" \"A\" "}, true, " \"A\" ", "", ""},
        {"all columns empty", {"", "", ""}, false, "", "", ""},
        {"blank line", {""}, false, "", "", ""},
        {"only a column past 17 holds text", QStringList(17, QString()) << "x", false, "", "", ""},
    };
    // A record whose first seventeen columns are empty, or that reads as our header line, gives no
    // contact. The value of any column past seventeen is not enough to make one either.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<ContactValues> contacts = read(c.columns);
        ASSERT_EQ(contacts.size(), c.stored ? 1 : 0);
        const ContactValues v = contacts.value(0);
        EXPECT_EQ(v[InfoType::FirstName].toStdString(), c.first);
        EXPECT_EQ(v[InfoType::MiddleName].toStdString(), c.middle);
        EXPECT_EQ(v[InfoType::Website].toStdString(), c.website);
    }
}

// Writes rows as the export does, reads them back as the import does.
TEST(CsvRoundTripTest, EveryValueComesBack)
{
    // Each value holds characters the writer must quote or keep as they are: separators of both
    // kinds, quotes, line breaks, blanks at the edges and a literal \n.
    ContactValues tricky;
    tricky[InfoType::FirstName] = QStringLiteral("Jo, \"JJ\"; x");
    tricky[InfoType::MiddleName] = QStringLiteral(" lead ");
    tricky[InfoType::LastName] = QStringLiteral("Line\nFeed");
    tricky[InfoType::Birthday] = QStringLiteral("1.2.1980");
    tricky[InfoType::Address] = QStringLiteral(";;Main St 1, Apt \"2\";Town;;12345;Country");
    tricky[InfoType::Organization] = QStringLiteral("\"Acme\"");
    tricky[InfoType::Phone1] = QStringLiteral("+1 (555) 123");
    tricky[InfoType::Phone2] = QStringLiteral("a;b,c");
    tricky[InfoType::Phone3] = QStringLiteral("\"");
    tricky[InfoType::Email1] = QStringLiteral("a@b.c");
    tricky[InfoType::Email5] = QStringLiteral("e5,;\"\n");
    tricky[InfoType::Website] = QStringLiteral("http://x/?a=1,2;3");
    tricky[InfoType::Notes] = QStringLiteral("one; two, \"three\"\r\nsecond\nlone LF\\nx");
    tricky[InfoType::Photo] = QStringLiteral("QUJD");

    ContactValues plain;
    plain[InfoType::FirstName] = QStringLiteral("Ann");

    // Both separators run, because each changes which values need quotes; the address, for
    // instance, is quoted only under a semicolon.
    for (const QChar sep : {QLatin1Char(','), QLatin1Char(';')}) {
        SCOPED_TRACE(std::string(1, sep.toLatin1()));
        const QByteArray bytes = csvBytes(
            {tricky, plain}, {QStringLiteral("Full, \"Name\""), QStringLiteral("Ann")}, sep);
        const CsvReadResult result = readCsv(bytes, sep);
        ASSERT_EQ(result.contacts.size(), 2);
        const ContactValues &back = result.contacts[0];
        ContactValues expected = tricky;
        // The writer drops the photo, so the value read back is expected to be empty there.
        expected[InfoType::Photo].clear();
        for (int i = 0; i < kInfoTypeCount; ++i) {
            SCOPED_TRACE(infoTypeName(infoTypeAt(i)).toStdString());
            EXPECT_EQ(back[infoTypeAt(i)].toStdString(), expected[infoTypeAt(i)].toStdString());
        }
        // The plain contact is compared whole, so any extra field the reader derived, such as one
        // filled from the full name, would fail the test.
        EXPECT_EQ(result.contacts[1], plain);
    }
}

} // namespace
