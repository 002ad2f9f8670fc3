/*
 * Reads birthday text typed in many forms into a QDate, reads birthdays without a year, and works
 * out their display, the days left until the next one and an age. parseBirthday guards
 * parseAnyForm, which strips ordinal suffixes, then tries the regional short date format, a month
 * name, five numeric orders, eight digits and a lone year; the first form to give a valid date
 * wins. BirthdayContext supplies the current moment and the regional format.
 */
#include "contact/Birthday.h"

#include "common/TextUtil.h"

#include <QList>
#include <QStringView>

#include <array>
#include <new>

namespace
{

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

QStringView trimmedView(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

// A whole number of ASCII digits, blanks around it allowed; no sign. `digits` receives
// the number of digits written, which the regional year window needs.
bool toWholeNumber(QStringView text, int *value, int *digits = nullptr)
{
    const QStringView s = trimmedView(text);
    if (s.isEmpty())
        return false;
    // qint64 and the cap keep any accepted value inside int: "1234567890" fails at its tenth
    // digit, and a blank inside the number fails too.
    qint64 v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
        if (v > 999999999)
            return false;
    }
    *value = int(v);
    // Digits are counted as written, so "080" counts three and is not taken as a two-digit year.
    if (digits)
        *digits = int(s.size());
    return true;
}

// The fixed forms' reading of a one- or two-digit year.
int fixedCentury(int year)
{
    // E.g. 49 gives 2049, 50 gives 1950, 7 gives 2007; 100 and above stay.
    if (year >= 100)
        return year;
    return year >= 50 ? 1900 + year : 2000 + year;
}

// A date of the calendar in years 1 to 9999 (what a stored birthday can mean).
bool makeDate(int y, int m, int d, QDate *date)
{
    // QDate takes years beyond this range; isValid then rejects days such as 31 April.
    if (y < 1 || y > 9999)
        return false;
    const QDate q(y, m, d);
    if (!q.isValid())
        return false;
    *date = q;
    return true;
}

// The order of day, month and year and the separator of a short date format.
struct RegionalFormat {
    // Fields in the format's order: "dd.MM.yyyy" gives d, M, y with the separator ".".
    std::array<char, 3> order{};
    QChar separator;
    // Set when the separator also follows the last field, as in "yyyy. MM. dd.", whose dates end
    // with a dot.
    bool trailingSeparator = false;
    bool valid = false;
};

RegionalFormat regionalFormat(const QString &format)
{
    RegionalFormat f;
    int fields = 0;
    bool afterLastField = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') { // quoted literal text: no field in it
            const qsizetype close = format.indexOf(u'\'', i + 1);
            if (close < 0)
                return f;
            i = close + 1;
            continue;
        }
        if (c.isLetter()) {
            qsizetype run = 1;
            while (i + run < format.size() && format[i + run] == c)
                ++run;
            char field = 0;
            // One or two d or M are numbers; "MMM" or "dddd" would be names and end the reading,
            // while y may repeat any number of times.
            if (c == u'd' && run <= 2)
                field = 'd';
            else if (c == u'M' && run <= 2)
                field = 'M';
            else if (c == u'y')
                field = 'y';
            // Month or day names, eras and the like are not read here.
            if (!field || fields == 3)
                return f;
            // A field given twice, as in "dd/MM/dd", makes the format unusable.
            for (int k = 0; k < fields; ++k)
                if (f.order[size_t(k)] == field)
                    return f;
            f.order[size_t(fields++)] = field;
            afterLastField = fields == 3;
            i += run;
            continue;
        }
        if (!isBlank(c)) {
            // The first other character outside quotes becomes the separator; later different ones
            // are not used.
            if (f.separator.isNull())
                f.separator = c;
            if (afterLastField && c == f.separator)
                f.trailingSeparator = true;
        }
        ++i;
    }
    f.valid = fields == 3 && !f.separator.isNull();
    return f;
}

