/*
 * Reads, writes and shows the kept property lines. parseExtraProperty cuts a line into group,
 * name, parameters and raw value, and appendLine puts them back in that order; the list functions
 * do the same one line at a time, split and joined at "\n". Parameters are walked at the ";"
 * outside quotes: splitExtraParams serves types(), and visitParams serves hasType and parameter,
 * which stop at the first match. Values stay escaped when stored, and unescapeExtraValue,
 * splitEscapedViews and escapeExtraValue convert between that form and text. extraPropertyViews
 * builds what a person sees, with labels from kKnownNames and from Apple's group labels.
 */
#include "contact/ExtraProperties.h"

#include "common/TextNoop.h"

namespace
{

// Property and parameter names and type words, in any letter case; the words given
// are ASCII.
bool equalsUpper(QStringView text, QLatin1StringView word)
{
    // The lengths must match first. Only ASCII a–z on either side is folded to upper case, so
    // "tel" equals "TEL", but "é" and "É" differ.
    const qsizetype n = text.size();
    if (n != word.size())
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        char16_t a = text[i].unicode();
        // The uchar cast keeps a Latin-1 byte above 127 from turning negative when it is widened.
        char16_t b = uchar(word.data()[i]);
        if (a >= u'a' && a <= u'z')
            a -= 32;
        if (b >= u'a' && b <= u'z')
            b -= 32;
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

// Apple writes its standard labels as "_$!<Other>!$_".
QString appleLabelText(const QString &value)
{
    QString v = unescapeExtraValue(value);
    // The check runs on the unescaped value. For "_$!<HomePage>!$_" (16 characters), mid(4, 8)
    // gives "HomePage", and the backward walk adds a space before "P" to make "Home Page"; walking
    // backwards keeps the indices still to be visited valid after each insert.
    if (v.startsWith(QLatin1String("_$!<")) && v.endsWith(QLatin1String(">!$_"))) {
        v = v.mid(4, v.size() - 8);
        // Apple's standard labels are words run together: "AssistantPhone", "HomePage".
        for (qsizetype i = v.size() - 1; i > 0; --i)
            if (v.at(i).isUpper() && v.at(i - 1).isLower())
                v.insert(i, u' ');
    }
    return v;
}

namespace
{

struct KnownName {
    const char *name;
    const char *label;
};

// Searched in order by labelOf, without regard to case. Several names share one label, such as the
// X- instant messaging ones, and the labels stay English here.
const KnownName kKnownNames[] = {
    {"TITLE", TEXT_NOOP("Title")},
    {"ROLE", TEXT_NOOP("Role")},
    {"NICKNAME", TEXT_NOOP("Nickname")},
    {"CATEGORIES", TEXT_NOOP("Categories")},
    {"ANNIVERSARY", TEXT_NOOP("Anniversary")},
    {"X-ANNIVERSARY", TEXT_NOOP("Anniversary")},
    {"GEO", TEXT_NOOP("Location")},
    {"IMPP", TEXT_NOOP("Instant messaging")},
    {"RELATED", TEXT_NOOP("Related")},
    {"X-SOCIALPROFILE", TEXT_NOOP("Social profile")},
    {"TEL", TEXT_NOOP("Phone")},
    {"EMAIL", TEXT_NOOP("Email")},
    {"ADR", TEXT_NOOP("Address")},
    {"URL", TEXT_NOOP("Website")},
    {"ORG", TEXT_NOOP("Organization")},
    {"BDAY", TEXT_NOOP("Birthday")},
    {"PHOTO", TEXT_NOOP("Photo")},
    {"LOGO", TEXT_NOOP("Logo")},
    {"LABEL", TEXT_NOOP("Address label")},
    {"FN", TEXT_NOOP("Full name")},
    {"NOTE", TEXT_NOOP("Notes")},
    {"GENDER", TEXT_NOOP("Gender")},
    {"LANG", TEXT_NOOP("Language")},
    {"TZ", TEXT_NOOP("Time zone")},
    {"KEY", TEXT_NOOP("Key")},
    {"SOUND", TEXT_NOOP("Sound")},
    {"MEMBER", TEXT_NOOP("Member")},
    {"KIND", TEXT_NOOP("Kind")},
    {"X-AIM", TEXT_NOOP("Instant messaging")},
    {"X-JABBER", TEXT_NOOP("Instant messaging")},
    {"X-SKYPE", TEXT_NOOP("Instant messaging")},
    {"X-ICQ", TEXT_NOOP("Instant messaging")},
    {"X-MSN", TEXT_NOOP("Instant messaging")},
    {"X-YAHOO", TEXT_NOOP("Instant messaging")},
    {"X-PHONETIC-FIRST-NAME", TEXT_NOOP("Phonetic first name")},
    {"X-PHONETIC-LAST-NAME", TEXT_NOOP("Phonetic last name")},
    {"X-ABDATE", TEXT_NOOP("Date")},
    {"X-ABRELATEDNAMES", TEXT_NOOP("Related")},
    {"X-SPOUSE", TEXT_NOOP("Spouse")},
    {"X-ASSISTANT", TEXT_NOOP("Assistant")},
    {"X-MANAGER", TEXT_NOOP("Manager")},
    {"X-MS-MANAGER", TEXT_NOOP("Manager")},
    {"X-MS-ASSISTANT", TEXT_NOOP("Assistant")},
    {"X-MS-SPOUSE", TEXT_NOOP("Spouse")},
    {"X-MS-ANNIVERSARY", TEXT_NOOP("Anniversary")},
    {"X-MS-IMADDRESS", TEXT_NOOP("Instant messaging")},
    {"X-ABADR", TEXT_NOOP("Address format")},
};

// A name the table does not hold is shown as written, so "X-CUSTOM" is labelled "X-CUSTOM".
QString labelOf(const QString &name)
{
    for (const KnownName &k : kKnownNames)
        if (equalsUpper(name, QLatin1StringView(k.name)))
            return QString::fromLatin1(k.label);
    return name;
}

} // namespace

QStringList splitExtraParams(const QString &params)
{
    QStringList out;
    QString current;
    // Each '"' toggles quoting and the quotes stay in the piece, so "TYPE=work;LABEL=\"a;b\""
    // gives "TYPE=work" and "LABEL=\"a;b\"".
    bool quoted = false;
    for (const QChar c : params) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u';' && !quoted) {
            out.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // An empty string gives an empty list, not one empty piece, but "A;" gives "A" and "" because
    // the list is no longer empty.
    if (!current.isEmpty() || !out.isEmpty())
        out.append(current);
    return out;
}

bool ExtraProperty::isNamed(QLatin1StringView upperName) const
{
    return equalsUpper(name, upperName);
}

QStringList ExtraProperty::types() const
{
    QStringList out;
    // "TYPE=fax,work;PREF" gives "fax", "work", "pref". Parameters with another key, such as
    // VALUE=uri, add nothing.
    for (const QString &param : splitExtraParams(params)) {
        const qsizetype eq = param.indexOf(u'=');
        if (eq < 0) {
            if (!param.trimmed().isEmpty())
                out.append(param.trimmed().toLower());
            continue;
        }
        if (!equalsUpper(QStringView(param).first(eq).trimmed(), QLatin1StringView("TYPE")))
            continue;
        QString list = param.mid(eq + 1).trimmed();
        // Quotes around the whole list are dropped before the split at ",", so TYPE="HOME,pref"
        // gives "home" and "pref".
        if (list.size() >= 2 && list.startsWith(u'"') && list.endsWith(u'"'))
            list = list.mid(1, list.size() - 2);
        for (const QString &t : list.split(u',', Qt::SkipEmptyParts))
            out.append(t.trimmed().toLower());
    }
    return out;
}

namespace
{

// Calls `visit(param)` for each parameter, split at the ";" outside quotes, until it
// returns true; what the last call returned.
template <typename Visit> bool visitParams(QStringView params, Visit visit)
{
    qsizetype start = 0;
    bool quoted = false;
    // The index runs one past the end so that the last parameter, which no ";" closes, is visited
    // too; an empty string visits one empty view.
    for (qsizetype i = 0; i <= params.size(); ++i) {
        if (i < params.size()) {
            if (params[i] == u'"')
                quoted = !quoted;
            if (quoted || params[i] != u';')
                continue;
        }
        // A visit returning true ends the walk at once.
        if (visit(params.sliced(start, i - start)))
            return true;
        start = i + 1;
    }
    return false;
}

QStringView unquoted(QStringView v)
{
    v = v.trimmed();
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"')
        v = v.sliced(1, v.size() - 2);
    return v;
}

} // namespace

bool ExtraProperty::hasType(QLatin1StringView type) const
{
    // A bare 2.1 parameter ("WORK") matches as a type. Otherwise only TYPE lists count: for params
    // TYPE="HOME,pref" and type "PREF", the tokens are compared one by one and match.
    return visitParams(params, [type](QStringView param) {
        const qsizetype eq = param.indexOf(u'=');
        if (eq < 0)
            return equalsUpper(param.trimmed(), type);
        if (!equalsUpper(param.first(eq).trimmed(), QLatin1StringView("TYPE")))
            return false;
        for (QStringView t : unquoted(param.sliced(eq + 1)).tokenize(u','))
            if (equalsUpper(t.trimmed(), type))
                return true;
        return false;
    });
}

QStringView ExtraProperty::parameter(QLatin1StringView key) const
{
    QStringView found;
    visitParams(params, [key, &found](QStringView param) {
        const qsizetype eq = param.indexOf(u'=');
        // eq <= 0 skips bare parameters and one that starts with "=". The first parameter with the
        // key wins.
        if (eq <= 0 || !equalsUpper(param.first(eq).trimmed(), key))
            return false;
        found = unquoted(param.sliced(eq + 1));
        return true;
    });
    // The view points into params, so it is valid only while this property's params is not changed
    // or destroyed.
    return found;
}

void ExtraProperty::appendLine(QString &out) const
{
    // The parts go out in the order parseExtraProperty reads them, so a parsed
    // "item1.TEL;TYPE=cell:555" comes back as it was.
    if (!group.isEmpty()) {
        out += group;
        out += u'.';
    }
    out += name;
    if (!params.isEmpty()) {
        out += u';';
        out += params;
    }
    out += u':';
    out += value;
}

QString ExtraProperty::line() const
{
    QString out;
    // The 3 covers at most one '.', one ';' and one ':'.
    out.reserve(group.size() + name.size() + params.size() + value.size() + 3);
    appendLine(out);
    return out;
}

QString propertyName(QStringView name)
{
    // The match is exact and case-sensitive, so "tel" gets a string of its own, while "TEL"
    // returns the shared static one.
    static const QString kCommon[] = {
        QStringLiteral("TEL"),     QStringLiteral("EMAIL"), QStringLiteral("N"),
        QStringLiteral("FN"),      QStringLiteral("ADR"),   QStringLiteral("ORG"),
        QStringLiteral("BDAY"),    QStringLiteral("URL"),   QStringLiteral("NOTE"),
        QStringLiteral("VERSION"), QStringLiteral("UID"),   QStringLiteral("REV"),
        QStringLiteral("PHOTO"),   QStringLiteral("TITLE"), QStringLiteral("PRODID"),
    };
    for (const QString &common : kCommon)
        if (name == common)
            return common;
    return name.toString();
}

bool parseExtraProperty(QStringView line, ExtraProperty *property)
{
    // A file with CRLF endings, split at "\n", leaves a "\r" on each line; dropping it here keeps
    // it out of the value.
    if (line.endsWith(u'\r'))
        line.chop(1);
    // The first ":" outside a quoted parameter value ends the header.
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u':' && !quoted) {
            colon = i;
            break;
        }
    }
    // colon is -1 when there is no ":" outside quotes, which includes a quote that never closes.
    // It is 0 when the line starts with ":" and so has no name; both cases fail.
    if (colon <= 0)
        return false;
    const QStringView head = line.first(colon);
    ExtraProperty p;
    // The name ends at the first ";" of the header, and the group is what stands before the name's
    // last ".". For example, "item1.X-ABLabel;x=1" gives group "item1", name "X-ABLabel" and
    // params "x=1".
    qsizetype semi = head.indexOf(u';');
    QStringView name = semi < 0 ? head : head.first(semi);
    if (semi >= 0)
        p.params = head.sliced(semi + 1).toString();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) {
        p.group = name.first(dot).toString();
        name = name.sliced(dot + 1);
    }
    p.name = propertyName(name);
    p.value = line.sliced(colon + 1).toString();
    *property = std::move(p);
    return true;
}

