#include "csv/CsvHeaderMapping.h"

#include "contact/CardText.h"
#include "contact/ContactCard.h"
#include "contact/ExtraProperties.h"
#include "contact/PostalAddress.h"
#include "csv/CsvDates.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>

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
        {"mobile", "cell"},
        {"cell", "cell"},
        {"handy", "cell"},
        {"mobil", "cell"},
        {"iphone", "cell"},
        {"home", "home"},
        {"privat", "home"},
        {"private", "home"},
        {"personal", "home"},
        {"work", "work"},
        {"business", "work"},
        {"office", "work"},
        {"geschäftlich", "work"},
        {"dienstlich", "work"},
        {"fax", "fax"},
        {"other fax", "fax"},
        {"home fax", "fax,home"},
        {"work fax", "fax,work"},
        {"business fax", "fax,work"},
        {"pager", "pager"},
        {"other", ""},
        {"andere", ""},
        {"sonstige", ""},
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

void keepFormattedName(ContactValues *v, const QString &shown, CardProperties *card)
{
    // The common case first: the name our own export writes, made of the names.
    if (shown.isEmpty() ||
        shown == composeFullName((*v)[InfoType::FirstName], (*v)[InfoType::MiddleName],
                                 (*v)[InfoType::LastName]))
        return;
    static const QRegularExpression wordBreaks(QStringLiteral("[\\s,]+"));
    auto words = [](const QString &text) {
        QStringList w = text.split(wordBreaks, Qt::SkipEmptyParts);
        w.sort();
        return w;
    };
    const QStringList nameWords =
        words((*v)[InfoType::FirstName] + u' ' + (*v)[InfoType::MiddleName] + u' ' +
              (*v)[InfoType::LastName]);
    if (nameWords.isEmpty())
        return;
    // Made of the names (all or some of them), it says nothing they do not.
    const QStringList shownWords = words(shown);
    if (std::all_of(shownWords.cbegin(), shownWords.cend(),
                    [&nameWords](const QString &w) { return nameWords.contains(w); }))
        return;
    CardProperties built;
    if (!card) {
        built = cardFromFields(*v);
        card = &built;
    }
    for (CardProperty &c : *card)
        if (c.role == CardRole::FormattedName)
            c.property.value = escapeExtraValue(shown.simplified());
    if (card == &built)
        (*v)[InfoType::Card] = joinCard(built);
}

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
            keep(name, c.params, escapeExtraValue(dateValue(value.trimmed())));
    } else if (name == QLatin1String("CATEGORIES")) {
        // Google joins labels with " ::: " and marks its own ("* myContacts", "* starred")
        // with "*": those are no groups of the person's. Outlook uses ";".
        QStringList names;
        for (const QString &piece : value.split(kMultiValueJoin))
            for (const QString &n : piece.split(QLatin1Char(';')))
                if (const QString t = n.trimmed();
                    !t.isEmpty() && !t.startsWith(u'*') && !names.contains(escapeExtraValue(t)))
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
            keep(QStringLiteral("ANNIVERSARY"), QString(), escapeExtraValue(dateValue(value)));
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
                m_fieldLabels.insert(InfoType::Address, group == QLatin1String("home") ||
                                                                group == QLatin1String("work")
                                                            ? group
                                                            : labels.value(k, labels.value(0)));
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

QString HeaderMapping::labelOf(const QString &group, qsizetype n) const
{
    const auto it = m_labels.constFind(group);
    return it == m_labels.constEnd() ? QString() : it->value(n, it->value(0));
}

QString HeaderMapping::dateValue(const QString &value) const
{
    return m_ownLayout ? value : normalisedCsvDate(value);
}

bool HeaderMapping::isProgramDefault(qsizetype column, const QString &value) const
{
    // Outlook's columns that every contact fills, in English and German, with the
    // values it writes when nobody set them.
    static const QHash<QString, QStringList> defaults = {
        {QStringLiteral("priority"), {QStringLiteral("normal")}},
        {QStringLiteral("priorität"), {QStringLiteral("normal")}},
        {QStringLiteral("sensitivity"), {QStringLiteral("normal")}},
        {QStringLiteral("vertraulichkeit"), {QStringLiteral("normal")}},
        {QStringLiteral("private"), {QStringLiteral("false"), QStringLiteral("aus")}},
        {QStringLiteral("privat"), {QStringLiteral("false"), QStringLiteral("aus")}},
        {QStringLiteral("email typ"), {QStringLiteral("smtp")}},
        {QStringLiteral("email 2 typ"), {QStringLiteral("smtp")}},
        {QStringLiteral("email 3 typ"), {QStringLiteral("smtp")}},
    };
    const QString name = csvHeaderWords(header(column));
    const QString v = value.trimmed();
    if (defaults.value(name).contains(v.toLower()))
        return true;
    // An e-mail's display name that is only its address, or "Name (address)".
    if (!name.startsWith(QLatin1String("email")) ||
        !name.endsWith(QLatin1String("angezeigter name")))
        return false;
    for (qsizetype i = 0; i < m_cells->size() && i < m_columns.size(); ++i) {
        const QString address = m_cells->at(i).trimmed();
        if (m_columns.at(i).field == CsvField::Email && !address.isEmpty() &&
            (v == address || v.endsWith(QLatin1String(" (") + address + u')')))
            return true;
    }
    return false;
}

void HeaderMapping::startRecord(const QStringList &cells)
{
    m_lines.clear();
    m_kept.clear();
    m_prefix.clear();
    m_suffix.clear();
    m_items = 0;
    m_labels.clear();
    m_displayName.clear();
    m_year.clear();
    m_month.clear();
    m_day.clear();
    m_departments.clear();
    m_fieldLabels.clear();
    m_cells = &cells;
    // The labels of each group's values, by position in a multi-value cell.
    static const CsvField labelFields[] = {CsvField::PhoneLabel, CsvField::EmailLabel,
                                           CsvField::WebsiteLabel, CsvField::AddressLabel,
                                           CsvField::PropertyLabel};
    for (qsizetype i = 0; i < cells.size() && i < m_columns.size(); ++i) {
        const CsvColumn &c = m_columns.at(i);
        // Outlook's "E-mail Type" ("SMTP") belongs to no group and labels nothing.
        if (std::find(std::begin(labelFields), std::end(labelFields), c.field) !=
                std::end(labelFields) &&
            !c.group.isEmpty())
            m_labels.insert(c.group, pieces(c, cells.at(i)));
    }
    if (m_unused.size() < cells.size())
        m_unused.resize(cells.size(), false);
}

void HeaderMapping::mapPhone(const CsvColumn &c, const QString &value, ContactValues *v)
{
    const QStringList numbers = pieces(c, value);
    for (qsizetype k = 0; k < numbers.size(); ++k) {
        const QString &number = numbers.at(k);
        if (number.isEmpty())
            continue;
        const QString label = labelOf(c.group, k);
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
}

void HeaderMapping::mapEmail(const CsvColumn &c, const QString &value, ContactValues *v)
{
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
                m_fieldLabels.insert(t, labelOf(c.group, n));
                placed = true;
            }
        }
        if (!placed)
            keepLabelled(QStringLiteral("EMAIL"), labelOf(c.group, n), address);
    }
}

