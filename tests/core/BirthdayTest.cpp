// Birthday parsing under fixed "now" and regional formats, and the 365.25-day age.
#include "contact/Birthday.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

// gtest uses this overload when printing a QDate, so a failed comparison shows the ISO date, or
// "no date" for an invalid one.
static void PrintTo(const QDate &d, std::ostream *os)
{
    *os << (d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string("no date"));
}

namespace
{

// Every case is measured against this moment unless it sets its own. On 10 March 2026 a May
// birthday has not yet come, so "May 1st, 1980" gives 45, not 46.
const QDateTime kNow(QDate(2026, 3, 10), QTime(10, 0));
// The default regional short format, day first.
const char *const kDayFirst = "dd/MM/yyyy";

// Stands for "no age shown" wherever an age is compared. ageFor's empty result is mapped to it
// with value_or.
constexpr int kHidden = -1;

// One row of ParseAndAge: an input, the date it must give and the age ageFor must report under the
// row's moment and regional format.
struct BirthdayCase {
    const char *text;
    // An invalid QDate here means parsing must fail.
    QDate expected;       // invalid: no date
    // Dates in the future expect kHidden, such as "12/25/49" read as 2049 or regional "1/1/75"
    // read as 2075. So do texts without a year.
    int age = kHidden;    // the age shown, or kHidden
    // The moment the age is measured at, and where the year comes from for texts that have none.
    QDateTime now = kNow; //
    // The regional short date format. With an empty one only the fixed forms apply, so "3/10" then
    // gives no date and "1/1/75" takes the fixed forms' 1975.
    const char *format = kDayFirst;
};

// An invalid QDate, which the loop reads as "this text must not parse".
QDate noDate()
{
    return QDate();
}

// A local date and time to the minute, for the cases placed just before and exactly on an age
// boundary.
QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

} // namespace

