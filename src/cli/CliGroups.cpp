// The groups and the birthdays coming up, from a terminal.
#include "Cli.h"

int Cli::cmdGroups()
{
    // positional includes the command name itself, so a size of 1 means no arguments.
    if (m_o.positional.size() != 1)
        return fail(ExitUsage, QStringLiteral("groups takes no arguments"));
    // resolveBook returns 0 when it has set m_bookId, and otherwise the exit code to end with.
    if (int rc = resolveBook())
        return rc;
    bool ok = false;
    // The list is loaded here without the --search, --letter or --group that the command line may
    // carry, so every contact of the book is counted.
    const ContactList whole =
        loadContactList(m_store, m_bookId, QString(), nullptr, SortOrder::FullName, &ok);
    if (!ok)
        return storeFailure(QStringLiteral("groups"));
    const GroupCounts counts = countGroups(whole);
    for (const GroupCount &g : counts.groups)
        out() << oneCell(g.name) << '\t' << g.count << '\n';
    return ExitOk;
}

namespace
{

// Only the text output marks an anniversary in the name; the JSON has its own kind field.
QString upcomingName(const UpcomingDate &u)
{
    return u.kind == UpcomingDate::Kind::Anniversary ? u.name + QLatin1String(" (anniversary)")
                                                     : u.name;
}

} // namespace

int Cli::cmdBirthdays()
{
    if (m_o.positional.size() != 1)
        return fail(ExitUsage, QStringLiteral("birthdays takes no arguments"));
    // --format vcard passes parseArgs, so it is refused here.
    if (m_o.format == QLatin1String("vcard"))
        return fail(ExitUsage, QStringLiteral("birthdays takes --format text or json"));
    if (m_o.allBooks && m_o.bookId != 0)
        return fail(ExitUsage, QStringLiteral("--all-books and --book-id exclude each other"));
    QVector<BookEntry> books;
    // All books are loaded first so that each row can carry its book's name. Without --all-books,
    // the list is cut down to the one book that resolveBook chose.
    if (!m_store.loadBooks(&books))
        return storeFailure(QStringLiteral("books"));
    if (!m_o.allBooks) {
        if (int rc = resolveBook())
            return rc;
        books.removeIf([this](const BookEntry &b) { return b.id != m_bookId; });
    }
    BirthdayContext context{QDateTime::currentDateTime(), shortDateFormat()};
    // --from replaces the current time with noon of that day, so the days are counted from it
    // instead of from today.
    if (m_o.from.isValid())
        context.now = QDateTime(m_o.from, QTime(12, 0));
    struct Row {
        UpcomingDate date;
        BookEntry book;
    };
    QVector<Row> rows;
    for (const BookEntry &b : std::as_const(books)) {
        QVector<UpcomingDate> dates;
        // One book that cannot be read ends the command before anything is printed, because the
        // rows are only written after the loop.
        if (!upcomingDates(m_store, b.id, m_o.days, context, &dates))
            return storeFailure(QStringLiteral("birthdays"));
        for (UpcomingDate &d : dates)
            rows.append({std::move(d), b});
    }
    // Every book's dates in one order of days; within a day the books keep theirs.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return a.date.daysAway < b.date.daysAway; });
    if (m_o.format == QLatin1String("json")) {
        QJsonArray array;
        for (const Row &r : std::as_const(rows)) {
            QJsonObject o{{QStringLiteral("date"), r.date.date.toString(Qt::ISODate)},
                          {QStringLiteral("days"), r.date.daysAway},
                          {QStringLiteral("kind"), r.date.kind == UpcomingDate::Kind::Birthday
                                                       ? QStringLiteral("birthday")
                                                       : QStringLiteral("anniversary")},
                          {QStringLiteral("name"), r.date.name},
                          {QStringLiteral("contact"), r.date.contactNo},
                          {QStringLiteral("bookId"), r.book.id},
                          {QStringLiteral("book"), r.book.name}};
            // Age is written as null rather than left out, so every object has the same keys.
            o.insert(QStringLiteral("age"),
                     r.date.age ? QJsonValue(*r.date.age) : QJsonValue(QJsonValue::Null));
            array.append(o);
        }
        out() << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return ExitOk;
    }
    // The AGE cell is empty when the date has no year, which keeps five cells on every line.
    for (const Row &r : std::as_const(rows))
        out() << r.date.date.toString(Qt::ISODate) << '\t' << r.date.daysAway << '\t'
              << (r.date.age ? QString::number(*r.date.age) : QString()) << '\t'
              << oneCell(upcomingName(r.date)) << '\t' << oneCell(r.book.name) << '\n';
    return ExitOk;
}