void HeaderMapping::mapWebsite(const CsvColumn &c, const QString &value, ContactValues *v)
{
    const QStringList sites = pieces(c, value);
    for (qsizetype n = 0; n < sites.size(); ++n) {
        const QString &site = sites.at(n);
        if (site.isEmpty())
            continue;
        if ((*v)[InfoType::Website].isEmpty()) {
            (*v)[InfoType::Website] = site;
            m_fieldLabels.insert(InfoType::Website, labelOf(c.group, n));
        } else {
            keepLabelled(QStringLiteral("URL"), labelOf(c.group, n), site);
        }
    }
}

void HeaderMapping::mapCell(qsizetype i, const QString &value, ContactValues *v)
{
    // Cells past the header are kept like those of a column no field takes.
    static const CsvColumn unnamed;
    const CsvColumn &c = i < m_columns.size() ? m_columns.at(i) : unnamed;
    // The fields a column fills once; a second value of them goes to the notes.
    static const QHash<CsvField, InfoType> single = {
        {CsvField::FirstName, InfoType::FirstName},
        {CsvField::MiddleName, InfoType::MiddleName},
        {CsvField::LastName, InfoType::LastName},
    };
    // The phone slot of a phone column, and the type a second number of it keeps.
    static const QHash<CsvField, std::pair<InfoType, const char *>> phoneSlots = {
        {CsvField::PhoneCell, {InfoType::Phone1, "TYPE=cell"}},
        {CsvField::PhoneHome, {InfoType::Phone2, "TYPE=home"}},
        {CsvField::PhoneWork, {InfoType::Phone3, "TYPE=work"}},
    };
    static const QHash<CsvField, QString HeaderMapping::*> dateParts = {
        {CsvField::BirthYear, &HeaderMapping::m_year},
        {CsvField::BirthMonth, &HeaderMapping::m_month},
        {CsvField::BirthDay, &HeaderMapping::m_day},
    };
    if (const auto it = single.constFind(c.field); it != single.constEnd()) {
        setOnce(v, it.value(), i, value);
    } else if (const auto slot = phoneSlots.constFind(c.field); slot != phoneSlots.constEnd()) {
        if ((*v)[slot->first].isEmpty())
            (*v)[slot->first] = value;
        else
            keep(QStringLiteral("TEL"), QLatin1String(slot->second), escapeExtraValue(value));
    } else if (const auto part = dateParts.constFind(c.field); part != dateParts.constEnd()) {
        this->*part.value() = value.trimmed();
    }
    switch (c.field) {
    case CsvField::Unused:
        if (!isProgramDefault(i, value)) {
            m_unused[i] = true;
            note(i, value);
        }
        break;
    case CsvField::Ignored:
        m_unused[i] = true;
        break;
    case CsvField::DisplayName:
        if (m_displayName.isEmpty())
            m_displayName = value;
        break;
    case CsvField::NamePrefix:
    case CsvField::NameSuffix: {
        QString &nameAffix = c.field == CsvField::NamePrefix ? m_prefix : m_suffix;
        const QString text = value.trimmed();
        if (!text.isEmpty())
            nameAffix = nameAffix.isEmpty() ? text : nameAffix + u' ' + text;
        break;
    }
    case CsvField::Organization:
        if ((*v)[InfoType::Organization].isEmpty())
            (*v)[InfoType::Organization] = value;
        else
            keep(QStringLiteral("ORG"), QString(), escapeExtraValue(value));
        break;
    case CsvField::Department:
        if (!m_departments.contains(value.trimmed()) && !value.trimmed().isEmpty())
            m_departments.append(value.trimmed());
        break;
    case CsvField::Birthday:
        // Outlook writes "0/0/00" for no birthday.
        if (!allZeros(value))
            setOnce(v, InfoType::Birthday, i, dateValue(value));
        break;
    case CsvField::Phone:
        mapPhone(c, value, v);
        break;
    case CsvField::Email:
        mapEmail(c, value, v);
        break;
    case CsvField::Website:
        mapWebsite(c, value, v);
        break;
    case CsvField::Property: {
        const QStringList values = pieces(c, value);
        for (qsizetype n = 0; n < values.size(); ++n)
            if (!values.at(n).trimmed().isEmpty())
                keepProperty(c, values.at(n), labelOf(c.group, n));
        break;
    }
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
    default:
        // Taken above, labels of other columns, the address parts (group by group,
        // later), and what repeats other columns.
        break;
    }
}