// Reads s by the regional short date format: three numbers in its order, or day and month
// of the current year where the year comes last. Years of one or two digits fall in the
// hundred years that begin 50 years before now.
bool parseRegional(const QString &s, const BirthdayContext &ctx, QDate *date)
{
    const RegionalFormat f = regionalFormat(ctx.regionalShortDateFormat);
    if (!f.valid)
        return false;
    QList<QStringView> pieces = QStringView(s).split(f.separator);
    // "1980. 12. 25." splits into four pieces, the last one empty, which is dropped here.
    if (f.trailingSeparator && pieces.size() > 1 && trimmedView(pieces.last()).isEmpty())
        pieces.removeLast();
    const int currentYear = ctx.now.date().year();
    int d = 0, m = 0, y = 0;
    if (pieces.size() == 3) {
        for (size_t k = 0; k < 3; ++k) {
            int value = 0;
            int digits = 0;
            if (!toWholeNumber(pieces[qsizetype(k)], &value, &digits))
                return false;
            switch (f.order[k]) {
            case 'd':
                d = value;
                break;
            case 'M':
                m = value;
                break;
            default:
                y = value;
                if (digits <= 2) {
                    const int base = currentYear - 50;
                    // The window starts at base's hundred: in 2024, base is 1974, so 80 gives
                    // 1980, and 10 gives 1910, moved to 2010; two digits cover 1974 to 2073.
                    y = base - base % 100 + value;
                    if (y < base)
                        y += 100;
                }
            }
        }
    } else if (pieces.size() == 2 && f.order[2] == 'y') {
        // Two pieces are day and month only when the format ends with the year: "25.12" under
        // "dd.MM.yyyy" is 25 December of this year.
        for (size_t k = 0; k < 2; ++k) {
            int value = 0;
            if (!toWholeNumber(pieces[qsizetype(k)], &value))
                return false;
            (f.order[k] == 'd' ? d : m) = value;
        }
        y = currentYear;
    } else {
        return false;
    }
    // makeDate decides whether the day exists, e.g. 30 February fails.
    return makeDate(y, m, d, date);
}

bool parseEightDigits(const QString &s, QDate *date)
{
    // "19801225" reads as 25 December 1980; only a leading 1 or 2 starts a year.
    if (s.size() != 8 || (s[0] != u'1' && s[0] != u'2'))
        return false;
    int y = 0, m = 0, d = 0;
    const QStringView v(s);
    if (!toWholeNumber(v.mid(0, 4), &y) || !toWholeNumber(v.mid(4, 2), &m) ||
        !toWholeNumber(v.mid(6, 2), &d))
        return false;
    if (y < 1800 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    return makeDate(y, m, d, date);
}

bool parseYearOnly(const QString &s, QDate *date)
{
    if (s.size() != 4 || (s[0] != u'1' && s[0] != u'2'))
        return false;
    int y = 0;
    if (!toWholeNumber(s, &y) || y < 1800 || y > 9999)
        return false;
    // "1980" becomes 1 January 1980.
    return makeDate(y, 1, 1, date);
}

bool parseAnyForm(const QString &text, const BirthdayContext &ctx, QDate *date)
{
    // Suffixes go first, so "25th December 1980" is read as "25 December 1980".
    const QString s = trimControlChars(stripOrdinalSuffixes(text));
    if (s.isEmpty())
        return false;

    // The regional format comes first, so the user's own order settles a text such as "03/04/1980"
    // that fits two forms.
    if (parseRegional(s, ctx, date))
        return true;

    int y = 0, m = 0, d = 0;
    if (parseMonthNameDate(s, ctx.now.date().year(), &y, &m, &d) && makeDate(y, m, d, date))
        return true;

    // Each numeric form: when the "/" reading passes its checks it is the only one tried.
    const auto numeric = [&](QChar sep, QChar alt, int dayPos, int monthPos, int yearPos) {
        if (parseNumericDate(s, sep, dayPos, monthPos, yearPos, &y, &m, &d))
            return makeDate(y, m, d, date);
        if (!alt.isNull() && parseNumericDate(s, alt, dayPos, monthPos, yearPos, &y, &m, &d))
            return makeDate(y, m, d, date);
        return false;
    };
    // Month first comes before day first: "03/04/1980" left to these readings is 4 March, while
    // "25/12/1980" fails as month first and is read as 25 December. "1980-12-25" fails both dash
    // readings, since 1980 is no month or day, before the year-first order takes it.
    if (numeric(u'/', u'-', 1, 0, 2)        // 12/25/1980, 12-25-1980
        || numeric(u'/', u'-', 0, 1, 2)     // 25/12/1980, 25-12-1980
        || numeric(u'.', QChar(), 0, 1, 2)  // 25.12.1980
        || numeric(u'-', QChar(), 2, 1, 0)  // 1980-12-25
        || numeric(u'/', QChar(), 2, 1, 0)) // 1980/12/25
        return true;

    return parseEightDigits(s, date) || parseYearOnly(s, date);
}

} // namespace

