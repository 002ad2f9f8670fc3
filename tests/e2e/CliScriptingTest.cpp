// pennacard-cli as other programs use it: JSON read by Python, query lines read by
// mutt, vCards piped in, fields set from a script, and the shell's completion.
#include "CliSupport.h"
#include "TestSupport.h"
#include "testconfig.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace e2e;

namespace
{

// Debian's own interpreter (another python3 earlier on PATH may be a different one).
QString python()
{
    // Falls back to a search of PATH. It returns an empty string when no python3 exists, which the
    // JSON test checks before it runs.
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Feeds the CLI's output to Python's json module and runs `expression` on the
// parsed document `d`; what Python prints.
CliResult pythonReads(const QString &json, const QString &expression)
{
    // The expression is put into print() as it stands. Several comma-separated values print on one
    // line with spaces between them.
    const QString script =
        QStringLiteral("import json, sys\nd = json.load(sys.stdin)\nprint(%1)\n").arg(expression);
    // The CLI's JSON is given to Python on standard input.
    return runProgram(python(), {QStringLiteral("-c"), script}, json.toUtf8());
}

} // namespace

TEST(CliJson, PythonReadsShowAndList)
{
    if (python().isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    DataFolder d;
    ContactValues ann =
        person(QStringLiteral("Ann"), QStringLiteral("Lee"), {}, QStringLiteral("ann@example.org"));
    // Quotes, backslashes, tabs, line breaks and non-Latin letters are what a
    // hand-made JSON writer gets wrong.
    ann[InfoType::Notes] = QStringLiteral("said \"hi\"\\\tthen\nleft");
    // Greek and Japanese letters check that the output is valid UTF-8 JSON, and the ampersand
    // checks that nothing is escaped as markup.
    ann[InfoType::Organization] = QStringLiteral("Ελληνικά & 日本");
    // The birthday gives the contact an age, so the Age field has a value whose type can be
    // tested.
    ann[InfoType::Birthday] = QStringLiteral("1980-02-03");
    const qint64 annNo = d.addContact(1, ann);
    d.addContact(1, person(QStringLiteral("Bob"), QStringLiteral("Ray")));

    CliResult show = d.run({"show", QString::number(annNo), "--format", "json"});
    ASSERT_EQ(show.exitCode, 0) << describe(show);
    // Each expression runs in its own Python process, so a failure points at one field.
    const struct {
        const char *expression;
        QString expected;
    } fields[] = {
        {"d['FirstName']", QStringLiteral("Ann")},
        {"d['ContactNo']", QString::number(annNo)},
        {"d['BookId']", QStringLiteral("1")},
        {"d['Name']", QStringLiteral("Ann Lee")},
        {"d['Email1']", QStringLiteral("ann@example.org")},
        {"d['Email2'] == ''", QStringLiteral("True")},
        {"repr(d['Notes'])", QStringLiteral("'said \"hi\"\\\\\\tthen\\nleft'")},
        {"d['Organization']", QStringLiteral("Ελληνικά & 日本")},
        {"type(d['Age']).__name__", QStringLiteral("int")},
        {"len(d['UID']) > 0", QStringLiteral("True")},
        {"type(d['Properties']).__name__", QStringLiteral("list")},
    };
    for (const auto &f : fields) {
        const CliResult py = pythonReads(show.out, QString::fromLatin1(f.expression));
        // A missing key raises an error in Python and a non-zero exit. That stops the loop at the
        // first field the JSON lacks.
        ASSERT_EQ(py.exitCode, 0) << f.expression << "\n" << describe(py) << describe(show);
        EXPECT_EQ(s(py.out.trimmed()), s(f.expected)) << f.expression;
    }

    // The list in its display order, one object per contact, photos left out.
    const CliResult list = d.run({"list", "--format", "json"});
    ASSERT_EQ(list.exitCode, 0) << describe(list);
    // The list of names shows the display order, with Ann before Bob.
    CliResult py = pythonReads(list.out, QStringLiteral("[c['Name'] for c in d]"));
    EXPECT_EQ(s(py.out.trimmed()), "['Ann Lee', 'Bob Ray']") << describe(py);
    // print prints the tuple's two values with a space between them: the "Photo" test must give
    // False, and the e-mail must be Ann's.
    py = pythonReads(list.out, QStringLiteral("'Photo' in d[0], d[0]['Email1']"));
    EXPECT_EQ(s(py.out.trimmed()), "False ann@example.org") << describe(py);

    // Every book's contacts carry their book.
    d.run({"add-book", "Work"});
    d.addContact(2, person(QStringLiteral("Cy"), QStringLiteral("Dee")));
    const CliResult all = d.run({"list", "--all-books", "--format", "json"});
    ASSERT_EQ(all.exitCode, 0) << describe(all);
    // BookId comes out as a JSON number: Python prints 1, not '1'.
    py = pythonReads(all.out, QStringLiteral("[(c['BookId'], c['Name']) for c in d]"));
    EXPECT_EQ(s(py.out.trimmed()), "[(1, 'Ann Lee'), (1, 'Bob Ray'), (2, 'Cy Dee')]")
        << describe(py);

    // An empty list is an empty array, not nothing.
    const CliResult none = d.run({"list", "--search", "nobody", "--format", "json"});
    ASSERT_EQ(none.exitCode, 0) << describe(none);
    // Printing the parsed document gives [], so the output was an empty array and not empty text.
    EXPECT_EQ(s(pythonReads(none.out, QStringLiteral("d")).out.trimmed()), "[]");
}

TEST(CliJson, ShowWritesTheCardInTheChosenVersion)
{
    DataFolder d;
    ContactValues ann =
        person(QStringLiteral("Ann"), QStringLiteral("Lee"), {}, QStringLiteral("ann@example.org"));
    ann[InfoType::Phone1] = QStringLiteral("+44 20 7946 0000");
    const qint64 no = d.addContact(1, ann);
    // Each version must produce a complete card with CRLF line endings: the BEGIN line first, its
    // own VERSION line, FN, the e-mail, and END last.
    for (const char *version : {"2.1", "3.0", "4.0"}) {
        const CliResult r =
            d.run({"show", QString::number(no), "--format", "vcard", "--version", version});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_TRUE(r.out.startsWith(QLatin1String("BEGIN:VCARD\r\n"))) << describe(r);
        EXPECT_TRUE(r.out.contains(QStringLiteral("VERSION:%1\r\n").arg(QLatin1String(version))))
            << describe(r);
        EXPECT_TRUE(r.out.contains(QLatin1String("FN:Ann Lee\r\n"))) << describe(r);
        EXPECT_TRUE(r.out.contains(QLatin1String("ann@example.org"))) << describe(r);
        EXPECT_TRUE(r.out.endsWith(QLatin1String("END:VCARD\r\n"))) << describe(r);
    }
    // The card read back gives the same contact.
    const CliResult card = d.run({"show", QString::number(no), "--format", "vcard"});
    const CliResult added = d.run({"add"}, card.out.toUtf8());
    ASSERT_EQ(added.exitCode, 0) << describe(added);
    const ContactValues back = d.values(1, added.out.trimmed().toLongLong());
    for (InfoType t : {InfoType::FirstName, InfoType::LastName, InfoType::Email1, InfoType::Phone1})
        EXPECT_EQ(s(back[t]), s(ann[t])) << s(infoTypeName(t));

    // vcard is a format of show only, books has no JSON form, and xml is no format at all. Each of
    // these is refused with exit code 1.
    const CliResult bad = d.run({"list", "--format", "vcard"});
    EXPECT_EQ(bad.exitCode, 1) << describe(bad);
    EXPECT_EQ(d.run({"books", "--format", "json"}).exitCode, 1);
    EXPECT_EQ(d.run({"show", "1", "--format", "xml"}).exitCode, 1);
}

// mutt's query_command: the first line is a message for its status bar, every other
// line EMAIL<TAB>NAME<TAB>OTHER; a non-zero exit says that nothing was found.
TEST(CliQuery, AnswersInMuttsFormat)
{
    DataFolder d;
    d.addContact(1, contactWith({{InfoType::FirstName, QStringLiteral("Ann")},
                                 {InfoType::LastName, QStringLiteral("Lee")},
                                 {InfoType::Email1, QStringLiteral("ann@example.org")},
                                 {InfoType::Email2, QStringLiteral("ann@work.example")}}));
    d.addContact(1, person(QStringLiteral("Bob"), QStringLiteral("Ray"))); // no e-mail
    d.addContact(1, person(QStringLiteral("Jürgen"), QStringLiteral("Groß"), {},
                           QStringLiteral("jg@example.de")));
    // A tab or line break in a value must not split or add a line.
    d.addContact(1, person(QStringLiteral("Tab\tTom"), QStringLiteral("Line\nBreak"), {},
                           QStringLiteral("tom@example.org")));
    // A second book makes the third column name the book, "Work", for Annika.
    ASSERT_EQ(d.run({"add-book", "Work"}).exitCode, 0);
    d.addContact(2, person(QStringLiteral("Annika"), QStringLiteral("Berg"), {},
                           QStringLiteral("annika@example.com")));

    const struct {
        const char *text;
        int exitCode;
        QStringList lines; // after the status line, in order
    } cases[] = {
        {"ann",
         0,
         {"ann@example.org\tAnn Lee\tMy Address Book", "ann@work.example\tAnn Lee\tMy Address Book",
          "annika@example.com\tAnnika Berg\tWork"}},
        // Every address of a contact found, not only the one that matched.
        {"work.example",
         0,
         {"ann@example.org\tAnn Lee\tMy Address Book",
          "ann@work.example\tAnn Lee\tMy Address Book"}},
        {"JURGEN", 0, {"jg@example.de\tJürgen Groß\tMy Address Book"}},
        {"gross", 0, {"jg@example.de\tJürgen Groß\tMy Address Book"}},
        {"tom", 0, {"tom@example.org\tTab Tom Line Break\tMy Address Book"}},
        {"Bob", 1, {}}, // found, but without an address
        {"nobody", 1, {}},
    };
    // Email must be non-empty. Name and book may be empty, and none of the three may hold a tab or
    // a line break.
    static const QRegularExpression muttLine(QStringLiteral("^[^\t\n]+\t[^\t\n]*\t[^\t\n]*$"));
    for (const auto &c : cases) {
        const CliResult r = d.run({"query", QString::fromUtf8(c.text)});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.text << "\n" << describe(r);
        // Output ending in a line break splits into the status line, the matches and a last empty
        // element. "ann" gives five elements: status, three matches and "".
        const QStringList lines = r.out.split(u'\n');
        // Even a failed query must print a status line and end with a line break.
        ASSERT_GE(lines.size(), 2) << c.text << "\n" << describe(r);
        EXPECT_FALSE(lines.first().isEmpty()) << "no status line for " << c.text;
        EXPECT_FALSE(lines.first().contains(u'\t')) << c.text;
        EXPECT_TRUE(lines.last().isEmpty()) << "the output ends with a line break";
        // mid(1, size − 2) drops the status line and the trailing empty element. What is left are
        // the match lines only.
        const QStringList matches = lines.mid(1, lines.size() - 2);
        // The cases show that matching ignores case, that "gross" finds "Groß", and that Tom's tab
        // and line break become spaces in the name column.
        EXPECT_EQ(s(matches.join(u'\n')), s(c.lines.join(u'\n'))) << c.text;
        for (const QString &line : matches)
            EXPECT_TRUE(muttLine.match(line).hasMatch()) << s(line);
    }
    // An empty search text and a missing one both give exit code 1.
    const CliResult empty = d.run({"query", ""});
    EXPECT_EQ(empty.exitCode, 1) << describe(empty);
    EXPECT_EQ(d.run({"query"}).exitCode, 1);
}

// The README's mutt line as mutt runs it: "%s" replaced by what was typed, quoted by
// mutt in single quotes, through sh -c. Several words, unquoted in a script, too.
TEST(CliQuery, TheMuttLineFindsSeveralWords)
{
    DataFolder d;
    d.addContact(1, person(QStringLiteral("Ann"), QStringLiteral("O'Brien"), {},
                           QStringLiteral("ann@example.org")));
    d.addContact(1, person(QStringLiteral("Ann"), QStringLiteral("Smith"), {},
                           QStringLiteral("smith@example.org")));
    const QString expected = QStringLiteral("ann@example.org\tAnn O'Brien\tMy Address Book\n");
    // The typed forms differ in word order and case, and one ends with a partial word, "o'b". All
    // must find only Ann O'Brien.
    for (const char *typed : {"ann o'b", "o'brien ann", "ANN O'BRIEN"}) {
        SCOPED_TRACE(typed);
        QString quoted = QString::fromUtf8(typed);
        // Each single quote becomes '\'' in the shell's single-quote syntax. For example "ann o'b"
        // becomes 'ann o'\''b', which is still one argument.
        quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
        const QString line =
            QStringLiteral("'%1' --data '%2' query %3")
                .arg(QStringLiteral(PENNACARD_CLI), d.path(), u'\'' + quoted + u'\'');
        QProcess sh;
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), line});
        // The shell gets up to 60 seconds to finish before the test fails.
        ASSERT_TRUE(sh.waitForFinished(60000));
        EXPECT_EQ(sh.exitCode(), 0) << s(QString::fromUtf8(sh.readAllStandardError()));
        const QString out = QString::fromUtf8(sh.readAllStandardOutput());
        // The status line is dropped, leaving exactly one match line with its line break.
        EXPECT_EQ(s(out.section(u'\n', 1)), s(expected));
    }
    // Passed as separate arguments, the words give the same single match.
    const CliResult words = d.run({"query", "ann", "o'b"});
    EXPECT_EQ(words.exitCode, 0) << describe(words);
    EXPECT_EQ(s(words.out.section(u'\n', 1)), s(expected));
    // Both search words must match. "smith ann" finds Ann Smith alone and leaves out Ann O'Brien.
    const CliResult listed = d.run({"list", "--search", "smith", "ann"});
    EXPECT_EQ(listed.exitCode, 0) << describe(listed);
    EXPECT_EQ(listed.outLines().size(), 1) << describe(listed);
    EXPECT_TRUE(listed.out.contains(QLatin1String("Ann Smith"))) << describe(listed);
    // list takes no bare word, so a stray argument gives exit code 1.
    EXPECT_EQ(d.run({"list", "stray"}).exitCode, 1);
}

