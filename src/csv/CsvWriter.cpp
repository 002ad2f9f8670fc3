/*
 * Turns contacts into CSV bytes in one of three layouts. appendContact picks our own row
 * (appendRow) or the Google or Outlook cell list (appendCells), and both apply the same quoting
 * rule. csvLayoutPrologue gives the byte-order mark and header row that go once before all rows.
 * writeCsv then appends rows either straight into an in-memory buffer that sits at its end, or
 * into a gathering buffer that is flushed to the device. Every row, the header too, ends in CR LF.
 */
#include "csv/CsvWriter.h"

#include "common/TextUtil.h"
#include "common/Utf8Appender.h"
#include "contact/PostalAddress.h"
#include "csv/CsvColumns.h"
#include "csv/CsvLayouts.h"

#include <QBuffer>

#include <algorithm>

namespace
{

// The field text for a value: quoted, with every double quote doubled, when the
// value holds the separator, a double quote, CR or LF; otherwise the value itself.
QString quoteField(const QString &value, QChar separator)
{
    bool quote = false;
    for (const QChar ch : value) {
        if (ch == separator || ch == QLatin1Char('"') || ch == QLatin1Char('\r') ||
            ch == QLatin1Char('\n')) {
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

} // namespace

namespace
{

void appendRow(QByteArray *out, const ContactValues &values, const QString &fullName,
               QChar separator)
{
    // The sixteen fields that follow the full name, in column order; with the full name this makes
    // 17 columns, and the photo is not written.
    static const InfoType kColumns[] = {
        InfoType::FirstName, InfoType::MiddleName,   InfoType::LastName, InfoType::Birthday,
        InfoType::Address,   InfoType::Organization, InfoType::Phone1,   InfoType::Phone2,
        InfoType::Phone3,    InfoType::Email1,       InfoType::Email2,   InfoType::Email3,
        InfoType::Email4,    InfoType::Email5,       InfoType::Website,  InfoType::Notes,
    };
    // Encoded to UTF-8 once per row and appended as bytes between columns; a comma or tab gives a
    // single byte.
    const QByteArray sep = QStringView(&separator, 1).toUtf8();
    Utf8Appender row(out);
    auto field = [&](const QString &v) {
        // Most values need no quotes: one look at each character says so.
        const bool plain = std::none_of(v.cbegin(), v.cend(), [separator](QChar c) {
            return c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
                   c == QLatin1Char('\n');
        });
        if (plain)
            row.text(v);
        else
            row.text(quoteField(v, separator));
    };
    // The full name leads, so each of the sixteen fields below is preceded by one separator: 17
    // values, 16 separators.
    field(fullName);
    for (InfoType t : kColumns) {
        row.utf8(sep);
        field(values[t]);
    }
    row.ascii(QLatin1StringView("\r\n"));
}

void appendCells(QByteArray *out, const QStringList &cells, QChar separator)
{
    Utf8Appender row(out);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // A separator only goes between cells, so n cells give n - 1 separators and no trailing
        // one.
        if (i > 0)
            row.text(QStringView(&separator, 1));
        row.text(quoteField(cells.at(i), separator));
    }
    row.ascii(QLatin1StringView("\r\n"));
}

void appendContact(QByteArray *out, CsvLayout layout, const ContactValues &values,
                   const QString &fullName, QChar separator)
{
    // Only our own layout writes fullName; the Google and Outlook cells are made from the values
    // alone.
    if (layout == CsvLayout::Pennacard)
        appendRow(out, values, fullName, separator);
    else
        appendCells(out,
                    layout == CsvLayout::Google ? googleCsvCells(values) : outlookCsvCells(values),
                    separator);
}

} // namespace

bool csvLayoutFromName(const QString &name, CsvLayout *layout)
{
    static const std::pair<const char *, CsvLayout> names[] = {
        {"pennacard", CsvLayout::Pennacard},
        {"google", CsvLayout::Google},
        {"outlook", CsvLayout::Outlook},
    };
    for (const auto &[n, l] : names) {
        // The first entry equal to the name in any letter case wins; *layout is left untouched
        // when none matches.
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
            *layout = l;
            return true;
        }
    }
    return false;
}

QChar csvLayoutSeparator(CsvLayout layout, QChar listSeparator)
{
    // Google and Outlook files always use a comma, whatever the list separator is.
    return layout == CsvLayout::Pennacard ? listSeparator : QLatin1Char(',');
}

QStringList csvLayoutHeader(CsvLayout layout)
{
    switch (layout) {
    case CsvLayout::Google:
        return googleCsvHeader();
    case CsvLayout::Outlook:
        return outlookCsvHeader();
    case CsvLayout::Pennacard:
        break;
    }
    // Pennacard breaks out of the switch to reach this, and so does a value outside the enum.
    return pennacardCsvHeader();
}

QByteArray csvLayoutPrologue(CsvLayout layout, QChar listSeparator)
{
    QByteArray bytes;
    if (layout == CsvLayout::Outlook)
        bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    // The header is quoted by the same rule as the rows and written with the layout's own
    // separator.
    appendCells(&bytes, csvLayoutHeader(layout), csvLayoutSeparator(layout, listSeparator));
    return bytes;
}

bool writeCsv(QIODevice *device, const QVector<ContactValues> &contacts,
              const QStringList &fullNames, QChar separator, CsvLayout layout)
{
    // contacts[i] and fullNames[i] belong together; only our own layout reads the names.
    Q_ASSERT(contacts.size() == fullNames.size());
    // A buffer in memory at its end (the export's, one contact per call) takes the
    // bytes straight in: no copy, no call per contact.
    if (auto *buffer = qobject_cast<QBuffer *>(device);
        buffer && (buffer->openMode() & QIODevice::WriteOnly) && buffer->pos() == buffer->size()) {
        QByteArray &target = buffer->buffer();
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            appendContact(&target, layout, contacts.at(i), fullNames.at(i), separator);
        }
        // The bytes went into the array behind the buffer's back, so its position is moved to the
        // new end; later writes then append after them.
        return buffer->seek(target.size());
    }
    // Rows gather in one buffer that goes to the device whenever it holds a few
    // hundred kilobytes: one write per row would cost a call per row.
    constexpr qsizetype kFlushSize = qsizetype(1) << 19;
    QByteArray bytes;
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        appendContact(&bytes, layout, contacts.at(i), fullNames.at(i), separator);
        if (bytes.size() >= kFlushSize) {
            if (device->write(bytes) != bytes.size())
                return false;
            bytes.resize(0);
        }
    }
    // What stays below the flush size is written here; when nothing is left there is nothing to
    // write and the result is true.
    return bytes.isEmpty() || device->write(bytes) == bytes.size();
}