TEST(Birthday, ParseAndAge)
{
    // A worked boundary: from 1 January 2000 at midnight, 365.25 days is 365 days and 6 hours.
    // Because 2000 has 366 days, that ends on 31 December 2000 at 06:00, and 05:59 still gives 0.
    // From 15 June 1990, 36 × 365.25 = 13149 days, which is exactly the span to 15 June 2026 with
    // its nine leap days, so the age turns at that midnight. A three-digit "075" is year 75 as
    // written, aged 2026 − 75 = 1951.
    const BirthdayCase cases[] = {
        // Nothing to read.
        {"", noDate()},
        {"   \t ", noDate()},
        // Month names, ordinals and token counts.
        {"1st of May 1980", noDate()},
        {"May 1st, 1980", QDate(1980, 5, 1), 45},
        {"1 May 1980", QDate(1980, 5, 1), 45},
        {"march 3RD, 1980", QDate(1980, 3, 3), 46},
        {"Sept 9 1999", QDate(1999, 9, 9), 26},
        {"SEPT 9 1999", QDate(1999, 9, 9), 26},
        {"9-sep-99", QDate(1999, 9, 9), 26},
        {"3 Mar 80", QDate(1980, 3, 3), 46},
        {"3 Mar 07", QDate(2007, 3, 3), 19},
        {"1980 Dec 25", noDate()}, // month second: day is token 1, 1980 is no day
        {"25 1980 Dec", QDate(1980, 12, 25), 45},
        {"5 May 1200", QDate(1200, 5, 5), 825},
        {"May 1980", noDate()},
        {"Monday, March 3, 1980", noDate()},
        {"31 April 1980", noDate()},
        {"29 February 2005", noDate()},
        {"29 February 2004", QDate(2004, 2, 29), 22},
        // Numbers in the fixed orders (the day-first region does not take these).
        {"12/25/1980", QDate(1980, 12, 25), 45},
        {"12-25-1980", QDate(1980, 12, 25), 45},
        {"25-12-1980", QDate(1980, 12, 25), 45},
        {"1980-12-25", QDate(1980, 12, 25), 45},
        {"1980/12/25", QDate(1980, 12, 25), 45},
        {"25.12.1980", QDate(1980, 12, 25), 45},
        {"19801225", QDate(1980, 12, 25), 45},
        {" \t12/25/1980\r\n", QDate(1980, 12, 25), 45},
        {"2/30/1980", noDate()},
        {"1//1980", noDate()},
        {"1/2/3/4", noDate()},
        {"1799", noDate()},
        {"17991225", noDate()},
        {"1800", QDate(1800, 1, 1), 226},
        {"20201", noDate()},
        {"2026", QDate(2026, 1, 1), 0},
        {"12/25/49", QDate(2049, 12, 25)}, // a date, but in the future
        // The regional format decides first, so the same digits differ by region.
        {"05/06/1980", QDate(1980, 6, 5), 45, kNow, "dd/MM/yyyy"},
        {"05/06/1980", QDate(1980, 5, 6), 45, kNow, "M/d/yyyy"},
        {"05/06/1980", QDate(1980, 5, 6), 45, kNow, ""},
        {"05/06/1980", QDate(1980, 5, 6), 45, kNow, "dd.MM.yyyy"},
        {"05.06.1980", QDate(1980, 6, 5), 45, kNow, "M/d/yyyy"},
        {"13/05/1980", QDate(1980, 5, 13), 45, kNow, ""},
        // Regional two-digit years: the hundred years from 1976 to 2075.
        {"1/1/76", QDate(1976, 1, 1), 50, kNow, "dd/MM/yy"},
        {"1/1/75", QDate(2075, 1, 1), kHidden, kNow, "dd/MM/yyyy"},
        {"1/1/75", QDate(1975, 1, 1), 51, kNow, ""}, // the fixed forms' window
        {"1/1/075", QDate(75, 1, 1), 1951, kNow, "dd/MM/yyyy"},
        // Regional day and month alone are of the current year.
        {"25/12", QDate(2026, 12, 25), kHidden, kNow, "dd/MM/yyyy"},
        {"10/3", QDate(2026, 3, 10), 0, kNow, "dd/MM/yyyy"},
        {"3/10", QDate(2026, 3, 10), 0, kNow, "M/d/yy"},
        {"3/10", noDate(), kHidden, kNow, ""},
        {"12-25", noDate(), kHidden, kNow, "yyyy-MM-dd"}, // the year is not last there
        {"1980. 12. 25.", QDate(1980, 12, 25), 45, kNow, "yyyy. MM. dd."},
        {"31/04/1980", noDate(), kHidden, kNow, "dd/MM/yyyy"},
        // The age turns every 365.25 days after the birthday's midnight.
        {"15 June 1990", QDate(1990, 6, 15), 35, at(2026, 6, 14, 23, 0)},
        {"15 June 1990", QDate(1990, 6, 15), 36, at(2026, 6, 15, 0, 0)},
        {"1 January 2000", QDate(2000, 1, 1), 0, at(2000, 12, 31, 5, 59)},
        {"1 January 2000", QDate(2000, 1, 1), 1, at(2000, 12, 31, 6, 0)},
        {"29 Feb 2004", QDate(2004, 2, 29), 0, at(2005, 2, 28, 5, 59)},
        {"29 Feb 2004", QDate(2004, 2, 29), 1, at(2005, 2, 28, 6, 0)},
        // A birthday without a year reads as this year's date, and shows no age.
        {"July 4", QDate(2026, 7, 4), kHidden, at(2026, 7, 3, 23, 59)},
        // No year, no age: the panel shows the day and the days to it instead.
        {"July 4", QDate(2026, 7, 4), kHidden, at(2026, 7, 4, 0, 0)},
        {"4 July", QDate(2026, 7, 4), kHidden, at(2026, 7, 4, 12, 0)},
        // Born today: age 0 at any hour.
        {"10 March 2026", QDate(2026, 3, 10), 0, at(2026, 3, 10, 0, 0)},
        {"10 March 2026", QDate(2026, 3, 10), 0, at(2026, 3, 10, 23, 59)},
        {"11 March 2026", QDate(2026, 3, 11), kHidden, at(2026, 3, 10, 23, 59)},
    };
    // Each case reports its text, format and moment, so a failure among the many rows names its
    // row.
    for (const BirthdayCase &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" format \"" + c.format + "\" at " +
                     c.now.toString(Qt::ISODate).toStdString());
        // The same context, moment plus regional format, is given to both parseBirthday and
        // ageFor.
        const BirthdayContext ctx{c.now, QString::fromLatin1(c.format)};
        QDate parsed;
        const bool ok = parseBirthday(QString::fromUtf8(c.text), ctx, &parsed);
        // Success must match whether a date was expected; the date itself is compared only after a
        // success.
        EXPECT_EQ(ok, c.expected.isValid());
        if (ok) {
            EXPECT_EQ(parsed, c.expected);
        }
        // ageFor is given the text rather than the parsed date, so the age check covers parsing
        // too. An empty optional becomes kHidden for the comparison.
        const std::optional<int> age = ageFor(QString::fromUtf8(c.text), ctx);
        EXPECT_EQ(age.value_or(kHidden), c.age);
    }
}

