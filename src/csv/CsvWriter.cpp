#include "csv/CsvWriter.h"

#include "common/TextUtil.h"
#include "common/Utf8Appender.h"
#include "contact/PostalAddress.h"
#include "csv/CsvColumns.h"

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
    static const InfoType kColumns[] = {
        InfoType::FirstName, InfoType::MiddleName,   InfoType::LastName, InfoType::Birthday,
        InfoType::Address,   InfoType::Organization, InfoType::Phone1,   InfoType::Phone2,
        InfoType::Phone3,    InfoType::Email1,       InfoType::Email2,   InfoType::Email3,
        InfoType::Email4,    InfoType::Email5,       InfoType::Website,  InfoType::Notes,
    };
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
    field(fullName);
    for (InfoType t : kColumns) {
        row.utf8(sep);
        field(values[t]);
    }
    row.ascii(QLatin1StringView("\r\n"));
}

// Google's older import layout, which its import still reads; the columns we fill are
// named by their place in it.
const QStringList &googleHeader()
{
    static const QStringList header =
        QStringLiteral(
            "Name,Given Name,Additional Name,Family Name,Yomi Name,Given Name Yomi,Additional Name "
            "Yomi,Family Name Yomi,Name Prefix,Name Suffix,Initials,Nickname,Short Name,Maiden "
            "Name,Birthday,Gender,Location,Billing Information,Directory Server,Mileage,Occupation,"
            "Hobby,Sensitivity,Priority,Subject,Notes,Group Membership,E-mail 1 - Type,E-mail 1 - "
            "Value,E-mail 2 - Type,E-mail 2 - Value,E-mail 3 - Type,E-mail 3 - Value,E-mail 4 - "
            "Type,E-mail 4 - Value,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - "
            "Value,Phone 3 - Type,Phone 3 - Value,Phone 4 - Type,Phone 4 - Value,Phone 5 - "
            "Type,Phone 5 - Value,Phone 6 - Type,Phone 6 - Value,Phone 7 - Type,Phone 7 - "
            "Value,Address 1 - Type,Address 1 - Formatted,Address 1 - Street,Address 1 - "
            "City,Address 1 - PO Box,Address 1 - Region,Address 1 - Postal Code,Address 1 - "
            "Country,Address 1 - Extended Address,Address 2 - Type,Address 2 - Formatted,Address 2 "
            "- Street,Address 2 - City,Address 2 - PO Box,Address 2 - Region,Address 2 - Postal "
            "Code,Address 2 - Country,Address 2 - Extended Address,Organization 1 - "
            "Type,Organization 1 - Name,Organization 1 - Yomi Name,Organization 1 - "
            "Title,Organization 1 - Department,Organization 1 - Symbol,Organization 1 - "
            "Location,Organization 1 - Job Description,Relation 1 - Type,Relation 1 - "
            "Value,Website 1 - Type,Website 1 - Value,Website 2 - Type,Website 2 - Value")
            .split(QLatin1Char(','));
    return header;
}

// Outlook's export layout. It has three e-mail columns; our fourth and fifth follow
// its last column under names of the same pattern, which Outlook offers to map.
const QStringList &outlookHeader()
{
    static const QStringList header =
        QStringLiteral(
            "Title,First Name,Middle Name,Last Name,Suffix,Company,Department,Job Title,Business "
            "Street,Business Street 2,Business Street 3,Business City,Business State,Business "
            "Postal "
            "Code,Business Country/Region,Home Street,Home Street 2,Home Street 3,Home City,Home "
            "State,Home Postal Code,Home Country/Region,Other Street,Other Street 2,Other Street "
            "3,Other City,Other State,Other Postal Code,Other Country/Region,Assistant's "
            "Phone,Business Fax,Business Phone,Business Phone 2,Callback,Car Phone,Company Main "
            "Phone,Home Fax,Home Phone,Home Phone 2,ISDN,Mobile Phone,Other Fax,Other "
            "Phone,Pager,Primary Phone,Radio Phone,TTY/TDD Phone,Telex,Account,Anniversary,"
            "Assistant's Name,Billing Information,Birthday,Business Address PO "
            "Box,Categories,Children,Directory Server,E-mail Address,E-mail Type,E-mail Display "
            "Name,E-mail 2 Address,E-mail 2 Type,E-mail 2 Display Name,E-mail 3 Address,E-mail 3 "
            "Type,E-mail 3 Display Name,Gender,Government ID Number,Hobby,Home Address PO "
            "Box,Initials,Internet Free Busy,Keywords,Language,Location,Manager's "
            "Name,Mileage,Notes,Office Location,Organizational ID Number,Other Address PO "
            "Box,Priority,Private,Profession,Referred By,Sensitivity,Spouse,User 1,User 2,User "
            "3,User 4,Web Page,E-mail 4 Address,E-mail 5 Address")
            .split(QLatin1Char(','));
    return header;
}

