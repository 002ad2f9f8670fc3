#pragma once
// Dates in the CSV files of other programs: read only where the written form leaves
// no doubt which number is the day, and written in the form the receiving program reads.
#include <QString>

// A day of the calendar; year 0 when the date has none.
struct CsvDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The date a birthday or anniversary cell holds, when its form says it plainly:
// "1992-02-20", "--02-20", "19920220", "23.4.1968" (a dotted date puts the day first
// wherever it is written), "20/02/1992" or "2/20/1992" (one number over 12 says which
// is the day), "03/03/1990". False for "03/04/1990", whose day depends on who typed it,
// for a two-digit year, and for anything that is no real day.
bool readCsvDate(const QString &text, CsvDate *date);

// "1992-02-20", or "--02-20" without a year.
QString isoCsvDate(const CsvDate &date);
// The text as an ISO date when readCsvDate reads it, else as it stands.
QString normalisedCsvDate(const QString &text);
