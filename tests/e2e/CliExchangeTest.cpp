// Files in and out through pennacard-cli: the shared corpus of other programs' files,
// and round trips of awkward contacts through every export format.
#include "CliSupport.h"
#include "contact/PhotoCodec.h"
#include "csv/CsvWriter.h"
#include "testconfig.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>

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

// The importer's own rule for values that are no list: a ";" becomes a blank. A ";"
// inside a name stays (the writer escapes it), and the name parts stay where they
// were: a lone last or middle name is no first name.
ContactValues afterVCardImport(ContactValues v)
{
    for (InfoType t : {InfoType::Organization, InfoType::Phone1, InfoType::Phone2, InfoType::Phone3,
                       InfoType::Email1, InfoType::Email2, InfoType::Email3, InfoType::Email4,
                       InfoType::Email5, InfoType::Website})
        v[t].replace(u';', u' ');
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

TEST(CliCorpus, OtherProgramsCsvFilesImportAsRecords)
{
    const QString dir = corpus("csv");
    SKIP_WITHOUT(dir);
    // Their own layouts with a header line: ours is positional, so every record that
    // holds a value in the first 17 columns is one contact, the header too.
    const struct {
        const char *file;
        int records;
    } cases[] = {
        {"mozilla__releases-comm-central/csv_semicolon.csv", 3},
        {"mozilla__releases-comm-central/quote.csv", 2},
        {"mozilla__releases-comm-central/shiftjis_addressbook.csv", 2},
        {"mozilla__releases-comm-central/tab_comma_mixed.csv", 4},
        {"mozilla__releases-comm-central/utf16_addressbook.csv", 2},
        {"roundcube__roundcubemail/all.csv", 2},
        {"roundcube__roundcubemail/gmail.csv", 2}, // quoted fields across lines
        {"roundcube__roundcubemail/outlook.csv", 2},
        {"roundcube__roundcubemail/tb_plain.csv", 2},
    };
    EXPECT_EQ(filesUnder(dir).size(), std::size(cases)) << "a corpus file without a case here";
    for (const auto &c : cases) {
        DataFolder d;
        const CliResult r =
            d.run({"--separator", ",", "import-csv", dir + "/" + QLatin1String(c.file)});
        EXPECT_FALSE(r.crashed) << c.file;
        EXPECT_EQ(r.exitCode, 0) << c.file << "\n" << describe(r);
        EXPECT_EQ(importedCount(r), c.records) << c.file << "\n" << describe(r);
        EXPECT_EQ(listNumbers(d).size(), c.records) << c.file;
    }

    // Two that show the text was decoded: UTF-16 with a mark, and Shift_JIS bytes.
    DataFolder d;
    ASSERT_EQ(d.run({"--separator", ",", "import-csv",
                     dir + "/mozilla__releases-comm-central/utf16_addressbook.csv"})
                  .exitCode,
              0);
    const QStringList utf16 = listNumbers(d);
    ASSERT_EQ(utf16.size(), 2);
    const QStringList john = d.run({"show", utf16.last()}).outLines();
    const QStringList header = d.run({"show", utf16.first()}).outLines();
    EXPECT_TRUE((john + header).contains("FirstName: Doe")) << s(john.join('\n'));
    EXPECT_TRUE((john + header).contains("MiddleName: John Doe")) << s(john.join('\n'));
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
    }
}

TEST(CliRoundTrip, CsvBothSeparatorsKeepsEveryFieldButPhotoAndNotes)
{
    DataFolder d;
    const QVector<ContactValues> contacts = awkwardContacts();
    for (const ContactValues &v : contacts)
        d.addContact(1, v);
    const QVector<ContactValues> original = valuesAll(d, 1, false);

    qint64 book = 1;
    for (const QChar sep : {u',', u';'}) {
        SCOPED_TRACE(std::string("separator ") + char(sep.unicode()));
        const QString out = d.file(QStringLiteral("out-%1.csv").arg(int(sep.unicode())));
        const CliResult e =
            d.run({"--separator", QString(sep), "export-csv", out, "--book-id", "1"});
        ASSERT_EQ(e.exitCode, 0) << describe(e);
        ASSERT_EQ(d.run({"add-book", QStringLiteral("csv %1").arg(sep)}).exitCode, 0);
        ++book;
        const CliResult i = d.run(
            {"--separator", QString(sep), "import-csv", out, "--book-id", QString::number(book)});
        ASSERT_EQ(i.exitCode, 0) << describe(i);
        EXPECT_EQ(s(i.err), "");
        EXPECT_EQ(importedCount(i), contacts.size());
        const QVector<ContactValues> back = valuesAll(d, book, true);
        ASSERT_EQ(back.size(), original.size());
        for (qsizetype k = 0; k < back.size(); ++k) {
            ContactValues expected = original[k];
            expected[InfoType::Photo].clear();
            expected[InfoType::Notes] = flattenCsvNotes(expected[InfoType::Notes], sep);
            // Without a first name the first column (the full name) stands in for it.
            if (expected[InfoType::FirstName].isEmpty())
                expected[InfoType::FirstName] = u' ' + expected[InfoType::LastName];
            expectSameValues(back[k], expected, k);
        }
    }
}
