// The contact list: display names, letter and search filters, sort order and captions.
#include "browse/ContactList.h"
#include "TestSupport.h"
#include "browse/TextFolding.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace
{

// Shorthands for the two orders; each test uses them both to sort the list and to choose the
// caption form.
constexpr SortOrder kFull = SortOrder::FullName;
constexpr SortOrder kLast = SortOrder::LastName;

// The fifth member of every NameRow built here is left as an empty string; only the number and the
// three names vary.
NameRow row(qint64 no, const QString &first, const QString &middle, const QString &last)
{
    return NameRow{no, first, middle, last, QString()};
}

// The captions of the list in display order, as the view shows them.
QStringList captions(const ContactList &list, SortOrder order)
{
    // The order given only picks the caption form; the order of the list itself comes from the
    // filter used to build it.
    QStringList out;
    for (const ContactListEntry &r : list)
        out << entryCaption(r, order);
    return out;
}

// Contact numbers in list order, so a test can check which row ended where without relying on
// captions, which can repeat or fall back to "(Unnamed)".
QStringList numbers(const ContactList &list)
{
    QStringList out;
    for (const ContactListEntry &r : list)
        out << QString::number(r.id);
    return out;
}

// A small book that covers the awkward names.
const QVector<NameRow> &sampleBook()
{
    // Built once and shared; a test that needs more rows copies it first, as OddSearchTextsAreSafe
    // does. The numbers are not in name order, so the numbers() checks show the sort.
    static const QVector<NameRow> rows = {
        row(1, "", "", "Smith"),          // only a last name
        row(2, "", "", ""),               // no name at all
        row(3, "John", "", "Smith"),      //
        row(4, "José", "", "Alvarez"),    //
        row(5, "JOSÉ", "", "BLANCO"),     //
        row(6, "Hans", "", "Straße"),     //
        row(7, "Zoe", "", "Young"),       //
        row(8, "Émile", "", "Zola"),      //
        row(9, "3M", "", "Support"),      //
        row(10, "Mary", "Ann", "Miller"), //
        row(11, "mike", "", ""),          // lower-case first letter
        row(12, "Anna", "Q", ""),         // first and middle only
    };
    return rows;
}

} // namespace

// Each part is trimmed and blank parts are dropped. The organisation is used only when all three
// names are blank, so {"", "", "Meier", "3M"} gives "Meier". When everything is blank, including
// tabs and spaces, the result is "(Unnamed)".
TEST(ContactList, composeDisplayName)
{
    // Never a blank at either end or two together; a company's card by its organisation.
    struct Case {
        const char *first, *middle, *last, *organization, *expected;
    } cases[] = {
        {"John", "", "Smith", "", "John Smith"},
        {"John", "Q", "Smith", "", "John Q Smith"},
        {"", "", "Smith", "", "Smith"},
        {"John", "", "", "", "John"},
        {"", "", "", "", "(Unnamed)"},
        {" ", "\t", " ", "", "(Unnamed)"},
        {"", "Q", "", "", "Q"},
        {" Ann ", "", " Lee", "", "Ann Lee"},
        {"", "", "", " 3M ", "3M"},
        {"", "", "Meier", "3M", "Meier"},
    };
    for (const Case &c : cases) {
        // The '|' separators make blank and whitespace parts visible in a failure message.
        SCOPED_TRACE(std::string(c.first) + "|" + c.middle + "|" + c.last + "|" + c.organization);
        EXPECT_EQ(composeDisplayName(QString::fromUtf8(c.first), QString::fromUtf8(c.middle),
                                     QString::fromUtf8(c.last), QString::fromUtf8(c.organization)),
                  QString::fromUtf8(c.expected));
    }
}

// Besides case and marks, the table fixes some expansions: ß and ẞ to ss, Æ to ae, Œ to oe, Þ to
// th, ﬃ to ffi, dotted İ and dotless ı to i. Greek final ς becomes σ. In Cyrillic, Ё loses its
// mark but Й, Ї and Ў keep theirs. A mark written as a separate combining character is removed as
// well.
TEST(ContactList, FoldingRemovesMarksAndCaseInEveryScript)
{
    struct Case {
        const char *text, *folded;
    } cases[] = {
        {"ÀÁÂÃÄÅĄĂ àáâãäåąă", "aaaaaaaa aaaaaaaa"},
        {"Nguyễn Thị Hồng Đào", "nguyen thi hong dao"},
        {"Γιώργος Αθηνά Ϊ", "γιωργοσ αθηνα ι"}, // tonos, dialytika, final sigma
        {"Ёлка Йошкар Їжак Ўладзімір", "елка йошкар їжак ўладзімір"},
        {"Łódź Ærø Œuvre Øst Þór", "lodz aero oeuvre ost thor"},
        {"İstanbul ılık", "istanbul ilik"},
        {"Straße ẞ", "strasse ss"},
        {"e\u0301cole", "ecole"}, // a mark written apart
        {"日本 太郎 😀 ﬃ", "日本 太郎 😀 ffi"},
        {"가나 אָב", "가나 אָב"}, // other scripts keep their marks
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing std::string values makes gtest print the UTF-8 text of both sides when a case
        // fails.
        EXPECT_EQ(foldForSearch(QString::fromUtf8(c.text)).toStdString(), std::string(c.folded));
    }
}

