/*
 * Converts card value text between the forms the fields show and the forms the writers emit.
 * Birthdays move between vCard's stored dates, year-less forms and typed text. Field values lose
 * edge padding, leading '=' and doubled blanks, and full names are joined from their parts.
 * normalizeVCardBirthday works on values read from a card. cardBirthdayValue works on text typed
 * into the birthday field: it tries year-less forms, then stored dates, then the free-text parser,
 * and finally keeps the text. The functions share no state.
 */
#include "contact/CardText.h"

#include "common/SimdScan.h"
#include "common/TextUtil.h"
#include "contact/Birthday.h"
#include "contact/ExtraProperties.h"

#include <QDateTime>

QString normalizeVCardBirthday(const QString &value, const QString &omitYear)
{
    QString v = trimControlChars(value);
    // A date-time such as "1984-12-12T08:00:00" keeps only its date; t > 0 means a value starting
    // with 'T' stays whole.
    const qsizetype t = v.indexOf(u'T');
    if (t > 0)
        v.truncate(t);
    // Only ASCII 0-9 count, because isDigit also accepts digits of other scripts and the unicode
    // check turns them away; an empty piece is no number.
    auto digits = [](QStringView s) {
        for (QChar c : s)
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        return !s.isEmpty();
    };
    QString year, month, day;
    // For year-less values, "--0315" gains its dash and becomes "--03-15". Any other value after
    // "--" is returned as it stands, with no range check.
    if (v.startsWith(QLatin1StringView("--"))) {
        const QStringView rest = QStringView(v).sliced(2);
        if (rest.size() == 4 && digits(rest))
            return QLatin1StringView("--") + rest.first(2).toString() + u'-' +
                   rest.sliced(2).toString();
        if (rest.size() == 5 && rest[2] == u'-' && digits(rest.first(2)) && digits(rest.sliced(3)))
            return v;
        return v;
    }
    if (v.size() == 8 && digits(v)) {
        year = v.first(4);
        month = v.sliced(4, 2);
        day = v.sliced(6, 2);
    } else if (v.size() == 10 && v[4] == u'-' && v[7] == u'-' && digits(QStringView(v).first(4)) &&
               digits(QStringView(v).sliced(5, 2)) && digits(QStringView(v).sliced(8, 2))) {
        year = v.first(4);
        month = v.sliced(5, 2);
        day = v.sliced(8, 2);
    } else {
        return v;
    }
    // "1604-03-15", or "19800315" with omitYear "1980", becomes "--03-15". Any other year keeps
    // the value in the form it came in, compact or dashed.
    if (year == QLatin1StringView("1604") || (!omitYear.isEmpty() && year == omitYear.trimmed()))
        return QLatin1StringView("--") + month + u'-' + day;
    return v;
}

QString cleanVCardValue(const QString &value)
{
    // Runs on every field of every card: views until something must change.
    qsizetype b = 0, e = value.size();
    // Trims codes 0 to 32 at both ends, then each leading '=' with the blanks after it, so "  =
    // Anna  Maria " is scanned as "Anna  Maria".
    while (b < e && value[b].unicode() <= 32)
        ++b;
    while (e > b && value[e - 1].unicode() <= 32)
        --e;
    QStringView v = QStringView(value).sliced(b, e - b);
    while (!v.isEmpty() && v.front() == u'=') {
        v = v.sliced(1);
        while (!v.isEmpty() && v.front().unicode() <= 32)
            v = v.sliced(1);
    }
    bool doubleBlank = false;
    const char16_t *s = reinterpret_cast<const char16_t *>(v.data());
    const qsizetype n = v.size();
    for (qsizetype i = findFirstOf(s, 0, n, u' ', u' ', u' '); i + 1 < n && !doubleBlank;
         i = findFirstOf(s, i + 1, n, u' ', u' ', u' '))
        doubleBlank = s[i + 1] == u' ';
    // When no space follows a space, no new string is built: the input itself comes back if
    // nothing was trimmed (equal sizes), else a copy of the view.
    if (!doubleBlank)
        return v.size() == value.size() ? value : v.toString();
    QString out(n, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = d;
    // Copies each character but drops any space that follows a written space, so "Anna   Maria"
    // becomes "Anna Maria"; only U+0020 collapses, and tabs stay.
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u' ' && d > begin && d[-1] == u' ')
            continue;
        *d++ = s[i];
    }
    out.truncate(d - begin);
    return out;
}

QString composeFullName(const QString &first, const QString &middle, const QString &last)
{
    QString out;
    // Each part is cleaned before it is joined, so blank parts leave no edge or doubled blanks:
    // ("Anna", " ", "Meier") gives "Anna Meier".
    for (const QString *part : {&first, &middle, &last}) {
        const QString p = cleanVCardValue(*part);
        if (p.isEmpty())
            continue;
        if (!out.isEmpty())
            out += u' ';
        out += p;
    }
    return out;
}

namespace
{

// "yyyyMMdd" or "yyyy-MM-dd"; invalid for anything else.
QDate storedFormDate(QStringView text)
{
    const bool compact = text.size() == 8;
    if (!compact && !(text.size() == 10 && text[4] == u'-' && text[7] == u'-'))
        return QDate();
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, compact ? 4 : 5, compact ? 6 : 8};
    const int lengths[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k) {
        for (int i = starts[k]; i < starts[k] + lengths[k]; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return QDate();
            parts[k] = parts[k] * 10 + (c - u'0');
        }
    }
    // QDate rejects impossible days, so "19840230" gives an invalid date and cardBirthdayValue
    // moves on to the free-text parser.
    return QDate(parts[0], parts[1], parts[2]);
}

} // namespace

QString cardBirthdayValue(const QString &field, bool version4, bool *isText)
{
    // *isText stays false for every date result and turns true only on the fall-through to plain
    // text.
    if (isText)
        *isText = false;
    int month = 0, day = 0;
    QDate date;
    // Year-less text is tried first: March 15 gives "--0315" for 4.0 and "--03-15" before it.
    if (parseYearlessBirthday(field, &month, &day))
        return QStringLiteral("--%1%2%3")
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(version4 ? QString() : QStringLiteral("-"))
            .arg(day, 2, 10, QLatin1Char('0'));
    // The stored forms of a date ("19841212", "1984-12-12") are read at once.
    if (const QDate stored = storedFormDate(field); stored.isValid())
        return field.size() == 10
                   ? field
                   : field.first(4) + u'-' + field.sliced(4, 2) + u'-' + field.sliced(6, 2);
    // Today only settles a two-digit year; the local clock would cost a look at the
    // time zone for every card written, and a day's difference changes no century.
    if (parseBirthday(field, BirthdayContext{QDateTime::currentDateTimeUtc(), QString()}, &date))
        return date.toString(Qt::ISODate);
    if (isText)
        *isText = true;
    // 4.0 says the text is text; before it, BDAY holds no text value to escape.
    QString text = field;
    // CRLF is replaced first so that it becomes one blank, not two; the value must fit on one line
    // of the card.
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return version4 ? escapeExtraValue(text) : text;
}
