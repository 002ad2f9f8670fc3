/*
 * Builds the translated texts of the window's confirmation questions and the two forms of an
 * import summary. Each question passes its English pattern and values through translateText, so
 * the language file decides the wording while counts and names are filled in afterwards. The
 * listed helper appends capped name lists to the questions about several items and to the
 * summary's list of values not stored. importSummary assembles one ImportSummary: its status line
 * joins the parts with semicolons, its notice puts them on separate lines, and its complete flag
 * falls when any file had recoded lines or any value was not stored.
 */
#include "gui/WindowTexts.h"

#include "browse/ContactList.h"
#include "gui/ImportExportController.h"
#include "i18n/Translator.h"

#include <QFileInfo>

namespace
{

// A question names at most this many of the things it is about; the rest are counted.
constexpr qsizetype NamesShown = 10;
// An import summary lists at most this many values that could not be stored.
constexpr qsizetype ProblemsShown = 20;

// The lines after a question or a summary: the first items one per line, then how many
// more there are.
QString listed(const QStringList &items, qsizetype shown)
{
    QString text;
    // Each item starts with its own line break, so the result can be appended straight after a
    // heading; with 13 items and shown at 10, ten names follow and then one line "and 3 more".
    for (qsizetype i = 0; i < items.size() && i < shown; ++i)
        text += QLatin1Char('\n') + items.at(i);
    if (items.size() > shown)
        text += QLatin1Char('\n') +
                translateText(QStringLiteral("and %s more"), formatCount(items.size() - shown));
    return text;
}

} // namespace

QString saveChangesQuestion(const QString &name)
{
    return translateText(QStringLiteral("Save changes to “%s”?"), name);
}

QString deleteContactsQuestion(const QStringList &names)
{
    // A single name is quoted in the heading instead of listed. For several, the newline after the
    // heading plus the leading newline from listed leave an empty line between the heading and the
    // names.
    if (names.size() == 1)
        return translateText(QStringLiteral("Delete “%s”?"), names.constFirst());
    return translateText(QStringLiteral("Delete Selected %s Contacts?"),
                         formatCount(names.size())) +
           QLatin1Char('\n') + listed(names, NamesShown);
}

QString deleteBookQuestion(const QString &name, qint64 contactCount)
{
    // Three patterns keep each count grammatical: 0 calls the book empty, 1 uses the singular, and
    // only larger counts pass the formatted count as a second value after the name.
    if (contactCount == 0)
        return translateText(QStringLiteral("Delete the empty address book “%s”?"), name);
    if (contactCount == 1)
        return translateText(QStringLiteral("Delete the address book “%s” and its 1 contact?"),
                             name);
    return translateText(QStringLiteral("Delete the address book “%s” and its %s contacts?"),
                         QStringList{name, formatCount(contactCount)});
}

QString deleteDuplicatesQuestion(const QStringList &names)
{
    // The heading counts every entry, duplicates included, while the list shows each name once, so
    // three entries with the same name give "Delete 3 Duplicate Contacts?" followed by that one
    // name.
    QStringList distinct = names;
    distinct.removeDuplicates();
    const QString heading = names.size() == 1
                                ? translateText(QStringLiteral("Delete 1 Duplicate Contact?"))
                                : translateText(QStringLiteral("Delete %s Duplicate Contacts?"),
                                                formatCount(names.size()));
    return heading + QLatin1Char('\n') + listed(distinct, NamesShown);
}

QString resetToDefaultsQuestion()
{
    return translateText(QStringLiteral("Reset the sort order, the vCard version, the language "
                                        "and the book shown to their defaults, and restart?"));
}

ImportSummary importSummary(const ImportCounts &counts)
{
    const QString stored = formatCount(counts.stored);
    const QString files = formatCount(counts.files);
    QString imported;
    // Singular and plural are chosen separately for contacts and files; stored 1 with files 3
    // gives "Imported 1 contact from 3 files".
    if (counts.stored == 1 && counts.files == 1)
        imported = translateText(QStringLiteral("Imported 1 contact from 1 file"));
    else if (counts.stored == 1)
        imported = translateText(QStringLiteral("Imported 1 contact from %s files"), files);
    else if (counts.files == 1)
        imported = translateText(QStringLiteral("Imported %s contacts from 1 file"), stored);
    else
        imported = translateText(QStringLiteral("Imported %s contacts from %s files"),
                                 QStringList{stored, files});

    // "Imported 120 contacts; columns not used: Yomi Name, Group Membership"
    if (!counts.unusedColumns.isEmpty()) {
        const QString columns = counts.unusedColumns.join(QLatin1StringView(", "));
        imported +=
            QStringLiteral("; ") + translateText(QStringLiteral("columns not used: %s"), columns);
    }
    // Status and notice start equal. From here on, each added part goes to the status after "; "
    // and to the notice on a new line, so the notice can grow long while the status stays one
    // line.
    ImportSummary summary;
    summary.status = imported;
    summary.notice = imported;
    // Cards of contacts the book already had are told apart from the new ones.
    QStringList existing;
    if (counts.updated > 0)
        existing.append(
            counts.updated == 1
                ? translateText(QStringLiteral("Updated 1 contact already in this book"))
                : translateText(QStringLiteral("Updated %s contacts already in this book"),
                                formatCount(counts.updated)));
    if (counts.skipped > 0)
        existing.append(
            counts.skipped == 1
                ? translateText(QStringLiteral("Skipped 1 contact already in this book"))
                : translateText(QStringLiteral("Skipped %s contacts already in this book"),
                                formatCount(counts.skipped)));
    for (const QString &line : std::as_const(existing)) {
        summary.status += QStringLiteral("; ") + line;
        summary.notice += QLatin1Char('\n') + line;
    }
    // Each file that had lines read in another code page adds a paragraph to the notice only: the
    // file name without its folder, its line numbers joined by commas, and the code page that was
    // used.
    for (const VCardRecodedLines &r : counts.recoded) {
        QStringList numbers;
        for (const qsizetype line : r.lines)
            numbers.append(QString::number(line));
        summary.complete = false; // read, but those lines may not say what was written
        const QStringList args = {QFileInfo(r.fileName).fileName(),
                                  numbers.join(QLatin1StringView(", ")), r.codePage};
        summary.notice +=
            QStringLiteral("\n\n") +
            translateText(QStringLiteral("%s: lines %s are not valid UTF-8 and were read as %s"),
                          args);
    }
    // Without problems the summary returns here, and complete is still true only if no file had
    // recoded lines either.
    if (counts.problems.isEmpty())
        return summary;
    summary.complete = false;
    const QString notStored = counts.problems.size() == 1
                                  ? translateText(QStringLiteral("1 value could not be stored"))
                                  : translateText(QStringLiteral("%s values could not be stored"),
                                                  formatCount(counts.problems.size()));
    summary.status += QStringLiteral("; ") + notStored;
    // The notice gets the count, a colon and at most twenty problems one per line; the status gets
    // only the count.
    summary.notice += QStringLiteral("\n\n") + notStored + QLatin1Char(':') +
                      listed(counts.problems, ProblemsShown);
    return summary;
}
