#include "csv/CsvReader.h"

#include "contact/ContactCard.h"
#include "contact/ExtraProperties.h"
#include "contact/PostalAddress.h"
#include "csv/CsvColumns.h"
#include "text/TextFile.h"

#include <QHash>
#include <utility>

#include <iterator>

CsvReader::CsvReader(const QString &text, QChar separator) : m_text(text), m_separator(separator) {}

bool CsvReader::skipTerminator()
{
    if (m_pos >= m_text.size())
        return false;
    const QChar ch = m_text.at(m_pos);
    if (ch == QLatin1Char('\r')) {
        ++m_pos;
        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('\n'))
            ++m_pos;
        return true;
    }
    if (ch == QLatin1Char('\n')) {
        ++m_pos;
        return true;
    }
    return false;
}

bool CsvReader::readRecord(QStringList *columns)
{
    columns->clear();
    const qsizetype n = m_text.size();
    if (m_pos >= n)
        return false;
    const char16_t *data = reinterpret_cast<const char16_t *>(m_text.constData());
    const char16_t separator = m_separator.unicode();
    bool blank = true;

    for (;;) {
        // Each field is made in one allocation in the common cases (unquoted, or
        // quoted without doubled quotes): a large import reads millions of fields.
        QString field;
        bool quoted = false;
        if (m_pos < n && data[m_pos] == u'"') {
            quoted = true;
            blank = false;
            ++m_pos;
            qsizetype runStart = m_pos;
            for (;;) {
                if (m_pos >= n) {
                    // Unclosed: the rest of the text, less the terminator that
                    // ended the file's last line.
                    qsizetype runEnd = m_pos;
                    if (runEnd - runStart >= 2 && data[runEnd - 2] == u'\r' &&
                        data[runEnd - 1] == u'\n')
                        runEnd -= 2;
                    else if (runEnd > runStart &&
                             (data[runEnd - 1] == u'\n' || data[runEnd - 1] == u'\r'))
                        --runEnd;
                    appendRun(&field, data + runStart, runEnd - runStart);
                    break;
                }
                const char16_t ch = data[m_pos];
                if (ch == u'"') {
                    appendRun(&field, data + runStart, m_pos - runStart);
                    if (m_pos + 1 < n && data[m_pos + 1] == u'"') {
                        field.append(QLatin1Char('"'));
                        m_pos += 2;
                        runStart = m_pos;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                ++m_pos;
            }
        }
        // Unquoted text, or what follows a closing quote, runs to the separator
        // or the end of the line.
        const qsizetype runStart = m_pos;
        qsizetype pos = m_pos;
        bool visible = false;
        while (pos < n) {
            const char16_t ch = data[pos];
            if (ch == separator || ch == u'\r' || ch == u'\n')
                break;
            visible |= ch > 32;
            ++pos;
        }
        m_pos = pos;
        if (visible)
            blank = false;
        if (quoted)
            appendRun(&field, data + runStart, m_pos - runStart);
        else
            field = QString(reinterpret_cast<const QChar *>(data + runStart), m_pos - runStart);
        if (columns->size() < m_columnLimit)
            columns->append(std::move(field));
        if (m_pos < n && data[m_pos] == separator) {
            if (separator > 32)
                blank = false;
            ++m_pos;
            continue;
        }
        skipTerminator();
        break;
    }
    if (blank)
        columns->clear();
    return true;
}

void CsvReader::appendRun(QString *field, const char16_t *run, qsizetype length)
{
    if (length == 0)
        return;
    if (field->isEmpty())
        *field = QString(reinterpret_cast<const QChar *>(run), length);
    else
        field->append(reinterpret_cast<const QChar *>(run), length);
}

namespace
{

constexpr qsizetype kCsvColumns = 17;

// Maps a record's columns to a contact: column 1 first name, column 2 first name
// when not empty, then middle and last name, birthday, address, organisation,
// three phones, five e-mails, web site, notes. Columns past 17 are ignored; empty
// columns give no value. Returns false (values untouched) for a record that gives
// no value at all: a blank line, or every column empty.
bool recordToValues(const QStringList &columns, ContactValues *values)
{
    static const InfoType kMap[kCsvColumns] = {
        InfoType::FirstName, InfoType::FirstName, InfoType::MiddleName,   InfoType::LastName,
        InfoType::Birthday,  InfoType::Address,   InfoType::Organization, InfoType::Phone1,
        InfoType::Phone2,    InfoType::Phone3,    InfoType::Email1,       InfoType::Email2,
        InfoType::Email3,    InfoType::Email4,    InfoType::Email5,       InfoType::Website,
        InfoType::Notes,
    };
    const qsizetype count = qMin<qsizetype>(columns.size(), std::size(kMap));
    bool any = false;
    for (qsizetype i = 0; i < count; ++i) {
        if (!columns.at(i).isEmpty()) {
            any = true;
            break;
        }
    }
    if (!any)
        return false;
    for (qsizetype i = 1; i < count; ++i) {
        const QString &c = columns.at(i);
        if (!c.isEmpty())
            (*values)[kMap[i]] = c;
    }
    // The full name stands in for a first name the row lacks, but for a company's row,
    // whose full name is its organisation: that is no person's name.
    ContactValues &v = *values;
    const QString fullName = count > 0 ? columns.at(0) : QString();
    if (v[InfoType::FirstName].isEmpty() &&
        fullName.trimmed() != v[InfoType::Organization].trimmed())
        v[InfoType::FirstName] = fullName;
    return true;
}

const QChar kCandidates[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};

// The candidate separator found most often outside quotes in the text's first
// non-blank record; `fallback` when it holds none (or ties with it).
QChar sniffSeparator(QStringView text, QChar fallback)
{
    int counts[std::size(kCandidates)] = {};
    bool quoted = false, seen = false;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && ch == QLatin1Char('\n')) {
            if (seen)
                break;
        } else if (!quoted) {
            for (size_t k = 0; k < std::size(kCandidates); ++k)
                if (ch == kCandidates[k])
                    ++counts[k];
        }
        seen |= ch > QLatin1Char(' ');
    }
    int best = -1, bestCount = 0;
    for (size_t k = 0; k < std::size(kCandidates); ++k) {
        if (counts[k] > bestCount ||
            (counts[k] == bestCount && bestCount > 0 && kCandidates[k] == fallback)) {
            best = int(k);
            bestCount = counts[k];
        }
    }
    return best < 0 ? fallback : kCandidates[best];
}

// Decodes and normalises the bytes; false with a warning for what is no text.
bool csvText(const QByteArray &bytes, QString *text, QByteArray *codePage, QString *error)
{
    if (!decodeTextOfUnknownEncoding(bytes, text, error, codePage) || !isText(*text, error))
        return false;
    // Line breaks inside quoted values stay as they were written (CR LF from most
    // programs): a file read back gives its values exactly.
    if (!text->isEmpty() && !text->endsWith(QLatin1Char('\n')))
        text->append(QLatin1Char('\n'));
    return true;
}

// Reads records, and reads again a record that came out as one column holding another
// candidate separator but not this one: some files switch separators after the header.
class RecordSource
{
public:
    // A header or a first record is read up to a bound no real file reaches: a line of
    // millions of separators must not become millions of strings.
    RecordSource(const QString &text, QChar separator)
        : m_reader(text, separator), m_text(text), m_separator(separator)
    {
        setColumnLimit(4096);
    }
    void setColumnLimit(qsizetype limit)
    {
        m_limit = limit;
        m_reader.setColumnLimit(limit);
    }
    bool next(QStringList *columns)
    {
        const qsizetype from = m_reader.position();
        if (!m_reader.readRecord(columns))
            return false;
        if (columns->size() == 1 && !columns->constFirst().contains(m_separator)) {
            const QString &only = columns->constFirst();
            for (const QChar other : kCandidates) {
                if (other == m_separator || !only.contains(other))
                    continue;
                CsvReader again(m_text.mid(from, m_reader.position() - from), other);
                again.setColumnLimit(m_limit);
                again.readRecord(columns);
                break;
            }
        }
        return true;
    }

private:
    CsvReader m_reader;
    const QString &m_text;
    QChar m_separator;
    qsizetype m_limit = 0;
};

bool allZeros(const QString &value)
{
    bool digit = false;
    for (const QChar ch : value) {
        if (ch.isDigit()) {
            if (ch != QLatin1Char('0'))
                return false;
            digit = true;
        } else if (ch.isLetter()) {
            return false;
        }
    }
    return digit;
}

// The phone slot a label names: "Mobile" cell, "Home" home, "Work" work; -1 for any
// other label, and for none.
int phoneSlotForLabel(QString label)
{
    label = label.trimmed().toLower();
    if (label.startsWith(QLatin1Char('*'))) // Google marks the preferred value
        label = label.mid(1).trimmed();
    static const char *const slotNames[][2] = {
        {"mobile", "0"},     {"cell", "0"},     {"handy", "0"},  {"mobil", "0"},
        {"iphone", "0"},     {"home", "1"},     {"privat", "1"}, {"private", "1"},
        {"work", "2"},       {"business", "2"}, {"office", "2"}, {"geschäftlich", "2"},
        {"dienstlich", "2"},
    };
    for (const auto &s : slotNames)
        if (label == QString::fromUtf8(s[0]))
            return s[1][0] - '0';
    return -1;
}

const QString kMultiValueJoin = QStringLiteral(" ::: ");

QString withoutStar(const QString &label)
{
    QString l = label.trimmed();
    if (l.startsWith(QLatin1Char('*'))) // Google marks the preferred value
        l = l.mid(1).trimmed();
    return l;
}

// The TYPE values a label of another program names ("Home Fax" -> "fax,home"). A label
// that names none ("Main", "Profile") comes back in `custom`, to be kept as it stands;
// "Other" and no label name nothing.
QString typesOfLabel(const QString &label, QString *custom)
{
    const QString l = withoutStar(label);
    static const char *const known[][2] = {
        {"mobile", "cell"},       {"cell", "cell"},
        {"handy", "cell"},        {"mobil", "cell"},
        {"iphone", "cell"},       {"home", "home"},
        {"privat", "home"},       {"private", "home"},
        {"personal", "home"},     {"work", "work"},
        {"business", "work"},     {"office", "work"},
        {"geschäftlich", "work"}, {"dienstlich", "work"},
        {"fax", "fax"},           {"home fax", "fax,home"},
        {"work fax", "fax,work"}, {"business fax", "fax,work"},
        {"pager", "pager"},       {"other", ""},
        {"andere", ""},           {"sonstige", ""},
    };
    custom->clear();
    if (l.isEmpty())
        return QString();
    for (const auto &k : known)
        if (l.compare(QString::fromUtf8(k[0]), Qt::CaseInsensitive) == 0)
            return QLatin1String(k[1]);
    *custom = l;
    return QString();
}

// The relations vCard 4.0 names in RELATED's TYPE.
bool isRelationType(const QString &type)
{
    static const QStringList types = {
        QStringLiteral("contact"),     QStringLiteral("acquaintance"), QStringLiteral("friend"),
        QStringLiteral("met"),         QStringLiteral("co-worker"),    QStringLiteral("colleague"),
        QStringLiteral("co-resident"), QStringLiteral("neighbor"),     QStringLiteral("child"),
        QStringLiteral("parent"),      QStringLiteral("sibling"),      QStringLiteral("spouse"),
        QStringLiteral("kin"),         QStringLiteral("muse"),         QStringLiteral("crush"),
        QStringLiteral("date"),        QStringLiteral("sweetheart"),   QStringLiteral("me"),
        QStringLiteral("agent"),       QStringLiteral("emergency"),
    };
    return types.contains(type);
}

// Maps the records of a file with a header to contacts.
class HeaderMapping
{
public:
    HeaderMapping(const QStringList &header, QVector<CsvColumn> columns)
        : m_header(header), m_columns(std::move(columns)), m_unused(header.size(), false)
    {
        // The address groups in order of their first column; home first, as the details
        // panel's one address is most often the home one.
        for (const CsvColumn &c : m_columns) {
            if (isAddressPart(c.field) && !m_groups.contains(c.group))
                m_groups.append(c.group);
        }
        const qsizetype home = m_groups.indexOf(QStringLiteral("home"));
        if (home > 0)
            m_groups.move(home, 0);
    }

    bool toValues(const QStringList &cells, ContactValues *values);

    QStringList unusedColumns() const
    {
        QStringList names;
        for (qsizetype i = 0; i < m_unused.size(); ++i)
            if (m_unused.at(i))
                names.append(header(i));
        return names;
    }

private:
    static bool isAddressPart(CsvField f)
    {
        return f >= CsvField::AddressPoBox && f <= CsvField::AddressFormatted;
    }
    // A column without a name, or past the header's last, is named by its number.
    QString header(qsizetype i) const
    {
        const QString name = m_header.value(i).trimmed();
        return name.isEmpty() ? QStringLiteral("Column %1").arg(i + 1) : name;
    }
    void note(qsizetype column, const QString &value)
    {
        m_lines.append(header(column) + QLatin1String(": ") + value);
    }
    // Keeps a property line; a label no TYPE says goes beside it as Apple's X-ABLabel,
    // which the details panel shows as the property's label.
    void keep(const QString &name, QString params, const QString &escapedValue,
              const QString &customLabel = QString())
    {
        if (customLabel.isEmpty()) {
            m_kept.append(name + (params.isEmpty() ? QString() : u';' + params) + u':' +
                          escapedValue);
            return;
        }
        const QString group = QStringLiteral("item%1").arg(++m_items);
        m_kept.append(group + u'.' + name + (params.isEmpty() ? QString() : u';' + params) + u':' +
                      escapedValue);
        m_kept.append(group + QLatin1String(".X-ABLabel:") + escapeExtraValue(customLabel));
    }
    // Keeps a phone, e-mail or web address with the types its label names.
    void keepLabelled(const QString &name, const QString &label, const QString &value,
                      const QString &moreTypes = QString())
    {
        QString custom;
        QString types = typesOfLabel(label, &custom);
        if (!moreTypes.isEmpty())
            types = types.isEmpty() ? moreTypes : moreTypes + u',' + types;
        keep(name, types.isEmpty() ? QString() : QLatin1String("TYPE=") + types,
             escapeExtraValue(value), custom);
    }
    // Sets an empty field; a second value of the same field goes to the notes.
    void setOnce(ContactValues *v, InfoType t, qsizetype column, const QString &value)
    {
        if ((*v)[t].isEmpty())
            (*v)[t] = value;
        else
            note(column, value);
    }
    QStringList pieces(const CsvColumn &c, const QString &value) const
    {
        return c.multiValue ? value.split(kMultiValueJoin) : QStringList{value};
    }
    void keepProperty(const CsvColumn &c, const QString &value, const QString &groupLabel);
    void address(const QStringList &cells, ContactValues *v);

    QStringList m_header;
    QVector<CsvColumn> m_columns;
    QVector<bool> m_unused;
    QStringList m_groups;
    // The record being mapped: its notes lines, its kept property lines, the name's
    // prefix and suffix, the label labelled properties take, the labels of its groups.
    QStringList m_lines;
    QStringList m_kept;
    QString m_prefix, m_suffix;
    int m_items = 0;
    QHash<QString, QStringList> m_labels;
};

void HeaderMapping::keepProperty(const CsvColumn &c, const QString &value,
                                 const QString &groupLabel)
{
    const QString &name = c.property;
    if (name == QLatin1String("ANNIVERSARY")) {
        if (!allZeros(value)) // Outlook's "0/0/00"
            keep(name, c.params, escapeExtraValue(value.trimmed()));
    } else if (name == QLatin1String("CATEGORIES")) {
        // Google joins groups with " ::: " and marks its own with "*"; Outlook uses ";".
        QStringList names;
        for (const QString &piece : value.split(kMultiValueJoin))
            for (const QString &n : piece.split(QLatin1Char(';')))
                if (const QString t = withoutStar(n); !t.isEmpty() && !names.contains(t))
                    names.append(escapeExtraValue(t));
        if (!names.isEmpty())
            keep(name, c.params, names.join(QLatin1Char(',')));
    } else if (name == QLatin1String("GENDER")) {
        const QString g = value.trimmed().toLower();
        if (g == QLatin1String("male") || g == QLatin1String("männlich") || g == QLatin1String("m"))
            keep(name, c.params, QStringLiteral("M"));
        else if (g == QLatin1String("female") || g == QLatin1String("weiblich") ||
                 g == QLatin1String("f"))
            keep(name, c.params, QStringLiteral("F"));
        else if (g != QLatin1String("unspecified") && g != QLatin1String("nicht angegeben"))
            keep(name, c.params, u';' + escapeExtraValue(value.trimmed()));
    } else if (name == QLatin1String("RELATED") && c.params.isEmpty()) {
        // Google's relation: its label is a relation vCard names, or the person's own.
        const QString type = withoutStar(groupLabel).toLower();
        if (isRelationType(type))
            keep(name, QLatin1String("TYPE=") + type + QLatin1String(";VALUE=text"),
                 escapeExtraValue(value));
        else
            keep(name, QStringLiteral("VALUE=text"), escapeExtraValue(value),
                 withoutStar(groupLabel));
    } else if (name == QLatin1String("X-ABDATE")) {
        const QString label = withoutStar(groupLabel);
        if (label.compare(QLatin1String("anniversary"), Qt::CaseInsensitive) == 0)
            keep(QStringLiteral("ANNIVERSARY"), QString(), escapeExtraValue(value));
        else
            keep(name, QString(), escapeExtraValue(value), label);
    } else {
        keep(name, c.params, escapeExtraValue(value), c.label);
    }
}

void HeaderMapping::address(const QStringList &cells, ContactValues *v)
{
    static const QHash<CsvField, int> partIndex = {
        {CsvField::AddressPoBox, 0},   {CsvField::AddressExtended, 1},
        {CsvField::AddressStreet, 2},  {CsvField::AddressCity, 3},
        {CsvField::AddressRegion, 4},  {CsvField::AddressPostalCode, 5},
        {CsvField::AddressCountry, 6},
    };
    struct Found {
        QStringList parts = QStringList(kAddressPartCount);
        QString formatted;
        bool partGiven = false;
    };
    bool taken = !(*v)[InfoType::Address].isEmpty();
    for (const QString &group : std::as_const(m_groups)) {
        // One address per value of a Google cell holding several joined by " ::: ".
        QVector<Found> found;
        for (qsizetype i = 0; i < cells.size() && i < m_columns.size(); ++i) {
            const CsvColumn &c = m_columns.at(i);
            if (!isAddressPart(c.field) || c.group != group || cells.at(i).isEmpty())
                continue;
            const QStringList p = pieces(c, cells.at(i));
            if (found.size() < p.size())
                found.resize(p.size());
            for (qsizetype k = 0; k < p.size(); ++k) {
                const QString &value = p.at(k);
                if (value.isEmpty())
                    continue;
                Found &f = found[k];
                if (c.field == CsvField::AddressFormatted) {
                    f.formatted = value;
                    continue;
                }
                QString &part = f.parts[partIndex.value(c.field)];
                // "Street 2" and "Street 3" add to the extended address.
                part = part.isEmpty() ? value : part + QLatin1String(", ") + value;
                f.partGiven = true;
            }
        }
        const QStringList labels = m_labels.value(group);
        for (qsizetype k = 0; k < found.size(); ++k) {
            Found &f = found[k];
            if (!f.partGiven) {
                if (f.formatted.isEmpty())
                    continue;
                // Only the formatted text (which otherwise repeats the parts): its lines
                // become the street.
                QString oneLine = f.formatted;
                oneLine.replace(QLatin1String("\r\n"), QLatin1String(", "));
                oneLine.replace(QLatin1Char('\n'), QLatin1String(", "));
                f.parts[2] = oneLine;
            }
            if (!taken) {
                // The stored address joins its parts with ";": one inside a part would
                // move every part after it.
                for (QString &p : f.parts)
                    p.replace(QLatin1Char(';'), QLatin1Char(','));
                (*v)[InfoType::Address] = joinAddress(f.parts);
                taken = true;
                continue;
            }
            // Every further address is kept with what it is: home, work, or its label.
            QStringList escaped;
            for (const QString &p : std::as_const(f.parts))
                escaped.append(escapeExtraValue(p));
            QString custom;
            QString types = group == QLatin1String("home") || group == QLatin1String("work")
                                ? group
                                : typesOfLabel(labels.value(k, labels.value(0)), &custom);
            keep(QStringLiteral("ADR"),
                 types.isEmpty() ? QString() : QLatin1String("TYPE=") + types,
                 escaped.join(QLatin1Char(';')), custom);
        }
    }
}

bool HeaderMapping::toValues(const QStringList &cells, ContactValues *v)
{
    m_lines.clear();
    m_kept.clear();
    m_prefix.clear();
    m_suffix.clear();
    m_items = 0;
    m_labels.clear();
    bool anyValue = false;
    for (const QString &c : cells)
        anyValue |= !c.isEmpty();
    if (!anyValue)
        return false;

    // The labels of each group's values, by position in a multi-value cell.
    for (qsizetype i = 0; i < cells.size() && i < m_columns.size(); ++i) {
        const CsvColumn &c = m_columns.at(i);
        if (c.field == CsvField::PhoneLabel || c.field == CsvField::EmailLabel ||
            c.field == CsvField::WebsiteLabel || c.field == CsvField::AddressLabel ||
            c.field == CsvField::PropertyLabel) {
            // Outlook's "E-mail Type" ("SMTP") belongs to no group and labels nothing.
            if (!c.group.isEmpty())
                m_labels.insert(c.group, pieces(c, cells.at(i)));
        }
    }
    QString displayName, year, month, day;
    QStringList departments;
    if (m_unused.size() < cells.size())
        m_unused.resize(cells.size(), false);
    static const CsvColumn unnamed;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString &value = cells.at(i);
        if (value.isEmpty())
            continue;
        // Cells past the header are kept like those of a column no field takes.
        const CsvColumn &c = i < m_columns.size() ? m_columns.at(i) : unnamed;
        // The label of the n-th value of the cell's group (or of its first value).
        auto labelOf = [&](qsizetype n) {
            const auto it = m_labels.constFind(c.group);
            return it == m_labels.constEnd() ? QString() : it->value(n, it->value(0));
        };
        switch (c.field) {
        case CsvField::Unused:
            m_unused[i] = true;
            note(i, value);
            break;
        case CsvField::Ignored:
            m_unused[i] = true;
            break;
        case CsvField::Derived:
        case CsvField::PhoneLabel:
        case CsvField::EmailLabel:
        case CsvField::WebsiteLabel:
        case CsvField::AddressLabel:
        case CsvField::PropertyLabel:
            break;
        case CsvField::DisplayName:
            if (displayName.isEmpty())
                displayName = value;
            break;
        case CsvField::FirstName:
            setOnce(v, InfoType::FirstName, i, value);
            break;
        case CsvField::MiddleName:
            setOnce(v, InfoType::MiddleName, i, value);
            break;
        case CsvField::LastName:
            setOnce(v, InfoType::LastName, i, value);
            break;
        case CsvField::NamePrefix:
        case CsvField::NameSuffix: {
            QString &part = c.field == CsvField::NamePrefix ? m_prefix : m_suffix;
            const QString text = value.trimmed();
            if (!text.isEmpty())
                part = part.isEmpty() ? text : part + u' ' + text;
            break;
        }
        case CsvField::Organization:
            if ((*v)[InfoType::Organization].isEmpty())
                (*v)[InfoType::Organization] = value;
            else
                keep(QStringLiteral("ORG"), QString(), escapeExtraValue(value));
            break;
        case CsvField::Department:
            if (!departments.contains(value.trimmed()) && !value.trimmed().isEmpty())
                departments.append(value.trimmed());
            break;
        case CsvField::Birthday:
            // Outlook writes "0/0/00" for no birthday.
            if (!allZeros(value))
                setOnce(v, InfoType::Birthday, i, value);
            break;
        case CsvField::BirthYear:
            year = value.trimmed();
            break;
        case CsvField::BirthMonth:
            month = value.trimmed();
            break;
        case CsvField::BirthDay:
            day = value.trimmed();
            break;
        case CsvField::PhoneCell:
        case CsvField::PhoneHome:
        case CsvField::PhoneWork: {
            const InfoType slot = c.field == CsvField::PhoneCell   ? InfoType::Phone1
                                  : c.field == CsvField::PhoneHome ? InfoType::Phone2
                                                                   : InfoType::Phone3;
            if ((*v)[slot].isEmpty())
                (*v)[slot] = value;
            else
                keep(QStringLiteral("TEL"),
                     c.field == CsvField::PhoneCell   ? QStringLiteral("TYPE=cell")
                     : c.field == CsvField::PhoneHome ? QStringLiteral("TYPE=home")
                                                      : QStringLiteral("TYPE=work"),
                     escapeExtraValue(value));
            break;
        }
        case CsvField::Phone: {
            const QStringList numbers = pieces(c, value);
            for (qsizetype k = 0; k < numbers.size(); ++k) {
                const QString &number = numbers.at(k);
                if (number.isEmpty())
                    continue;
                const QString label = labelOf(k);
                const int slot = phoneSlotForLabel(label);
                InfoType type = InfoType::Phone1;
                bool placed = false;
                if (slot >= 0) {
                    type = infoTypeAt(int(InfoType::Phone1) + slot);
                    placed = (*v)[type].isEmpty();
                } else if (label.trimmed().isEmpty()) {
                    // A phone without a label takes the first free slot.
                    for (InfoType t : {InfoType::Phone1, InfoType::Phone2, InfoType::Phone3}) {
                        if ((*v)[t].isEmpty()) {
                            type = t;
                            placed = true;
                            break;
                        }
                    }
                }
                if (placed)
                    (*v)[type] = number;
                else
                    keepLabelled(QStringLiteral("TEL"), label, number);
            }
            break;
        }
        case CsvField::Email: {
            // The n-th value of a cell tries the n-th slot after the column's own first.
            const QStringList addresses = pieces(c, value);
            for (qsizetype n = 0; n < addresses.size(); ++n) {
                const QString &address = addresses.at(n);
                if (address.isEmpty())
                    continue;
                bool placed = false;
                const int first = int(qMin<qsizetype>(c.slot + n, 4));
                for (int k = 0; k < 5 && !placed; ++k) {
                    const InfoType t = infoTypeAt(int(InfoType::Email1) + (first + k) % 5);
                    if ((*v)[t].isEmpty()) {
                        (*v)[t] = address;
                        placed = true;
                    }
                }
                if (!placed)
                    keepLabelled(QStringLiteral("EMAIL"), labelOf(n), address);
            }
            break;
        }
        case CsvField::Website: {
            const QStringList sites = pieces(c, value);
            for (qsizetype n = 0; n < sites.size(); ++n) {
                const QString &site = sites.at(n);
                if (site.isEmpty())
                    continue;
                if ((*v)[InfoType::Website].isEmpty())
                    (*v)[InfoType::Website] = site;
                else
                    keepLabelled(QStringLiteral("URL"), labelOf(n), site);
            }
            break;
        }
        case CsvField::Property:
            for (const QString &piece : pieces(c, value))
                if (!piece.trimmed().isEmpty())
                    keepProperty(c, piece, labelOf(0));
            break;
        case CsvField::Notes:
            if ((*v)[InfoType::Notes].isEmpty())
                (*v)[InfoType::Notes] = value;
            else
                (*v)[InfoType::Notes] += QLatin1Char('\n') + value;
            break;
        case CsvField::Address:
            // Our own stored form holds ";"; any other text is one line of street.
            if (!(*v)[InfoType::Address].isEmpty())
                note(i, value);
            else if (value.contains(QLatin1Char(';')))
                (*v)[InfoType::Address] = value;
            else
                (*v)[InfoType::Address] = joinAddress({QString(), QString(), value});
            break;
        case CsvField::AddressPoBox:
        case CsvField::AddressExtended:
        case CsvField::AddressStreet:
        case CsvField::AddressCity:
        case CsvField::AddressRegion:
        case CsvField::AddressPostalCode:
        case CsvField::AddressCountry:
        case CsvField::AddressFormatted:
            break; // below, group by group
        }
    }
    address(cells, v);

    if (!month.isEmpty() && !day.isEmpty() && !allZeros(month) && !allZeros(day)) {
        const QString md = QStringLiteral("%1-%2")
                               .arg(month.toInt(), 2, 10, QLatin1Char('0'))
                               .arg(day.toInt(), 2, 10, QLatin1Char('0'));
        const QString date =
            !year.isEmpty() && !allZeros(year)
                ? QStringLiteral("%1-%2").arg(year.toInt(), 4, 10, QLatin1Char('0')).arg(md)
                : QStringLiteral("--") + md;
        if ((*v)[InfoType::Birthday].isEmpty())
            (*v)[InfoType::Birthday] = date;
    }
    // A row without names shows by its display name, unless that is its organisation:
    // then it is a company's card, listed by the organisation, not a person named so.
    if ((*v)[InfoType::FirstName].isEmpty() && (*v)[InfoType::MiddleName].isEmpty() &&
        (*v)[InfoType::LastName].isEmpty() &&
        displayName.trimmed() != (*v)[InfoType::Organization].trimmed())
        (*v)[InfoType::FirstName] = displayName;
    if (!m_lines.isEmpty()) {
        QString &notes = (*v)[InfoType::Notes];
        if (!notes.isEmpty())
            notes += QLatin1Char('\n');
        notes += m_lines.join(QLatin1Char('\n'));
    }
    // The departments are units of the organisation: an ORG of their own beside the one
    // the Organization field writes, its first part empty.
    if (!departments.isEmpty()) {
        QStringList units;
        for (const QString &d : std::as_const(departments))
            units.append(escapeExtraValue(d));
        m_kept.prepend(QLatin1String("ORG:;") + units.join(QLatin1Char(';')));
    }
    // The name's prefix and suffix are kept as an N of its own, as the vCard reader keeps
    // them, which the vCard writer puts back into the card's N.
    if (!m_prefix.isEmpty() || !m_suffix.isEmpty())
        m_kept.prepend(QLatin1String("N:;;;") + escapeExtraValue(m_prefix) + u';' +
                       escapeExtraValue(m_suffix));
    (*v)[InfoType::Card] =
        joinCard(cardFromFields(*v, parseExtraProperties(m_kept.join(QLatin1Char('\n')))));
    return *v != ContactValues();
}