TEST(Birthday, stripOrdinalSuffixes)
{
    // The suffix is st, nd, rd or th in any letter case right after a digit. It is removed even
    // when letters follow ("5thousand") or when it does not fit the number ("1nd"), and only ASCII
    // letters count. Matching looks at the input, so in "21stst" the second "st" follows the
    // letter t and stays.
    const std::pair<const char *, const char *> cases[] = {
        {"1st", "1"},
        {"22ND", "22"},
        {"3Rd", "3"},
        {"March 3rd, 1980", "March 3, 1980"},
        {"5thousand", "5ousand"},
        {"1nd", "1"},
        {"1s", "1s"},       // nothing follows the s
        {"st1", "st1"},     // no digit before
        {"1 st", "1 st"},   // a blank before
        {"21stst", "21st"}, // the second pair follows a letter in the input
        {"4ｔｈ", "4ｔｈ"}, // full-width letters are not the suffix
        {"", ""},
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(stripOrdinalSuffixes(QString::fromUtf8(in)), QString::fromUtf8(out));
    }
}

TEST(Birthday, monthFromName)
{
    // Full English names and three-letter abbreviations, plus "Sept", match in any letter case
    // after blanks are trimmed. Anything else gives 0: a trailing dot, a two-letter prefix, an
    // extra letter or another language's name.
    const std::pair<const char *, int> cases[] = {
        {"January", 1}, {"jan", 1},  {"FEB", 2},  {" march ", 3},   {"Apr", 4},
        {"may", 5},     {"June", 6}, {"jul", 7},  {"AUGUST", 8},    {"sep", 9},
        {"Sept", 9},    {"oct", 10}, {"nov", 11}, {"December", 12}, {"Sept.", 0},
        {"mai", 0},     {"Ju", 0},   {"", 0},     {"januaryy", 0},  {"MAİ", 0},
    };
    for (const auto &[text, month] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(monthFromName(QString::fromUtf8(text)), month);
    }
}

// The three positions are token indexes after splitting at the separator, so "1980-12-25" with
// year 0, month 1 and day 2 reads year first. Only ranges are checked: February 30 passes here and
// is left to the caller.
TEST(Birthday, ParseNumericDateChecksRangesNotTheCalendar)
{
    struct Case {
        const char *text;
        char sep;
        int dayPos, monthPos, yearPos;
        bool ok;
        // Compared only when ok is true.
        int y, m, d;
    } cases[] = {
        {"2/30/1980", '/', 1, 0, 2, true, 1980, 2, 30},
        {"12/25/80", '/', 1, 0, 2, true, 1980, 12, 25},
        {"1/1/00", '/', 1, 0, 2, true, 2000, 1, 1},
        {"1/1/49", '/', 1, 0, 2, true, 2049, 1, 1},
        {"1/1/50", '/', 1, 0, 2, true, 1950, 1, 1},
        {"1/1/1799", '/', 1, 0, 2, false, 0, 0, 0},
        {"1/1/10000", '/', 1, 0, 2, false, 0, 0, 0},
        {"13/1/1980", '/', 1, 0, 2, false, 0, 0, 0},
        {"1/32/1980", '/', 1, 0, 2, false, 0, 0, 0},
        {"1/0/1980", '/', 1, 0, 2, false, 0, 0, 0},
        {"1//1980", '/', 1, 0, 2, false, 0, 0, 0},
        {"1/1/1980/", '/', 1, 0, 2, false, 0, 0, 0},
        {"1/a/1980", '/', 1, 0, 2, false, 0, 0, 0},
        {"1/+1/1980", '/', 1, 0, 2, false, 0, 0, 0},
        {"1980-12-25", '-', 2, 1, 0, true, 1980, 12, 25},
        {"25.12.1980", '.', 0, 1, 2, true, 1980, 12, 25},
        {"99999999999.1.1980", '.', 0, 1, 2, false, 0, 0, 0},
    };
    // Two-digit years map 00–49 to 2000–2049 and 50–99 to 1950–1999. All of these fail: year 1799
    // or 10000, month 13, day 0 or 32, an empty or extra token, a letter, a plus sign, and a day
    // too large for an int.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int y = 0, m = 0, d = 0;
        // ASSERT_EQ ends the whole test at the first wrong result, so the rows after it are not
        // tried.
        ASSERT_EQ(parseNumericDate(QString::fromLatin1(c.text), QLatin1Char(c.sep), c.dayPos,
                                   c.monthPos, c.yearPos, &y, &m, &d),
                  c.ok);
        if (c.ok) {
            EXPECT_EQ(y, c.y);
            EXPECT_EQ(m, c.m);
            EXPECT_EQ(d, c.d);
        }
    }
}