// Both sides are folded, so a capital or an accent on either side does not matter ("Jose Blanco"
// finds "JOSÉ"). "strase" fails because Straße folds to "strasse". A part longer than the text is
// never found.
TEST(ContactList, containsFolded)
{
    struct Case {
        const char *text, *part;
        bool expected;
    } cases[] = {
        {"José Alvarez", "jose", true},
        {"JOSÉ BLANCO", "jose", true},
        {"Jose Blanco", "JOSÉ", true},
        {"Hans Straße", "strasse", true}, // full upper-case mapping: ß is SS
        {"Hans Straße", "STRASSE", true},
        {"Hans Strasse", "straße", true},
        {"Hans Straße", "strase", false}, // ß is two letters, as in its language
        {"Émile Zola", "emile", true},
        {"Łukasz", "lukasz", true},
        {"İlker", "ilker", true},
        {"John Smith", "john smith", true},
        {"John Smith", "jon", false},
        {" Smith", "smith", true},
        {"(Unnamed)", "unnamed", true},
        {"日本 太郎", "太郎", true},
        {"😀 Smiley", "😀", true},
        {"Anne", "Anne Smith", false},
        {"Ωmega", "ωMEGA", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.part);
        EXPECT_EQ(containsFolded(QString::fromUtf8(c.text), QString::fromUtf8(c.part)), c.expected);
    }
}

// Only fullName is set; the other members are left default.
TEST(ContactList, SortFollowsEnglishCollationByDefault)
{
    ContactList list;
    for (const char *name : {"Émile Zola", "zoe", "Zoe", "anna", " Smith", "Anna", "3M Support",
                             "Ann", "(Unnamed)", "[x]", "b"})
        list.append(ContactListEntry{QString::fromUtf8(name), {}, {}, {}});
    // Sorts in place. The result is upper-cased before comparing, so the anna/Anna and zoe/Zoe
    // ties pass whichever of each pair comes first.
    sortByFullName(list);
    QStringList order;
    for (const ContactListEntry &r : list)
        order << r.fullName.toUpper();
    // Punctuation < digits < letters; É with E; a leading blank is not looked at; a
    // prefix first; anna and Anna tie (and keep their contact numbers' order).
    EXPECT_EQ(order, (QStringList{"(UNNAMED)", "[X]", "3M SUPPORT", "ANN", "ANNA", "ANNA", "B",
                                  "ÉMILE ZOLA", " SMITH", "ZOE", "ZOE"}));
}

// Only lastName, the third member, is set. The expected order puts the empty name first and a
// prefix before any longer name that starts with it, ignoring case: "ab" comes before "abcc", and
// "abcc" before "Abcd".
TEST(ContactList, SortWithLongCommonPrefixesAndShortKeys)
{
    ContactList list;
    for (const char *name : {"Abcdefgh", "abcdefg", "ABCDEFGA", "ab", "a", "", "Abcd", "abcc"})
        list.append(ContactListEntry{{}, {}, QString::fromUtf8(name), {}});
    // Sorts in place by lastName.
    sortByLastName(list);
    QStringList order;
    for (const ContactListEntry &r : list)
        order << r.lastName;
    EXPECT_EQ(order,
              (QStringList{"", "a", "ab", "abcc", "Abcd", "abcdefg", "ABCDEFGA", "Abcdefgh"}));
}

// A default filter has no letter and no search text. The captions come out in full-name order
// without setting sortOrder, which LastNameOrderAndCaptions has to set.
TEST(ContactList, BuildWithoutFilters)
{
    ListFilter filter;
    const ContactList list = buildContactList(sampleBook(), filter);
    // Nothing is dropped: row 2, with no name at all, is listed as "(Unnamed)".
    ASSERT_EQ(list.size(), sampleBook().size());
    EXPECT_EQ(captions(list, kFull),
              (QStringList{"(Unnamed)", "3M Support", "Anna Q", "Émile Zola", "Hans Straße",
                           "John Smith", "José Alvarez", "JOSÉ BLANCO", "Mary Ann Miller", "mike",
                           "Smith", "Zoe Young"}));
    // Ties the captions back to rows. For example, "Smith" is row 1 with only a last name, and
    // "mike" is row 11, sorted among the M names despite its lower-case initial.
    EXPECT_EQ(numbers(list),
              (QStringList{"2", "9", "12", "8", "6", "3", "4", "5", "10", "11", "1", "7"}));
}

