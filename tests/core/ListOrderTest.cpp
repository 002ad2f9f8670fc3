// The list's order and letter bar for names of every alphabet: collation of the window's
// language, the tie-breaks that make each load give the same order, and the button each
// name is under, also for every contact of the real files in ../shared/corpus/vcard.
#include "StoreFixture.h"
#include "browse/ContactList.h"
#include "browse/ContactListLoad.h"
#include "browse/NameCollation.h"
#include "vcard/VCardReader.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <gtest/gtest.h>

namespace
{

// Sets the list's language for one test and puts English back after it.
class ListLocaleScope
{
public:
    // Sets the list's collation language for the lifetime of the scope; the destructor puts back
    // the C locale rather than the previous one, so scopes are meant to be used one at a time,
    // each inside its own loop body or test.
    explicit ListLocaleScope(const QLocale &locale) { setListLocale(locale); }
    ~ListLocaleScope() { setListLocale(QLocale::c()); }
};

// Names in Latin with accents, Greek, Cyrillic, CJK, Turkish dotted and dotless I,
// digits and punctuation; some tie on the last name or on the whole name.
const QVector<NameRow> &mixedBook()
{
    // Built once and shared by every test; the first number of each row is the contact id that the
    // ordering cases name, the second field is the first name and the fourth the last name, as the
    // "Meyer, Anna" captions show, and row 23 has no name at all.
    static const QVector<NameRow> rows = {
        {1, "Anders", "", "Ångström"},
        {2, "Zoe", "", "Angst"},
        {3, "Bob", "", "Zander"},
        {4, "Hans", "", "Straßer"},
        {5, "Olga", "", "из автобуса"},
        {6, "Яна", "", "Я"},
        {7, "Ωμέγα", "", "Άλφα"},
        {8, "太郎", "", "山田"},
        {9, "Işık", "", "Izmir"},
        {10, "İpek", "", "İnan"},
        {11, "Agent", "", "10"},
        {12, "Agent", "", "2"},
        {13, "", "", "'t Hooft"},
        {14, "Zed", "", "Meyer"},
        {15, "anna", "", "meyer"},
        {16, "Anna", "", "Meyer"},
        {17, "Anna", "", "Maria Klein"},
        {18, "Anna Maria", "", "Klein"},
        {19, "Émile", "", "Zola"},
        {20, "Zoe", "", "Young"},
        {21, "Ünal", "", "Uysal"},
        {22, "Çetin", "", "Celik"},
        {23, "", "", ""},
    };
    return rows;
}

// The captions in list order, joined into failure messages so a broken case shows the whole list
// it got.
QStringList captionsOf(const ContactList &list, SortOrder order)
{
    QStringList out;
    for (const ContactListEntry &e : list)
        out << entryCaption(e, order);
    return out;
}

// Linear search for the row with this contact id, giving -1 when it is absent.
qsizetype position(const ContactList &list, qint64 id)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return -1;
}

} // namespace

// Each case builds the list afresh under its own language and checks only that contact `before`
// sits above contact `after`, so the other rows may land anywhere.
TEST(ListOrder, NamesOfEveryAlphabetInGermanSwedishAndTurkish)
{
    constexpr SortOrder kFull = SortOrder::FullName;
    constexpr SortOrder kLast = SortOrder::LastName;
    // Contact `before` is listed above contact `after` (numbers of mixedBook()).
    struct Case {
        const char *locale;
        SortOrder order;
        qint64 before, after;
        const char *why;
    } cases[] = {
        {"de_DE", kLast, 2, 1, "Angst before Ångström: the ring is an accent in German"},
        {"de_DE", kLast, 1, 3, "Ångström among the A, before Zander"},
        {"sv_SE", kLast, 3, 1, "Å is a letter after Z in Swedish"},
        {"tr_TR", kLast, 1, 3, "Å is an A in Turkish too"},
        {"de_DE", kLast, 22, 4, "Celik among the C, before Straßer"},
        {"de_DE", kLast, 4, 3, "Straßer before Zander"},
        {"de_DE", kLast, 16, 14, "Meyer, Anna before Meyer, Zed: the first name breaks the tie"},
        {"de_DE", kLast, 15, 16, "meyer, anna and Meyer, Anna tie: the contact number decides"},
        {"sv_SE", kLast, 15, 16, "the same tie in Swedish"},
        {"de_DE", kFull, 18, 17, "Anna Maria Klein twice: the last name Klein breaks the tie"},
        {"tr_TR", kFull, 18, 17, "the same in Turkish"},
        {"de_DE", kFull, 15, 16, "anna meyer and Anna Meyer: the contact number decides"},
        {"de_DE", kFull, 12, 11, "Agent 2 before Agent 10: digits by their value"},
        {"sv_SE", kLast, 12, 11, "2 before 10 in last-name order"},
        {"de_DE", kLast, 5, 6, "lower-case из автобуса before Я"},
        {"tr_TR", kLast, 5, 6, "lower-case из автобуса before Я in Turkish"},
        {"de_DE", kLast, 3, 7, "Latin before Greek"},
        {"de_DE", kLast, 7, 5, "Greek before Cyrillic"},
        {"de_DE", kLast, 6, 8, "Cyrillic before CJK"},
        {"de_DE", kLast, 13, 12, "punctuation before digits"},
        {"de_DE", kLast, 11, 2, "digits before letters"},
        {"de_DE", kLast, 10, 9, "İnan before Izmir: the dot is an accent in German"},
        {"tr_TR", kLast, 9, 10, "Izmir (dotless I) before İnan (dotted İ) in Turkish"},
        {"tr_TR", kLast, 22, 3, "Celik among the C in Turkish"},
        {"de_DE", kFull, 19, 20, "Émile Zola before Zoe Young: É among the E"},
        {"sv_SE", kFull, 19, 20, "É among the E in Swedish too"},
        {"de_DE", kFull, 3, 21, "Bob Zander before Ünal Uysal: Ü among the U"},
        {"de_DE", kFull, 21, 20, "Ünal Uysal before Zoe Young"},
    };
    // The scope is declared inside the loop, so every case starts from its own locale and the C
    // locale is back after the last one.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ": " + c.why);
        ListLocaleScope scope{QLocale(QString::fromLatin1(c.locale))};
        const ContactList list = buildContactListFor(mixedBook(), QString(), QString(), c.order);
        // Every row must survive the build, including row 23 with all names empty.
        ASSERT_EQ(list.size(), mixedBook().size());
        const qsizetype before = position(list, c.before);
        const qsizetype after = position(list, c.after);
        EXPECT_LT(before, after) << captionsOf(list, c.order).join(" | ").toStdString();
    }
}

