// Free-text birthdays: parsing under the regional formats people have, and the age.
#include "FuzzCommon.h"
#include "contact/Birthday.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks one of eight regional short-date formats, the empty one among them; the
    // remaining bytes are the birthday text.
    static const char *const formats[] = {"",           "dd/MM/yyyy", "M/d/yy",     "yyyy-MM-dd",
                                          "dd.MM.yyyy", "d. M. yyyy", "yyyy/MM/dd", "MM-dd-yy"};
    BirthdayContext ctx;
    // A fixed clock, the last second of a leap day, so each run computes ages against the same
    // moment and meets the February 29 edge.
    ctx.now = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59));
    ctx.regionalShortDateFormat = QString::fromLatin1(formats[data[0] % 8]);
    const QString text = QString::fromUtf8(fuzzBytes(data + 1, size - 1));

    QDate date;
    if (parseBirthday(text, ctx, &date))
        FUZZ_CHECK(date.isValid());
    if (const auto age = ageFor(text, ctx))
        FUZZ_CHECK(*age >= 0 && *age < 10000);
    // Called only to see that they survive any text; their results are not checked.
    stripOrdinalSuffixes(text);
    monthFromName(text);
    int y = 0, m = 0, d = 0;
    if (parseMonthNameDate(text, 2024, &y, &m, &d))
        FUZZ_CHECK(m >= 1 && m <= 12 && d >= 1 && d <= 31);
    if (parseNumericDate(text, QLatin1Char('/'), 0, 1, 2, &y, &m, &d))
        FUZZ_CHECK(m >= 1 && m <= 12 && d >= 1 && d <= 31 && y >= 1800 && y <= 9999);
    return 0;
}
