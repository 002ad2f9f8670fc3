/*
 * Splits one vCard's lines into raw properties and reads their header parameters. After start,
 * each call to VCardPropertyLexer::next finds a property's first line and joins a header folded
 * over several lines until a colon outside quotes appears. readHead then splits off the name,
 * group and parameters, and readValue gathers the value's continuation lines in the way the
 * property's kind needs. The views point into the lines unless folding forced a copy into m_header
 * or m_value, and the next property overwrites those buffers. parseVCardParams separately turns a
 * parameter text into flags and views.
 */
#include "vcard/VCardLexer.h"

namespace
{

inline bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

inline char16_t upperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool equalsUpper(QStringView text, QLatin1StringView word)
{
    return equalsAsciiUpper(text, word);
}

bool startsWithUpper(QStringView text, QLatin1StringView word)
{
    // The size check comes first so that first() never slices past the end.
    return text.size() >= word.size() && equalsUpper(text.first(word.size()), word);
}

bool containsUpper(QStringView text, QLatin1StringView word)
{
    // The first letter is looked for in both cases before anything else is compared.
    const char16_t *s = reinterpret_cast<const char16_t *>(text.data());
    const char16_t upper = char16_t(word[0].unicode());
    const char16_t lower = (upper >= u'A' && upper <= u'Z') ? char16_t(upper + 32) : upper;
    const qsizetype n = word.size();
    // last is the final index at which the word still fits: for "ENCODING=QUOTED-PRINTABLE" (25
    // characters) and the 16-letter word it is 9, where the match starts.
    const qsizetype last = text.size() - n;
    // Only positions that hold the word's first letter, in either case, are compared in full.
    for (qsizetype i = findFirstOf(s, 0, last + 1, upper, lower, lower); i <= last;
         i = findFirstOf(s, i + 1, last + 1, upper, lower, lower))
        if (equalsUpper(text.sliced(i, n), word))
            return true;
    return false;
}

inline QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

// The value starts at the first ":" outside double quotes (a quoted
// parameter may hold a colon).
qsizetype headerColon(QStringView line)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(line.data());
    const qsizetype n = line.size();
    bool quoted = false;
    for (qsizetype i = findFirstOf(s, 0, n, u':', u'"', u'"'); i < n;
         i = findFirstOf(s, i + 1, n, u':', u'"', u'"')) {
        // Each quote toggles the state, so in NOTE;X="a:b":c the colon at index 9 is skipped and
        // index 12 is returned.
        if (s[i] == u'"')
            quoted = !quoted;
        else if (!quoted)
            return i;
    }
    // Also reached when a quote is never closed, since every later colon then counts as quoted.
    return -1;
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
           u == u'-' || u == u'_' || u == u'.';
}

// A line that reads as the start of a property ("NAME:" or "NAME;...:").
bool looksLikeProperty(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && isNameChar(line[i]))
        ++i;
    if (i == 0 || i >= line.size())
        return false;
    if (line[i] == u':')
        return true;
    // A ";" counts only when a header colon follows it, so a text line such as "Hello; world" is
    // not taken for a property.
    return line[i] == u';' && headerColon(line) > i;
}

bool isEmptyLine(QStringView line)
{
    // Every character up to space, control characters included, counts as empty.
    for (QChar c : line)
        if (c.unicode() > 32)
            return false;
    return true;
}

bool isBase64Line(QStringView line)
{
    const QStringView t = trimBlanks(line);
    if (t.isEmpty())
        return false;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        // Only the base64 alphabet and "=" padding are accepted; a line holding a ":" therefore
        // never passes.
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
              u == u'+' || u == u'/' || u == u'='))
            return false;
    }
    return true;
}

// Index of the folded continuation line after `j` (empty lines before it are
// skipped: files with CR CR LF endings put one after every line), or -1.
qsizetype nextFoldedLine(const TextLines &lines, qsizetype j, qsizetype end)
{
    while (j < end && lines.at(j).isEmpty())
        ++j;
    // When no folded line follows, -1 is returned and the skipped empty lines are left for the
    // caller.
    if (j < end && !lines.at(j).isEmpty() && isBlank(lines.at(j).front()))
        return j;
    return -1;
}

void append(std::u16string *buffer, QStringView text)
{
    buffer->append(reinterpret_cast<const char16_t *>(text.data()), size_t(text.size()));
}

