// CSV writing and reading: exact rows, the record splitter, the column map, round trips.
#include "csv/CsvReader.h"
#include "TestSupport.h"
#include "csv/CsvWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
        EXPECT_EQ(CsvQuoteField(c.value, c.sep).toStdString(), c.expected.toStdString());
    }
}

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
    withAddress[InfoType::Photo] = QStringLiteral("QUJD");

    ContactValues quoted;
    quoted[InfoType::FirstName] = QStringLiteral("Jo \"JJ\"");

    ContactValues notes = firstLast;
    notes[InfoType::Notes] = QStringLiteral("one; two, three\r\nsecond \"q\"\r\nthird\\nfourth\\N end");

    ContactValues breaks;
    breaks[InfoType::Organization] = QStringLiteral("Acme\r\nCorp");
    breaks[InfoType::Website] = QStringLiteral("a\nb");
    breaks[InfoType::Notes] = QStringLiteral("x\ny");

    const Case cases[] = {
        {"first and last name only: 16 separators", firstLast, "John Smith", ',',
         "John Smith,John,,Smith,,,,,,,,,,,,,"},
        {"semicolon separator quotes the address, photo not written", withAddress, "John Smith", ';',
         "John Smith;John;;Smith;;\";;Main St 1;Town;;12345;Country\";;;;;;;;;;;"},
        {"comma separator leaves the address bare", withAddress, "John Smith", ',',
         "John Smith,John,,Smith,,;;Main St 1;Town;;12345;Country,,,,,,,,,,,"},
        {"double quote in the first name", quoted, "Jo \"JJ\"", ',',
         "\"Jo \"\"JJ\"\"\",\"Jo \"\"JJ\"\"\",,,,,,,,,,,,,,,"},
        {"three-line notes flattened, comma separator", notes, "John Smith", ',',
         "John Smith,John,,Smith,,,,,,,,,,,,,\"one  two  three second \"\"q\"\" third fourth  end\""},
        {"three-line notes flattened, semicolon separator", notes, "John Smith", ';',
         "John Smith;John;;Smith;;;;;;;;;;;;;\"one  two, three second \"\"q\"\" third fourth  end\""},
        {"CR LF flattened, lone LF kept and quoted", breaks, "(Unnamed)", ',',
         "(Unnamed),,,,,,Acme Corp,,,,,,,,,\"a\nb\",\"x\ny\""},
        {"nothing at all", ContactValues(), "", ',', ",,,,,,,,,,,,,,,,"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString row = CsvRow(c.values, c.fullName, c.sep);
        EXPECT_EQ(row.toStdString(), c.expected);
    }
}

TEST(CsvWriterTest, FileBytes)
{
    EXPECT_TRUE(CsvFileBytes(QStringList()).isEmpty());
    EXPECT_EQ(CsvFileBytes({QStringLiteral("Jörg,a"), QStringLiteral("b")}),
              QByteArray("J\xC3\xB6rg,a\r\nb\r\n"));
}

TEST(CsvReaderTest, SplitsLinesIntoRecords)
{
    struct Case {
        const char *name;
        QStringList lines;
        QChar sep;
        std::vector<std::vector<std::string>> records;
        std::vector<int> firstLines;
    } cases[] = {
        {"plain fields", {"a,b,c"}, ',', {{"a", "b", "c"}}, {1}},
        {"empty fields and trailing separator", {",a,,"}, ',', {{"", "a", "", ""}}, {1}},
        {"blank lines give records without columns", {"a", "", "  \t", "b"}, ',',
         {{"a"}, {}, {}, {"b"}}, {1, 2, 3, 4}},
        {"unquoted quotes stay as they stand", {"a\"b,c\"d\""}, ',', {{"a\"b", "c\"d\""}}, {1}},
        {"empty quoted field then text", {"\"\"x "}, ',', {{"x "}}, {1}},
        {"field starting with a blank is not quoted", {" \"a,b\""}, ',', {{" \"a", "b\""}}, {1}},
        {"quoted separator and doubled quote", {"\"a,b\",\"say \"\"hi\"\"\",c"}, ',',
         {{"a,b", "say \"hi\"", "c"}}, {1}},
        {"semicolon separator", {"\";;x;\";y"}, ';', {{";;x;", "y"}}, {1}},
        {"quoted line breaks join lines", {"\"a", "", "b\",c", "d"}, ',', {{"a\n\nb", "c"}, {"d"}},
         {1, 4}},
        {"text after a closing quote kept", {"\"a\"b,c"}, ',', {{"ab", "c"}}, {1}},
        {"empty quoted field", {"\"\",x"}, ',', {{"", "x"}}, {1}},
        {"quoted blank is not a blank line", {"\" \""}, ',', {{" "}}, {1}},
        {"unterminated quote takes the rest", {"a,\"b", "c,d", "e"}, ',', {{"a", "b\nc,d\ne"}}, {1}},
        {"tab separator: a line of tabs is blank", {"\t\t", "a\tb"}, '\t', {{}, {"a", "b"}}, {1, 2}},
        {"other separator: one column", {"a;b"}, ',', {{"a;b"}}, {1}},
        {"no lines", {}, ',', {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVector<int> firstLines;
        const QVector<QStringList> records = SplitCsvRecords(c.lines, c.sep, &firstLines);
        std::vector<std::vector<std::string>> got;
        for (const QStringList &r : records)
            got.push_back(toStd(r));
        EXPECT_EQ(got, c.records);
        EXPECT_EQ(std::vector<int>(firstLines.begin(), firstLines.end()), c.firstLines);
    }
}

TEST(CsvReaderTest, TextKeepsQuotedLineBreaksExactly)
{
    QVector<int> firstLines;
    const QString text = QStringLiteral("\"a\r\nb\rc\nd\",x\r\n\r\ny\n");
    const QVector<QStringList> records = SplitCsvRecords(text, QLatin1Char(','), &firstLines);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0], (QStringList{QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("x")}));
    EXPECT_TRUE(records[1].isEmpty());
    EXPECT_EQ(records[2], QStringList{QStringLiteral("y")});
    EXPECT_EQ(std::vector<int>(firstLines.begin(), firstLines.end()), (std::vector<int>{1, 5, 6}));
    EXPECT_EQ(CsvReader::physicalLineCount(text), 6);
    EXPECT_EQ(CsvReader::physicalLineCount(QStringLiteral("a")), 1);
    EXPECT_EQ(CsvReader::physicalLineCount(QString()), 0);
}

