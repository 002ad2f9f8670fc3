#include "vcard/VCardLexer.h"

#include "common/TextUtil.h"

namespace {

inline bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

inline char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// Case-insensitive ASCII comparison with an upper-case Latin-1 word.
bool equalsUpper(QStringView text, QLatin1StringView word)
{
    if (text.size() != word.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (upperAscii(text[i].unicode()) != char16_t(word[i].unicode()))
            return false;
    return true;
}

bool startsWithUpper(QStringView text, QLatin1StringView word)
{
    return text.size() >= word.size() && equalsUpper(text.first(word.size()), word);
}

bool containsUpper(QStringView text, QLatin1StringView word)
{
    const qsizetype n = word.size();
    for (qsizetype i = 0; i + n <= text.size(); ++i)
        if (upperAscii(text[i].unicode()) == char16_t(word[0].unicode()) && equalsUpper(text.sliced(i, n), word))
            return true;
    return false;
}

QStringView trimBlanks(QStringView s)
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
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"')
            quoted = !quoted;
        else if (c == u':' && !quoted)
            return i;
    }
    return -1;
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-'
           || u == u'_' || u == u'.';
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
    return line[i] == u';' && headerColon(line) > i;
}

bool isEmptyLine(QStringView line)
{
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
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+'
              || u == u'/' || u == u'='))
            return false;
    }
    return true;
}

// Index of the folded continuation line after `j` (empty lines before it are
// skipped: files with CR CR LF endings put one after every line), or -1.
qsizetype nextFoldedLine(const QStringList &lines, qsizetype j, qsizetype end)
{
    while (j < end && lines.at(j).isEmpty())
        ++j;
    if (j < end && !lines.at(j).isEmpty() && isBlank(lines.at(j).at(0)))
        return j;
    return -1;
}

enum class Join { Unfold, LineBreak, Base64 };

} // namespace

bool IsVCardBeginLine(QStringView line)
{
    return equalsUpper(trimBlanks(line), QLatin1StringView("BEGIN:VCARD"));
}

bool IsVCardEndLine(QStringView line)
{
    return equalsUpper(trimBlanks(line), QLatin1StringView("END:VCARD"));
}

bool VCardRangeIs21(const QStringList &lines, qsizetype begin, qsizetype end)
{
    for (qsizetype i = begin; i < end; ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty() || (line.at(0) != u'V' && line.at(0) != u'v'))
            continue;
        if (!startsWithUpper(line, QLatin1StringView("VERSION")))
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        return trimBlanks(QStringView(line).sliced(colon + 1)).startsWith(u'2');
    }
    return false;
}

