#include "browse/ContactList.h"

#include "common/TextUtil.h"

#include <QStringView>

#include <algorithm>
#include <array>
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

QString trimmed(QString s)
{
    const QStringView v = trimmedView(s);
    if (v.size() == s.size())
        return s;
    return v.toString();
}

constexpr char16_t asciiUpper(char16_t u)
{
    return (u >= u'a' && u <= u'z') ? char16_t(u - 32) : u;
}

constexpr char16_t asciiLower(char16_t u)
{
    return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
}

// Every accented letter of the fold table lies below U+0220.
constexpr char16_t kFoldLimit = 0x220;

struct FoldGroup {
    const char16_t *from;
    char16_t to;
};

constexpr FoldGroup kFoldGroups[] = {
    {u"ÀÁÂÃÄÅÆĄĂ", u'A'}, {u"àáâãäåæąă", u'a'}, {u"ÇĆČ", u'C'},     {u"çćč", u'c'},  {u"ÐĎ", u'D'},
    {u"ðď", u'd'},        {u"ÈÉÊËĘĚ", u'E'},    {u"èéêëęě", u'e'},  {u"Ğ", u'G'},    {u"ğ", u'g'},
    {u"ÌÍÎÏİ", u'I'},     {u"ìíîïı", u'i'},     {u"Ł", u'L'},       {u"ł", u'l'},    {u"ÑŃŇ", u'N'},
    {u"ñńň", u'n'},       {u"ÒÓÔÕÖØŐ", u'O'},   {u"òóôõöøő", u'o'}, {u"Þ", u'P'},    {u"þ", u'p'},
    {u"Ř", u'R'},         {u"ř", u'r'},         {u"ŞŚȘ", u'S'},     {u"şśșß", u's'}, {u"ŤȚ", u'T'},
    {u"ťț", u't'},        {u"ÙÚÛÜŮŰ", u'U'},    {u"ùúûüůű", u'u'},  {u"Ý", u'Y'},    {u"ýÿ", u'y'},
    {u"ŹŻŽ", u'Z'},       {u"źżž", u'z'},
};

const std::array<char16_t, kFoldLimit> &foldTable()
{
    static const std::array<char16_t, kFoldLimit> table = [] {
        std::array<char16_t, kFoldLimit> t{};
        for (char16_t u = 0; u < kFoldLimit; ++u)
            t[u] = u;
        for (const FoldGroup &g : kFoldGroups)
            for (const char16_t *p = g.from; *p; ++p)
                t[*p] = g.to;
        return t;
    }();
    return table;
}

