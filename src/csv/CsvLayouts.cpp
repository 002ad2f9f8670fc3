/*
 * Turns one contact into the cells of a Google or an Outlook CSV record, each cell under its
 * column of the layout's fixed header. layoutContact first gathers the contact: its fields come
 * first, in the slots those fields hold, and then gatherKept appends the stored card's properties
 * that no field shows, with labels taken from Apple's X-ABLabel lines or built from the property's
 * types. googleCsvCells and outlookCsvCells then put these values through a Cells, which places
 * each value by column name, so the order of the puts does not matter. Both headers are built once
 * and are static, so the Cells that refer to them stay valid.
 */
#include "csv/CsvLayouts.h"

#include "contact/ContactCard.h"
#include "contact/ExtraProperties.h"
#include "contact/PostalAddress.h"
#include "csv/CsvDates.h"

#include <QHash>

#include <algorithm>

#include <initializer_list>

namespace
{

// Google joins several values of one cell with this.
const QString kJoin = QStringLiteral(" ::: ");

// A phone, e-mail, web site, date or relation with the label the receiving program shows.
struct Labelled {
    QString label;
    QString value;
    // Lower-case kind types in kindTypes' order, plus "pref" for a preferred kept phone; this is
    // empty for values that come from fields and for events.
    QStringList types;
};

struct Address {
    // Starts as kAddressPartCount empty strings, so parts.at(k) is valid for every part even when
    // the source value has fewer parts.
    QStringList parts = QStringList(kAddressPartCount);
    QString label;
    QStringList types;
};

// What a contact holds, gathered from its fields and its card for the layouts.
struct LayoutContact {
    QString prefix, suffix, nickname, jobTitle, department, profession, gender;
    QString phoneticFirst, phoneticMiddle, phoneticLast, manager, assistant;
    QStringList categories;
    // The five e-mail fields by slot (empty where a slot is), then the kept ones.
    QVector<Labelled> emails;
    // The three phone fields that hold a number, then the kept ones.
    QVector<Labelled> phones;
    // The number of phones at the front of phones that come from the phone fields;
    // putOutlookPhones starts its loop here because those numbers already have fixed columns.
    qsizetype fieldPhones = 0;
    QVector<Address> addresses; // the field's first
    QVector<Labelled> websites, events, relations;
};

QString text(const ExtraProperty &p)
{
    return unescapeExtraValue(p.value);
}

// The types that say what a number or address is, lower case, in a fixed order.
QStringList kindTypes(const ExtraProperty &p)
{
    // The list below sets the order rather than the order of the property, so types written as
    // "work,fax" still come out as "fax,work" and match the keys of labelOf. Types outside the
    // list, "pref" among them, are dropped.
    QStringList out;
    const QStringList types = p.types();
    for (const char *t : {"fax", "pager", "cell", "home", "work", "car", "isdn", "video",
                          "textphone", "spouse", "child", "parent", "sibling", "friend"})
        if (types.contains(QLatin1String(t)))
            out.append(QLatin1String(t));
    return out;
}

// The label of a property: Apple's label of its group, else the words its types make.
QString labelOf(const ExtraProperty &p, const QHash<QString, QString> &groupLabels)
{
    // Group labels are keyed in lower case, so the case of the group does not matter, and an Apple
    // label always wins over the types.
    if (!p.group.isEmpty() && groupLabels.contains(p.group.toLower()))
        return groupLabels.value(p.group.toLower());
    const QStringList types = kindTypes(p);
    static const QHash<QString, QString> labels = {
        {QStringLiteral("cell"), QStringLiteral("Mobile")},
        {QStringLiteral("home"), QStringLiteral("Home")},
        {QStringLiteral("work"), QStringLiteral("Work")},
        {QStringLiteral("fax"), QStringLiteral("Other Fax")},
        {QStringLiteral("fax,home"), QStringLiteral("Home Fax")},
        {QStringLiteral("fax,work"), QStringLiteral("Work Fax")},
        {QStringLiteral("cell,work"), QStringLiteral("Work Mobile")},
        {QStringLiteral("pager"), QStringLiteral("Pager")},
        {QStringLiteral("pager,work"), QStringLiteral("Work Pager")},
    };
    // Types fax and home give the key "fax,home" and so "Home Fax"; the types work and video are
    // no key, so each word is capitalised to give "Work Video".
    const QString key = types.join(u',');
    // With no kind types, for example only "pref", the label is "Other"; the default property that
    // fieldProperty returns ends here too.
    if (types.isEmpty())
        return QStringLiteral("Other");
    if (labels.contains(key))
        return labels.value(key);
    QStringList words;
    for (const QString &t : types)
        words.append(t.left(1).toUpper() + t.mid(1));
    return words.join(u' ');
}

Address addressOf(const ExtraProperty &p, const QHash<QString, QString> &groupLabels)
{
    Address a;
    // Parts past kAddressPartCount are dropped and missing ones stay empty, and each part is
    // unescaped on its own after the split.
    const QStringList parts = splitEscapedValue(p.value, u';');
    for (qsizetype i = 0; i < kAddressPartCount && i < parts.size(); ++i)
        a.parts[i] = unescapeExtraValue(parts.at(i));
    a.label = labelOf(p, groupLabels);
    a.types = kindTypes(p);
    return a;
}

// The properties of the card that no field shows, in the order the layouts take them.
void gatherKept(const CardProperties &card, const QHash<QString, QString> &groupLabels,
                LayoutContact *c)
{
    // Repeated properties, such as two NICKNAME lines, end up in one value joined by ", ".
    auto join = [](QString *to, const QString &value) {
        *to = to->isEmpty() ? value : *to + QLatin1String(", ") + value;
    };
    // Maps a property name to the LayoutContact member it fills.
    static const QHash<QString, QString LayoutContact::*> singles = {
        {QStringLiteral("NICKNAME"), &LayoutContact::nickname},
        {QStringLiteral("TITLE"), &LayoutContact::jobTitle},
        {QStringLiteral("ROLE"), &LayoutContact::profession},
        {QStringLiteral("X-PHONETIC-FIRST-NAME"), &LayoutContact::phoneticFirst},
        {QStringLiteral("X-PHONETIC-MIDDLE-NAME"), &LayoutContact::phoneticMiddle},
        {QStringLiteral("X-PHONETIC-LAST-NAME"), &LayoutContact::phoneticLast},
        {QStringLiteral("X-MANAGER"), &LayoutContact::manager},
        {QStringLiteral("X-ASSISTANT"), &LayoutContact::assistant},
    };
    for (const CardProperty &cp : card) {
        const ExtraProperty &p = cp.property;
        const QString name = p.name.toUpper();
        if (cp.role == CardRole::Name) {
            const QStringList parts = splitEscapedValue(p.value, u';');
            // Index 3 of the N value is the prefix and index 4 the suffix; value() gives an empty
            // string where the value has fewer parts.
            c->prefix = unescapeExtraValue(parts.value(3));
            c->suffix = unescapeExtraValue(parts.value(4));
        } else if (cp.role == CardRole::Organization) {
            const QStringList parts = splitEscapedValue(p.value, u';');
            // Part 0 is the organization name, which the field already holds; each non-empty later
            // part is a department.
            for (qsizetype i = 1; i < parts.size(); ++i)
                if (!parts.at(i).isEmpty())
                    join(&c->department, unescapeExtraValue(parts.at(i)));
        } else if (cp.role != CardRole::None) {
            // Properties with another role stand behind fields, which layoutContact has already
            // taken.
            continue;
        } else if (const auto it = singles.constFind(name); it != singles.constEnd()) {
            join(&(c->*it.value()), text(p));
        } else if (name == QLatin1String("CATEGORIES")) {
            for (const QString &n : splitEscapedValue(p.value, u','))
                if (!n.trimmed().isEmpty())
                    c->categories.append(unescapeExtraValue(n).trimmed());
        } else if (name == QLatin1String("GENDER")) {
            // Only the first letter counts, so "M" and "Male" both give Male; any other value
            // leaves the gender empty.
            c->gender = p.value.startsWith(u'M')   ? QStringLiteral("Male")
                        : p.value.startsWith(u'F') ? QStringLiteral("Female")
                                                   : QString();
        } else if (name == QLatin1String("TEL")) {
            c->phones.append({labelOf(p, groupLabels), text(p), kindTypes(p)});
            // This mark lets putOutlookPhones place a preferred number in Primary Phone.
            if (p.parameter(QLatin1StringView("PREF")) == u"1" ||
                p.hasType(QLatin1StringView("pref")))
                c->phones.last().types.append(QStringLiteral("pref"));
        } else if (name == QLatin1String("EMAIL")) {
            c->emails.append({labelOf(p, groupLabels), text(p), kindTypes(p)});
        } else if (name == QLatin1String("URL")) {
            c->websites.append({labelOf(p, groupLabels), text(p), kindTypes(p)});
        } else if (name == QLatin1String("ADR")) {
            c->addresses.append(addressOf(p, groupLabels));
        } else if (name == QLatin1String("ANNIVERSARY")) {
            // This exact label is what outlookCsvCells looks for when it fills the Anniversary
            // column.
            c->events.append({QStringLiteral("Anniversary"), normalisedCsvDate(text(p)), {}});
        } else if (name == QLatin1String("X-ABDATE")) {
            c->events.append({labelOf(p, groupLabels), normalisedCsvDate(text(p)), {}});
        } else if (name == QLatin1String("RELATED")) {
            c->relations.append({labelOf(p, groupLabels), text(p), kindTypes(p)});
        }
    }
}

LayoutContact layoutContact(const ContactValues &v)
{
    const CardProperties card = storedCard(v);
    // Collects X-ABLabel lines by lower-case group, which is the key that labelOf looks up.
    QHash<QString, QString> groupLabels;
    for (const CardProperty &cp : card)
        if (!cp.property.group.isEmpty() &&
            cp.property.name.compare(QLatin1String("X-ABLabel"), Qt::CaseInsensitive) == 0)
            groupLabels.insert(cp.property.group.toLower(),
                               appleLabelText(unescapeExtraValue(cp.property.value)));
    LayoutContact c;
    // The fields first: each e-mail keeps its slot, each phone its slot's label.
    auto fieldProperty = [&card](CardRole role) {
        for (const CardProperty &cp : card)
            if (cp.role == role)
                return cp.property;
        return ExtraProperty();
    };
    // All five slots are appended even when empty, so e-mail slot k stays at index k: Google's
    // group k+1 and Outlook's k-th e-mail column both depend on this.
    for (int k = 0; k < 5; ++k) {
        const InfoType t = infoTypeAt(int(InfoType::Email1) + k);
        const ExtraProperty p = fieldProperty(cardRoleOf(t));
        c.emails.append({v[t].isEmpty() ? QString() : labelOf(p, groupLabels), v[t], {}});
    }
    // Phone1 to Phone3 are Mobile, Home and Work; empty fields are skipped, so the list closes up.
    const char *const phoneLabels[] = {"Mobile", "Home", "Work"};
    for (int k = 0; k < 3; ++k) {
        const InfoType t = infoTypeAt(int(InfoType::Phone1) + k);
        if (!v[t].isEmpty())
            c.phones.append({QLatin1String(phoneLabels[k]), v[t], {}});
    }
    c.fieldPhones = c.phones.size();
    if (!v[InfoType::Address].isEmpty()) {
        // The label and types come from the card's address property, but the parts come from the
        // field, which holds the current value.
        Address a = addressOf(fieldProperty(CardRole::Address), groupLabels);
        a.parts = splitAddress(v[InfoType::Address]);
        c.addresses.append(a);
    }
    if (!v[InfoType::Website].isEmpty())
        c.websites.append(
            {labelOf(fieldProperty(CardRole::Website), groupLabels), v[InfoType::Website], {}});
    // Appended after the fields, so kept values fill later groups and columns.
    gatherKept(card, groupLabels, &c);
    return c;
}

// Puts cells under the header's names.
class Cells
{
public:
    // Only a reference to the header is kept, so the header must outlive the Cells; the cells
    // start as one empty string per column.
    explicit Cells(const QStringList &header) : m_header(header), m_cells(header.size()) {}
    void put(const QString &name, const QString &value)
    {
        // A name missing from the header stops a debug build and is ignored otherwise.
        const qsizetype at = m_header.indexOf(name);
        Q_ASSERT(at >= 0);
        if (at >= 0)
            m_cells[at] = value;
    }
    void put(const char *name, const QString &value) { put(QLatin1String(name), value); }
    bool isEmpty(const QString &name) const
    {
        // For a name missing from the header, indexOf gives -1 and value(-1) gives an empty
        // string, so the result is true.
        return m_cells.value(m_header.indexOf(name)).isEmpty();
    }
    // Moves the cells out, which leaves this object empty; call it once, after the last put.
    QStringList take() { return std::move(m_cells); }

private:
    const QStringList &m_header;
    QStringList m_cells;
};

// Google's numbered groups: one value each, and what does not fit joined into the
// last group's cells, its labels too, as Google joins several values of one cell.
void putGroups(Cells *cells, const char *kind, int groups, const QVector<Labelled> &values,
               const char *labelWord = "Label")
{
    QVector<QStringList> labels(groups), texts(groups);
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Values past the last group join that group: with 7 phones and 5 groups, phones 0 to 3
        // fill groups 1 to 4 and phones 4 to 6 go into group 5 as "a ::: b ::: c".
        const qsizetype g = qMin<qsizetype>(i, groups - 1);
        // An empty value still uses up its index, so an empty e-mail slot leaves its Google group
        // empty instead of moving later addresses forward.
        if (values.at(i).value.isEmpty())
            continue;
        labels[g].append(values.at(i).label);
        texts[g].append(values.at(i).value);
    }
    for (int g = 0; g < groups; ++g) {
        // Gives column names such as "E-mail 1 - Label", which numberedGroups also builds for the
        // header.
        const QString prefix = QStringLiteral("%1 %2 - ").arg(QLatin1String(kind)).arg(g + 1);
        cells->put(prefix + QLatin1String(labelWord), labels[g].join(kJoin));
        cells->put(prefix + QLatin1String("Value"), texts[g].join(kJoin));
    }
}