TEST(ContactList, LastNameOrderAndCaptions)
{
    ListFilter filter;
    // Both the sort and the captions below use the last-name-first form; rows without a last name
    // fall back to their shown name.
    filter.sortOrder = kLast;
    const ContactList list = buildContactList(sampleBook(), filter);
    // A contact without a last name sorts by the name shown; Smith before Smith, John.
    EXPECT_EQ(captions(list, kLast),
              (QStringList{"(Unnamed)", "Alvarez, José", "Anna Q", "BLANCO, JOSÉ", "mike",
                           "Miller, Mary Ann", "Smith", "Smith, John", "Straße, Hans",
                           "Support, 3M", "Young, Zoe", "Zola, Émile"}));
}

// lastNameFirst is built from trimmed parts: "Last, First Middle", or "First Middle" when there is
// no last name. A blank-only last name counts as none.
TEST(ContactList, LastFirstFormTrimsEachName)
{
    struct Case {
        const char *first, *middle, *last, *expected;
    } cases[] = {
        {"John", "", "Smith", "Smith, John"},
        {" John ", " Q ", " Smith ", "Smith, John Q"},
        {"", "", "Smith", "Smith"},
        {"", "", " Smith ", "Smith"},
        {"Anna", "Q", "", "Anna Q"},
        {" Anna ", " Q ", "", "Anna Q"},
        {"", "Q", "", "Q"},
        {"", "", "", ""},
        {"", "", " ", ""},
        {"", "Q", "Smith", "Smith, Q"}, // never a doubled blank
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + "|" + c.middle + "|" + c.last);
        ListFilter filter;
        const ContactList list =
            buildContactList({row(1, QString::fromUtf8(c.first), QString::fromUtf8(c.middle),
                                  QString::fromUtf8(c.last))},
                             filter);
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].lastNameFirst, QString::fromUtf8(c.expected));
        // lastName stays exactly as given, untrimmed; only the composed form is trimmed.
        EXPECT_EQ(list[0].lastName, QString::fromUtf8(c.last));
    }
}

// The members are fullName, lastNameFirst, lastName and id. A lastNameFirst made only of blanks
// counts as missing.
TEST(ContactList, CaptionFallsBackToUnnamed)
{
    // Without a last-name-first form (a company's card) the shown name serves both orders.
    const ContactListEntry company{QStringLiteral("3M"), QStringLiteral(" \t"), QString(), 1};
    EXPECT_EQ(entryCaption(company, kFull), QStringLiteral("3M"));
    EXPECT_EQ(entryCaption(company, kLast), QStringLiteral("3M"));
    const ContactListEntry blank{QStringLiteral(" "), QStringLiteral(" \t"), QString(), 2};
    // When fullName is blank as well, the caption is the placeholder in either order.
    EXPECT_EQ(entryCaption(blank, kLast), QStringLiteral("(Unnamed)"));
}

