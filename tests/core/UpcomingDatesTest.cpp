// The birthdays and anniversaries coming up: across a year end, 29 February, without a
// year, today; in date order with the age turned.
#include "browse/UpcomingDates.h"
#include "StoreFixture.h"
#include "TestSupport.h"

// Each case gives a month and day and a "today", and expects the first date on or after today with
// that month and day. A 29 February in a year without one falls on the 28th, as the fifth case
// shows. Once that 28th has passed, the next real 29 February in a leap year is taken instead.
TEST(UpcomingDates, NextOccurrence)
{
    const struct {
        int month, day;
        QDate today, expected;
    } cases[] = {
        {12, 18, {2026, 12, 18}, {2026, 12, 18}}, // today
        {12, 19, {2026, 12, 18}, {2026, 12, 19}},
        {1, 2, {2026, 12, 18}, {2027, 1, 2}},     // over the year end
        {12, 17, {2026, 12, 18}, {2027, 12, 17}}, // just gone
        {2, 29, {2027, 2, 1}, {2027, 2, 28}},     // no 29 February in 2027
        {2, 29, {2027, 3, 1}, {2028, 2, 29}},     // a leap year next
        {2, 29, {2028, 2, 29}, {2028, 2, 29}},
        {2, 28, {2027, 2, 28}, {2027, 2, 28}},
    };
    for (const auto &c : cases) {
        // One EXPECT serves every case, so the trace labels a failure with its today and its
        // month-day pair.
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " " + std::to_string(c.month) +
                     "-" + std::to_string(c.day));
        EXPECT_EQ(nextOccurrence(c.month, c.day, c.today), c.expected);
    }
}

// Year 0 in a case marks a date read without a year, as the "--" forms and "March 3rd" give.
// "--0229" passes because some year has that day, while "--02-30" fails because none does. The
// context is built from a fixed moment, not the current time.
TEST(UpcomingDates, AnnualDateForms)
{
    const BirthdayContext ctx{QDateTime(QDate(2026, 12, 18), QTime(12, 0)), QString()};
    const struct {
        const char *text;
        bool ok;
        int year, month, day;
    } cases[] = {
        {"1980-12-20", true, 1980, 12, 20}, {"19960415", true, 1996, 4, 15},
        {"--03-15", true, 0, 3, 15},        {"--0229", true, 0, 2, 29},
        {"March 3rd", true, 0, 3, 3},       {"May 1, 1980", true, 1980, 5, 1},
        {"no date", false, 0, 0, 0},        {"--02-30", false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The -1 presets make a successful read that leaves an output unwritten show up as a
        // mismatch.
        int y = -1, m = -1, d = -1;
        // ASSERT leaves the whole test, so once the success flag disagrees, the later cases go
        // unchecked.
        ASSERT_EQ(readAnnualDate(QString::fromUtf8(c.text), ctx, &y, &m, &d), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::tuple(y, m, d), std::tuple(c.year, c.month, c.day));
        }
    }
}

class UpcomingStore : public StoreFixture
{
protected:
    // The first save stores the name and birthday, and the stored number comes back in no. With
    // extraCard given, the stored Card value is fetched, the extra line is appended and the
    // contact is saved again. This lets a test add a property such as ANNIVERSARY that has no
    // field of its own.
    void add(const char *first, const char *birthday, const QString &extraCard = QString())
    {
        ContactValues v;
        v[InfoType::FirstName] = QString::fromUtf8(first);
        v[InfoType::Birthday] = QString::fromUtf8(birthday);
        qint64 no = 0;
        ASSERT_TRUE(store.saveContact(1, &no, v));
        if (!extraCard.isEmpty()) {
            v = store.contactValues(1, no);
            v[InfoType::Card] += u'\n' + extraCard;
            ASSERT_TRUE(store.saveContact(1, &no, v));
        }
    }
    // Each date becomes "date daysAway name age", with "*" after an anniversary's name and "-" for
    // an unknown age. The helper uses EXPECT because a gtest ASSERT can only return from a void
    // function.
    QStringList upcoming(const QDate &today, int days)
    {
        QVector<UpcomingDate> dates;
        const BirthdayContext ctx{QDateTime(today, QTime(12, 0)), QString()};
        EXPECT_TRUE(upcomingDates(store, 1, days, ctx, &dates)) << store.lastError().toStdString();
        QStringList out;
        for (const UpcomingDate &u : dates)
            out.append(QStringLiteral("%1 %2 %3%4 %5")
                           .arg(u.date.toString(Qt::ISODate))
                           .arg(u.daysAway)
                           .arg(u.name)
                           .arg(u.kind == UpcomingDate::Kind::Anniversary ? "*" : "")
                           .arg(u.age ? QString::number(*u.age) : QStringLiteral("-")));
        return out;
    }
};

// With today 2026-12-18 and 30 days: Today turns 36 at 0 days and the 2010 anniversary turns 16 at
// 2 days. Future's year lies ahead of its date and Newyear has no year, so both show no age. Gone
// passed yesterday and next falls a year on, outside the window. Nodate has no birthday, and
// Leap's February is out of range.
TEST_F(UpcomingStore, TheNextDaysInDateOrderWithTheAgeTurned)
{
    makeBooks(1);
    add("Today", "1990-12-18");
    add("Newyear", "--01-01");
    add("Leap", "2000-02-29");
    add("Gone", "1970-12-17");
    add("Nodate", "");
    add("Wed", "", QStringLiteral("ANNIVERSARY:20101220"));
    add("Future", "2030-12-24");
    EXPECT_EQ(upcoming({2026, 12, 18}, 30),
              QStringList({"2026-12-18 0 Today 36", "2026-12-20 2 Wed* 16", "2026-12-24 6 Future -",
                           "2027-01-01 14 Newyear -"}));
    // A window of 0 days keeps only dates that fall on today itself.
    EXPECT_EQ(upcoming({2026, 12, 18}, 0), QStringList({"2026-12-18 0 Today 36"}));
    // 2027 has no 29 February, so Leap falls on the 28th, 1 day away, at 2027 - 2000 = 27.
    EXPECT_EQ(upcoming({2027, 2, 27}, 2), QStringList({"2027-02-28 1 Leap 27"}));
    // In leap year 2028 the 29th itself comes, 1 day after the 28th, at age 28.
    EXPECT_EQ(upcoming({2028, 2, 28}, 1), QStringList({"2028-02-29 1 Leap 28"}));

    // A contact in the trash has no birthday coming.
    ASSERT_TRUE(store.trashContacts(1, {1}));
    // With contact 1 in the trash, today's window, which held Today's birthday, comes back empty.
    EXPECT_EQ(upcoming({2026, 12, 18}, 0), QStringList());
}
