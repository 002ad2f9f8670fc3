#include "csv/CsvReader.h"

#include <iterator>

CsvReader::CsvReader(const QString &text, QChar separator)
    : m_text(text)
    , m_separator(separator)
{
}

bool CsvReader::skipTerminator()
{
    if (m_pos >= m_text.size())
        return false;
    const QChar ch = m_text.at(m_pos);
    if (ch == QLatin1Char('\r')) {
        ++m_pos;
        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('\n'))
            ++m_pos;
        ++m_line;
        return true;
    }
    if (ch == QLatin1Char('\n')) {
        ++m_pos;
        ++m_line;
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
    m_recordFirstLine = m_line;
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
                    if (runEnd - runStart >= 2 && data[runEnd - 2] == u'\r' && data[runEnd - 1] == u'\n')
                        runEnd -= 2;
                    else if (runEnd > runStart && (data[runEnd - 1] == u'\n' || data[runEnd - 1] == u'\r'))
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
                if (ch == u'\n' || (ch == u'\r' && !(m_pos + 1 < n && data[m_pos + 1] == u'\n')))
                    ++m_line;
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

int CsvReader::physicalLineCount(const QString &text)
{
    int count = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\r')) {
            ++count;
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (ch == QLatin1Char('\n')) {
            ++count;
        }
    }
    if (n > 0) {
        const QChar lastCh = text.at(n - 1);
        if (lastCh != QLatin1Char('\r') && lastCh != QLatin1Char('\n'))
            ++count;
    }
    return count;
}

QVector<QStringList> SplitCsvRecords(const QString &text, QChar separator,
                                     QVector<int> *recordFirstLine)
{
    QVector<QStringList> records;
    if (recordFirstLine)
        recordFirstLine->clear();
    CsvReader reader(text, separator);
    QStringList columns;
    while (reader.readRecord(&columns)) {
        records.append(columns);
        if (recordFirstLine)
            recordFirstLine->append(reader.recordFirstLine());
    }
    return records;
}

namespace {

// Lines that were split at their terminators, each followed by LF again: the text
// a record reader sees, with a quoted field's line breaks as LF.
QString joinLines(const QStringList &lines)
{
    qsizetype total = 0;
    for (const QString &l : lines)
        total += l.size() + 1;
    QString text;
    text.reserve(total);
    for (const QString &l : lines) {
        text += l;
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

QVector<QStringList> SplitCsvRecords(const QStringList &lines, QChar separator,
                                     QVector<int> *recordFirstLine)
{
    return SplitCsvRecords(joinLines(lines), separator, recordFirstLine);
}

bool CsvRecordToValues(const QStringList &columns, ContactValues *values)
{
    static const InfoType kMap[] = {
        InfoType::FirstName, InfoType::FirstName, InfoType::MiddleName, InfoType::LastName,
        InfoType::Birthday,  InfoType::Address,   InfoType::Organization, InfoType::Phone1,
        InfoType::Phone2,    InfoType::Phone3,    InfoType::Email1,     InfoType::Email2,
        InfoType::Email3,    InfoType::Email4,    InfoType::Email5,     InfoType::Website,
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