// Drops st, nd, rd or th where the pair directly follows a digit: "December 1st, 2020" becomes
// "December 1, 2020".
QString stripOrdinalSuffixes(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && i + 1 < n && text[i - 1] >= u'0' && text[i - 1] <= u'9') {
            // The | 0x20 folds ASCII capitals to small letters, so "1ST" counts too; the ASCII
            // test keeps other characters from matching after the fold.
            const char16_t a = text[i].toLatin1() | 0x20;
            const char16_t b = text[i + 1].toLatin1() | 0x20;
            const bool ascii = text[i].unicode() < 0x80 && text[i + 1].unicode() < 0x80;
            if (ascii && ((a == u's' && b == u't') || (a == u'n' && b == u'd') ||
                          (a == u'r' && b == u'd') || (a == u't' && b == u'h'))) {
                ++i; // both letters dropped
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

int monthFromName(const QString &text)
{
    static const struct {
        const char *word;
        int month;
    } words[] = {
        {"january", 1},   {"jan", 1},   {"february", 2},  {"feb", 2},      {"march", 3},
        {"mar", 3},       {"april", 4}, {"apr", 4},       {"may", 5},      {"june", 6},
        {"jun", 6},       {"july", 7},  {"jul", 7},       {"august", 8},   {"aug", 8},
        {"september", 9}, {"sep", 9},   {"sept", 9},      {"october", 10}, {"oct", 10},
        {"november", 11}, {"nov", 11},  {"december", 12}, {"dec", 12},
    };
    const QStringView t = trimmedView(text);
    // No name is longer than "september", nine letters, so longer text is rejected without a copy.
    if (t.size() > 9)
        return 0;
    QString lowered = t.toString();
    // Only ASCII letters are lowered, so "MAR" and "Mar" both give 3.
    for (QChar &c : lowered)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    for (const auto &w : words)
        if (lowered == QLatin1String(w.word))
            return w.month;
    return 0;
}

// Splits s at blanks, commas, dashes, slashes and dots into at most three tokens, skipping empty
// ones between adjacent breaks, so "March 3, 1980" gives three.
bool parseMonthNameDate(const QString &s, int currentYear, int *y, int *m, int *d)
{
    QList<QStringView> tokens;
    qsizetype start = 0;
    const auto isBreak = [](QChar c) {
        return isBlank(c) || c == u',' || c == u'-' || c == u'/' || c == u'.';
    };
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || isBreak(s[i])) {
            if (i > start) {
                tokens.append(QStringView(s).mid(start, i - start));
                if (tokens.size() > 3)
                    return false; // "Monday, March 3, 1980" is not read
            }
            start = i + 1;
        }
    }
    if (tokens.size() < 2)
        return false;

    qsizetype monthAt = -1;
    int month = 0;
    // The first token that names a month is the month; the others must be numbers.
    for (qsizetype i = 0; i < tokens.size() && monthAt < 0; ++i) {
        month = monthFromName(tokens[i].toString());
        if (month > 0)
            monthAt = i;
    }
    if (monthAt < 0)
        return false;

    int day = 0;
    int year = currentYear;
    if (tokens.size() == 2) {
        // With two tokens the year stays currentYear: "Dec 25" is 25 December of that year.
        if (!toWholeNumber(tokens[monthAt == 0 ? 1 : 0], &day))
            return false;
    } else {
        // Month first puts the day then the year after it ("March 3 1980"); month second or third
        // puts the day first and the year in the remaining place.
        const qsizetype dayAt = monthAt == 0 ? 1 : 0;
        const qsizetype yearAt = monthAt == 2 ? 1 : 2;
        if (!toWholeNumber(tokens[dayAt], &day) || !toWholeNumber(tokens[yearAt], &year))
            return false;
        // "3 Mar 80" thus reads as 3 March 1980.
        if (day >= 1 && day <= 31)
            year = fixedCentury(year);
    }
    // Only the day's bound is checked here; the callers test the whole date.
    if (day < 1 || day > 31)
        return false;
    *y = year;
    *m = month;
    *d = day;
    return true;
}

bool parseNumericDate(const QString &s, QChar sep, int dayPos, int monthPos, int yearPos, int *y,
                      int *m, int *d)
{
    // Exactly two separators, so the split yields three pieces and positions 0 to 2 are in range.
    if (s.count(sep) != 2)
        return false;
    const QList<QStringView> pieces = QStringView(s).split(sep);
    int day = 0, month = 0, year = 0;
    if (!toWholeNumber(pieces[dayPos], &day) || !toWholeNumber(pieces[monthPos], &month) ||
        !toWholeNumber(pieces[yearPos], &year))
        return false;
    // Two-digit years are widened before the range check, so "25.12.80" passes as 1980, while 980
    // stays and fails.
    year = fixedCentury(year);
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1800 || year > 9999)
        return false;
    *y = year;
    *m = month;
    *d = day;
    return true;
}