// The cells of one contact in a named layout: each value under its column's name.
QStringList layoutCells(CsvLayout layout, const ContactValues &v, const QString &fullName)
{
    const QStringList &header = layout == CsvLayout::Google ? googleHeader() : outlookHeader();
    QStringList cells(header.size());
    auto put = [&](const char *name, const QString &value) {
        const qsizetype at = header.indexOf(QLatin1String(name));
        Q_ASSERT(at >= 0);
        cells[at] = value;
    };
    const QStringList address = v[InfoType::Address].isEmpty() ? QStringList(kAddressPartCount)
                                                               : splitAddress(v[InfoType::Address]);
    if (layout == CsvLayout::Google) {
        // The names themselves: the list's placeholder for a nameless contact would
        // come back as a first name.
        QStringList names;
        for (InfoType t : {InfoType::FirstName, InfoType::MiddleName, InfoType::LastName})
            if (!v[t].isEmpty())
                names.append(v[t]);
        Q_UNUSED(fullName);
        put("Name", names.join(QLatin1Char(' ')));
        put("Given Name", v[InfoType::FirstName]);
        put("Additional Name", v[InfoType::MiddleName]);
        put("Family Name", v[InfoType::LastName]);
        put("Birthday", v[InfoType::Birthday]);
        put("Notes", v[InfoType::Notes]);
        const char *const emailColumns[][2] = {{"E-mail 1 - Type", "E-mail 1 - Value"},
                                               {"E-mail 2 - Type", "E-mail 2 - Value"},
                                               {"E-mail 3 - Type", "E-mail 3 - Value"},
                                               {"E-mail 4 - Type", "E-mail 4 - Value"}};
        // Four columns for five addresses: the fourth cell holds the rest, joined the way
        // Google joins several values of one kind.
        QStringList emails;
        for (InfoType t : {InfoType::Email1, InfoType::Email2, InfoType::Email3, InfoType::Email4,
                           InfoType::Email5})
            emails.append(v[t]);
        const QString lastTwo =
            emails[4].isEmpty() ? emails[3] : emails[3] + QLatin1String(" ::: ") + emails[4];
        for (int k = 0; k < 4; ++k) {
            const QString value = k < 3 ? emails[k] : lastTwo;
            if (!value.isEmpty()) {
                put(emailColumns[k][0], QStringLiteral("Other"));
                put(emailColumns[k][1], value);
            }
        }
        const char *const phoneColumns[][3] = {{"Phone 1 - Type", "Phone 1 - Value", "Mobile"},
                                               {"Phone 2 - Type", "Phone 2 - Value", "Home"},
                                               {"Phone 3 - Type", "Phone 3 - Value", "Work"}};
        const InfoType phones[] = {InfoType::Phone1, InfoType::Phone2, InfoType::Phone3};
        for (int k = 0; k < 3; ++k) {
            if (!v[phones[k]].isEmpty()) {
                put(phoneColumns[k][0], QLatin1String(phoneColumns[k][2]));
                put(phoneColumns[k][1], v[phones[k]]);
            }
        }
        if (!v[InfoType::Address].isEmpty()) {
            put("Address 1 - Type", QStringLiteral("Home"));
            put("Address 1 - PO Box", address[0]);
            put("Address 1 - Extended Address", address[1]);
            put("Address 1 - Street", address[2]);
            put("Address 1 - City", address[3]);
            put("Address 1 - Region", address[4]);
            put("Address 1 - Postal Code", address[5]);
            put("Address 1 - Country", address[6]);
        }
        put("Organization 1 - Name", v[InfoType::Organization]);
        if (!v[InfoType::Website].isEmpty()) {
            put("Website 1 - Type", QStringLiteral("Home Page"));
            put("Website 1 - Value", v[InfoType::Website]);
        }
        return cells;
    }
    put("First Name", v[InfoType::FirstName]);
    put("Middle Name", v[InfoType::MiddleName]);
    put("Last Name", v[InfoType::LastName]);
    put("Company", v[InfoType::Organization]);
    put("Home Address PO Box", address[0]);
    put("Home Street 2", address[1]);
    put("Home Street", address[2]);
    put("Home City", address[3]);
    put("Home State", address[4]);
    put("Home Postal Code", address[5]);
    put("Home Country/Region", address[6]);
    put("Mobile Phone", v[InfoType::Phone1]);
    put("Home Phone", v[InfoType::Phone2]);
    put("Business Phone", v[InfoType::Phone3]);
    put("Birthday", v[InfoType::Birthday]);
    put("E-mail Address", v[InfoType::Email1]);
    put("E-mail 2 Address", v[InfoType::Email2]);
    put("E-mail 3 Address", v[InfoType::Email3]);
    put("E-mail 4 Address", v[InfoType::Email4]);
    put("E-mail 5 Address", v[InfoType::Email5]);
    put("Notes", v[InfoType::Notes]);
    put("Web Page", v[InfoType::Website]);
    return cells;
}