const int kGoogleEmails = 5, kGooglePhones = 5, kGoogleAddresses = 2, kGoogleWebsites = 2;

QString formattedAddress(const QStringList &p)
{
    // Street, extended address and PO box come first, then postal code, city and region on one
    // line, then the country. For example, "Main St 1", "Bern", "3000" and "Switzerland" give
    // "Main St 1\n3000 Bern\nSwitzerland".
    QStringList lines;
    for (int i : {2, 1, 0})
        if (!p.at(i).isEmpty())
            lines.append(p.at(i));
    QStringList town;
    for (int i : {5, 3, 4})
        if (!p.at(i).isEmpty())
            town.append(p.at(i));
    if (!town.isEmpty())
        lines.append(town.join(u' '));
    if (!p.at(6).isEmpty())
        lines.append(p.at(6));
    return lines.join(u'\n');
}

void putGoogleAddresses(Cells *cells, const QVector<Address> &addresses)
{
    // Address part columns in the order of the stored parts.
    static const char *const parts[] = {"PO Box", "Extended Address", "Street", "City",
                                        "Region", "Postal Code",      "Country"};
    for (int g = 0; g < kGoogleAddresses; ++g) {
        QStringList labels, formatted;
        QVector<QStringList> values(kAddressPartCount);
        // The first group takes only address 0, and the last group takes every address from its
        // own index on: with three addresses, group 2 holds addresses 1 and 2 joined by kJoin.
        for (qsizetype i = g; i < addresses.size(); ++i) {
            if (i > g && g < kGoogleAddresses - 1)
                break;
            labels.append(addresses.at(i).label);
            formatted.append(formattedAddress(addresses.at(i).parts));
            for (int k = 0; k < kAddressPartCount; ++k)
                values[k].append(addresses.at(i).parts.at(k));
        }
        const QString prefix = QStringLiteral("Address %1 - ").arg(g + 1);
        cells->put(prefix + QLatin1String("Label"), labels.join(kJoin));
        cells->put(prefix + QLatin1String("Formatted"), formatted.join(kJoin));
        for (int k = 0; k < kAddressPartCount; ++k) {
            // A part empty in every address stays an empty cell.
            const bool any = std::any_of(values[k].cbegin(), values[k].cend(),
                                         [](const QString &s) { return !s.isEmpty(); });
            cells->put(prefix + QLatin1String(parts[k]), any ? values[k].join(kJoin) : QString());
        }
    }
}