// The first non-blank record of the text, read with the separator.
QStringList firstRecord(RecordSource *source, qsizetype *records)
{
    QStringList columns;
    while (source->next(&columns)) {
        ++*records;
        if (!columns.isEmpty())
            return columns;
    }
    return {};
}

// Whether the first record is a header: mapCsvHeader says so, and the record after it
// is not twice as wide (a record of our positional layout may begin with a few words
// that happen to be header names; a real header names most columns).
bool detectHeader(const QString &text, QChar separator, const QStringList &first,
                  const QVector<CsvColumn> &map, const CsvReadOptions &options, bool isHeader)
{
    if (!isHeader)
        return false;
    bool own = map.value(0).field == CsvField::Derived;
    bool chosen = false;
    for (const QString &name : first)
        chosen |= options.chosenFields.contains(name.trimmed());
    if (own || chosen)
        return true;
    RecordSource source(text, separator);
    qsizetype records = 0;
    firstRecord(&source, &records);
    const QStringList second = firstRecord(&source, &records);
    qsizetype width = second.size();
    while (width > 0 && second.at(width - 1).isEmpty())
        --width;
    return width < 2 * first.size();
}

// Whether a value looks like what a contact holds rather than the name of a column: an
// e-mail or web address, or a number such as a phone or a date ("0151 222",
// "1980-02-01"); "Phone 1 - Value" and "E-mail 2" are names.
bool looksLikeData(const QString &value)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return false;
    if (v.contains(QLatin1Char('@')) && !v.contains(QLatin1Char(' ')))
        return true;
    if (v.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        v.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
        v.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return true;
    int digits = 0, letters = 0;
    for (const QChar ch : v) {
        if (ch.isDigit())
            ++digits;
        else if (ch.isLetter())
            ++letters;
    }
    return digits >= 3 && digits >= letters;
}

