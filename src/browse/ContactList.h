#pragma once
// The contact list of the active book: display names, letter and search filters, sort, captions.
#include "browse/GroupFilter.h"
#include "contact/InfoType.h"
#include "store/NameRow.h"

#include <QLocale>
#include <QString>
#include <QVector>

#include <memory>
#include <string>
#include <vector>

class SortKeyMaker;

// One entry of the list as it is shown.
struct ContactListEntry {
    QString fullName;           // composeDisplayName of the names or organisation; never empty
    QString lastNameFirst;      // last-name-first form; may be empty
    QString lastName;           // the last name as stored
    qint64 id = 0;              // CONTACTNO
    QString groups = QString(); // the groups it is in, one per line (NameRow::groups)
};
Q_DECLARE_TYPEINFO(ContactListEntry, Q_RELOCATABLE_TYPE);

// The entries of the last completed load, in display order.
using ContactList = QVector<ContactListEntry>;

// The order of the list: by the full name as shown, or by the last name.
enum class SortOrder { FullName, LastName };

// The filter state the window keeps between loads.
struct ListFilter {
    QString letter;
    QString searchText;
    QString lastLetter;
    SortOrder sortOrder = SortOrder::FullName;
};

// The names as the list shows them: each without blanks at its ends, one blank
// between them; else the organisation (a company's card); else "(Unnamed)".
QString composeDisplayName(const QString &first, const QString &middle, const QString &last,
                           const QString &organization = QString());
// The same for a contact's values.
QString displayName(const ContactValues &values);

// Case- and accent-insensitive containment: both folded as foldForSearch folds them.
bool containsFolded(const QString &text, const QString &part);

// Sorts in place in the collation of listLocale(): full-name order by the name as
// shown, then the last name; last-name order by the last name, then the first and the
// middle name; then by contact number, so that every load gives the same order.
void sortByFullName(ContactList &list);
void sortByLastName(ContactList &list);

// The letter-bar button a shown name is under: its first visible character folded as
// the search folds it ("Ångström" A, "Łukasz" L, "ßen" S, "İpek" I, "Æsa" A), "#" for
// anything that is not a letter A-Z then (digits, punctuation, other scripts).
QChar listLetter(QStringView caption);

// Builds the list from the rows of the list query (ascending CONTACTNO): applies the
// letter toggle to `filter` (letter/lastLetter), the letter and search
// filters, and sorts by filter.sortOrder. With only the names at hand, the search
// looks at the names.
ContactList buildContactList(const QVector<NameRow> &rows, ListFilter &filter);

// The two halves of buildContactList, for a load whose query runs elsewhere: the
// letter toggle (returns the letter the load applies, empty for none) and the
// filtering and sorting, which touches no shared state.
QString applyLetterToggle(ListFilter &filter);
ContactList buildContactListFor(const QVector<NameRow> &rows, const QString &startsWith,
                                const QString &searchText, SortOrder sortOrder);

// The entries of `sorted` (a list in display order) under the letter, among the
// contact numbers a search found (ascending; null when there is no search) and let
// through by the group filter, in order.
ContactList filterContactList(const ContactList &sorted, const QString &startsWith,
                              SortOrder sortOrder, const QVector<qint64> *matches,
                              const GroupFilter &group = GroupFilter());

// buildContactListFor in steps: rows added as they arrive (in ascending CONTACTNO,
// possibly while the query is still running), then sorted once by finish(). The
// collation keys are made as the rows come, so the sort at the end compares bytes.
class ContactListBuilder
{
public:
    // `matches`: the contact numbers a search found, ascending (null: no search); it
    // must outlive the builder.
    ContactListBuilder(const QString &startsWith, const QVector<qint64> *matches,
                       SortOrder sortOrder, const GroupFilter &group = GroupFilter());
    ~ContactListBuilder();
    void add(const QVector<NameRow> &rows);
    ContactList finish();

private:
    QString m_startsWith;
    const QVector<qint64> *m_matches;
    GroupFilter m_group;
    bool m_byLastName;
    QString m_scratch;
    ContactList m_list;
    std::unique_ptr<SortKeyMaker> m_keyMaker;
    std::string m_keys;
    std::vector<size_t> m_keyEnds;
};

// The caption of one row: fullName or, sorted by last name, lastNameFirst, "(Unnamed)" when blank.
QString entryCaption(const ContactListEntry &r, SortOrder sortOrder);

// n with the locale's digit grouping and no decimals: 1234567 -> "1,234,567" in en_US.
QString formatCount(qint64 n, const QLocale &locale = QLocale());
