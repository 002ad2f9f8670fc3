#pragma once
// The contact list of the active book: display names, letter and search filters, sort, captions.
#include <QLocale>
#include <QString>
#include <QVector>

// One entry of the list as it is shown.
struct TMyRecord {
    QString FFullName;  // ComposeDisplayName of the three names; never empty
    QString FFullName2; // last-name-first form; may be empty
    QString FLastName;  // the last name as stored
    QString FNo;        // CONTACTNO as decimal text
};
Q_DECLARE_TYPEINFO(TMyRecord, Q_RELOCATABLE_TYPE);

// The entries of the last completed load, in display order.
using ContactList = QVector<TMyRecord>;

// One row of the list query: a contact of the book with its three name values.
struct NameRow {
    qint64 contactNo = 0;
    QString first, middle, last;
};
Q_DECLARE_TYPEINFO(NameRow, Q_RELOCATABLE_TYPE);

// The filter state the window keeps between loads. SortMode: 1 full name, 2 last name.
struct ListFilter {
    QString LetterFilter;
    QString SearchText;
    QString LastLetterFilter;
    int SortMode = 1;
};

// first + " " + [middle + " "] + last, untrimmed; "(Unnamed)" when nothing but blanks.
QString ComposeDisplayName(const QString &first, const QString &middle, const QString &last);

// Replaces each accented letter of the fold table by its base letter, one for one.
QString FoldAccents(const QString &text);

// Case- and accent-insensitive containment: full upper-case mapping first,
// then accent folding with lower case.
bool ContainsFolded(const QString &text, const QString &part);

// Sorts in place by FFullName / FLastName: UTF-16 code units with only a-z taken
// as A-Z, a prefix before the longer key. Equal keys keep their relative order.
void Column1Sort(ContactList &list);
void Column2Sort(ContactList &list);

// Builds the list from the rows of the list query (ascending CONTACTNO): applies the
// letter toggle to `filter` (LetterFilter/LastLetterFilter), the letter and search
// filters, and sorts by filter.SortMode.
ContactList BuildContactList(const QVector<NameRow> &rows, ListFilter &filter);

// The two halves of BuildContactList, for a load whose query runs elsewhere: the
// letter toggle (returns the letter the load applies, empty for none) and the
// filtering and sorting, which touches no shared state.
QString ApplyLetterToggle(ListFilter &filter);
ContactList BuildContactListFor(const QVector<NameRow> &rows, const QString &startsWith,
                                const QString &searchText, int sortMode);

// BuildContactListFor in steps: rows added as they arrive (in ascending CONTACTNO,
// possibly while the query is still running), then sorted once by finish().
class ContactListBuilder
{
public:
    ContactListBuilder(const QString &startsWith, const QString &searchText, int sortMode);
    void add(const QVector<NameRow> &rows);
    ContactList finish();

private:
    QString m_startsWith;
    QString m_searchText;
    bool m_byLastName;
    bool m_searching;
    QString m_scratch;
    ContactList m_list;
};

// The caption of one row: FFullName (sort 1) or FFullName2 (sort 2), "(Unnamed)" when blank.
QString ListView1Data(const TMyRecord &r, int sortMode);

// n with the locale's digit grouping and no decimals: 1234567 -> "1,234,567" in en_US.
QString FormatCount(qint64 n, const QLocale &locale = QLocale());
