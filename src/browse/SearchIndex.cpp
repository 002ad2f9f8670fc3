#include "browse/SearchIndex.h"

#include "browse/ContactList.h"
#include "store/ContactStore.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

// Each value starts with one of these; neither can be part of a search text.
constexpr char kValueMark = '\x1f';
constexpr char kPhoneDigitsMark = '\x1e';

bool isPhoneSeparator(QChar c)
{
    return c == u' ' || c == u'-' || c == u'.' || c == u'(' || c == u')' || c == u'\t' ||
           c == u'/' || c == QChar(0xa0);
}

// A search text that reads as part of a phone number: digits (three or more), perhaps
// a leading "+", and the separators people type between them. Returns the digits.
QByteArray phoneDigitsOf(const QString &text)
{
    QByteArray digits;
    int count = 0;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digits.append(char(c.unicode()));
            ++count;
        } else if (c == u'+' && digits.isEmpty()) {
            digits.append('+');
        } else if (!isPhoneSeparator(c)) {
            return QByteArray();
        }
    }
    return count >= 3 ? digits : QByteArray();
}

// Both sorted; `into` becomes their union.
void uniteInto(std::vector<qint64> &into, const std::vector<qint64> &more)
{
    std::vector<qint64> merged;
    merged.reserve(into.size() + more.size());
    std::set_union(into.begin(), into.end(), more.begin(), more.end(), std::back_inserter(merged));
    into.swap(merged);
}

bool isAsciiBytes(QByteArrayView s)
{
    for (char c : s)
        if (quint8(c) >= 0x80)
            return false;
    return true;
}

} // namespace

void SearchIndex::startContact(qint64 contactNo)
{
    if (m_numbers.empty() || m_numbers.back() != contactNo) {
        m_numbers.push_back(contactNo);
        m_starts.push_back(m_text.size());
    }
}

void SearchIndex::appendFolded(QStringView text)
{
    m_text.push_back(kValueMark);
    const QByteArray folded = foldForSearch(text).toUtf8();
    for (char c : folded)
        m_text.push_back(quint8(c) < 0x20 ? ' ' : c);
}

void SearchIndex::appendFoldedUtf8(QByteArrayView text)
{
    if (!isAsciiBytes(text)) {
        appendFolded(QString::fromUtf8(text));
        return;
    }
    m_text.push_back(kValueMark);
    const size_t at = m_text.size();
    m_text.resize(at + size_t(text.size()));
    char *out = &m_text[at];
    for (char c : text) {
        // Control characters (line breaks of notes) become blanks: no search text can
        // hold the marks, and a line break reads as a blank between words.
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        else if (quint8(c) < 0x20)
            c = ' ';
        *out++ = c;
    }
}

void SearchIndex::appendPhoneDigits(QStringView text)
{
    m_text.push_back(kPhoneDigitsMark);
    for (QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'+')
            m_text.push_back(char(c.unicode()));
        else if (!isPhoneSeparator(c))
            m_text.push_back(' '); // letters (extensions, "tel:") keep numbers apart
    }
}

void SearchIndex::appendExtra(QStringView lines)
{
    // Property lines "group.NAME;PARAM=x:value": the value is what a person searches for.
    for (QStringView line : lines.tokenize(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        // A property behind a field ("Phone1<TAB>TEL:…") is searched as that field.
        if (const qsizetype tab = line.indexOf(u'\t'); tab >= 0 && tab < colon)
            continue;
        QStringView name = line.left(colon);
        if (const qsizetype semi = name.indexOf(u';'); semi >= 0)
            name = name.left(semi);
        if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
            name = name.mid(dot + 1);
        QString value;
        const QStringView raw = line.mid(colon + 1);
        value.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            QChar c = raw[i];
            if (c == u'\\' && i + 1 < raw.size()) {
                c = raw[++i];
                if (c == u'n' || c == u'N')
                    c = u' ';
            } else if (c == u';') {
                c = u' '; // between the parts of a structured value
            }
            value += c;
        }
        if (value.trimmed().isEmpty())
            continue;
        appendFolded(value);
        if (name.compare(u"TEL", Qt::CaseInsensitive) == 0)
            appendPhoneDigits(value);
    }
}

void SearchIndex::addValue(qint64 contactNo, QStringView infoType, QStringView value)
{
    if (value.isEmpty() || infoType == u"Photo" || infoType == u"Uid" || infoType == u"Revision")
        return;
    startContact(contactNo);
    if (infoType == u"Card") {
        appendExtra(value);
        return;
    }
    appendFolded(value);
    if (infoType.startsWith(u"Phone"))
        appendPhoneDigits(value);
}

void SearchIndex::add(qint64 contactNo, QStringView infoType, QStringView value)
{
    addValue(contactNo, infoType, value);
}