void LexVCardProperties(const QStringList &lines, qsizetype begin, qsizetype end, bool is21,
                        QVector<VCardProperty> *properties)
{
    qsizetype i = begin;
    while (i < end) {
        const QString &first = lines.at(i);
        if (first.isEmpty() || isBlank(first.at(0))) {
            ++i; // a continuation nobody took in is never a property
            continue;
        }
        // Header: parameters may themselves be folded onto the next lines.
        QString header = first;
        bool headerFolded = false;
        qsizetype j = i + 1;
        qsizetype colon = headerColon(header);
        while (colon < 0) {
            const qsizetype k = nextFoldedLine(lines, j, end);
            if (k < 0)
                break;
            headerFolded = true;
            header += QStringView(lines.at(k)).sliced(1);
            j = k + 1;
            colon = headerColon(header);
        }
        if (colon < 0) {
            i = j;
            continue;
        }
        const QStringView head = QStringView(header).first(colon);
        qsizetype nameEnd = head.indexOf(u';');
        if (nameEnd < 0)
            nameEnd = head.size();
        QStringView name = trimBlanks(head.first(nameEnd));
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot >= 0)
            name = name.sliced(dot + 1);

        // A header on one line is part of lines[i], which outlives the properties: its
        // name, parameters and value are shared from there instead of copied (three
        // allocations per property saved). A folded value detaches when it is appended to.
        auto text = [&](QStringView v) {
            return headerFolded ? v.toString() : QString::fromRawData(v.data(), v.size());
        };
        VCardProperty p;
        p.line = i;
        p.name = AsciiUpper(text(name));
        if (nameEnd < head.size())
            p.params = text(head.sliced(nameEnd + 1));
        p.quotedPrintable = containsUpper(head, QLatin1StringView("QUOTED-PRINTABLE"));
        p.value = text(QStringView(header).sliced(colon + 1));

        Join join = Join::Unfold;
        bool base64Lines = false;
        if (p.name == QLatin1StringView("PHOTO")) {
            join = Join::Base64;
            base64Lines = containsUpper(p.params, QLatin1StringView("BASE64"));
        } else if (p.name == QLatin1StringView("NOTE") && (is21 || p.quotedPrintable)) {
            join = Join::LineBreak;
        }

        for (;;) {
            if (p.quotedPrintable && p.value.endsWith(u'=') && j < end) {
                // RFC 2045 soft line break: the "=" goes, the next line follows directly.
                qsizetype k = j;
                while (k < end && isEmptyLine(lines.at(k)))
                    ++k;
                if (k < end && (k == j || !looksLikeProperty(lines.at(k))) && !IsVCardEndLine(lines.at(k))
                    && !IsVCardBeginLine(lines.at(k))) {
                    p.value.chop(1);
                    p.value += lines.at(k);
                    j = k + 1;
                    continue;
                }
            }
            const qsizetype k = nextFoldedLine(lines, j, end);
            if (k >= 0) {
                const QStringView rest = QStringView(lines.at(k)).sliced(1);
                switch (join) {
                case Join::Unfold:
                    p.value += rest;
                    break;
                case Join::LineBreak:
                    p.value += QLatin1StringView("\r\n");
                    p.value += rest;
                    break;
                case Join::Base64:
                    p.value += QLatin1StringView("\r\n");
                    p.value += trimBlanks(rest);
                    break;
                }
                j = k + 1;
                continue;
            }
            // 2.1 writers also continue a base64 photo on lines without a blank.
            if (base64Lines && j < end && isBase64Line(lines.at(j))) {
                p.value += QLatin1StringView("\r\n");
                p.value += trimBlanks(lines.at(j));
                ++j;
                continue;
            }
            break;
        }
        properties->append(std::move(p));
        i = j;
    }
}

VCardParams ParseVCardParams(QStringView params, bool withTypes)
{
    VCardParams out;
    auto unquote = [](QStringView s) {
        s = trimBlanks(s);
        if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"')
            s = s.sliced(1, s.size() - 2);
        return s;
    };
    auto addTypes = [&out, &unquote, withTypes](QStringView list) {
        if (!withTypes)
            return;
        list = unquote(list);
        qsizetype start = 0;
        for (qsizetype i = 0; i <= list.size(); ++i) {
            if (i == list.size() || list[i] == u',') {
                const QStringView t = unquote(list.sliced(start, i - start));
                if (!t.isEmpty())
                    out.types.append(AsciiUpper(t.toString()));
                start = i + 1;
            }
        }
    };
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i <= params.size(); ++i) {
        if (i < params.size()) {
            if (params[i] == u'"')
                quoted = !quoted;
            if (quoted || params[i] != u';')
                continue;
        }
        const QStringView param = trimBlanks(params.sliced(start, i - start));
        start = i + 1;
        if (param.isEmpty())
            continue;
        const qsizetype eq = param.indexOf(u'=');
        if (eq < 0) {
            if (equalsUpper(param, QLatin1StringView("BASE64")) || equalsUpper(param, QLatin1StringView("B")))
                out.base64 = true;
            addTypes(param);
            continue;
        }
        const QStringView key = trimBlanks(param.first(eq));
        const QStringView value = unquote(param.sliced(eq + 1));
        if (equalsUpper(key, QLatin1StringView("TYPE"))) {
            addTypes(value);
        } else if (equalsUpper(key, QLatin1StringView("CHARSET"))) {
            // Nearly every charset named is UTF-8: that one needs no copy of its own.
            static const QByteArray utf8 = QByteArrayLiteral("UTF-8");
            out.charset = equalsUpper(value, QLatin1StringView("UTF-8")) ? utf8 : value.toLatin1();
        } else if (equalsUpper(key, QLatin1StringView("VALUE"))) {
            out.valueKind = AsciiUpper(value.toString());
        } else if (equalsUpper(key, QLatin1StringView("ENCODING"))) {
            if (equalsUpper(value, QLatin1StringView("B")) || equalsUpper(value, QLatin1StringView("BASE64")))
                out.base64 = true;
        } else if (equalsUpper(key, QLatin1StringView("X-APPLE-OMIT-YEAR"))) {
            out.omitYear = value.toString();
        }
    }
    return out;
}