QList<ExtraProperty> parseExtraProperties(const QString &stored)
{
    QList<ExtraProperty> out;
    // Blank lines, and lines that fail to parse, are left out without notice.
    for (QStringView line : QStringView(stored).split(u'\n', Qt::SkipEmptyParts)) {
        ExtraProperty p;
        if (parseExtraProperty(line, &p))
            out.append(std::move(p));
    }
    return out;
}

QString joinExtraProperties(const QList<ExtraProperty> &properties)
{
    QStringList lines;
    lines.reserve(properties.size());
    for (const ExtraProperty &p : properties)
        lines.append(p.line());
    return lines.join(u'\n');
}

// A backslash skips the character after it, so an escaped separator never splits; the escapes stay
// in the pieces. "a\;b;c" gives "a\;b" and "c". There is always at least one piece, so an empty
// value gives one empty view.
QVarLengthArray<QStringView, 8> splitEscapedViews(QStringView value, QChar separator)
{
    QVarLengthArray<QStringView, 8> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\') {
            ++i;
        } else if (value[i] == separator) {
            out.append(value.sliced(start, i - start));
            start = i + 1;
        }
    }
    out.append(value.sliced(start));
    return out;
}

QStringList splitEscapedValue(const QString &value, QChar separator)
{
    QStringList out;
    for (QStringView part : splitEscapedViews(value, separator))
        out.append(part.toString());
    return out;
}