// Checks neighbours only, which is enough because a sorted list needs each pair in order; numeric
// mode is on so "Agent 2" compares below "Agent 10" as the list does.
TEST(ListOrder, AgreesWithQCollatorOfTheLanguage)
{
    // The keys are ICU's own; neighbours must compare as QCollator compares them.
    for (const char *name : {"de_DE", "sv_SE", "tr_TR", "en_US", "ru_RU"}) {
        SCOPED_TRACE(name);
        const QLocale locale{QString::fromLatin1(name)};
        ListLocaleScope scope(locale);
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        const ContactList list =
            buildContactListFor(mixedBook(), QString(), QString(), SortOrder::FullName);
        // A result of 0 is allowed because rows such as "anna meyer" and "Anna Meyer" compare
        // equal here and are ordered by contact number instead.
        for (qsizetype i = 1; i < list.size(); ++i)
            EXPECT_LE(collator.compare(list[i - 1].fullName.trimmed(), list[i].fullName.trimmed()),
                      0)
                << list[i - 1].fullName.toStdString() << " / " << list[i].fullName.toStdString();
    }
}

// Both expected lists place "Smith", which has no first name, among the S, and "Émile" between B
// and S rather than after Z.
TEST(ListOrder, EnglishWhenNoLanguageIsChosen)
{
    // The C locale is English collation, not code points: é next to e, lower case with
    // upper case, and a name without a first name among its letter.
    ListLocaleScope scope{QLocale::c()};
    const QVector<NameRow> rows = {
        {1, "Zoe", "", "Young"}, {2, "Émile", "", "Zola"}, {3, "", "", "Smith"},
        {4, "anna", "", "Berg"}, {5, "Bob", "", "Adams"},
    };
    EXPECT_EQ(captionsOf(buildContactListFor(rows, QString(), QString(), SortOrder::FullName),
                         SortOrder::FullName),
              (QStringList{"anna Berg", "Bob Adams", "Émile Zola", "Smith", "Zoe Young"}));
    EXPECT_EQ(captionsOf(buildContactListFor(rows, QString(), QString(), SortOrder::LastName),
                         SortOrder::LastName),
              (QStringList{"Adams, Bob", "Berg, anna", "Smith", "Young, Zoe", "Zola, Émile"}));
}