// Whether a first record that names no column a map knows is still a header. It is
// when it holds two names or more, none of them longer than a name or looking like
// data, it is not one of our own rows (the full name, then the names it is made of),
// and a later record holds data (an e-mail, a phone, a date) in a column the first
// record names. A first contact that holds only words is told apart by that last
// test: its columns hold words where the next records hold data only when it misses
// values they have, and then the window asks.
bool looksLikeUnknownHeader(const QString &text, QChar separator, const QStringList &first)
{
    int named = 0;
    for (const QString &cell : first) {
        const QString name = cell.trimmed();
        if (name.isEmpty())
            continue;
        if (name.size() > 64 || name.contains(QLatin1Char('\n')) || looksLikeData(name))
            return false;
        ++named;
    }
    if (named < 2)
        return false;
    if (first.size() >= 4) {
        QStringList names;
        for (int i = 1; i <= 3; ++i)
            if (!first.at(i).isEmpty())
                names.append(first.at(i));
        if (names.isEmpty() || first.at(0) == names.join(QLatin1Char(' ')))
            return false;
    }
    RecordSource source(text, separator);
    qsizetype records = 0;
    firstRecord(&source, &records);
    QStringList columns;
    for (int n = 0; n < 50 && source.next(&columns); ++n) {
        for (qsizetype i = 0; i < columns.size() && i < first.size(); ++i)
            if (!first.at(i).trimmed().isEmpty() && looksLikeData(columns.at(i)))
                return true;
    }
    return false;
}

} // namespace