// The group number is the outer loop, so the columns run "Phone 1 - Label", "Phone 1 - Value",
// "Phone 2 - Label" and so on.
QStringList numberedGroups(const char *kind, int groups, std::initializer_list<const char *> what)
{
    QStringList names;
    for (int g = 1; g <= groups; ++g)
        for (const char *w : what)
            names.append(
                QStringLiteral("%1 %2 - %3").arg(QLatin1String(kind)).arg(g).arg(QLatin1String(w)));
    return names;
}

} // namespace

const QStringList &googleCsvHeader()
{
    // Built on the first call only; the later calls return the same list.
    static const QStringList header = [] {
        QStringList h =
            QStringLiteral("First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle "
                           "Name,Phonetic Last Name,Name Prefix,Name Suffix,Nickname,File "
                           "As,Organization Name,Organization Title,Organization "
                           "Department,Birthday,Notes,Photo,Labels")
                .split(u',');
        h += numberedGroups("E-mail", kGoogleEmails, {"Label", "Value"});
        h += numberedGroups("Phone", kGooglePhones, {"Label", "Value"});
        // This column order differs from the order of the stored parts, which is harmless because
        // putGoogleAddresses puts each part by name.
        h += numberedGroups("Address", kGoogleAddresses,
                            {"Label", "Formatted", "Street", "City", "PO Box", "Region",
                             "Postal Code", "Country", "Extended Address"});
        h += numberedGroups("Website", kGoogleWebsites, {"Label", "Value"});
        h += numberedGroups("Relation", 1, {"Label", "Value"});
        h += numberedGroups("Event", 1, {"Label", "Value"});
        return h;
    }();
    return header;
}