// Every row differs from the others only in letter case, so under case-insensitive collation all
// 300 tie and only the id can order them: id 2 is "anna Meyer", id 3 "Anna MEYER", id 6 "anna
// MEYER".
TEST(ListOrder, SameOrderAtEveryLoad)
{
    // Rows in any arrival order give one order: the ties are broken, not left to the sort.
    ListLocaleScope scope{QLocale(QStringLiteral("de_DE"))};
    QVector<NameRow> rows;
    for (int i = 1; i <= 300; ++i)
        rows.append(NameRow{i, i % 2 ? "Anna" : "anna", "", i % 3 ? "Meyer" : "MEYER", QString()});
    for (SortOrder order : {SortOrder::FullName, SortOrder::LastName}) {
        const ContactList list = buildContactListFor(rows, QString(), QString(), order);
        // The first build must already give ids 1, 2, 3 … in order.
        for (qsizetype i = 0; i < list.size(); ++i)
            ASSERT_EQ(list[i].id, i + 1);
        ContactList shuffled = list;
        // Reversing gives the sort the opposite arrival order; if ties were left to the sort, the
        // ids would come back in a different order.
        std::reverse(shuffled.begin(), shuffled.end());
        // Re-sorts with the function that matches the order under test.
        order == SortOrder::FullName ? sortByFullName(shuffled) : sortByLastName(shuffled);
        for (qsizetype i = 0; i < shuffled.size(); ++i)
            ASSERT_EQ(shuffled[i].id, i + 1);
    }
}

TEST(ListOrder, EachNameIsUnderTheLetterOfItsFirstCharacter)
{
    struct Case {
        const char *caption;
        char letter;
    } cases[] = {
        {"Ångström", 'A'},  {"Äpfel", 'A'},       {"Àlex", 'A'},
        {"Ábel", 'A'},      {"Æsa", 'A'},         {"Çelik", 'C'},
        {"Łukasz", 'L'},    {"Øyvind", 'O'},      {"ßen", 'S'},
        {"İpek", 'I'},      {"ılık", 'I'},        {"Ẽdgar", 'E'},
        {"Œuvre", 'O'},     {"zoe", 'Z'},         {"Zoe", 'Z'},
        {" Smith", 'S'},    {"Smith, John", 'S'}, {"3M", '#'},
        {"(Unnamed)", '#'}, {"'t Hooft", '#'},    {"Ωμέγα", '#'},
        {"Яна", '#'},       {"山田", '#'},        {"😀 Smiley", '#'},
        {"", '#'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(listLetter(QString::fromUtf8(c.caption)), QLatin1Char(c.letter));
    }
}

using ListLetterCorpus = StoreFixture;

TEST_F(ListLetterCorpus, EveryContactOfTheCorpusIsUnderExactlyOneButton)
{
    const QString corpus = QStringLiteral(PENNACARD_CORPUS_DIR "/vcard");
    // The corpus is optional; without it the test is skipped, not failed.
    if (!QDir(corpus).exists())
        GTEST_SKIP() << "corpus folder not found: " << corpus.toStdString();
    QStringList files;
    QDirIterator it(corpus, {"*.vcf", "*.vcard", "*.VCF"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorted so the files are read in the same order on every run.
    files.sort();
    const VCardReadResult read = readVCardFiles(files);
    // More than 100 contacts makes sure the corpus was actually read before the per-button checks
    // mean anything.
    ASSERT_GT(read.contacts.size(), 100);
    QVector<BookEntry> books;
    ASSERT_TRUE(store.loadBooks(&books));
    // All contacts go into the first book the store lists.
    ASSERT_TRUE(store.addContacts(books.first().id, read.contacts));

    // The 27 buttons: A to Z and '#'.
    QStringList letters;
    for (char l = 'A'; l <= 'Z'; ++l)
        letters << QString(QLatin1Char(l));
    letters << QStringLiteral("#");
    for (const char *language : {"en_US", "de_DE", "tr_TR"}) {
        ListLocaleScope scope{QLocale(QString::fromLatin1(language))};
        for (SortOrder order : {SortOrder::FullName, SortOrder::LastName}) {
            SCOPED_TRACE(std::string(language) +
                         (order == SortOrder::FullName ? " full name" : " last name"));
            bool ok = false;
            // An empty letter loads the whole book, the reference each button's share is checked
            // against.
            const ContactList whole =
                loadContactList(store, books.first().id, QString(), QString(), order, &ok);
            ASSERT_TRUE(ok);
            // Nothing may be lost between reading the files and loading the list.
            ASSERT_EQ(whole.size(), read.contacts.size());
            // Maps each contact id to the first button it was found under; a second button fails
            // the first check, and a contact of the whole list under no button fails the second,
            // so together each contact is under exactly one.
            QHash<qint64, QString> foundUnder;
            for (const QString &letter : letters) {
                const ContactList under =
                    loadContactList(store, books.first().id, letter, QString(), order, &ok);
                ASSERT_TRUE(ok);
                for (const ContactListEntry &e : under) {
                    EXPECT_FALSE(foundUnder.contains(e.id))
                        << entryCaption(e, order).toStdString() << " under "
                        << foundUnder.value(e.id).toStdString() << " and " << letter.toStdString();
                    foundUnder.insert(e.id, letter);
                }
            }
            for (const ContactListEntry &e : whole)
                EXPECT_TRUE(foundUnder.contains(e.id))
                    << entryCaption(e, order).toStdString() << " is under no button";
        }
    }
}