// date may be null to test the text only; on failure it is left unchanged.
bool parseBirthday(const QString &text, const BirthdayContext &ctx, QDate *date)
{
    // Nothing the user types may break the panel: any failure is simply no date.
    try {
        QDate parsed;
        if (!parseAnyForm(text, ctx, &parsed))
            return false;
        if (date)
            *date = parsed;
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool parseYearlessBirthday(const QString &text, int *month, int *day)
{
    const QString s = trimControlChars(stripOrdinalSuffixes(text));
    int m = 0, d = 0;
    // "--12-25" gives month 12 and day 25.
    if (s.size() == 7 && s.startsWith(QLatin1String("--")) && s[4] == u'-') {
        const QStringView v(s);
        if (!toWholeNumber(v.mid(2, 2), &m) || !toWholeNumber(v.mid(5, 2), &d))
            return false;
    } else if (s.size() == 6 && s.startsWith(QLatin1String("--"))) { // vCard 4.0's "--MMDD"
        const QStringView v(s);
        if (!toWholeNumber(v.mid(2, 2), &m) || !toWholeNumber(v.mid(4, 2), &d))
            return false;
    } else {
        // Day and month names only: two words, one of them a month.
        int y = 0;
        const QList<QStringView> words = QStringView(s).split(u' ', Qt::SkipEmptyParts);
        // The y filled here is unused. Words split on spaces only, so "25 December" passes and
        // "25-December" does not.
        if (words.size() != 2 || !parseMonthNameDate(s, 2000, &y, &m, &d))
            return false;
    }
    // 2000 is a leap year, so 29 February counts as a day that exists.
    if (!QDate(2000, m, d).isValid())
        return false;
    if (month)
        *month = m;
    if (day)
        *day = d;
    return true;
}

QString dayAndMonthText(const QLocale &locale, int month, int day)
{
    // The locale's long date, cut from its first day or month field to its last: what
    // lies between ("d. MMMM", "d 'de' MMMM") stays, the weekday and the year go.
    // Letters stuck to the last field belong to it (Hungarian "d.", Chinese "d日").
    const QString format = locale.dateFormat(QLocale::LongFormat);
    qsizetype from = -1;
    qsizetype to = -1;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') { // a quoted literal
            const qsizetype close = format.indexOf(u'\'', i + 1);
            i = close < 0 ? format.size() : close + 1;
            continue;
        }
        qsizetype run = i;
        while (run < format.size() && format.at(run) == c)
            ++run;
        const bool dayOrMonth = (c == u'd' && run - i <= 2) || c == u'M';
        if (dayOrMonth) {
            if (from < 0)
                from = i;
            to = run;
        }
        i = run;
    }
    QString dayMonth = QStringLiteral("d MMMM");
    if (from >= 0) {
        // Extends over letters and marks stuck to the last field; stops at a space, comma, quote
        // or another d, M or y.
        while (to < format.size() && !format.at(to).isSpace() && format.at(to) != u',' &&
               format.at(to) != u'\'' && !QStringLiteral("dMy").contains(format.at(to)))
            ++to;
        // E.g. "dddd, d MMMM yyyy" skips the four-letter weekday and cuts "d MMMM"; "yyyy. MMMM
        // d." cuts "MMMM d.".
        const QString cut = format.mid(from, to - from);
        if (cut.contains(u'd') && cut.contains(u'M'))
            dayMonth = cut;
    }
    return locale.toString(QDate(2000, month, day), dayMonth);
}

int daysUntilBirthday(int month, int day, const QDate &today)
{
    // A day missing from that year, such as 29 February outside leap years, falls on 1 March.
    const auto inYear = [month, day](int year) {
        const QDate date(year, month, day);
        return date.isValid() ? date : QDate(year, 3, 1);
    };
    QDate next = inYear(today.year());
    // A birthday today gives 0. E.g. 29 February seen on 2 March 2023: 1 March 2023 has passed, so
    // 29 February 2024 is next, 364 days away.
    if (next < today)
        next = inYear(today.year() + 1);
    return int(today.daysTo(next));
}

std::optional<int> ageFor(const QString &birthdayText, const BirthdayContext &ctx)
{
    QDate born;
    // Yearless text is refused first, since parseBirthday would read "25 December" as a date in
    // the current year.
    if (!ctx.now.isValid() || parseYearlessBirthday(birthdayText, nullptr, nullptr) ||
        !parseBirthday(birthdayText, ctx, &born))
        return std::nullopt;
    // Wall-clock time from the birthday's midnight, so a daylight-saving change does not
    // move the hour at which the age turns.
    constexpr qint64 msPerDay = 86400000;
    // E.g. born 25 December 1980, at midnight of 25 December 2024 the days are 16071, and 16071 ×
    // 4 / 1461 is exactly 44; a day earlier it gives 43.
    const qint64 elapsed =
        born.daysTo(ctx.now.date()) * msPerDay + ctx.now.time().msecsSinceStartOfDay();
    if (elapsed < 0)
        return std::nullopt;
    // 365.25 days = 1461 quarter days.
    return int(elapsed * 4 / (1461 * msPerDay));
}