void SearchIndex::addUtf8(qint64 contactNo, QByteArrayView infoType, QByteArrayView value)
{
    if (value.isEmpty())
        return;
    // The common case, a plain field in ASCII, goes straight from the store's bytes.
    const bool plain = infoType != "Card" && infoType != "Photo" && infoType != "Uid" &&
                       infoType != "Revision" && !infoType.startsWith("Phone");
    if (plain) {
        startContact(contactNo);
        appendFoldedUtf8(value);
        return;
    }
    if (infoType == "Card") {
        // Most of a card's lines stand behind fields ("Phone1<TAB>TEL:…") and are
        // searched as those: only the others are decoded.
        QByteArray kept;
        qsizetype start = 0;
        while (start < value.size()) {
            qsizetype end = value.indexOf('\n', start);
            if (end < 0)
                end = value.size();
            const QByteArrayView line = value.sliced(start, end - start);
            const qsizetype tab = line.indexOf('\t');
            if (tab < 0 || tab > line.indexOf(':')) {
                kept += line;
                kept += '\n';
            }
            start = end + 1;
        }
        if (!kept.isEmpty()) {
            startContact(contactNo);
            appendExtra(QString::fromUtf8(kept));
        }
        return;
    }
    addValue(contactNo, QString::fromLatin1(infoType), QString::fromUtf8(value));
}

void SearchIndex::findAll(const QByteArray &needle, bool phoneDigits,
                          std::vector<qint64> &out) const
{
    if (needle.isEmpty() || m_numbers.empty())
        return;
    const char *base = m_text.data();
    const char *end = base + m_text.size();
    const char *from = base;
    while (from < end) {
        const void *hit =
            memmem(from, size_t(end - from), needle.constData(), size_t(needle.size()));
        if (!hit)
            break;
        const char *at = static_cast<const char *>(hit);
        const size_t pos = size_t(at - base);
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
        const size_t contact = size_t(std::distance(m_starts.begin(), next)) - 1;
        // The digits kept of a phone number answer only a search for digits: "01"
        // must not find "+49 (30) 12" through "493012".
        if (!phoneDigits) {
            const char *mark = at;
            while (mark > base && *mark != kValueMark && *mark != kPhoneDigitsMark)
                --mark;
            if (*mark == kPhoneDigitsMark) {
                from = at + 1;
                continue;
            }
        }
        out.push_back(m_numbers[contact]);
        from = next == m_starts.end() ? end : base + *next;
    }
}

std::vector<qint64> SearchIndex::wordMatches(QStringView word) const
{
    std::vector<qint64> found;
    findAll(word.toUtf8(), false, found);
    if (const QByteArray digits = phoneDigitsOf(word.toString()); !digits.isEmpty()) {
        std::vector<qint64> byDigits;
        findAll(digits, true, byDigits);
        uniteInto(found, byDigits);
    }
    return found;
}

QVector<qint64> SearchIndex::matches(const QString &text) const
{
    // Broken text (a lone surrogate) matches nothing rather than what it encodes to.
    if (!QStringView(text).isValidUtf16())
        return {};
    const QString folded = foldForSearch(text);
    // Each word, in any order, in the shown name or any field: "ann o'b", "o'brien ann".
    // A comma parts words too, so that "Smith, Ann" as the list shows it finds.
    std::vector<qint64> found;
    bool anyWord = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool end = i == folded.size() || folded[i].isSpace() || folded[i] == u',' ||
                         folded[i].unicode() < 0x20;
        if (!end)
            continue;
        const QStringView word = QStringView(folded).sliced(start, i - start);
        start = i + 1;
        if (word.isEmpty())
            continue;
        std::vector<qint64> hits = wordMatches(word);
        if (anyWord) {
            std::vector<qint64> both;
            std::set_intersection(found.begin(), found.end(), hits.begin(), hits.end(),
                                  std::back_inserter(both));
            hits.swap(both);
        }
        found.swap(hits);
        anyWord = true;
        if (found.empty())
            break;
    }
    // The whole text as one phone number: "030 1234 56" finds "+49 30 123456".
    if (const QByteArray digits = phoneDigitsOf(text); !digits.isEmpty()) {
        std::vector<qint64> byDigits;
        findAll(digits, true, byDigits);
        uniteInto(found, byDigits);
    }
    return QVector<qint64>(found.begin(), found.end());
}

qsizetype SearchIndex::byteSize() const
{
    return qsizetype(m_text.capacity() + m_numbers.capacity() * sizeof(qint64) +
                     m_starts.capacity() * sizeof(size_t));
}

bool SearchIndex::build(ContactStore &store, qint64 bookId, SearchIndex *index)
{
    *index = SearchIndex();
    return store.searchableValues(
        bookId, [index](qint64 contactNo, QByteArrayView type, QByteArrayView value) {
            index->addUtf8(contactNo, type, value);
        });
}