TEST(Birthday, parseMonthNameDate)
{
    struct Case {
        const char *text;
        bool ok;
        int y, m, d;
    } cases[] = {
        {"July 4", true, 2026, 7, 4},
        {"4 July", true, 2026, 7, 4},
        {"May 1980", false, 0, 0, 0},
        {"May 32 1980", false, 0, 0, 0},
        {"May 0 1980", false, 0, 0, 0},
        {"Feb 30 1980", true, 1980, 2, 30}, // the calendar is checked by the caller
        {"1 may may", false, 0, 0, 0},
        {"may", false, 0, 0, 0},
        {"1 2 3", false, 0, 0, 0},
        {"Dec 25, 99", true, 1999, 12, 25},
        {"Dec 25, 100", true, 100, 12, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int y = 0, m = 0, d = 0;
        // The 2026 passed in is the year given to texts without one, as in "July 4". A two-digit
        // 99 becomes 1999 while three digits are taken as written. The day is checked against 1–31
        // but not against the month's length. Texts without exactly one month name and one day
        // fail.
        ASSERT_EQ(parseMonthNameDate(QString::fromLatin1(c.text), 2026, &y, &m, &d), c.ok);
        if (c.ok) {
            EXPECT_EQ(y, c.y);
            EXPECT_EQ(m, c.m);
            EXPECT_EQ(d, c.d);
        }
    }
}

TEST(Birthday, AnyInputIsSafe)
{
    // A fixed seed gives the same random inputs on every run, so a failure can be reproduced.
    QRandomGenerator rng(20260310);
    // Very long repeats, a lone high surrogate, numbers wider than 64 bits, minus signs, non-ASCII
    // digits and an emoji.
    QStringList inputs = {
        QString(1000000, QChar(u'1')),
        QStringLiteral("1/").repeated(300000),
        QStringLiteral("May ").repeated(100000),
        QStringLiteral("1st").repeated(200000),
        QString(QChar(0xD800)) + QStringLiteral("/1/1980"),
        QStringLiteral("99999999999999999999/99999999999999999999/9999999999999"),
        QStringLiteral("-1/-1/-1980"),
        QStringLiteral("١٢/٢٥/١٩٨٠"), // Arabic-Indic digits
        QStringLiteral("😀 May 1980"),
    };
    // Odd rounds draw only ASCII code units, even rounds any UTF-16 code unit including unpaired
    // surrogates. Lengths run from 0 to 39.
    for (int i = 0; i < 200; ++i) {
        QString s;
        const int len = int(rng.bounded(40));
        for (int k = 0; k < len; ++k)
            s += QChar(char16_t(rng.bounded(i % 2 ? 0x80 : 0x10000)));
        inputs << s;
    }
    // Besides real patterns, these include a quoted literal, day and month names, and a lone y.
    const char *formats[] = {"dd/MM/yyyy", "M/d/yy", "", "yyyy-MM-dd", "'x'", "ddd MMM", "y"};
    for (const QString &s : inputs) {
        for (const char *format : formats) {
            const BirthdayContext ctx{kNow, QString::fromLatin1(format)};
            QDate d;
            // Whatever is accepted must be a valid date with a year from 1 to 9999. ageFor's
            // result is discarded; the call only has to return.
            if (parseBirthday(s, ctx, &d)) {
                EXPECT_TRUE(d.isValid());
                EXPECT_GE(d.year(), 1);
                EXPECT_LE(d.year(), 9999);
            }
            (void)ageFor(s, ctx);
        }
    }
}

// A date written in a locale's own short format reads back as that date under it.
TEST(Birthday, RegionalShortFormatsOfRealLocales)
{
    const QLocale locales[] = {
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::English, QLocale::UnitedKingdom),
        QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::French, QLocale::France),
        QLocale(QLocale::Turkish, QLocale::Turkey),
        QLocale(QLocale::Japanese, QLocale::Japan),
        QLocale(QLocale::Hungarian, QLocale::Hungary),
        QLocale(QLocale::Dutch, QLocale::Netherlands),
        QLocale(QLocale::Swedish, QLocale::Sweden),
        QLocale(QLocale::Polish, QLocale::Poland),
    };
    // If a format writes two-digit years, these dates give 80, 01 and 26, which the 1976–2075
    // window turns back into 1980, 2001 and 2026. The last date is one day before kNow.
    const QDate dates[] = {QDate(1980, 12, 25), QDate(2001, 2, 3), QDate(2026, 3, 9)};
    for (const QLocale &locale : locales) {
        // The locale's own short format both writes the text and is what the context offers the
        // parser.
        const QString format = locale.dateFormat(QLocale::ShortFormat);
        const BirthdayContext ctx{kNow, format};
        for (const QDate &date : dates) {
            const QString text = locale.toString(date, format);
            SCOPED_TRACE((locale.name() + QLatin1Char(' ') + format + QLatin1Char(' ') + text)
                             .toStdString());
            QDate parsed;
            EXPECT_TRUE(parseBirthday(text, ctx, &parsed));
            EXPECT_EQ(parsed, date);
        }
    }
}