QStringList googleCsvCells(const ContactValues &v)
{
    // "File As" and "Photo" are never put, so they stay empty.
    const LayoutContact c = layoutContact(v);
    Cells cells(googleCsvHeader());
    cells.put("First Name", v[InfoType::FirstName]);
    cells.put("Middle Name", v[InfoType::MiddleName]);
    cells.put("Last Name", v[InfoType::LastName]);
    cells.put("Phonetic First Name", c.phoneticFirst);
    cells.put("Phonetic Middle Name", c.phoneticMiddle);
    cells.put("Phonetic Last Name", c.phoneticLast);
    cells.put("Name Prefix", c.prefix);
    cells.put("Name Suffix", c.suffix);
    cells.put("Nickname", c.nickname);
    cells.put("Organization Name", v[InfoType::Organization]);
    cells.put("Organization Title", c.jobTitle);
    cells.put("Organization Department", c.department);
    cells.put("Birthday", normalisedCsvDate(v[InfoType::Birthday]));
    cells.put("Notes", v[InfoType::Notes]);
    // Categories share one cell, joined the way Google joins several values.
    cells.put("Labels", c.categories.join(kJoin));
    putGroups(&cells, "E-mail", kGoogleEmails, c.emails);
    putGroups(&cells, "Phone", kGooglePhones, c.phones);
    putGoogleAddresses(&cells, c.addresses);
    putGroups(&cells, "Website", kGoogleWebsites, c.websites);
    putGroups(&cells, "Relation", 1, c.relations);
    putGroups(&cells, "Event", 1, c.events);
    return cells.take();
}

