#include "csv/CsvWriter.h"

#include "common/TextUtil.h"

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
    return FlattenLineBreaks(RemoveSemicolons(out));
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
    const QString sep(separator);
    AppendUtf8(out, CsvQuoteField(FlattenLineBreaks(fullName), separator));
    for (InfoType t : kColumns) {
        AppendUtf8(out, sep);
        const QString &v = values[t];
        if (!v.isEmpty())
            AppendUtf8(out, CsvQuoteField(FlattenLineBreaks(v), separator));
    }
    AppendUtf8(out, sep);
    const QString &notes = values[InfoType::Notes];
    if (!notes.isEmpty())
        AppendUtf8(out, CsvQuoteField(CsvFlattenNotes(notes, separator), separator));
    out->append("\r\n", 2);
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
    return CrLfFileBytes(rows);
}
