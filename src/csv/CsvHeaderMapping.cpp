#include "csv/CsvHeaderMapping.h"

#include "contact/ContactCard.h"
#include "contact/ExtraProperties.h"
#include "contact/PostalAddress.h"

namespace
{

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

} // namespace

void HeaderMapping::keepLabelled(const QString &name, const QString &label, const QString &value,
                                 const QString &moreTypes)
{
    QString custom;
    QString types = typesOfLabel(label, &custom);
    if (!moreTypes.isEmpty())
        types = types.isEmpty() ? moreTypes : moreTypes + u',' + types;
    keep(name, types.isEmpty() ? QString() : QLatin1String("TYPE=") + types,
         escapeExtraValue(value), custom);
}

QStringList HeaderMapping::pieces(const CsvColumn &c, const QString &value) const
{
    return c.multiValue ? value.split(kMultiValueJoin) : QStringList{value};
}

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
