#include "browse/ContactList.h"

#include "browse/NameCollation.h"
#include "browse/SearchIndex.h"
#include "browse/TextFolding.h"
#include "common/TextUtil.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

// Blanks and control characters (code 32 or less) off both ends, without copying.
QStringView trimmedView(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= 32)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

// "Last, First Middle": the names without blanks at their ends, one blank between
// first and middle; without a last name, the first and middle name alone.
QString fullNameLastFirst(const QString &first, const QString &middle, const QString &last)
{
    const QStringView l = trimmedView(last);
    const QStringView f = trimmedView(first);
    const QStringView m = trimmedView(middle);
    QString s;
    s.reserve(l.size() + f.size() + m.size() + 3);
    s += l;
    if (!l.isEmpty() && !(f.isEmpty() && m.isEmpty()))
        s += QLatin1String(", ");
    s += f;
    if (!f.isEmpty() && !m.isEmpty())
        s += QLatin1Char(' ');
    s += m;
    return s;
}

// The list's order: each entry's collation key (its fields joined by a 0 byte) in one
// arena, the first eight bytes packed into an integer so that most pairs are decided
// without touching the arena.
struct SortEntry {
    quint64 prefix;
    size_t offset;
    size_t size;
    qsizetype index;
};

quint64 keyPrefix(const char *data, size_t size)
{
    quint64 p = 0;
    for (size_t i = 0; i < 8; ++i)
        p = (p << 8) | (i < size ? quint64(quint8(data[i])) : 0);
    return p;
}

void applyOrder(ContactList &list, std::vector<qsizetype> source)
{
    // In place, cycle by cycle: swapping records only swaps pointers, and no second
    // array of a million records is needed.
    const qsizetype n = list.size();
    ContactListEntry *items = list.data();
    for (qsizetype start = 0; start < n; ++start) {
        if (source[size_t(start)] == start)
            continue;
        ContactListEntry held = std::move(items[start]);
        qsizetype to = start;
        for (;;) {
            const qsizetype from = source[size_t(to)];
            source[size_t(to)] = to;
            if (from == start) {
                items[to] = std::move(held);
                break;
            }
            items[to] = std::move(items[from]);
            to = from;
        }
    }
}

// Sorts `list` by the keys (keyEnds[i] is where entry i's key ends in `keys`); equal
// keys go by contact number, so every load gives the same order.
void sortByKeys(ContactList &list, const std::string &keys, const std::vector<size_t> &keyEnds)
{
    const qsizetype n = list.size();
    if (n < 2)
        return;
    std::vector<SortEntry> entries;
    entries.reserve(size_t(n));
    size_t begin = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const size_t end = keyEnds[size_t(i)];
        entries.push_back({keyPrefix(keys.data() + begin, end - begin), begin, end - begin, i});
        begin = end;
    }
    const char *base = keys.data();
    const ContactListEntry *items = list.constData();
    std::sort(
        entries.begin(), entries.end(), [base, items](const SortEntry &a, const SortEntry &b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            const size_t common = std::min(a.size, b.size);
            if (common > 8) {
                const int c = std::memcmp(base + a.offset + 8, base + b.offset + 8, common - 8);
                if (c != 0)
                    return c < 0;
            }
            if (a.size != b.size)
                return a.size < b.size;
            return items[a.index].id < items[b.index].id;
        });
    std::vector<qsizetype> source(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        source[size_t(i)] = entries[size_t(i)].index;
    entries = {};
    applyOrder(list, std::move(source));
}

// The key an entry sorts by. Full-name order: the name as shown, then the last name.
// Last-name order: the last name (the shown name when there is none, so that such a
// contact sorts among its letter), then the rest of the shown "Last, First Middle".
} // namespace

// The collation keys of one load's entries. Last names repeat (families, common names),
// so each one's key is made once; the key of a whole name is made per entry.
class SortKeyMaker
{
public:
    explicit SortKeyMaker(const QLocale &locale) : m_collation(locale) {}

