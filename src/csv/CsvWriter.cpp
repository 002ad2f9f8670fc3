#include "csv/CsvWriter.h"

#include "common/TextUtil.h"

#include <algorithm>

QString CsvQuoteField(const QString &value, QChar separator)
{
    bool quote = false;
    for (const QChar ch : value) {
        if (ch == separator || ch == QLatin1Char('"') || ch == QLatin1Char('\r')
            || ch == QLatin1Char('\n')) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return value;
    QString out;
    out.reserve(value.size() + 8);
    out += QLatin1Char('"');
    for (const QChar ch : value) {
        if (ch == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += ch;
    }
    out += QLatin1Char('"');
    return out;
}

QString CsvFlattenNotes(const QString &notes, QChar separator)
{
    QString out = notes;
    out.replace(separator, QLatin1Char(' '));
    out.replace(QLatin1String("\\n"), QLatin1String(" "));
    out.replace(QLatin1String("\\N"), QLatin1String(" "));
    return flattenLineBreaks(replaceSemicolons(out));
}

void AppendCsvRow(QByteArray *out, const ContactValues &values, const QString &fullName,
                  QChar separator)
{
    static const InfoType kColumns[] = {
        InfoType::FirstName, InfoType::MiddleName, InfoType::LastName, InfoType::Birthday,
        InfoType::Address,   InfoType::Organization, InfoType::Phone1, InfoType::Phone2,
        InfoType::Phone3,    InfoType::Email1,     InfoType::Email2,   InfoType::Email3,
        InfoType::Email4,    InfoType::Email5,     InfoType::Website,
    };
    const QByteArray sep = QStringView(&separator, 1).toUtf8();
    Utf8Appender row(out);
    auto field = [&](const QString &v) {
        // Most values pass both steps unchanged: one look at each character says so.
        const bool plain = std::none_of(v.cbegin(), v.cend(), [separator](QChar c) {
            return c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r')
                || c == QLatin1Char('\n');
        });
        if (plain)
            row.text(v);
        else
            row.text(CsvQuoteField(flattenLineBreaks(v), separator));
    };
    field(fullName);
    for (InfoType t : kColumns) {
        row.utf8(sep);
        field(values[t]);
    }
    row.utf8(sep);
    const QString &notes = values[InfoType::Notes];
    if (!notes.isEmpty())
        row.text(CsvQuoteField(CsvFlattenNotes(notes, separator), separator));
    row.ascii(QLatin1StringView("\r\n"));
}

QString CsvRow(const ContactValues &values, const QString &fullName, QChar separator)
{
    QByteArray row;
    AppendCsvRow(&row, values, fullName, separator);
    row.chop(2);
    return QString::fromUtf8(row);
}

QByteArray CsvFileBytes(const QStringList &rows)
{
    return crLfFileBytes(rows);
}
