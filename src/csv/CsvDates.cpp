/*
 * Turns the date text of a cell into a CsvDate and writes it back as ISO text. readCsvDate tries
 * fixed forms in turn, puts the captured numbers in year, month and day order, then lets isRealDay
 * refuse any impossible day. normalisedCsvDate chains reading and writing.
 */
#include "csv/CsvDates.h"

#include <QDate>
#include <QRegularExpression>

namespace
{

// Years 1 to 999 are refused, so "0092-02-20" fails. A date without its year is checked against
// 2000, so "--02-29" passes.
bool isRealDay(const CsvDate &d)
{
    // 2000 is a leap year: 29 February is a day of a date without its year.
    return QDate(d.year == 0 ? 2000 : d.year, d.month, d.day).isValid() &&
           (d.year == 0 || d.year >= 1000);
}

} // namespace

bool readCsvDate(const QString &text, CsvDate *date)
{
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression yearless(QStringLiteral("^--(\\d{2})-?(\\d{2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    static const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QString t = text.trimmed();
    CsvDate d;
    QRegularExpressionMatch m;
    // The compact form captures in iso's order, so one assignment serves both: "19920220" gives
    // 1992, 2, 20.
    if ((m = iso.match(t)).hasMatch() || (m = compact.match(t)).hasMatch()) {
        d = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    } else if ((m = yearless.match(t)).hasMatch()) {
        d = {0, m.captured(1).toInt(), m.captured(2).toInt()};
    } else if ((m = dotted.match(t)).hasMatch()) {
        d = {m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()};
    } else if ((m = slashed.match(t)).hasMatch()) {
        // "20/02/1992" gives first 20, which is over 12, so the day is 20 and the month 2.
        // "03/04/1990" reaches the final branch and fails.
        const int first = m.captured(1).toInt();
        const int second = m.captured(2).toInt();
        // Only a number over 12, or the same number twice, says which is the day.
        if (first > 12 && second <= 12)
            d = {m.captured(3).toInt(), second, first};
        else if (second > 12 && first <= 12)
            d = {m.captured(3).toInt(), first, second};
        else if (first == second)
            d = {m.captured(3).toInt(), first, first};
        else
            return false;
    } else {
        return false;
    }
    // The patterns only bound digit counts, so "2023-13-40" matches iso and is refused here.
    if (!isRealDay(d))
        return false;
    // A null date only tests whether the text reads.
    if (date)
        *date = d;
    return true;
}

QString isoCsvDate(const CsvDate &date)
{
    const QString monthDay = QStringLiteral("%1-%2")
                                 .arg(date.month, 2, 10, QLatin1Char('0'))
                                 .arg(date.day, 2, 10, QLatin1Char('0'));
    return date.year == 0
               ? QStringLiteral("--") + monthDay
               : QStringLiteral("%1-%2").arg(date.year, 4, 10, QLatin1Char('0')).arg(monthDay);
}

QString normalisedCsvDate(const QString &text)
{
    CsvDate date;
    // Text that does not read comes back untrimmed, exactly as given.
    return readCsvDate(text, &date) ? isoCsvDate(date) : text;
}