CsvReadResult readCsv(const QByteArray &bytes, const CsvReadOptions &options)
{
    CsvReadResult result;
    QString text, error;
    if (!csvText(bytes, &text, &result.codePage, &error)) {
        result.warnings.append(error);
        return result;
    }
    result.separator = options.separator.isNull() ? sniffSeparator(text, options.fallbackSeparator)
                                                  : options.separator;

    RecordSource source(text, result.separator);
    QStringList columns;
    columns.reserve(24);
    ContactValues values;
    qsizetype headerRecords = 0;
    const QStringList first = firstRecord(&source, &headerRecords);
    bool isHeader = false;
    const QVector<CsvColumn> map = mapCsvHeader(first, options.chosenFields, &isHeader);
    if (!options.firstRecordIsContact &&
        detectHeader(text, result.separator, first, map, options, isHeader)) {
        result.hasHeader = true;
        result.header = first;
        result.records = headerRecords;
        HeaderMapping mapping(first, map);
        // A line of millions of separators must not become millions of strings; cells
        // past the header are kept (in the notes), up to a bound no real file reaches.
        source.setColumnLimit(first.size() + 1024);
        while (source.next(&columns)) {
            ++result.records;
            if (mapping.toValues(columns, &values)) {
                result.contacts.append(std::move(values));
                values = ContactValues();
            }
        }
        result.unusedColumns = mapping.unusedColumns();
        return result;
    }
    // No header, and an e-mail address where our layout has the birthday: Thunderbird
    // writes its columns in this order when it leaves the header out.
    const QString fifth = first.value(4).trimmed();
    if (fifth.contains(QLatin1Char('@')) && !fifth.contains(QLatin1Char(' '))) {
        static const QStringList thunderbird =
            QStringLiteral("First Name,Last Name,Display Name,Nickname,Primary Email,Secondary "
                           "Email,Screen Name,Work Phone,Home Phone,Fax Number,Pager "
                           "Number,Mobile Number,Home Address,Home Address 2,Home City,Home "
                           "State,Home ZipCode,Home Country,Work Address,Work Address 2,Work "
                           "City,Work State,Work ZipCode,Work Country,Job "
                           "Title,Department,Organization,Web Page 1,Web Page 2,Birth Year,Birth "
                           "Month,Birth Day,Custom 1,Custom 2,Custom 3,Custom 4,Notes")
                .split(QLatin1Char(','));
        bool unused = false;
        HeaderMapping mapping(thunderbird, mapCsvHeader(thunderbird, {}, &unused));
        RecordSource again(text, result.separator);
        again.setColumnLimit(thunderbird.size() + 1024);
        while (again.next(&columns)) {
            ++result.records;
            if (mapping.toValues(columns, &values)) {
                result.contacts.append(std::move(values));
                values = ContactValues();
            }
        }
        return result;
    }
    // No header: every record by position, the first one again, also when it looks like
    // a header whose names no map knows (the person names its columns, or says it is a
    // contact).
    if (!options.firstRecordIsContact)
        result.unknownHeader = looksLikeUnknownHeader(text, result.separator, first);
    RecordSource positional(text, result.separator);
    // Only the columns a contact takes are kept: a line of millions of separators
    // must not become millions of empty strings.
    positional.setColumnLimit(kCsvColumns);
    while (positional.next(&columns)) {
        ++result.records;
        if (recordToValues(columns, &values)) {
            result.contacts.append(std::move(values));
            values = ContactValues();
        }
    }
    return result;
}