QStringView viewOf(const std::u16string &buffer)
{
    return QStringView(buffer.data(), qsizetype(buffer.size()));
}

// How a continuation line joins the value: Unfold appends it directly, LineBreak puts CRLF before
// it, and Base64 puts CRLF before it after trimming its blanks.
enum class Join { Unfold, LineBreak, Base64 };

} // namespace

bool isVCardBeginLine(QStringView line)
{
    return equalsUpper(trimBlanks(line), QLatin1StringView("BEGIN:VCARD"));
}

bool isVCardEndLine(QStringView line)
{
    return equalsUpper(trimBlanks(line), QLatin1StringView("END:VCARD"));
}

bool isVCard21Range(const TextLines &lines, qsizetype begin, qsizetype end)
{
    for (qsizetype i = begin; i < end; ++i) {
        const QStringView line = lines.at(i);
        // Checking the first letter is a cheap filter that runs before the full VERSION
        // comparison.
        if (line.isEmpty() || (line.front() != u'V' && line.front() != u'v'))
            continue;
        if (!startsWithUpper(line, QLatin1StringView("VERSION")))
            continue;
        const qsizetype colon = indexOfChar(line, u':');
        if (colon < 0)
            continue;
        // The first VERSION line that has a colon decides: "VERSION: 2.1" gives true,
        // "VERSION:3.0" gives false.
        return trimBlanks(line.sliced(colon + 1)).startsWith(u'2');
    }
    return false;
}

void VCardPropertyLexer::start(const TextLines &lines, qsizetype begin, qsizetype end, bool is21)
{
    // Clearing this flag keeps the parameters cached from an earlier input from being compared,
    // because their view may point into lines that are gone.
    m_lastParamsInLines = false;
    m_lines = &lines;
    m_next = begin;
    m_end = end;
    m_is21 = is21;
}

// Name, group, parameters and the quoted-printable flag, from the head before the colon.
void VCardPropertyLexer::readHead(QStringView head, VCardProperty *p)
{
    // The name ends at the first ";", or at the end of the head when there are no parameters.
    qsizetype nameEnd = indexOfChar(head, u';');
    if (nameEnd < 0)
        nameEnd = head.size();
    QStringView name = trimBlanks(head.first(nameEnd));
    QStringView group;
    // The group is split off at the last dot: "item1.EMAIL" gives group "item1" and name "EMAIL";
    // "a.b.TEL" gives group "a.b" and name "TEL".
    for (qsizetype dot = name.size() - 1; dot >= 0; --dot) {
        if (name[dot] == u'.') {
            group = name.first(dot);
            name = name.sliced(dot + 1);
            break;
        }
    }

    p->name = name;
    p->group = group;
    p->params = nameEnd < head.size() ? head.sliced(nameEnd + 1) : QStringView();
    // The word holds no ";": it is in the name or in the parameters, never across. The
    // parameters' answer is kept, as most properties of a file repeat the same ones.
    const QLatin1StringView qp("QUOTED-PRINTABLE");
    bool paramsQuoted = false;
    if (p->params.size() < qp.size()) {
        // too short to hold it
    } else if (p->paramsInLines && m_lastParamsInLines && p->params == m_lastParams) {
        paramsQuoted = m_lastParamsQuoted;
    } else {
        paramsQuoted = containsUpper(p->params, qp);
        m_lastParams = p->params;
        m_lastParamsInLines = p->paramsInLines;
        m_lastParamsQuoted = paramsQuoted;
    }
    // The text before the first ";" is searched as well, but only when it is long enough to hold
    // the word.
    p->quotedPrintable =
        paramsQuoted || (nameEnd >= qp.size() && containsUpper(head.first(nameEnd), qp));
}