QString unescapeExtraValue(QStringView value, QStringView lineBreak, bool keepEscapedSemicolons)
{
    // Most values hold no escape at all: copied whole, and otherwise in runs between them.
    qsizetype i = value.indexOf(u'\\');
    if (i < 0)
        return value.toString();
    QString out;
    out.reserve(value.size());
    out += value.first(i);
    // The text between backslashes is copied in runs: "a\,b\nc" gives "a", ",", "b", lineBreak,
    // "c".
    for (; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash that is the last character is copied as it stands, and next is set to the
        // end so that the loop finishes.
        if (c != u'\\' || i + 1 == value.size()) {
            qsizetype next = value.indexOf(u'\\', i + 1);
            if (next < 0 || c == u'\\')
                next = value.size();
            out += value.sliced(i, next - i);
            i = next - 1;
            continue;
        }
        const QChar next = value[++i];
        if (next == u'n' || next == u'N')
            out += lineBreak;
        else if (next == u';' && keepEscapedSemicolons)
            out += QLatin1String("\\;");
        else if (next == u'\\' || next == u',' || next == u';' || next == u':' || next == u'"')
            out += next;
        else {
            // An escape no version defines stays as written: it is more likely a
            // backslash of the text ("C:\q") than a character hidden behind one.
            out += c;
            out += next;
        }
    }
    return out;
}