namespace
{

// Outlook reads dates in the form of its own export: month, day, year.
QString outlookDate(const QString &text)
{
    CsvDate d;
    // A text that readCsvDate cannot read, or a date without a year, is returned as it stands.
    if (!readCsvDate(text, &d) || d.year == 0)
        return text;
    // A date that readCsvDate reads as year 2001, month 4, day 9 becomes "4/9/2001", without zero
    // padding.
    return QStringLiteral("%1/%2/%3").arg(d.month).arg(d.day).arg(d.year);
}

// Outlook's three addresses: each by its type where that one is free, else the next free.
void putOutlookAddresses(Cells *cells, const QVector<Address> &addresses)
{
    static const char *const places[] = {"Home", "Business", "Other"};
    bool taken[3] = {};
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const Address &a = addresses.at(i);
        // Work is checked before home, so an address with both types goes to Business; an address
        // with neither type goes to Home when it is the first and to Other after that.
        int want = a.types.contains(QLatin1String("work"))   ? 1
                   : a.types.contains(QLatin1String("home")) ? 0
                   : i == 0                                  ? 0
                                                             : 2;
        // Moves on through Home, Business, Other and back to Home: for addresses typed work, work
        // and none, the second goes to Other and the third to Home.
        for (int k = 0; k < 3 && taken[want]; ++k)
            want = (want + 1) % 3;
        // All three places are taken, so this address and any later ones are not written.
        if (taken[want])
            break;
        taken[want] = true;
        const QString place = QLatin1String(places[want]);
        const QStringList &p = a.parts;
        cells->put(place + QLatin1String(" Address PO Box"), p.at(0));
        cells->put(place + QLatin1String(" Street 2"), p.at(1));
        cells->put(place + QLatin1String(" Street"), p.at(2));
        cells->put(place + QLatin1String(" City"), p.at(3));
        cells->put(place + QLatin1String(" State"), p.at(4));
        cells->put(place + QLatin1String(" Postal Code"), p.at(5));
        cells->put(place + QLatin1String(" Country/Region"), p.at(6));
    }
}