// The letter is matched against the initial of the caption in the chosen order, so "Hans Straße"
// counts under S only in last-name order. "#" takes initials that are not letters. Letter and
// search text must both match. The search splits into words that may match different fields, but
// never the "(Unnamed)" placeholder.
TEST(ContactList, LetterAndSearchFilters)
{
    struct Case {
        const char *name;
        SortOrder order;
        const char *letter;
        const char *search;
        QStringList expected; // contact numbers in display order
    } cases[] = {
        // " Smith" begins with a blank in full-name order: its first letter counts.
        {"S in full-name order", kFull, "S", "", {"1"}},
        {"S in last-name order", kLast, "S", "", {"1", "3", "6", "9"}},
        {"J in full-name order", kFull, "J", "", {"3", "4", "5"}},
        {"M takes lower-case mike", kFull, "M", "", {"10", "11"}},
        {"an accented initial is under its letter", kFull, "E", "", {"8"}},
        {"Z in last-name order", kLast, "Z", "", {"8"}},
        {"# takes digits and punctuation", kFull, "#", "", {"2", "9"}},
        {"# in last-name order", kLast, "#", "", {"2"}},
        {"jose finds both", kFull, "", "jose", {"4", "5"}},
        {"strasse finds Straße", kFull, "", "strasse", {"6"}},
        {"the caption as the list shows it finds", kLast, "", "Smith, John", {"3"}},
        {"words in any order, across fields", kFull, "", "john smith", {"3"}},
        {"every word must be found", kFull, "", "john zola", {}},
        {"the placeholder of a nameless contact is no value", kFull, "", "unnamed", {}},
        {"letter and search combine", kLast, "S", "john", {"3"}},
        {"no match", kFull, "", "xyz", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListFilter filter;
        filter.sortOrder = c.order;
        filter.letter = QString::fromUtf8(c.letter);
        filter.searchText = QString::fromUtf8(c.search);
        // Each case uses a fresh filter; otherwise a letter left in lastLetter from the case
        // before could switch this one off.
        EXPECT_EQ(numbers(buildContactList(sampleBook(), filter)), c.expected);
    }
}

// buildContactList updates the filter it is given. When letter equals lastLetter, both are cleared
// and the whole book is shown. Otherwise lastLetter takes the new letter. M matches Mary Ann
// Miller and mike; J matches John, José and JOSÉ.
TEST(ContactList, SameLetterTwiceSwitchesTheFilterOff)
{
    ListFilter filter;
    const qsizetype all = sampleBook().size();

    filter.letter = "M";
    EXPECT_EQ(buildContactList(sampleBook(), filter).size(), 2);
    EXPECT_EQ(filter.letter, "M");
    EXPECT_EQ(filter.lastLetter, "M");

    filter.letter = "M"; // the same button again
    EXPECT_EQ(buildContactList(sampleBook(), filter).size(), all);
    EXPECT_TRUE(filter.letter.isEmpty());
    EXPECT_TRUE(filter.lastLetter.isEmpty());

    filter.letter = "M";
    EXPECT_EQ(buildContactList(sampleBook(), filter).size(), 2);
    filter.letter = "J"; // another letter moves the filter
    EXPECT_EQ(buildContactList(sampleBook(), filter).size(), 3);
    EXPECT_EQ(filter.lastLetter, "J");

    // A reload after deletes empties lastLetter first: the letter stays in force.
    filter.lastLetter.clear();
    EXPECT_EQ(buildContactList(sampleBook(), filter).size(), 3);
    EXPECT_EQ(filter.letter, "J");

    // Any other reload keeps lastLetter and so switches the letter off.
    EXPECT_EQ(buildContactList(sampleBook(), filter).size(), all);
    // The build before used J with lastLetter still J, so it counted as a second press and cleared
    // both.
    EXPECT_TRUE(filter.letter.isEmpty());

    // Without a letter before, nothing changes.
    EXPECT_EQ(buildContactList(sampleBook(), filter).size(), all);
    EXPECT_TRUE(filter.letter.isEmpty());
    EXPECT_TRUE(filter.lastLetter.isEmpty());
}

// An empty book with a search text gives an empty list, not a failure.
TEST(ContactList, EmptyBook)
{
    ListFilter filter;
    filter.searchText = "a";
    EXPECT_TRUE(buildContactList({}, filter).isEmpty());
}

// The searches cover a very long text, an emoji, a lone combining mark, Hebrew, a lone high
// surrogate and a NUL. The check is one-way: no entry has to be returned, but each one returned
// must contain the text by containsFolded.
TEST(ContactList, OddSearchTextsAreSafe)
{
    const QString searches[] = {
        QString(10000, QChar(u'x')), QStringLiteral("😀"),
        QStringLiteral("e\u0301"), // combining accent
        QStringLiteral("שלום"),
        QString(QChar(0xD800)), // a lone surrogate
        QString(QChar(0)),
    };
    QVector<NameRow> rows = sampleBook();
    // Rows 20 and 21 put a combining mark, Hebrew and a lone low surrogate into stored names, so
    // odd text appears on both sides of the match.
    rows.append(row(20, QStringLiteral("Rene\u0301"), "", QStringLiteral("שלום")));
    rows.append(row(21, QStringLiteral("😀"), QString(QChar(0xDC00)), ""));
    for (const QString &s : searches) {
        SCOPED_TRACE(s.left(20).toStdString());
        ListFilter filter;
        filter.searchText = s;
        const ContactList list = buildContactList(rows, filter);
        for (const ContactListEntry &r : list)
            EXPECT_TRUE(containsFolded(r.fullName, s));
    }
}

// The digits are grouped by the locale's separator: commas for US English and for the C locale,
// dots for German. Counts under 1000 have none.
TEST(ContactList, FormatCountGroupsDigits)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(formatCount(0, us), "0");
    EXPECT_EQ(formatCount(999, us), "999");
    EXPECT_EQ(formatCount(1234567, us), "1,234,567");
    EXPECT_EQ(formatCount(1234567, QLocale(QLocale::German, QLocale::Germany)), "1.234.567");
    EXPECT_EQ(formatCount(1234567, QLocale::c()), "1,234,567");
}
