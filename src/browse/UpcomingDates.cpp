/*
 * Lists the birthdays and anniversaries of a book that fall within a given number of days.
 * upcomingDates asks the store for each contact's dates: a birthday comes as its value, an
 * anniversary is taken out of the stored card text. Each is parsed by readAnnualDate and moved to
 * its next occurrence on or after today by nextOccurrence. The hits are then named and ordered by
 * the book's full-name list, and contacts that list does not hold are dropped. weekdayDateText
 * formats a date in the locale's long format without its year.
 */
#include "browse/UpcomingDates.h"

#include "browse/ContactListLoad.h"
#include "browse/NameCollation.h"
#include "contact/ExtraProperties.h"
#include "store/ContactStore.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace
{

// The anniversary of a stored card: vCard 4.0's ANNIVERSARY, else the X-ANNIVERSARY
// that Evolution and KDE write into 3.0 cards.
QString anniversaryOf(const QString &storedCard)
{
    // An ANNIVERSARY anywhere in the card wins. The first X-ANNIVERSARY is kept only as a
    // fallback.
    QString fallback;
    for (QStringView line : QStringView(storedCard).split(u'\n')) {
        const qsizetype tab = line.indexOf(u'\t');
        const qsizetype colon = line.indexOf(u':');
        // A property stored behind a field ("Field<TAB>PROP:value") is read from after the tab,
        // but only when the tab comes before the colon, so a tab inside a value leaves the line
        // whole.
        if (tab >= 0 && (colon < 0 || tab < colon))
            line = line.mid(tab + 1);
        // A cheap substring test, so that only likely lines are parsed.
        if (!line.contains(QLatin1StringView("ANNIVERSARY"), Qt::CaseInsensitive))
            continue;
        ExtraProperty p;
        if (!parseExtraProperty(line, &p))
            continue;
        if (p.isNamed(QLatin1StringView("ANNIVERSARY")))
            return p.value.trimmed();
        if (p.isNamed(QLatin1StringView("X-ANNIVERSARY")) && fallback.isEmpty())
            fallback = p.value.trimmed();
    }
    return fallback;
}

} // namespace

QDate nextOccurrence(int month, int day, const QDate &today)
{
    const auto inYear = [month, day](int year) {
        const QDate date(year, month, day);
        // A day the year lacks moves back one day: February 29 falls on February 28 in a year that
        // has no leap day.
        return date.isValid() ? date : QDate(year, month, day - 1);
    };
    QDate next = inYear(today.year());
    // Today itself counts, at 0 days away. For example, with today December 30, January 2 of this
    // year lies behind, so next year's January 2 is taken, 3 days away.
    if (next < today)
        next = inYear(today.year() + 1);
    return next;
}

QString weekdayDateText(const QLocale &locale, const QDate &date)
{
    // The locale's long format without the year and the separators around it.
    static const QRegularExpression year(QStringLiteral("[\\s,./]*y+[\\s,./]*$|^y+[\\s,./]*"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Cuts a leading or trailing year and its separators, so "dddd, MMMM d, yyyy" becomes "dddd,
    // MMMM d". If a year is still left in the middle, or nothing is left, the full long format is
    // used with its year.
    format.remove(year);
    if (!format.contains(QLatin1Char('y')) && !format.trimmed().isEmpty())
        return locale.toString(date, format.trimmed());
    return locale.toString(date, QLocale::LongFormat);
}

bool readAnnualDate(const QString &text, const BirthdayContext &ctx, int *year, int *month,
                    int *day)
{
    const QString s = text.trimmed();
    // A date without a year gives year 0, which later means no age is shown.
    if (parseYearlessBirthday(s, month, day)) {
        *year = 0;
        return true;
    }
    // vCard's basic form, which no person types and the birthday field does not read.
    QDate date = QDate::fromString(s.left(8), QStringLiteral("yyyyMMdd"));
    if (!date.isValid())
        date = QDate::fromString(s.left(10), Qt::ISODate);
    if (!date.isValid() && !parseBirthday(s, ctx, &date))
        return false;
    *year = date.year();
    *month = date.month();
    *day = date.day();
    return true;
}

bool upcomingDates(ContactStore &store, qint64 bookId, int days, const BirthdayContext &ctx,
                   QVector<UpcomingDate> *dates)
{
    dates->clear();
    const QDate today = ctx.now.date();
    QVector<UpcomingDate> found;
    auto consider = [&](qint64 contactNo, UpcomingDate::Kind kind, const QString &text) {
        int y = 0, m = 0, d = 0;
        // Empty or unreadable values are skipped silently. With `days` 0, only today's dates are
        // kept.
        if (text.isEmpty() || !readAnnualDate(text, ctx, &y, &m, &d))
            return;
        const QDate next = nextOccurrence(m, d, today);
        const int away = int(today.daysTo(next));
        if (away > days)
            return;
        UpcomingDate u;
        u.kind = kind;
        u.contactNo = contactNo;
        u.date = next;
        u.daysAway = away;
        // A year in the future (a typo, or a date not yet reached) turns no age.
        if (y > 0 && y <= next.year())
            u.age = next.year() - y;
        found.append(u);
    };
    const bool read =
        store.datesOfContacts(bookId, [&](qint64 contactNo, bool isCard, const QString &value) {
            if (isCard)
                consider(contactNo, UpcomingDate::Kind::Anniversary, anniversaryOf(value));
            else
                consider(contactNo, UpcomingDate::Kind::Birthday, value);
        });
    // A store failure fails the whole call, with `dates` already cleared.
    if (!read)
        return false;
    // With nothing found, the list is not loaded at all.
    if (found.isEmpty())
        return true;
    // The names as the list shows them (and only contacts the list shows).
    bool ok = false;
    // The whole book: no letter, no search and the default group filter.
    const ContactList list =
        loadContactList(store, bookId, QString(), nullptr, SortOrder::FullName, &ok);
    if (!ok)
        return false;
    QHash<qint64, qsizetype> position;
    for (qsizetype i = 0; i < list.size(); ++i)
        position.insert(list.at(i).id, i);
    QVector<std::pair<qsizetype, UpcomingDate>> shown;
    for (UpcomingDate &u : found) {
        const auto at = position.constFind(u.contactNo);
        if (at == position.cend())
            continue;
        u.name = list.at(*at).fullName;
        shown.append({*at, std::move(u)});
    }
    // By date; on one day in the list's order, a birthday before an anniversary.
    std::sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) {
        if (a.second.daysAway != b.second.daysAway)
            return a.second.daysAway < b.second.daysAway;
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.kind < b.second.kind;
    });
    // The list positions served only the sorting and are dropped here.
    for (auto &s : shown)
        dates->append(std::move(s.second));
    return true;
}