// Outlook's phone columns: the fields' three, then each kept number in the column of
// its kind, else Other Phone; one number a column.
void putOutlookPhones(Cells *cells, const ContactValues &v, const LayoutContact &c)
{
    cells->put("Mobile Phone", v[InfoType::Phone1]);
    cells->put("Home Phone", v[InfoType::Phone2]);
    cells->put("Business Phone", v[InfoType::Phone3]);
    // The keys are either the joined kind types or a label; the capitalised keys can only match a
    // label.
    static const QHash<QString, QStringList> columns = {
        {QStringLiteral("fax,work"), {QStringLiteral("Business Fax")}},
        {QStringLiteral("fax,home"), {QStringLiteral("Home Fax")}},
        {QStringLiteral("fax"), {QStringLiteral("Other Fax")}},
        {QStringLiteral("pager"), {QStringLiteral("Pager")}},
        {QStringLiteral("home"), {QStringLiteral("Home Phone 2")}},
        {QStringLiteral("work"),
         {QStringLiteral("Business Phone 2"), QStringLiteral("Company Main Phone")}},
        {QStringLiteral("car"), {QStringLiteral("Car Phone")}},
        {QStringLiteral("isdn"), {QStringLiteral("ISDN")}},
        {QStringLiteral("textphone"), {QStringLiteral("TTY/TDD Phone")}},
        {QStringLiteral("pref"), {QStringLiteral("Primary Phone")}},
        {QStringLiteral("Assistant"), {QStringLiteral("Assistant's Phone")}},
        {QStringLiteral("Callback"), {QStringLiteral("Callback")}},
        {QStringLiteral("Radio"), {QStringLiteral("Radio Phone")}},
        {QStringLiteral("Telex"), {QStringLiteral("Telex")}},
    };
    for (qsizetype i = c.fieldPhones; i < c.phones.size(); ++i) {
        const Labelled &phone = c.phones.at(i);
        QStringList types = phone.types;
        // The cell type is removed because Mobile Phone holds the field's number, so "cell,work"
        // looks up "work".
        types.removeAll(QStringLiteral("cell"));
        // The lookup tries the types, then the label, and Other Phone comes last. Three kept work
        // numbers fill Business Phone 2, Company Main Phone and Other Phone, and a fourth finds no
        // empty column and is dropped.
        QStringList wanted = columns.value(types.join(u','), columns.value(phone.label));
        wanted.append(QStringLiteral("Other Phone"));
        for (const QString &column : std::as_const(wanted)) {
            if (cells->isEmpty(column)) {
                cells->put(column, phone.value);
                break;
            }
        }
    }
}

} // namespace

