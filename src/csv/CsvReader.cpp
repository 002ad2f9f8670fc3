#include "csv/CsvReader.h"

#include "text/TextFile.h"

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

// CR LF and CR become LF in place, in one pass.
void normaliseLineEnds(QString *text)
{
    qsizetype from = text->indexOf(QLatin1Char('\r'));
    if (from < 0)
        return;
    char16_t *s = reinterpret_cast<char16_t *>(text->data());
    const qsizetype n = text->size();
    qsizetype to = from;
    while (from < n) {
        const char16_t c = s[from++];
        if (c == u'\r') {
            s[to++] = u'\n';
            if (from < n && s[from] == u'\n')
                ++from;
        } else {
            s[to++] = c;
        }
    }
    text->truncate(to);
}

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

} // namespace

CsvReadResult readCsv(const QByteArray &bytes, QChar separator)
{
    // A byte-order mark wins over UTF-8; the 8-bit code page never fails.
    QString text, error;
    if (!decodeText(bytes, TextEncoding::Utf8, &text, &error))
        decodeText(bytes, TextEncoding::Ansi, &text, &error);
    CsvReadResult result;
    if (!isText(text, &error)) {
        result.warnings.append(error);
        return result;
    }
    // The record reader then sees what a line reader gives: every line ended by LF.
    normaliseLineEnds(&text);
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text.append(QLatin1Char('\n'));

    CsvReader reader(text, separator);
    // Only the columns a contact takes are kept: a line of millions of separators
    // must not become millions of empty strings.
    reader.setColumnLimit(kCsvColumns);
    QStringList columns;
    columns.reserve(24);
    ContactValues values;
    while (reader.readRecord(&columns)) {
        ++result.records;
        if (recordToValues(columns, &values)) {
            result.contacts.append(std::move(values));
            values = ContactValues();
        }
    }
    return result;
}

CsvReadResult readCsvFile(const QString &path, QChar separator)
{
    QByteArray bytes;
    QString error;
    if (!readWholeFile(path, &bytes, &error)) {
        CsvReadResult result;
        result.warnings.append(error);
        return result;
    }
    return readCsv(bytes, separator);
}
