#pragma once
// Reads a free-text birthday as a date and computes the age shown beside it.
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// What the parser needs from the outside world, fixed by tests.
struct BirthdayContext {
    QDateTime now;                   // current local date and time
    QString regionalShortDateFormat; // QLocale-style, e.g. "dd/MM/yyyy" or "M/d/yy"; empty: none
};

// The birthday text as a date: the regional format first, then the common written
// forms. Any text is safe; false when no form reads it as a real calendar date.
bool parseBirthday(const QString &text, const BirthdayContext &ctx, QDate *date);

// Drops "st", "nd", "rd", "th" (any case) right after a digit: "March 3rd" -> "March 3".
QString stripOrdinalSuffixes(const QString &text);

// 1 to 12 for an English month name or abbreviation (any case), else 0.
int monthFromName(const QString &text);

// "May 1, 1980", "1 May 80", "July 4" (current year). Checks the day range, not the calendar.
bool parseMonthNameDate(const QString &s, int currentYear, int *y, int *m, int *d);

// Three numbers split at `sep`; positions count the pieces from 0. Two-digit years map to
// 1950-2049. Checks month, day and year ranges (1800-9999), not the calendar.
bool parseNumericDate(const QString &s, QChar sep, int dayPos, int monthPos, int yearPos, int *y,
                      int *m, int *d);

// A birthday written without a year: "--03-15" and "--0315" (vCard's forms), "15 March",
// "March 15th".
// True with the month and day when the text names a real day of some year (29 February
// included) and no year.
bool parseYearlessBirthday(const QString &text, int *month, int *day);

// A day of the year without its year, the way the locale writes dates: "April 12",
// "12. April", "12 de abril".
QString dayAndMonthText(const QLocale &locale, int month, int day);

// Days from `today` to the next time the day comes round (0 on the day itself). A 29
// February birthday falls on 1 March in the years without one.
int daysUntilBirthday(int month, int day, const QDate &today);

// Whole years of 365.25 days from the birthday's midnight to now; nullopt when the text
// is no date, has no year, or the date lies in the future.
std::optional<int> ageFor(const QString &birthdayText, const BirthdayContext &ctx);
