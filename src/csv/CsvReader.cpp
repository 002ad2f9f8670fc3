#include "csv/CsvReader.h"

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
    for (qsizetype i = 0; i < count; ++i) {
        const QString &c = columns.at(i);
        if (!c.isEmpty())
            (*values)[kMap[i]] = c;
    }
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
    void note(qsizetype column, const QString &value, const QString &label = QString())
    {
        m_lines.append(label.isEmpty() ? header(column) + QLatin1String(": ") + value
                                       : header(column) + QLatin1String(" (") + label +
                                             QLatin1String("): ") + value);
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
    void address(const QStringList &cells, ContactValues *v);

    QStringList m_header;
    QVector<CsvColumn> m_columns;
    QVector<bool> m_unused;
    QStringList m_groups;
    QStringList m_lines; // notes lines of the record being mapped
};

void HeaderMapping::address(const QStringList &cells, ContactValues *v)
{
    static const QHash<CsvField, int> partIndex = {
        {CsvField::AddressPoBox, 0},   {CsvField::AddressExtended, 1},
        {CsvField::AddressStreet, 2},  {CsvField::AddressCity, 3},
        {CsvField::AddressRegion, 4},  {CsvField::AddressPostalCode, 5},
        {CsvField::AddressCountry, 6},
    };
    bool taken = !(*v)[InfoType::Address].isEmpty();
    for (const QString &group : std::as_const(m_groups)) {
        QStringList parts(kAddressPartCount);
        QString formatted;
        bool any = false;
        QVector<std::pair<qsizetype, QString>> values; // column, value
        for (qsizetype i = 0; i < cells.size() && i < m_columns.size(); ++i) {
            const CsvColumn &c = m_columns.at(i);
            if (!isAddressPart(c.field) || c.group != group || cells.at(i).isEmpty())
                continue;
            const QStringList p = pieces(c, cells.at(i));
            // Further addresses of a Google cell have no place of their own.
            for (qsizetype k = 1; k < p.size(); ++k)
                if (!p.at(k).isEmpty())
                    note(i, p.at(k));
            const QString &value = p.constFirst();
            if (value.isEmpty())
                continue;
            values.append({i, value});
            any = true;
            if (c.field == CsvField::AddressFormatted) {
                formatted = value;
            } else {
                QString &part = parts[partIndex.value(c.field)];
                // "Street 2" and "Street 3" add to the extended address.
                part = part.isEmpty() ? value : part + QLatin1String(", ") + value;
            }
        }
        if (!any)
            continue;
        bool partGiven = false;
        for (const QString &p : std::as_const(parts))
            partGiven |= !p.isEmpty();
        if (taken) {
            // The formatted text repeats the parts: only one of them is kept.
            for (const auto &[column, value] : values)
                if (!partGiven || m_columns.at(column).field != CsvField::AddressFormatted)
                    note(column, value);
            continue;
        }
        if (!partGiven) {
            // Only the formatted text: its lines become the street.
            QString oneLine = formatted;
            oneLine.replace(QLatin1Char('\n'), QLatin1String(", "));
            parts[2] = oneLine;
        }
        // The stored address joins its parts with ";": one inside a part would move
        // every part after it.
        for (QString &p : parts)
            p.replace(QLatin1Char(';'), QLatin1Char(','));
        (*v)[InfoType::Address] = joinAddress(parts);
        taken = true;
    }
}

bool HeaderMapping::toValues(const QStringList &cells, ContactValues *v)
{
    m_lines.clear();
    bool anyValue = false;
    for (const QString &c : cells)
        anyValue |= !c.isEmpty();
    if (!anyValue)
        return false;

    // The labels of each group's phones, by position in a multi-value cell.
    QHash<QString, QStringList> labels;
    for (qsizetype i = 0; i < cells.size() && i < m_columns.size(); ++i) {
        const CsvColumn &c = m_columns.at(i);
        if (c.field == CsvField::PhoneLabel)
            labels.insert(c.group, pieces(c, cells.at(i)));
    }
    QString displayName, year, month, day;
    if (m_unused.size() < cells.size())
        m_unused.resize(cells.size(), false);
    static const CsvColumn unnamed;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString &value = cells.at(i);
        if (value.isEmpty())
            continue;
        // Cells past the header are kept like those of a column no field takes.
        const CsvColumn &c = i < m_columns.size() ? m_columns.at(i) : unnamed;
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
        case CsvField::Organization:
            setOnce(v, InfoType::Organization, i, value);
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
            setOnce(v, slot, i, value);
            break;
        }
        case CsvField::Phone: {
            const QStringList numbers = pieces(c, value);
            const QStringList groupLabels = labels.value(c.group);
            for (qsizetype k = 0; k < numbers.size(); ++k) {
                const QString &number = numbers.at(k);
                if (number.isEmpty())
                    continue;
                const QString label = groupLabels.value(k, groupLabels.value(0));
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
                    note(i, number, label.trimmed());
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
                    note(i, address);
            }
            break;
        }
        case CsvField::Website:
            for (const QString &site : pieces(c, value))
                if (!site.isEmpty())
                    setOnce(v, InfoType::Website, i, site);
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
    if ((*v)[InfoType::FirstName].isEmpty() && (*v)[InfoType::MiddleName].isEmpty() &&
        (*v)[InfoType::LastName].isEmpty())
        (*v)[InfoType::FirstName] = displayName;
    if (!m_lines.isEmpty()) {
        QString &notes = (*v)[InfoType::Notes];
        if (!notes.isEmpty())
            notes += QLatin1Char('\n');
        notes += m_lines.join(QLatin1Char('\n'));
    }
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
    if (detectHeader(text, result.separator, first, map, options, isHeader)) {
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
    // No header: every record by position, the first one again.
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
    if (!preview.hasHeader)
        return preview;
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