const QStringList &outlookCsvHeader()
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

QStringList outlookCsvCells(const ContactValues &v)
{
    const LayoutContact c = layoutContact(v);
    Cells cells(outlookCsvHeader());
    // Outlook's Title column holds the name prefix, not the job title.
    cells.put("Title", c.prefix);
    cells.put("First Name", v[InfoType::FirstName]);
    cells.put("Middle Name", v[InfoType::MiddleName]);
    cells.put("Last Name", v[InfoType::LastName]);
    cells.put("Suffix", c.suffix);
    cells.put("Company", v[InfoType::Organization]);
    cells.put("Department", c.department);
    cells.put("Job Title", c.jobTitle);
    cells.put("Profession", c.profession);
    cells.put("Manager's Name", c.manager);
    cells.put("Assistant's Name", c.assistant);
    cells.put("Gender", c.gender);
    putOutlookAddresses(&cells, c.addresses);
    putOutlookPhones(&cells, v, c);
    cells.put("Birthday", outlookDate(v[InfoType::Birthday]));
    // Only the first event labelled exactly "Anniversary" is written.
    for (const Labelled &e : c.events)
        if (e.label == QLatin1String("Anniversary") && cells.isEmpty(QStringLiteral("Anniversary")))
            cells.put("Anniversary", outlookDate(e.value));
    for (const Labelled &r : c.relations) {
        // Only the first spouse and the first child are written; other relations have no column.
        const QString column = r.types.contains(QLatin1String("spouse")) ? QStringLiteral("Spouse")
                               : r.types.contains(QLatin1String("child"))
                                   ? QStringLiteral("Children")
                                   : QString();
        if (!column.isEmpty() && cells.isEmpty(column))
            cells.put(column, r.value);
    }
    // Outlook's categories are joined with ";", not with Google's kJoin.
    cells.put("Categories", c.categories.join(u';'));
    const char *const emailColumns[] = {"E-mail Address", "E-mail 2 Address", "E-mail 3 Address",
                                        "E-mail 4 Address", "E-mail 5 Address"};
    const char *const typeColumns[] = {"E-mail Type", "E-mail 2 Type", "E-mail 3 Type"};
    // layoutContact guarantees that the first five e-mails are the field slots, so at(k) is valid
    // here; kept e-mails after them are not written.
    for (int k = 0; k < 5; ++k) {
        const QString &address = c.emails.at(k).value;
        cells.put(emailColumns[k], address);
        // Outlook's own export names the kind of every address it writes.
        if (k < 3 && !address.isEmpty())
            cells.put(typeColumns[k], QStringLiteral("SMTP"));
    }
    cells.put("Notes", v[InfoType::Notes]);
    cells.put("Web Page", v[InfoType::Website]);
    return cells.take();
}
