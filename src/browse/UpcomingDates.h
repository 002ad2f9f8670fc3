#pragma once
// The birthdays and anniversaries that come round in the next days, for the window's
// "Upcoming Birthdays" and the command line's `birthdays`.
#include "contact/Birthday.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QVector>

#include <optional>

class ContactStore;

struct UpcomingDate {
    enum class Kind { Birthday, Anniversary };
    Kind kind = Kind::Birthday;
    qint64 contactNo = 0;
    QString name;           // as the list shows it
    QDate date;             // the day it comes round
    int daysAway = 0;       // 0 today, 1 tomorrow
    std::optional<int> age; // the years it turns; none without a year
};

// The day a date of the year (a birthday's month and day) next comes round, `today`
// included. 29 February falls on 28 February in the years without one.
QDate nextOccurrence(int month, int day, const QDate &today);

// The month, day and (0 when none) year a birthday or anniversary text names:
// "--03-15", "1980-05-01", "19960415", or any form the birthday field reads.
bool readAnnualDate(const QString &text, const BirthdayContext &ctx, int *year, int *month,
                    int *day);

// A day as the locale writes it with its weekday and without its year: "Friday,
// 18 December", "Freitag, 18. Dezember".
QString weekdayDateText(const QLocale &locale, const QDate &date);

// The contacts of a book whose birthday or anniversary comes round within `days` days
// from ctx.now's date (0: today only), by date, then name. False, with the store's
// lastError, when the store cannot be read.
[[nodiscard]] bool upcomingDates(ContactStore &store, qint64 bookId, int days,
                                 const BirthdayContext &ctx, QVector<UpcomingDate> *dates);
