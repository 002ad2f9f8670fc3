#include "csv/CsvReader.h"

#include "contact/ContactCard.h"
#include "contact/ExtraProperties.h"
#include "contact/PostalAddress.h"
#include "csv/CsvColumns.h"
#include "csv/CsvDates.h"
#include "csv/CsvHeaderMapping.h"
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
    // The full name stands in for the names a row lacks (the whole of it as the first
    // name, as the vCard reader takes an FN without an N), but for a company's row,
    // whose full name is its organisation: that is no person's name.
    ContactValues &v = *values;
    const QString fullName = count > 0 ? columns.at(0) : QString();
    if (v[InfoType::FirstName].isEmpty() && v[InfoType::MiddleName].isEmpty() &&
        v[InfoType::LastName].isEmpty() &&
        fullName.trimmed().compare(v[InfoType::Organization].trimmed(), Qt::CaseInsensitive) != 0)
        v[InfoType::FirstName] = fullName;
    else if (fullName != QLatin1String("(Unnamed)"))
        keepFormattedName(&v, fullName);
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

// What a value looks like, for a person reading why it does not fit: empty when it
// could be a name.
QString kindOfData(const QString &value)
{
    const QString v = value.trimmed();
    if (v.contains(QLatin1Char('@')) && !v.contains(QLatin1Char(' ')))
        return QStringLiteral("an e-mail address");
    if (CsvDate date; readCsvDate(v, &date))
        return QStringLiteral("a date");
    return looksLikeData(v) ? QStringLiteral("a number") : QString();
}

// Why a first record without a header is none of our own rows: their seventeen
// columns (separators after the last add only empty ones) begin with four names.
QStringList misfitsOfOwnLayout(const QStringList &first)
{
    if (first.isEmpty())
        return {};
    qsizetype width = first.size();
    while (width > kCsvColumns && first.at(width - 1).isEmpty())
        --width;
    QStringList why;
    if (width != kCsvColumns)
        why.append(QStringLiteral("%1 columns where Pennacard's own file has %2")
                       .arg(width)
                       .arg(kCsvColumns));
    static const char *const names[] = {"full name", "first name", "middle name", "last name"};
    for (int i = 0; i < 4 && i < first.size(); ++i)
        if (const QString kind = kindOfData(first.at(i)); !kind.isEmpty())
            why.append(QStringLiteral("column %1 holds %2 where the %3 belongs")
                           .arg(i + 1)
                           .arg(kind, QLatin1String(names[i])));
    return why;
}

// The fields a person chose by column number ("2" -> "LastName"), for a file without a
// header; empty when no key is a number.
QVector<CsvColumn> columnsByNumber(const QHash<QString, QString> &chosen, qsizetype width)
{
    QVector<CsvColumn> columns;
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it) {
        bool number = false;
        const int n = it.key().toInt(&number);
        if (!number || n < 1 || n > 4096)
            continue;
        if (columns.size() < qMax<qsizetype>(n, width))
            columns.resize(qMax<qsizetype>(n, width));
        csvColumnForChoice(it.value(), &columns[n - 1]);
    }
    return columns;
}

// Reads every record of the text with the columns given, the first one too.
void readMapped(const QString &text, const QStringList &header, const QVector<CsvColumn> &columns,
                CsvReadResult *result)
{
    HeaderMapping mapping(header, columns);
    RecordSource source(text, result->separator);
    source.setColumnLimit(header.size() + 1024);
    QStringList cells;
    ContactValues values;
    while (source.next(&cells)) {
        ++result->records;
        if (mapping.toValues(cells, &values)) {
            result->contacts.append(std::move(values));
            values = ContactValues();
        }
    }
    result->unusedColumns = mapping.unusedColumns();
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
        readMapped(text, thunderbird, mapCsvHeader(thunderbird, {}, &unused), &result);
        result.unusedColumns.clear();
        return result;
    }
    // Fields chosen by column number: the file has no header, every record is a contact.
    if (const QVector<CsvColumn> byNumber = columnsByNumber(options.chosenFields, first.size());
        !byNumber.isEmpty()) {
        readMapped(text, QStringList(byNumber.size()), byNumber, &result);
        return result;
    }
    // No header: a file of our own columns by position, the first record again. A first
    // record that looks like a header whose names no map knows, or that is none of our
    // rows, is read only once the person names its columns (or, for the first, says
    // that it is a contact after all): stored by position, its values would land in
    // fields they do not belong to.
    if (!options.firstRecordIsContact) {
        result.unknownHeader = looksLikeUnknownHeader(text, result.separator, first);
        result.misfits = misfitsOfOwnLayout(first);
        if (result.unknownHeader)
            result.header = first;
        if (result.unknownHeader || !result.misfits.isEmpty()) {
            result.records = headerRecords;
            return result;
        }
    }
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
        const QString fifth = first.value(4).trimmed(); // Thunderbird's order, as readCsv
        const bool thunderbird = fifth.contains(QLatin1Char('@')) && !fifth.contains(u' ');
        if (!preview.unknownHeader && !thunderbird && !misfitsOfOwnLayout(first).isEmpty()) {
            // Nothing names the columns: they are asked for by number, with the first
            // records as they stand.
            preview.headerless = true;
            RecordSource again(text, preview.separator);
            QStringList columns;
            qsizetype width = 0;
            while (preview.samples.size() < 3 && again.next(&columns)) {
                if (columns.isEmpty())
                    continue;
                width = qMax(width, columns.size());
                preview.samples.append(columns);
            }
            for (qsizetype i = 0; i < width; ++i) {
                preview.header.append(QString::number(i + 1));
                preview.unknownColumns.append(int(i));
            }
            return preview;
        }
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