    void append(const ContactListEntry &e, bool byLastName, std::string &out)
    {
        if (byLastName) {
            const QString caption = entryCaption(e, SortOrder::LastName);
            if (trimmedView(e.lastName).isEmpty())
                m_collation.appendKey(trimmedView(caption), out);
            else
                appendLastName(e.lastName, out);
            out.push_back('\0');
            m_collation.appendKey(trimmedView(caption), out);
        } else {
            m_collation.appendKey(trimmedView(e.fullName), out);
            out.push_back('\0');
            appendLastName(e.lastName, out);
        }
    }

private:
    void appendLastName(const QString &last, std::string &out)
    {
        auto found = m_lastNames.constFind(last);
        if (found == m_lastNames.constEnd()) {
            std::string key;
            m_collation.appendKey(trimmedView(last), key);
            // A book of unique names gains nothing from keeping them.
            if (m_lastNames.size() >= kMaxKept) {
                out += key;
                return;
            }
            found = m_lastNames.insert(last, std::move(key));
        }
        out += *found;
    }

    static constexpr qsizetype kMaxKept = 65536;
    NameCollation m_collation;
    QHash<QString, std::string> m_lastNames;
};

namespace
{

void sortBy(ContactList &list, bool byLastName)
{
    SortKeyMaker keys(listLocale());
    std::string arena;
    std::vector<size_t> ends;
    ends.reserve(size_t(list.size()));
    for (const ContactListEntry &e : std::as_const(list)) {
        keys.append(e, byLastName, arena);
        ends.push_back(arena.size());
    }
    sortByKeys(list, arena, ends);
}

// The display name into `out` (whose buffer is reused): the names without blanks at
// their ends, one blank between them; false when they are all blank.
bool composeInto(QString &out, const QString &first, const QString &middle, const QString &last)
{
    out.resize(0);
    out.reserve(first.size() + middle.size() + last.size() + 2);
    for (const QString *part : {&first, &middle, &last}) {
        const QStringView p = trimmedView(*part);
        if (p.isEmpty())
            continue;
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += p;
    }
    return !out.isEmpty();
}

} // namespace

QString composeDisplayName(const QString &first, const QString &middle, const QString &last,
                           const QString &organization)
{
    QString s;
    if (composeInto(s, first, middle, last))
        return s;
    const QString company = trimmedView(organization).toString();
    return company.isEmpty() ? QStringLiteral("(Unnamed)") : company;
}

QString displayName(const ContactValues &values)
{
    return composeDisplayName(values[InfoType::FirstName], values[InfoType::MiddleName],
                              values[InfoType::LastName], values[InfoType::Organization]);
}

bool containsFolded(const QString &text, const QString &part)
{
    return foldForSearch(text).contains(foldForSearch(part));
}

void sortByFullName(ContactList &list)
{
    sortBy(list, false);
}

void sortByLastName(ContactList &list)
{
    sortBy(list, true);
}

QString applyLetterToggle(ListFilter &filter)
{
    // Asking twice in a row for the same letter switches the letter filter off.
    QString startsWith = filter.letter;
    if (startsWith == filter.lastLetter) {
        startsWith.clear();
        filter.lastLetter.clear();
        filter.letter.clear();
    } else {
        filter.lastLetter = startsWith;
    }
    return startsWith;
}

ContactList buildContactList(const QVector<NameRow> &rows, ListFilter &filter)
{
    const QString startsWith = applyLetterToggle(filter);
    return buildContactListFor(rows, startsWith, filter.searchText, filter.sortOrder);
}

ContactListBuilder::ContactListBuilder(const QString &startsWith, const QVector<qint64> *matches,
                                       SortOrder sortOrder, const GroupFilter &group)
    : m_startsWith(startsWith), m_matches(matches), m_group(group),
      m_byLastName(sortOrder == SortOrder::LastName),
      m_keyMaker(std::make_unique<SortKeyMaker>(listLocale()))
{
}

ContactListBuilder::~ContactListBuilder() = default;