// The value with the lines that continue it; answers the first line after the property.
qsizetype VCardPropertyLexer::readValue(QStringView value, qsizetype j, VCardProperty *p)
{
    const TextLines &lines = *m_lines;
    const qsizetype end = m_end;
    // The value stays a view of its line unless more lines join it.
    bool joined = false;
    // The first join copies the value out of its line into m_value; after that, value views
    // m_value, which grows with each line joined.
    auto join = [&](QStringView more, QLatin1StringView before) {
        if (!joined)
            m_value.assign(reinterpret_cast<const char16_t *>(value.data()), size_t(value.size()));
        joined = true;
        for (char c : before)
            m_value.push_back(char16_t(c));
        append(&m_value, more);
        value = viewOf(m_value);
    };

    Join kind = Join::Unfold;
    bool base64Lines = false;
    // PHOTO continuation lines are joined as base64, with bare 2.1 lines accepted only when the
    // parameters mention BASE64 (a bare "B" is not enough). NOTE keeps its line breaks in 2.1 or
    // under quoted-printable; every other property simply unfolds.
    if (equalsUpper(p->name, QLatin1StringView("PHOTO"))) {
        kind = Join::Base64;
        base64Lines = containsUpper(p->params, QLatin1StringView("BASE64"));
    } else if (equalsUpper(p->name, QLatin1StringView("NOTE")) && (m_is21 || p->quotedPrintable)) {
        kind = Join::LineBreak;
    }

    for (;;) {
        if (p->quotedPrintable && value.endsWith(u'=') && j < end) {
            // RFC 2045 soft line break: the "=" goes, the next line follows directly.
            qsizetype k = j;
            while (k < end && isEmptyLine(lines.at(k)))
                ++k;
            // The line right after the "=" is always taken. After skipped empty lines, a line is
            // taken only when it does not look like a property. A BEGIN or END line is never
            // taken.
            if (k < end && (k == j || !looksLikeProperty(lines.at(k))) &&
                !isVCardEndLine(lines.at(k)) && !isVCardBeginLine(lines.at(k))) {
                value.chop(1);
                // After a join, the chopped "=" is also the last character of m_value, so it is
                // removed there too, or it would return at the next viewOf.
                if (joined)
                    m_value.pop_back();
                join(lines.at(k), QLatin1StringView(""));
                j = k + 1;
                continue;
            }
        }
        // Folding is checked after each soft break, so a value may alternate between the two kinds
        // of continuation.
        const qsizetype k = nextFoldedLine(lines, j, end);
        if (k >= 0) {
            const QStringView rest = lines.at(k).sliced(1);
            switch (kind) {
            case Join::Unfold:
                join(rest, QLatin1StringView(""));
                break;
            case Join::LineBreak:
                join(rest, QLatin1StringView("\r\n"));
                break;
            case Join::Base64:
                join(trimBlanks(rest), QLatin1StringView("\r\n"));
                break;
            }
            j = k + 1;
            continue;
        }
        // 2.1 writers also continue a base64 photo on lines without a blank.
        if (base64Lines && j < end && isBase64Line(lines.at(j))) {
            join(trimBlanks(lines.at(j)), QLatin1StringView("\r\n"));
            ++j;
            continue;
        }
        break;
    }
    p->value = value;
    // j is the first line not consumed by this property, and it becomes the lexer's next starting
    // point.
    return j;
}

bool VCardPropertyLexer::next(VCardProperty *p)
{
    const TextLines &lines = *m_lines;
    const qsizetype end = m_end;
    while (m_next < end) {
        const qsizetype i = m_next;
        const QStringView first = lines.at(i);
        // Empty lines and continuations that no earlier property took in are skipped here one at a
        // time.
        if (first.isEmpty() || isBlank(first.front())) {
            ++m_next; // a continuation nobody took in is never a property
            continue;
        }
        // Header: parameters may themselves be folded onto the next lines.
        QStringView header = first;
        bool headerFolded = false;
        qsizetype j = i + 1;
        qsizetype colon = headerColon(header);
        while (colon < 0) {
            const qsizetype k = nextFoldedLine(lines, j, end);
            if (k < 0)
                break;
            // Only the first fold copies the first line into m_header; each later folded line is
            // appended after it without its leading blank.
            if (!headerFolded)
                m_header.assign(reinterpret_cast<const char16_t *>(first.data()),
                                size_t(first.size()));
            headerFolded = true;
            append(&m_header, lines.at(k).sliced(1));
            header = viewOf(m_header);
            j = k + 1;
            colon = headerColon(header);
        }
        if (colon < 0) {
            // A header with no colon even after all its folds is dropped together with the lines
            // it consumed.
            m_next = j;
            continue;
        }
        p->line = i;
        // Parameters count as pointing into the lines only when the header was not folded, since a
        // folded header lives in m_header.
        p->paramsInLines = !headerFolded;
        readHead(header.first(colon), p);
        m_next = readValue(header.sliced(colon + 1), j, p);
        return true;
    }
    return false;
}