TEST(Birthday, WithoutAYearTheDayAndNoAge)
{
    struct Case {
        const char *text;
        int month; // 0: not a birthday without a year
        int day;
    };
    // "--MM-DD" needs exactly two month and two day digits, so "--315" fails. February 29 is
    // accepted but 30 is not, nor 31 April. Any year, or a month with no day, means the text is
    // not yearless, and month and day must then be 0.
    const Case cases[] = {
        {"--03-15", 3, 15},     {"15 March", 3, 15},
        {"March 15th", 3, 15},  {" --12-31 ", 12, 31},
        {"29 February", 2, 29}, {"--02-29", 2, 29},
        {"--02-30", 0, 0},      {"--13-01", 0, 0},
        {"31 April", 0, 0},     {"15 March 1980", 0, 0},
        {"1980-03-15", 0, 0},   {"March", 0, 0},
        {"soon", 0, 0},         {"", 0, 0},
        {"--0315", 3, 15},      {"--315", 0, 0},
    };
    const BirthdayContext ctx{kNow, QString::fromLatin1(kDayFirst)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int month = 0;
        int day = 0;
        EXPECT_EQ(parseYearlessBirthday(QString::fromUtf8(c.text), &month, &day), c.month > 0);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
        // No year, no age: "Age: 0" for this year's date was wrong.
        if (c.month > 0) {
            // ageFor must give no value for every yearless text, even though parseBirthday reads
            // such a text as this year's date.
            EXPECT_FALSE(ageFor(QString::fromUtf8(c.text), ctx).has_value());
        }
    }
}

TEST(Birthday, DaysUntilTheNextBirthday)
{
    struct Case {
        QDate today;
        int month;
        int day;
        int days;
    };
    // From 16 March 2026 to 15 March 2027 is 364 days. From 16 March 2027 it is 365, because 29
    // February 2028 falls between. A 29 February birthday in a year without that day counts to 1
    // March, which is 28 days from 1 February 2026. From 1 March 2028 the next is 1 March 2029,
    // 365 days. The day itself counts 0.
    const Case cases[] = {
        {QDate(2026, 3, 10), 3, 15, 5},   {QDate(2026, 3, 15), 3, 15, 0},
        {QDate(2026, 3, 16), 3, 15, 364}, {QDate(2026, 12, 31), 1, 1, 1},
        {QDate(2027, 3, 16), 3, 15, 365}, // 2028 is a leap year
        {QDate(2026, 2, 1), 2, 29, 28},   // 1 March in a year without 29 February
        {QDate(2028, 2, 1), 2, 29, 28},   {QDate(2028, 3, 1), 2, 29, 365},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(daysUntilBirthday(c.month, c.day, c.today), c.days)
            << c.today.toString(Qt::ISODate).toStdString() << " to " << c.month << "-" << c.day;
    }
}

TEST(Birthday, ADayWithoutItsYearIsWrittenTheWayTheLanguageWritesDates)
{
    struct Case {
        const char *locale;
        const char *text; // 12 April
    };
    const Case cases[] = {
        {"en_US", "April 12"},    {"en_GB", "12 April"},    {"de_DE", "12. April"},
        {"fr_FR", "12 avril"},    {"nl_NL", "12 april"},    {"it_IT", "12 aprile"},
        {"es_ES", "12 de abril"}, {"pt_BR", "12 de abril"}, {"tr_TR", "12 Nisan"},
        {"hu_HU", "április 12."}, {"zh_CN", "4月12日"},
    };
    for (const Case &c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        // A mismatch prints the locale's long date format beside it, the pattern each expected
        // text is compared with.
        EXPECT_EQ(dayAndMonthText(locale, 4, 12).toStdString(), c.text)
            << c.locale << ": " << locale.dateFormat(QLocale::LongFormat).toStdString();
    }
}