TEST(CliOptions, VersionBeforeACommandAndVCardVersionAfterOne)
{
    DataFolder d;
    d.addContact(1, person(QStringLiteral("Ann"), QStringLiteral("Lee")));
    // One line: the program name and a three-part version number.
    static const QRegularExpression versionLine(
        QStringLiteral("^pennacard-cli \\d+\\.\\d+\\.\\d+\n$"));
    // Before a command, or after --data alone, --version prints the program version, exits 0 and
    // writes nothing to standard error. This holds even when a command follows.
    for (const QStringList &args :
         {QStringList{"--version"}, QStringList{"--data", d.path(), "--version"},
          QStringList{"--version", "books"}}) {
        const CliResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_TRUE(versionLine.match(r.out).hasMatch()) << describe(r);
        EXPECT_EQ(s(r.err), "");
    }
    const QString out = d.file(QStringLiteral("out.vcf"));
    // After a command, --version selects the vCard version, as the VERSION:3.0 line in the file
    // shows.
    CliResult r = d.run({"export-vcard", out, "--version", "3.0"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("VERSION:3.0\r\n"));
    // A --version with no value, or with 5.0, is refused with exit code 1.
    r = d.run({"export-vcard", out, "--version"});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(r.err.contains(QLatin1String("--version needs a value"))) << describe(r);
    r = d.run({"export-vcard", out, "--version", "5.0"});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
}

TEST(CliOptions, CommandHelpShowsThatCommandOnly)
{
    // The full summary sets the size bound that each command's help must stay under.
    const CliResult all = runCli({"--help"});
    ASSERT_EQ(all.exitCode, 0);
    const struct {
        const char *command;
        QStringList mustHave;
    } cases[] = {
        {"list", {"usage: pennacard-cli list [--book-id N", "--format text|json", "--all-books"}},
        {"show", {"usage: pennacard-cli show CONTACTNO", "--format text|json|vcard"}},
        {"query", {"usage: pennacard-cli query TEXT...", "EMAIL<TAB>NAME<TAB>BOOK"}},
        {"add", {"usage: pennacard-cli add [--book-id N]", "standard input"}},
        {"edit", {"usage: pennacard-cli edit CONTACTNO FIELD=VALUE...", "Phone1"}},
        {"rename-book", {"usage: pennacard-cli rename-book ID NAME"}},
        {"restore",
         {"usage: pennacard-cli restore CONTACTNO...", "pennacard-cli restore --book ID"}},
        {"export-vcard",
         {"usage: pennacard-cli export-vcard OUT|-", "list filters: [--book-id N]"}},
    };
    for (const auto &c : cases) {
        const CliResult r = runCli({QString::fromLatin1(c.command), "--help"});
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        for (const QString &text : c.mustHave)
            EXPECT_TRUE(r.out.contains(text)) << c.command << " lacks " << s(text) << "\n"
                                              << describe(r);
        // Only its own: shorter than the whole summary and naming no other command's line.
        EXPECT_LT(r.out.size(), all.out.size() / 3) << c.command;
        EXPECT_FALSE(r.out.contains(QLatin1String("empty-trash"))) << c.command;
        EXPECT_FALSE(r.out.contains(QLatin1String("import-csv"))) << c.command;
    }
    // --help after an unknown command is an error, not the full summary.
    const CliResult unknown = runCli({"frobnicate", "--help"});
    EXPECT_EQ(unknown.exitCode, 1) << describe(unknown);
}

TEST(CliAddEdit, AddReadsCardsFromStandardInput)
{
    DataFolder d;
    // The new book gets id 2, the book all cards below are added to.
    ASSERT_EQ(d.run({"add-book", "Work"}).exitCode, 0);
    // The first card uses CRLF and has a UID. The second uses bare LF and version 2.1 with
    // TEL;CELL, so both line endings and both versions are read.
    const QByteArray cards = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
                             "EMAIL:ann@example.org\r\nUID:card-1\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\nVERSION:2.1\nN:Ray;Bob\nTEL;CELL:555 0100\nEND:VCARD\n";
    // add prints one new contact number per line, in card order.
    CliResult r = d.run({"add", "--book-id", "2"}, cards);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    const QStringList numbers = r.outLines();
    ASSERT_EQ(numbers.size(), 2) << describe(r);
    EXPECT_EQ(s(d.values(2, numbers.at(0).toLongLong())[InfoType::Email1]), "ann@example.org");
    EXPECT_EQ(s(d.values(2, numbers.at(1).toLongLong())[InfoType::Phone1]), "555 0100");
    EXPECT_EQ(listNumbers(d, {"--book-id", "2"}).size(), 2);
    EXPECT_TRUE(listNumbers(d).isEmpty()) << "the first book got nothing";

    // The same card again is a contact of its own, not an update of the first.
    r = d.run({"add", "--book-id", "2"}, cards.left(cards.indexOf("BEGIN:VCARD\nV")));
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    ASSERT_EQ(r.outLines().size(), 1);
    const qint64 again = r.outLines().first().toLongLong();
    EXPECT_FALSE(numbers.contains(r.outLines().first()));
    EXPECT_NE(d.values(2, again)[InfoType::Uid],
              d.values(2, numbers.at(0).toLongLong())[InfoType::Uid]);
    EXPECT_EQ(listNumbers(d, {"--book-id", "2"}).size(), 3);

    // Refused are empty input, text without a card, a book that does not exist, and a file
    // argument. Each must exit 1, print nothing on standard output, and leave book 2 with three
    // contacts.
    const struct {
        QStringList args;
        QByteArray input;
    } refused[] = {
        {{"add"}, ""},
        {{"add"}, "no card here\n"},
        {{"add", "--book-id", "9"}, cards},
        {{"add", "file.vcf"}, cards},
    };
    for (const auto &c : refused) {
        r = d.run(c.args, c.input);
        EXPECT_EQ(r.exitCode, 1) << s(c.args.join(u' ')) << "\n" << describe(r);
        EXPECT_EQ(s(r.out), "") << s(c.args.join(u' '));
    }
    EXPECT_EQ(listNumbers(d, {"--book-id", "2"}).size(), 3);
}

TEST(CliAddEdit, EditSetsFieldsAndKeepsTheRest)
{
    DataFolder d;
    // The card holds a title and a fax number, which no plain field covers, so the test can check
    // they survive the edit.
    const CliResult added = d.run(
        {"add"}, "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nTITLE:Engineer\r\n"
                 "UID:urn:uuid:0d7c5a8e-1\r\nTEL;TYPE=fax:555 0199\r\nEND:VCARD\r\n");
    ASSERT_EQ(added.exitCode, 0) << describe(added);
    const QString no = added.out.trimmed();
    const ContactValues before = d.values(1, no.toLongLong());

    CliResult r = d.run({"edit", no, "FirstName=Anna", "Phone1=+44 20 7946 0000", "notes=line one",
                         "Email2=a=b@example.org", "LastName="});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    const ContactValues after = d.values(1, no.toLongLong());
    EXPECT_EQ(s(after[InfoType::FirstName]), "Anna");
    EXPECT_EQ(s(after[InfoType::Phone1]), "+44 20 7946 0000");
    EXPECT_EQ(s(after[InfoType::Notes]), "line one") << "field names in any case";
    EXPECT_EQ(s(after[InfoType::Email2]), "a=b@example.org") << "split at the first =";
    EXPECT_EQ(s(after[InfoType::LastName]), "") << "an empty value clears";
    // What the card held beyond the fields stays, and the save is stamped as the window's.
    EXPECT_EQ(after[InfoType::Uid], before[InfoType::Uid]);
    EXPECT_EQ(keptText(after), keptText(before));
    EXPECT_TRUE(keptText(after).contains(QLatin1String("TITLE:Engineer")));
    EXPECT_FALSE(after[InfoType::Revision].isEmpty());

    // A wrong assignment anywhere writes nothing.
    for (const QStringList &args :
         {QStringList{"edit", no, "FirstName=X", "Nickname=Y"},
          QStringList{"edit", no, "FirstName=X", "Photo=a.jpg"},
          QStringList{"edit", no, "FirstName=X", "=Y"},
          QStringList{"edit", no, "FirstName=X", "Uid=y"}, QStringList{"edit", no, "FirstName"},
          QStringList{"edit", no}, QStringList{"edit", "x", "FirstName=X"}}) {
        r = d.run(args);
        EXPECT_EQ(r.exitCode, 1) << s(args.join(u' ')) << "\n" << describe(r);
        EXPECT_EQ(d.values(1, no.toLongLong()), after) << s(args.join(u' '));
    }
}

// A number that is no contact: one line that says "not found", exit status 1.
TEST(CliAddEdit, MissingContactIsNotFound)
{
    DataFolder d;
    const qint64 ann = d.addContact(1, person(QStringLiteral("Ann"), QStringLiteral("Lee")));
    ASSERT_EQ(d.run({"add-book", "Work"}).exitCode, 0);
    const QString other = QString::number(ann);
    for (const QStringList &args :
         {QStringList{"show", "99"}, QStringList{"show", "99", "--format", "json"},
          QStringList{"edit", "99", "FirstName=X"}, QStringList{"delete", "99"},
          QStringList{"show", other, "--book-id", "2"}}) {
        const CliResult r = d.run(args);
        EXPECT_EQ(r.exitCode, 1) << s(args.join(u' ')) << "\n" << describe(r);
        // The error is exactly one line on standard error, and standard output stays empty.
        EXPECT_EQ(r.errLines().size(), 1) << describe(r);
        EXPECT_TRUE(r.err.trimmed().endsWith(QLatin1String("not found"))) << describe(r);
        EXPECT_EQ(s(r.out), "") << s(args.join(u' '));
    }
}

// The completion script offers what the command line takes, run as bash runs it.
TEST(CliCompletion, OffersCommandsOptionsAndBooks)
{
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (bash.isEmpty())
        GTEST_SKIP() << "bash is not installed";
    // The script is read from the source tree, so the test checks the file that is packaged.
    const QString script =
        QStringLiteral(PENNACARD_SOURCE_DIR "/packaging/pennacard-cli.bash-completion");
    ASSERT_TRUE(QFileInfo::exists(script));
    DataFolder d;
    ASSERT_EQ(d.run({"add-book", "Work"}).exitCode, 0);
    const QString cli = QStringLiteral(PENNACARD_CLI);

    // COMP_WORDS as bash fills it; the last word is the one being completed.
    const auto complete = [&](const QStringList &words) {
        QString array;
        for (const QString &w : words)
            array +=
                u'\'' + QString(w).replace(u'\'', QLatin1String("'\\''")) + QLatin1String("' ");
        const QString program =
            QStringLiteral("source '%1' && COMP_WORDS=(%2) && COMP_CWORD=%3 && "
                           "COMP_LINE=\"${COMP_WORDS[*]}\" && COMP_POINT=${#COMP_LINE} && "
                           "_pennacard_cli && printf '%s\\n' \"${COMPREPLY[@]}\"")
                .arg(script, array)
                .arg(words.size() - 1);
        const CliResult r = runProgram(bash, {QStringLiteral("-c"), program}, QByteArray());
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        QStringList offered = r.outLines();
        offered.sort();
        return offered;
    };
    const struct {
        QStringList words;
        QStringList offered; // all of them, or (when partial) at least these
        bool all;
    } cases[] = {
        {{cli, ""}, {"add", "books", "edit", "export-vcard", "list", "query", "show"}, false},
        {{cli, "qu"}, {"query"}, true},
        {{cli, "e"}, {"edit", "empty-trash", "export-csv", "export-vcard"}, true},
        {{cli, "--"}, {"--data", "--help", "--separator", "--version"}, true},
        {{cli, "--data", d.path(), "sh"}, {"show"}, true},
        {{cli, "show", "1", "--f"}, {"--format"}, true},
        {{cli, "show", "1", "--format", ""}, {"json", "text", "vcard"}, true},
        {{cli, "list", "--format", ""}, {"json", "text"}, true},
        {{cli, "list", "--s"}, {"--search", "--sort"}, true},
        {{cli, "export-vcard", "out.vcf", "--version", "3.0", "--l"}, {"--letter"}, true},
        {{cli, "--data", d.path(), "list", "--book-id", ""}, {"1", "2"}, true},
        {{cli, "--data", d.path(), "rename-book", ""}, {"1", "2"}, true},
        {{cli, "edit", "3", "Pho"}, {"Phone1=", "Phone2=", "Phone3="}, true},
    };
    // Complete cases compare the whole sorted list. Partial ones check only that each listed word
    // is offered.
    for (const auto &c : cases) {
        const QStringList offered = complete(c.words);
        const QString line = c.words.mid(1).join(u' ');
        if (c.all) {
            EXPECT_EQ(s(offered.join(u' ')), s(c.offered.join(u' '))) << s(line);
        } else {
            for (const QString &word : c.offered)
                EXPECT_TRUE(offered.contains(word)) << s(line) << ": no " << s(word);
        }
    }
}