void HeaderMapping::labelFieldProperties(CardProperties *card)
{
    static const QHash<CardRole, InfoType> labelled = {
        {CardRole::Email1, InfoType::Email1},   {CardRole::Email2, InfoType::Email2},
        {CardRole::Email3, InfoType::Email3},   {CardRole::Email4, InfoType::Email4},
        {CardRole::Email5, InfoType::Email5},   {CardRole::Website, InfoType::Website},
        {CardRole::Address, InfoType::Address},
    };
    CardProperties labels;
    for (CardProperty &c : *card) {
        const auto it = labelled.constFind(c.role);
        if (it == labelled.constEnd() || !m_fieldLabels.contains(it.value()))
            continue;
        QString custom;
        const QString label = m_fieldLabels.value(it.value());
        const QString types = label == QLatin1String("home") || label == QLatin1String("work")
                                  ? label
                                  : typesOfLabel(label, &custom);
        if (!types.isEmpty()) {
            c.property.params = QLatin1String("TYPE=") + types;
        } else if (!custom.isEmpty()) {
            c.property.group = QStringLiteral("item%1").arg(++m_items);
            labels.append(
                {CardRole::None, ExtraProperty{c.property.group, QStringLiteral("X-ABLabel"),
                                               QString(), escapeExtraValue(custom)}});
        }
    }
    card->append(labels);
}