QString escapeExtraValue(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // "\r\n" counts as one break, so "a\r\nb" becomes "a\nb" with a literal backslash. Colons
        // and quotes are not escaped, although the unescape accepts them.
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += QLatin1String("\\n");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else {
            if (c == u'\\' || c == u',' || c == u';')
                out += u'\\';
            out += c;
        }
    }
    return out;
}

QString extraPropertyDisplayValue(const ExtraProperty &property)
{
    const QString &v = property.value;
    // "data:image/jpeg;base64,…" shows as "(image/jpeg)", and "data:,x" shows as "(data)".
    if (v.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const qsizetype comma = v.indexOf(u',');
        const QString type = v.mid(5, comma < 0 ? -1 : comma - 5).section(u';', 0, 0);
        return type.isEmpty() ? QStringLiteral("(data)") : QStringLiteral("(%1)").arg(type);
    }
    if (property.isNamed(QLatin1StringView("ADR")) || property.isNamed(QLatin1StringView("N")) ||
        property.isNamed(QLatin1StringView("ORG")) || property.isNamed(QLatin1StringView("GEO"))) {
        QStringList parts;
        // Empty parts are dropped, so the ADR value ";;Main St 1;Town;;12345;" shows as "Main St
        // 1, Town, 12345".
        for (const QString &part : splitEscapedValue(v, u';')) {
            QString text = unescapeExtraValue(part).trimmed();
            // "Silicon Alley 5," would show as "Silicon Alley 5,, New York".
            while (text.endsWith(u','))
                text.chop(1);
            if (!text.isEmpty())
                parts.append(text);
        }
        return parts.join(QLatin1String(", "));
    }
    return unescapeExtraValue(v);
}

QList<ExtraPropertyView> extraPropertyViews(const QList<ExtraProperty> &properties)
{
    QList<ExtraPropertyView> out;
    for (const ExtraProperty &p : properties) {
        // A grouped X-ABLABEL line only serves as its group's customLabel below; an ungrouped one
        // is shown like any other property.
        if (!p.group.isEmpty() && p.isNamed(QLatin1StringView("X-ABLABEL")))
            continue;
        if (p.isNamed(QLatin1StringView("N"))) {
            // Only the prefix and suffix of a name are kept here; the rest are fields.
            const QStringList parts = splitEscapedValue(p.value, u';');
            const char *labels[] = {TEXT_NOOP("Name prefix"), TEXT_NOOP("Name suffix")};
            for (int k = 0; k < 2; ++k) {
                const QString text = parts.size() > 3 + k
                                         ? unescapeExtraValue(parts.at(3 + k)).trimmed()
                                         : QString();
                if (!text.isEmpty())
                    out.append({QString::fromLatin1(labels[k]), QString(), {}, text});
            }
            continue;
        }
        ExtraPropertyView view;
        view.label = labelOf(p.name);
        view.types = p.types();
        // These type words are dropped from what is shown.
        view.types.removeAll(QStringLiteral("pref"));
        view.types.removeAll(QStringLiteral("internet"));
        view.types.removeAll(QStringLiteral("voice"));
        view.value = extraPropertyDisplayValue(p);
        if (!p.group.isEmpty()) {
            // The first X-ABLABEL of the same group, compared without regard to case, gives the
            // label; the others are ignored.
            for (const ExtraProperty &other : properties) {
                if (other.group.compare(p.group, Qt::CaseInsensitive) == 0 &&
                    other.isNamed(QLatin1StringView("X-ABLABEL"))) {
                    view.customLabel = appleLabelText(other.value);
                    break;
                }
            }
        }
        out.append(std::move(view));
    }
    return out;
}