VCardParams parseVCardParams(QStringView params, bool withTypes)
{
    VCardParams out;
    // Blanks are trimmed and then one surrounding pair of double quotes is removed.
    auto unquote = [](QStringView s) {
        s = trimBlanks(s);
        if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"')
            s = s.sliced(1, s.size() - 2);
        return s;
    };
    auto addType = [&out](QStringView t) {
        // The first letter picks the single comparison to make; the flags are only ever set, so
        // repeated or conflicting types do no harm. "P" covers both PAGER and PREF.
        switch (upperAscii(t.front().unicode())) {
        case u'C':
            out.cell = out.cell || equalsUpper(t, QLatin1StringView("CELL"));
            break;
        case u'H':
            out.home = out.home || equalsUpper(t, QLatin1StringView("HOME"));
            break;
        case u'W':
            out.work = out.work || equalsUpper(t, QLatin1StringView("WORK"));
            break;
        case u'F':
            out.faxOrPager = out.faxOrPager || equalsUpper(t, QLatin1StringView("FAX"));
            break;
        case u'P':
            out.faxOrPager = out.faxOrPager || equalsUpper(t, QLatin1StringView("PAGER"));
            out.pref = out.pref || equalsUpper(t, QLatin1StringView("PREF"));
            break;
        default:
            break;
        }
    };
    auto addTypes = [&unquote, &addType, withTypes](QStringView list) {
        if (!withTypes)
            return;
        list = unquote(list);
        qsizetype start = 0;
        // The pass at i == size closes the last item: TYPE="home,work" sets both home and work.
        for (qsizetype i = 0; i <= list.size(); ++i) {
            if (i == list.size() || list[i] == u',') {
                const QStringView t = unquote(list.sliced(start, i - start));
                if (!t.isEmpty())
                    addType(t);
                start = i + 1;
            }
        }
    };
    const char16_t *s = reinterpret_cast<const char16_t *>(params.data());
    const qsizetype n = params.size();
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = findFirstOf(s, 0, n, u';', u'"', u'"'); i <= n;
         i = i < n ? findFirstOf(s, i + 1, n, u';', u'"', u'"') : n + 1) {
        if (i < n) {
            if (s[i] == u'"')
                quoted = !quoted;
            if (quoted || s[i] != u';')
                continue;
        }
        const QStringView param = trimBlanks(params.sliced(start, i - start));
        start = i + 1;
        if (param.isEmpty())
            continue;
        const qsizetype eq = indexOfChar(param, u'=');
        // A bare parameter (2.1 style) may be an encoding, and it is also tried as a type:
        // TEL;CELL;PREF sets cell and pref.
        if (eq < 0) {
            if (equalsUpper(param, QLatin1StringView("BASE64")) ||
                equalsUpper(param, QLatin1StringView("B")))
                out.base64 = true;
            addTypes(param);
            continue;
        }
        const QStringView key = trimBlanks(param.first(eq));
        const QStringView value = unquote(param.sliced(eq + 1));
        if (key.isEmpty())
            continue;
        // The uppercased first letter picks the one key that can match before the full comparison.
        switch (upperAscii(key.front().unicode())) {
        case u'T':
            if (equalsUpper(key, QLatin1StringView("TYPE")))
                addTypes(value);
            break;
        case u'C':
            if (equalsUpper(key, QLatin1StringView("CHARSET")))
                out.charset = value;
            break;
        case u'V':
            if (equalsUpper(key, QLatin1StringView("VALUE")))
                out.valueKind = value;
            break;
        case u'E':
            if (equalsUpper(key, QLatin1StringView("ENCODING")) &&
                (equalsUpper(value, QLatin1StringView("B")) ||
                 equalsUpper(value, QLatin1StringView("BASE64"))))
                out.base64 = true;
            break;
        case u'P':
            // 4.0: PREF=1 (the most preferred) to 100.
            if (equalsUpper(key, QLatin1StringView("PREF")))
                out.pref = true;
            break;
        case u'X':
            if (equalsUpper(key, QLatin1StringView("X-APPLE-OMIT-YEAR")))
                out.omitYear = value;
            break;
        default:
            break;
        }
    }
    return out;
}