void ContactListBuilder::add(const QVector<NameRow> &rows)
{
    static const QString unnamed = QStringLiteral("(Unnamed)");
    // Without a filter every row is taken: grow ahead, doubling, not chunk by chunk.
    const qsizetype needed = m_list.size() + rows.size();
    if (m_startsWith.isEmpty() && !m_matches && m_group.isAll() && m_list.capacity() < needed) {
        m_list.reserve(std::max(needed, 2 * m_list.capacity()));
        m_keyEnds.reserve(size_t(m_list.capacity()));
    }
    const QChar letter = m_startsWith.isEmpty() ? QChar() : m_startsWith.front();
    auto match = m_matches ? m_matches->cbegin() : QVector<qint64>::const_iterator();
    // Each name is composed into one reused buffer and copied only when the row is
    // taken, so a filter that rejects most of a large book allocates little.
    for (const NameRow &row : rows) {
        if (m_matches) {
            match = std::lower_bound(match, m_matches->cend(), row.contactNo);
            if (match == m_matches->cend() || *match != row.contactNo)
                continue;
        }
        if (!m_group.accepts(row.groups))
            continue;
        const bool named = composeInto(m_scratch, row.first, row.middle, row.last);
        // A card without names (a company's) is shown, sorted and filed by its organisation.
        const QStringView company = named ? QStringView() : trimmedView(row.organization);
        const QStringView display = named               ? QStringView(m_scratch)
                                    : company.isEmpty() ? QStringView(unnamed)
                                                        : company;
        QString lastFirst = fullNameLastFirst(row.first, row.middle, row.last);
        if (!letter.isNull()) {
            const QStringView caption = !m_byLastName || trimmedView(lastFirst).isEmpty()
                                            ? display
                                            : QStringView(lastFirst);
            if (listLetter(caption) != letter)
                continue;
        }
        m_list.append(ContactListEntry{display.toString(), std::move(lastFirst), row.last,
                                       row.contactNo, row.groups});
        m_keyMaker->append(m_list.constLast(), m_byLastName, m_keys);
        m_keyEnds.push_back(m_keys.size());
    }
}

ContactList ContactListBuilder::finish()
{
    sortByKeys(m_list, m_keys, m_keyEnds);
    m_keys = std::string();
    m_keyEnds = std::vector<size_t>();
    return std::move(m_list);
}

ContactList filterContactList(const ContactList &sorted, const QString &startsWith,
                              SortOrder sortOrder, const QVector<qint64> *matches,
                              const GroupFilter &group)
{
    if (startsWith.isEmpty() && !matches && group.isAll())
        return sorted;
    const QChar letter = startsWith.isEmpty() ? QChar() : startsWith.front();
    ContactList out;
    for (const ContactListEntry &e : sorted) {
        if (!letter.isNull() && listLetter(entryCaption(e, sortOrder)) != letter)
            continue;
        if (matches && !std::binary_search(matches->cbegin(), matches->cend(), e.id))
            continue;
        if (!group.accepts(e.groups))
            continue;
        out.append(e);
    }
    return out;
}

ContactList buildContactListFor(const QVector<NameRow> &rows, const QString &startsWith,
                                const QString &searchText, SortOrder sortOrder)
{
    QVector<qint64> matches;
    if (!searchText.isEmpty()) {
        SearchIndex names;
        for (const NameRow &row : rows) {
            names.add(row.contactNo, u"FirstName", row.first);
            names.add(row.contactNo, u"MiddleName", row.middle);
            names.add(row.contactNo, u"LastName", row.last);
        }
        matches = names.matches(searchText);
    }
    ContactListBuilder builder(startsWith, searchText.isEmpty() ? nullptr : &matches, sortOrder);
    builder.add(rows);
    return builder.finish();
}

QChar listLetter(QStringView caption)
{
    const QStringView name = trimmedView(caption);
    if (name.isEmpty())
        return QLatin1Char('#');
    // The first character as the search folds it: "Æ" is under A, "ß" under S.
    const qsizetype length = name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1;
    const QString folded = foldForSearch(name.first(length));
    const char16_t u = folded.isEmpty() ? 0 : folded.front().unicode();
    return u >= u'a' && u <= u'z' ? QChar(char16_t(u - 32)) : QLatin1Char('#');
}

QString entryCaption(const ContactListEntry &r, SortOrder sortOrder)
{
    const QString &text =
        sortOrder == SortOrder::LastName && !trimmedView(r.lastNameFirst).isEmpty()
            ? r.lastNameFirst
            : r.fullName;
    if (trimmedView(text).isEmpty())
        return QStringLiteral("(Unnamed)");
    return text;
}

QString formatCount(qint64 n, const QLocale &locale)
{
    QLocale grouped(locale);
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(n);
}