bool isAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Whether `needle` occurs in `hay` with every code unit of `hay` mapped by `map` first.
template <char16_t (*map)(char16_t)> bool containsMapped(QStringView hay, QStringView needle)
{
    const qsizetype n = hay.size();
    const qsizetype m = needle.size();
    if (m == 0)
        return true;
    for (qsizetype i = 0; i + m <= n; ++i) {
        qsizetype j = 0;
        while (j < m && map(hay[i + j].unicode()) == needle[j].unicode())
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

char16_t mapUpper(char16_t u)
{
    return asciiUpper(u);
}
char16_t mapLower(char16_t u)
{
    return asciiLower(u);
}

// The search part in both forms containsFolded compares, made once per load.
struct SearchNeedle {
    QString upper;
    QString foldedLower;

    explicit SearchNeedle(const QString &part)
        : upper(part.toUpper()), foldedLower(foldAccents(part).toLower())
    {
    }

    bool foundIn(QStringView text) const
    {
        // Names are mostly ASCII: there both case mappings are plain ASCII ones and
        // folding changes nothing, so the match needs no copy of the name.
        if (isAscii(text))
            return containsMapped<mapUpper>(text, upper) ||
                   containsMapped<mapLower>(text, foldedLower);
        const QString copy = text.toString();
        return copy.toUpper().contains(upper) || foldAccents(copy).toLower().contains(foldedLower);
    }
};

bool letterMatches(QStringView key, QStringView letter)
{
    if (letter == u"#")
        return !key.isEmpty() && key[0] >= u'0' && key[0] <= u'9';
    if (key.size() < letter.size())
        return false;
    for (qsizetype i = 0; i < letter.size(); ++i)
        if (asciiUpper(key[i].unicode()) != letter[i].unicode())
            return false;
    return true;
}

QString fullNameLastFirst(const QString &first, const QString &middle, const QString &last)
{
    QString s;
    if (last.isEmpty()) {
        const QStringView f = trimmedView(first);
        s.reserve(f.size() + 1 + middle.size());
        s += f;
        s += QLatin1Char(' ');
        s += middle;
        return trimmed(std::move(s));
    }
    if (!first.isEmpty() || !middle.isEmpty()) {
        const QStringView l = trimmedView(last);
        const QStringView f = trimmedView(first);
        const QStringView m = trimmedView(middle);
        s.reserve(l.size() + f.size() + m.size() + 3);
        s += l;
        s += QLatin1String(", ");
        s += f;
        s += QLatin1Char(' ');
        s += m;
        return trimmed(std::move(s));
    }
    return trimmed(last);
}

// The first eight sort units packed into two integers, so that comparing them decides
// most pairs without touching the strings (which lie scattered in memory).
struct SortPrefix {
    quint64 high = 0;
    quint64 low = 0;
};

SortPrefix sortPrefix(QStringView key)
{
    SortPrefix p;
    for (qsizetype i = 0; i < 8; ++i) {
        quint64 &word = i < 4 ? p.high : p.low;
        word <<= 16;
        if (i < key.size())
            word |= asciiUpper(key[i].unicode());
    }
    return p;
}

struct SortEntry {
    SortPrefix prefix;
    const QChar *data;
    qsizetype size;
    qsizetype index;
};

bool sortLess(const SortEntry &a, const SortEntry &b)
{
    if (a.prefix.high != b.prefix.high)
        return a.prefix.high < b.prefix.high;
    if (a.prefix.low != b.prefix.low)
        return a.prefix.low < b.prefix.low;
    // Equal packed prefixes mean equal first units (a short key is padded with 0, which
    // can tie with a real U+0000), so only keys shorter than eight need their sizes
    // compared; longer ones go on from the ninth unit.
    const qsizetype n = std::min(a.size, b.size);
    for (qsizetype i = std::min<qsizetype>(n, 8); i < n; ++i) {
        const char16_t x = asciiUpper(a.data[i].unicode());
        const char16_t y = asciiUpper(b.data[i].unicode());
        if (x != y)
            return x < y;
    }
    if (a.size != b.size)
        return a.size < b.size;
    return a.index < b.index;
}

void sortBy(ContactList &list, QString ContactListEntry::*field)
{
    const qsizetype n = list.size();
    if (n < 2)
        return;
    ContactListEntry *items = list.data();
    std::vector<SortEntry> entries;
    entries.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const QString &key = items[i].*field;
        entries.push_back({sortPrefix(key), key.constData(), key.size(), i});
    }
    std::sort(entries.begin(), entries.end(), sortLess);

    // Apply the order in place, cycle by cycle: swapping records only swaps pointers,
    // and no second array of a million records is needed.
    std::vector<qsizetype> source(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        source[size_t(i)] = entries[size_t(i)].index;
    entries = {};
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

// The display name into `out` (whose buffer is reused); false when it is blank.
bool composeInto(QString &out, const QString &first, const QString &middle, const QString &last)
{
    out.resize(0);
    out.reserve(first.size() + middle.size() + last.size() + 2);
    out += first;
    out += QLatin1Char(' ');
    if (!middle.isEmpty()) {
        out += middle;
        out += QLatin1Char(' ');
    }
    out += last;
    return !trimmedView(out).isEmpty();
}

} // namespace

QString composeDisplayName(const QString &first, const QString &middle, const QString &last)
{
    QString s;
    if (!composeInto(s, first, middle, last))
        return QStringLiteral("(Unnamed)");
    return s;
}

QString foldAccents(const QString &text)
{
    const auto &table = foldTable();
    QString out = text;
    // Only touch (and so detach) the copy when something actually folds.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < kFoldLimit && table[u] != u)
            out[i] = QChar(table[u]);
    }
    return out;
}

bool containsFolded(const QString &text, const QString &part)
{
    return SearchNeedle(part).foundIn(text);
}

void sortByFullName(ContactList &list)
{
    sortBy(list, &ContactListEntry::fullName);
}

void sortByLastName(ContactList &list)
{
    sortBy(list, &ContactListEntry::lastName);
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

ContactListBuilder::ContactListBuilder(const QString &startsWith, const QString &searchText,
                                       SortOrder sortOrder)
    : m_startsWith(startsWith), m_searchText(searchText),
      m_byLastName(sortOrder == SortOrder::LastName), m_searching(!searchText.isEmpty())
{
}

void ContactListBuilder::add(const QVector<NameRow> &rows)
{
    static const QString unnamed = QStringLiteral("(Unnamed)");
    const SearchNeedle needle(m_searching ? m_searchText : QString());
    // Without a filter every row is taken: grow ahead, doubling, not chunk by chunk.
    const qsizetype needed = m_list.size() + rows.size();
    if (m_startsWith.isEmpty() && !m_searching && m_list.capacity() < needed)
        m_list.reserve(std::max(needed, 2 * m_list.capacity()));
    // Each name is composed into one reused buffer and copied only when the row is
    // taken, so a filter that rejects most of a large book allocates little.
    for (const NameRow &row : rows) {
        const bool named = composeInto(m_scratch, row.first, row.middle, row.last);
        const QStringView display = named ? QStringView(m_scratch) : QStringView(unnamed);
        if (!m_startsWith.isEmpty() &&
            !letterMatches(m_byLastName ? QStringView(row.last) : display, m_startsWith))
            continue;
        if (m_searching && !needle.foundIn(display))
            continue;
        m_list.append(ContactListEntry{named ? display.toString() : unnamed,
                                       fullNameLastFirst(row.first, row.middle, row.last), row.last,
                                       row.contactNo});
    }
}

ContactList ContactListBuilder::finish()
{
    if (m_byLastName)
        sortByLastName(m_list);
    else
        sortByFullName(m_list);
    return std::move(m_list);
}

ContactList buildContactListFor(const QVector<NameRow> &rows, const QString &startsWith,
                                const QString &searchText, SortOrder sortOrder)
{
    ContactListBuilder builder(startsWith, searchText, sortOrder);
    builder.add(rows);
    return builder.finish();
}

QString entryCaption(const ContactListEntry &r, SortOrder sortOrder)
{
    const QString &text = sortOrder == SortOrder::LastName ? r.lastNameFirst : r.fullName;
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