CsvReadResult readCsv(const QByteArray &bytes, QChar separator)
{
    CsvReadOptions options;
    options.separator = separator;
    return readCsv(bytes, options);
}

CsvReadResult readCsvFile(const QString &path, const CsvReadOptions &options)
{
    QByteArray bytes;
    QString error;
    if (!readWholeFile(path, &bytes, &error)) {
        CsvReadResult result;
        result.warnings.append(error);
        return result;
    }
    return readCsv(bytes, options);
}

CsvReadResult readCsvFile(const QString &path, QChar separator)
{
    CsvReadOptions options;
    options.separator = separator;
    return readCsvFile(path, options);
}

CsvPreview previewCsv(const QByteArray &bytes, const CsvReadOptions &options)
{
    CsvPreview preview;
    QString text;
    QByteArray codePage;
    if (!csvText(bytes, &text, &codePage, &preview.error))
        return preview;
    preview.separator = options.separator.isNull() ? sniffSeparator(text, options.fallbackSeparator)
                                                   : options.separator;
    RecordSource source(text, preview.separator);
    qsizetype records = 0;
    const QStringList first = firstRecord(&source, &records);
    bool isHeader = false;
    const QVector<CsvColumn> map = mapCsvHeader(first, options.chosenFields, &isHeader);
    preview.hasHeader = detectHeader(text, preview.separator, first, map, options, isHeader);
    if (!preview.hasHeader) {
        preview.unknownHeader = looksLikeUnknownHeader(text, preview.separator, first);
        if (!preview.unknownHeader)
            return preview;
    }
    preview.header = first;
    for (qsizetype i = 0; i < map.size(); ++i)
        if (!map.at(i).known && !first.at(i).trimmed().isEmpty())
            preview.unknownColumns.append(int(i));
    QStringList columns;
    while (preview.samples.size() < 3 && source.next(&columns))
        if (!columns.isEmpty())
            preview.samples.append(columns);
    return preview;
}

bool parseCsvFieldMap(const QString &text, QHash<QString, QString> *chosen, QString *error)
{
    for (const QString &entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.lastIndexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("\"%1\" is not Header=Field").arg(entry.trimmed());
            return false;
        }
        const QString field = entry.mid(eq + 1).trimmed();
        CsvColumn column;
        if (!csvColumnForChoice(field, &column)) {
            *error = QStringLiteral("\"%1\" is no field; the fields are %2")
                         .arg(field, csvChoiceNames().join(QLatin1String(", ")));
            return false;
        }
        chosen->insert(entry.left(eq).trimmed(), field);
    }
    return true;
}