TEST(CsvReaderTest, StreamingReaderReportsPositionAndEnds)
{
    const QString text = QStringLiteral("a,b\r\n\"unterminated,\r\nrest");
    CsvReader reader(text, QLatin1Char(','));
    QStringList columns;
    ASSERT_TRUE(reader.readRecord(&columns));
    EXPECT_EQ(columns, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(reader.position(), 5);
    ASSERT_TRUE(reader.readRecord(&columns));
    EXPECT_EQ(columns, QStringList{QStringLiteral("unterminated,\r\nrest")});
    EXPECT_EQ(reader.recordFirstLine(), 2);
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
    ContactValues all;
    ASSERT_TRUE(CsvRecordToValues(columns(20), &all));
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
        {"column 2 empty: first name from column 1", {"Full Name", "", "M"}, true, "Full Name", "M", ""},
        {"column 2 replaces column 1", {"Full Name", "Jo"}, true, "Jo", "", ""},
        {"fewer columns", {"A"}, true, "A", "", ""},
        {"header line is a contact", {"Name", "First", "Middle", "Last", "Birthday", "Address", "Org",
                                      "Cell", "Home", "Work", "E1", "E2", "E3", "E4", "E5", "Web", "Notes"},
         true, "First", "Middle", "Web"},
        {"values not trimmed, quotes kept", {" \"A\" ", "", "  "}, true, " \"A\" ", "  ", ""},
        {"all columns empty", {"", "", ""}, false, "", "", ""},
        {"blank line", {}, false, "", "", ""},
        {"only columns past 17 hold text", QStringList(17, QString()) << "x", false, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContactValues v;
        EXPECT_EQ(CsvRecordToValues(c.columns, &v), c.stored);
        EXPECT_EQ(v[InfoType::FirstName].toStdString(), c.first);
        EXPECT_EQ(v[InfoType::MiddleName].toStdString(), c.middle);
        EXPECT_EQ(v[InfoType::Website].toStdString(), c.website);
    }
}

// Writes rows as the export does, reads them back as the import does.
TEST(CsvRoundTripTest, EveryValueComesBack)
{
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

    for (const QChar sep : {QLatin1Char(','), QLatin1Char(';')}) {
        SCOPED_TRACE(std::string(1, sep.toLatin1()));
        const QStringList rows = {CsvRow(tricky, QStringLiteral("Full, \"Name\""), sep),
                                  CsvRow(plain, QStringLiteral("Ann"), sep)};
        const QString text = QString::fromUtf8(CsvFileBytes(rows));
        for (const bool viaLines : {false, true}) {
            SCOPED_TRACE(viaLines ? "via lines" : "via text");
            QStringList lines;
            if (viaLines) { // a text reader splits at CR LF, CR and LF alike
                lines = text.split(QStringLiteral("\r\n"));
                lines.removeLast();
                QStringList split;
                for (const QString &l : lines)
                    split << l.split(QLatin1Char('\n'));
                lines = split;
            }
            const QVector<QStringList> records =
                viaLines ? SplitCsvRecords(lines, sep) : SplitCsvRecords(text, sep);
            ASSERT_EQ(records.size(), 2);

            ContactValues back;
            ASSERT_TRUE(CsvRecordToValues(records[0], &back));
            ContactValues expected = tricky;
            expected[InfoType::Photo].clear();
            expected[InfoType::Notes] = CsvFlattenNotes(tricky[InfoType::Notes], sep);
            for (int i = 0; i < kInfoTypeCount; ++i) {
                SCOPED_TRACE(infoTypeName(infoTypeAt(i)).toStdString());
                EXPECT_EQ(back[infoTypeAt(i)].toStdString(), expected[infoTypeAt(i)].toStdString());
            }
            ContactValues backPlain;
            ASSERT_TRUE(CsvRecordToValues(records[1], &backPlain));
            EXPECT_EQ(backPlain, plain);
        }
    }
}

TEST(CsvRoundTripTest, FlattenedNotesAsTheExportMakesThem)
{
    EXPECT_EQ(CsvFlattenNotes(QStringLiteral("a,b;c\\nd\\Ne\r\nf\ng"), QLatin1Char(',')),
              QStringLiteral("a b c d e f\ng"));
    EXPECT_EQ(CsvFlattenNotes(QStringLiteral("a,b;c"), QLatin1Char(';')), QStringLiteral("a,b c"));
}

} // namespace