void HeaderMapping::finishRecord(ContactValues *v)
{
    if (!m_month.isEmpty() && !m_day.isEmpty() && !allZeros(m_month) && !allZeros(m_day) &&
        (*v)[InfoType::Birthday].isEmpty()) {
        CsvDate date{m_year.isEmpty() || allZeros(m_year) ? 0 : m_year.toInt(), m_month.toInt(),
                     m_day.toInt()};
        (*v)[InfoType::Birthday] = isoCsvDate(date);
    }
    // A row without names shows by its display name, unless that is its organisation
    // or there is none: then it is a company's card, listed by the organisation, not a
    // person named so.
    const QString org = (*v)[InfoType::Organization].trimmed();
    if ((*v)[InfoType::FirstName].isEmpty() && (*v)[InfoType::MiddleName].isEmpty() &&
        (*v)[InfoType::LastName].isEmpty() &&
        m_displayName.trimmed().compare(org, Qt::CaseInsensitive) != 0)
        (*v)[InfoType::FirstName] = m_displayName;
    if (!m_lines.isEmpty()) {
        // The added lines take the line ending the note itself uses.
        QString &notes = (*v)[InfoType::Notes];
        const QLatin1String lineBreak(notes.contains(QLatin1String("\r\n")) ? "\r\n" : "\n");
        if (!notes.isEmpty())
            notes += lineBreak;
        notes += m_lines.join(lineBreak);
    }
    // The departments are units of the organisation: an ORG of their own beside the one
    // the Organization field writes, its first part empty.
    if (!m_departments.isEmpty()) {
        QStringList units;
        for (const QString &d : std::as_const(m_departments))
            units.append(escapeExtraValue(d));
        m_kept.prepend(QLatin1String("ORG:;") + units.join(QLatin1Char(';')));
    }
    // The name's prefix and suffix are kept as an N of its own, as the vCard reader keeps
    // them, which the vCard writer puts back into the card's N.
    if (!m_prefix.isEmpty() || !m_suffix.isEmpty())
        m_kept.prepend(QLatin1String("N:;;;") + escapeExtraValue(m_prefix) + u';' +
                       escapeExtraValue(m_suffix));
    CardProperties card = cardFromFields(*v, parseExtraProperties(m_kept.join(QLatin1Char('\n'))));
    labelFieldProperties(&card);
    keepFormattedName(v, m_displayName, &card);
    (*v)[InfoType::Card] = joinCard(card);
}

bool HeaderMapping::toValues(const QStringList &cells, ContactValues *v)
{
    bool anyValue = false;
    for (const QString &c : cells)
        anyValue |= !c.isEmpty();
    if (!anyValue)
        return false;
    startRecord(cells);
    for (qsizetype i = 0; i < cells.size(); ++i)
        if (!cells.at(i).isEmpty())
            mapCell(i, cells.at(i), v);
    address(cells, v);
    finishRecord(v);
    m_cells = nullptr;
    return *v != ContactValues();
}

// The first non-blank record of the text, read with the separator.