void appendCells(QByteArray *out, const QStringList &cells, QChar separator)
{
    Utf8Appender row(out);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            row.text(QStringView(&separator, 1));
        row.text(quoteField(cells.at(i), separator));
    }
    row.ascii(QLatin1StringView("\r\n"));
}

void appendContact(QByteArray *out, CsvLayout layout, const ContactValues &values,
                   const QString &fullName, QChar separator)
{
    if (layout == CsvLayout::Pennacard)
        appendRow(out, values, fullName, separator);
    else
        appendCells(out, layoutCells(layout, values, fullName), separator);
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
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
            *layout = l;
            return true;
        }
    }
    return false;
}

QChar csvLayoutSeparator(CsvLayout layout, QChar listSeparator)
{
    return layout == CsvLayout::Pennacard ? listSeparator : QLatin1Char(',');
}

QStringList csvLayoutHeader(CsvLayout layout)
{
    switch (layout) {
    case CsvLayout::Google:
        return googleHeader();
    case CsvLayout::Outlook:
        return outlookHeader();
    case CsvLayout::Pennacard:
        break;
    }
    return pennacardCsvHeader();
}

QByteArray csvLayoutPrologue(CsvLayout layout, QChar listSeparator)
{
    QByteArray bytes;
    if (layout == CsvLayout::Outlook)
        bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    appendCells(&bytes, csvLayoutHeader(layout), csvLayoutSeparator(layout, listSeparator));
    return bytes;
}

bool writeCsv(QIODevice *device, const QVector<ContactValues> &contacts,
              const QStringList &fullNames, QChar separator, CsvLayout layout)
{
    Q_ASSERT(contacts.size() == fullNames.size());
    // A buffer in memory at its end (the export's, one contact per call) takes the
    // bytes straight in: no copy, no call per contact.
    if (auto *buffer = qobject_cast<QBuffer *>(device);
        buffer && (buffer->openMode() & QIODevice::WriteOnly) && buffer->pos() == buffer->size()) {
        QByteArray &target = buffer->buffer();
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            appendContact(&target, layout, contacts.at(i), fullNames.at(i), separator);
        }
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
    return bytes.isEmpty() || device->write(bytes) == bytes.size();
}
