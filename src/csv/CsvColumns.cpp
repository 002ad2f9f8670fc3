/*
 * Turns a CSV header row into CsvColumn targets and offers named choices a person can pick
 * instead. Each header name is first reduced by normalised() to lower-case words.
 * csvColumnForHeader then tries the whole-name table, then the numbered group columns, then
 * address columns with a home, work or other group. mapCsvHeader lays remembered choices over that
 * result, forces the fixed layout of the header pennacardCsvHeader returns, and decides whether
 * the row is a header at all. guessCsvChoice and guessCsvChoiceForValues propose a choice name
 * from a header's words or from a column's first value.
 */
#include "csv/CsvColumns.h"

#include "common/TextNoop.h"
#include "csv/CsvDates.h"

#include <QRegularExpression>

#include <utility>

namespace
{

// Header names compared as words: lower case, "e-mail" as "email", "ß" as "ss", every
// run of other characters one blank ("Land/Region privat" -> "land region privat").
QString normalised(const QString &header)
{
    // Lower-casing first lets the "e-mail" and "ß" replacements catch every spelling. "E-Mail"
    // becomes "email" before the dash could split it into "e mail".
    QString s = header.toLower();
    s.replace(QLatin1String("e-mail"), QLatin1String("email"));
    s.replace(QStringLiteral("ß"), QLatin1String("ss"));
    QString out;
    out.reserve(s.size());
    // `blank` records a pending separator. It is written only before the next letter or digit and
    // never at the start, so leading and trailing separators vanish. E.g. " E-Mail 2: Adresse "
    // becomes "email 2 adresse".
    bool blank = false;
    // std::as_const keeps the range-for from detaching the QString.
    for (const QChar ch : std::as_const(s)) {
        if (ch.isLetterOrNumber()) {
            if (blank && !out.isEmpty())
                out += QLatin1Char(' ');
            blank = false;
            out += ch;
        } else {
            blank = true;
        }
    }
    return out;
}

// Every built-in and chosen column is made here, so each comes out with `known` set. The group
// defaults to empty and the slot to 0.
CsvColumn column(CsvField field, const QString &group = QString(), int slot = 0)
{
    CsvColumn c;
    c.field = field;
    c.group = group;
    c.slot = slot;
    c.known = true;
    return c;
}

// A column kept as the card property `name`: "TEL" with "TYPE=fax,work".
CsvColumn property(const char *name, const char *params = nullptr, const char *label = nullptr)
{
    // A Property column holds the property name, its parameters and an optional label, e.g.
    // property("TEL", {}, "Telex").
    CsvColumn c = column(CsvField::Property);
    c.property = QLatin1String(name);
    c.params = QLatin1String(params);
    c.label = QLatin1String(label);
    return c;
}

// Names that no field or property takes, known so that a header row is recognised by
// them; their values go to the notes. Outlook's e-mail type and display name columns
// (English) say nothing a field keeps.
void addNotesOnlyNames(QHash<QString, CsvColumn> *t)
{
    static const char *const notesOnly[] = {"Initials",
                                            "Yomi Name",
                                            "Additional Name Yomi",
                                            "Maiden Name",
                                            "Location",
                                            "Screen Name",
                                            "Photo",
                                            "File As",
                                            "Custom 1",
                                            "Custom 2",
                                            "Custom 3",
                                            "Custom 4",
                                            "Sensitivity",
                                            "Priority",
                                            "Subject",
                                            "Hobby",
                                            "Mileage",
                                            "Billing Information",
                                            "Directory Server",
                                            "Account",
                                            "Language",
                                            "Keywords",
                                            "User 1",
                                            "User 2",
                                            "User 3",
                                            "User 4",
                                            "Private",
                                            "Priorität",
                                            "Vertraulichkeit",
                                            "Privat",
                                            "E-Mail-Typ",
                                            "E-Mail: Angezeigter Name",
                                            "E-Mail 2: Typ",
                                            "E-Mail 2: Angezeigter Name",
                                            "E-Mail 3: Typ",
                                            "E-Mail 3: Angezeigter Name"};
    // These names map to Unused but still carry `known`, so they count toward mapCsvHeader's
    // header test while their values go to the notes.
    for (const char *n : notesOnly)
        t->insert(normalised(QString::fromUtf8(n)), column(CsvField::Unused));
    // The type and display-name columns map to EmailLabel instead of Unused.
    for (const char *n : {"E-mail Type", "E-mail Display Name", "E-mail 2 Type",
                          "E-mail 2 Display Name", "E-mail 3 Type", "E-mail 3 Display Name"})
        t->insert(normalised(QString::fromUtf8(n)), column(CsvField::EmailLabel));
}

// Whole names, normalised, of the built-in maps.
const QHash<QString, CsvColumn> &namedColumns()
{
    // Built once on first use. Keys are normalised, so "E-mail Address", "e-mail address" and
    // "E-Mail  Address" all find the same column.
    static const QHash<QString, CsvColumn> table = [] {
        QHash<QString, CsvColumn> t;
        // Two names that normalise alike share one key, and the later insert wins because
        // QHash::insert replaces the value.
        auto add = [&t](std::initializer_list<const char *> names, const CsvColumn &c) {
            for (const char *n : names)
                t.insert(normalised(QString::fromUtf8(n)), c);
        };
        add({"First Name", "Given Name", "Vorname", "FirstName", "First"},
            column(CsvField::FirstName));
        add({"Middle Name", "Additional Name", "Weitere Vornamen", "MiddleName", "Middle"},
            column(CsvField::MiddleName));
        add({"Last Name", "Family Name", "Nachname", "LastName", "Surname", "Last"},
            column(CsvField::LastName));
        add({"Name", "Display Name", "Full Name", "Anzeigename", "FullName", "Formatted Name"},
            column(CsvField::DisplayName));
        add({"Company", "Organization", "Organisation", "Firma", "Organization Name",
             "Organization 1 - Name", "Company Name", "Org"},
            column(CsvField::Organization));
        add({"Birthday", "Geburtstag", "Birth Date", "Date of Birth", "Birthdate", "Bday"},
            column(CsvField::Birthday));
        add({"Birth Year"}, column(CsvField::BirthYear));
        add({"Birth Month"}, column(CsvField::BirthMonth));
        add({"Birth Day"}, column(CsvField::BirthDay));
        add({"Mobile Phone", "Mobiltelefon", "Mobile Number", "Mobile", "Cell", "Cell Phone",
             "Cellular Phone", "Handy", "iPhone", "Home Mobile", "Phone (Cell)", "Phone1",
             "Phone Mobile"},
            column(CsvField::PhoneCell));
        add({"Home Phone", "Telefon privat", "Phone (Home)", "Phone2", "Phone Home",
             "Private Phone"},
            column(CsvField::PhoneHome));
        add({"Business Phone", "Work Phone", "Telefon geschäftlich", "Phone (Work)", "Phone3",
             "Phone Work", "Office Phone"},
            column(CsvField::PhoneWork));
        // One row per e-mail slot, padded with nullptr to the width of the longest row. The loop
        // below skips the padding and gives each name Email with its row as the slot, so
        // "Secondary Email" fills slot 1.
        const char *const emailNames[5][8] = {
            {"E-mail Address", "E-mail", "Primary Email", "E-Mail-Adresse", "Email 1", "Email1",
             "Email Home", "Home Email"},
            {"E-mail 2 Address", "Secondary Email", "E-Mail 2: Adresse", "Email 2", "Email2",
             "Email Work", "Work Email", nullptr},
            {"E-mail 3 Address", "E-Mail 3: Adresse", "Email 3", "Email3", "Email Other",
             "Other Email", nullptr, nullptr},
            {"Email 4", "Email4", "E-mail 4 Address", nullptr, nullptr, nullptr, nullptr, nullptr},
            {"Email 5", "Email5", "E-mail 5 Address", nullptr, nullptr, nullptr, nullptr, nullptr},
        };
        for (int slot = 0; slot < 5; ++slot)
            for (const char *n : emailNames[slot])
                if (n)
                    t.insert(normalised(QString::fromUtf8(n)), column(CsvField::Email, {}, slot));
        // Every web page name, whether home, work or blog, goes to the single Website field.
        add({"Web Page", "Website", "Web Site", "Webseite", "Web Page 1", "Web Page 2", "URL",
             "Homepage", "Home Page", "Website Home Page", "Website Work", "Website Blog",
             "Website Other", "Website Profile", "Personal Web Page", "Business Web Page"},
            column(CsvField::Website));
        add({"Notes", "Note", "Notizen", "Notiz", "Comments"}, column(CsvField::Notes));
        add({"Address"}, column(CsvField::Address));
        // What the fields have no place for: kept as card properties.
        add({"Title", "Anrede", "Name Prefix", "Prefix"}, column(CsvField::NamePrefix));
        add({"Suffix", "Name Suffix"}, column(CsvField::NameSuffix));
        add({"Department", "Abteilung", "Organization Department"}, column(CsvField::Department));
        add({"Nickname", "Short Name", "Spitzname"}, property("NICKNAME"));
        add({"Job Title", "Position", "Organization Title"}, property("TITLE"));
        add({"Occupation", "Profession", "Beruf"}, property("ROLE"));
        add({"Categories", "Kategorien", "Group Membership", "Labels"}, property("CATEGORIES"));
        add({"Anniversary", "Jahrestag"}, property("ANNIVERSARY"));
        add({"Gender", "Geschlecht"}, property("GENDER"));
        // Spouse and child names are kept as RELATED text with a TYPE parameter rather than as
        // separate fields.
        add({"Spouse", "Partner"}, property("RELATED", "TYPE=spouse;VALUE=text"));
        add({"Children", "Kinder"}, property("RELATED", "TYPE=child;VALUE=text"));
        add({"Manager's Name", "Name des/der Vorgesetzten"}, property("X-MANAGER"));
        add({"Assistant's Name", "Name Assistent"}, property("X-ASSISTANT"));
        add({"Given Name Yomi", "Phonetic First Name"}, property("X-PHONETIC-FIRST-NAME"));
        add({"Family Name Yomi", "Phonetic Last Name"}, property("X-PHONETIC-LAST-NAME"));
        add({"Phonetic Middle Name"}, property("X-PHONETIC-MIDDLE-NAME"));
        add({"Pager", "Pager Number", "Funkruf"}, property("TEL", "TYPE=pager"));
        add({"Fax Number", "Fax", "Other Fax", "Weiteres Fax"}, property("TEL", "TYPE=fax"));
        add({"Business Fax", "Fax geschäftlich"}, property("TEL", "TYPE=fax,work"));
        add({"Home Fax", "Fax privat"}, property("TEL", "TYPE=fax,home"));
        add({"Home Phone 2", "Telefon privat 2"}, property("TEL", "TYPE=home"));
        add({"Business Phone 2", "Telefon geschäftlich 2", "Company Main Phone", "Telefon Firma"},
            property("TEL", "TYPE=work"));
        add({"Mobile Phone 2", "Mobiltelefon 2"}, property("TEL", "TYPE=cell"));
        add({"Car Phone", "Autotelefon"}, property("TEL", "TYPE=car"));
        add({"Phone Video", "Video Phone"}, property("TEL", "TYPE=video"));
        add({"ISDN"}, property("TEL", "TYPE=isdn"));
        add({"TTY/TDD Phone", "Telefon für Hörbehinderte"}, property("TEL", "TYPE=textphone"));
        // "Primary Phone" keeps no TYPE, only PREF=1, and "Other Phone" keeps a bare TEL.
        add({"Primary Phone", "Haupttelefon"}, property("TEL", "PREF=1"));
        add({"Other Phone", "Weiteres Telefon"}, property("TEL"));
        // These kinds get no TYPE parameter. The kind is carried as the column's label instead.
        add({"Assistant's Phone", "Telefon Assistent"}, property("TEL", {}, "Assistant"));
        add({"Callback", "Rückmeldung"}, property("TEL", {}, "Callback"));
        add({"Radio Phone", "Mobilfunk"}, property("TEL", {}, "Radio"));
        add({"Telex"}, property("TEL", {}, "Telex"));
        add({"IM Aim", "AIM"}, property("X-AIM"));
        add({"IM Icq", "ICQ"}, property("X-ICQ"));
        add({"IM Jabber", "Jabber"}, property("X-JABBER"));
        add({"IM Msn", "MSN"}, property("X-MSN"));
        add({"IM Skype", "Skype"}, property("X-SKYPE"));
        add({"IM Yahoo", "Yahoo"}, property("X-YAHOO"));
        // Added last, so these entries replace any equal key inserted above.
        addNotesOnlyNames(&t);
        return t;
    }();
    return table;
}

// The address part a header's words name, after its group word is taken away.
bool addressPart(const QString &words, CsvField *field)
{
    // Keys are normalised, so "straße" and "strasse" land on the one key "strasse". "address"
    // means the street part, so "Home Address" becomes the home street.
    static const QHash<QString, CsvField> parts = [] {
        QHash<QString, CsvField> p;
        auto add = [&p](std::initializer_list<const char *> names, CsvField f) {
            for (const char *n : names)
                p.insert(normalised(QString::fromUtf8(n)), f);
        };
        add({"street", "address", "straße", "strasse", "street address"}, CsvField::AddressStreet);
        add({"street 2", "street 3", "address 2", "address 3", "straße 2", "straße 3",
             "extended address"},
            CsvField::AddressExtended);
        add({"city", "ort", "town"}, CsvField::AddressCity);
        add({"state", "region", "province", "bundesland", "bundesland kanton", "county"},
            CsvField::AddressRegion);
        add({"zip", "zipcode", "zip code", "postal code", "postcode", "postleitzahl", "plz"},
            CsvField::AddressPostalCode);
        add({"country", "country region", "land", "land region"}, CsvField::AddressCountry);
        add({"po box", "address po box", "postfach"}, CsvField::AddressPoBox);
        return p;
    }();
    const auto it = parts.constFind(words);
    // No partial matches are made: the remainder must equal a key exactly.
    if (it == parts.constEnd())
        return false;
    *field = it.value();
    return true;
}

// "Home Street", "Business City", "Other Postal Code", "Straße privat", "Ort
// geschäftlich", "Weitere Postleitzahl", and the bare "Street" or "City".
bool addressColumn(const QString &words, CsvColumn *c)
{
    // Each group word is paired with the group it stands for. "privat" is home, "geschäftlich" is
    // work, and the three forms of "weitere" are other.
    static const char *const groups[][2] = {
        {"home", "home"},     {"business", "work"},  {"work", "work"},
        {"other", "other"},   {"privat", "home"},    {"geschäftlich", "work"},
        {"weitere", "other"}, {"weiterer", "other"}, {"weiteres", "other"},
    };
    CsvField field;
    // Tries each group word as the first word, then the last word, then an inner word. The first
    // group whose remainder is an address part wins. E.g. "Straße privat" becomes "strasse
    // privat", leaving "strasse", which is AddressStreet in group "home".
    for (const auto &g : groups) {
        const QString word = normalised(QString::fromUtf8(g[0]));
        QString rest;
        if (words.startsWith(word + QLatin1Char(' ')))
            rest = words.mid(word.size() + 1);
        else if (words.endsWith(QLatin1Char(' ') + word))
            rest = words.left(words.size() - word.size() - 1);
        else if (words.contains(QLatin1Char(' ') + word + QLatin1Char(' ')))
            rest = QString(words).replace(QLatin1Char(' ') + word + QLatin1Char(' '),
                                          QStringLiteral(" "));
        if (!rest.isEmpty() && addressPart(rest, &field)) {
            *c = column(field, QString::fromUtf8(g[1]));
            return true;
        }
    }
    // Without a group, the words themselves must be a part, so bare "City" is AddressCity with no
    // group. Bare "address" is excluded because addressPart would turn it into a street.
    if (words != QLatin1String("address") && addressPart(words, &field)) {
        *c = column(field);
        return true;
    }
    return false;
}

// Google's numbered columns: "Phone 1 - Type", "E-mail 2 - Value", "Address 1 - Street".
bool numberedColumn(const QString &words, CsvColumn *c)
{
    // Matched against normalised words, so "Phone 1 - Type" arrives as "phone 1 type": kind
    // "phone", number "1", rest "type". The columns of one numbered entry share the group "phone
    // 1".
    static const QRegularExpression pattern(
        QStringLiteral("^(email|phone|address|website|organization|relation|event|im|custom field|"
                       "external id) (\\d+) (.+)$"));
    const QRegularExpressionMatch m = pattern.match(words);
    if (!m.hasMatch())
        return false;
    const QString kind = m.captured(1);
    const QString group = kind + QLatin1Char(' ') + m.captured(2);
    const QString what = m.captured(3);
    // "type" and "label" both name the label column. For e-mail, phone and website, any rest other
    // than these or "value" leaves the field Unused.
    const bool label = what == QLatin1String("type") || what == QLatin1String("label");
    const bool value = what == QLatin1String("value");
    CsvField field = CsvField::Unused;
    if (kind == QLatin1String("email"))
        field = label ? CsvField::EmailLabel : value ? CsvField::Email : CsvField::Unused;
    else if (kind == QLatin1String("phone"))
        field = label ? CsvField::PhoneLabel : value ? CsvField::Phone : CsvField::Unused;
    else if (kind == QLatin1String("website"))
        field = label ? CsvField::WebsiteLabel : value ? CsvField::Website : CsvField::Unused;
    else if (kind == QLatin1String("organization") && what == QLatin1String("name"))
        field = CsvField::Organization;
    else if (kind == QLatin1String("organization") && what == QLatin1String("department"))
        field = CsvField::Department;
    else if (kind == QLatin1String("organization") &&
             (what == QLatin1String("title") || what == QLatin1String("job description"))) {
        *c = property(what == QLatin1String("title") ? "TITLE" : "ROLE");
        c->group = group;
        return true;
    } else if ((kind == QLatin1String("relation") || kind == QLatin1String("event")) &&
               (label || value)) {
        // The label column says what the relation or date is ("Spouse", "Anniversary").
        *c = label ? column(CsvField::PropertyLabel, group)
                   : property(kind == QLatin1String("relation") ? "RELATED" : "X-ABDATE");
        c->group = group;
        c->multiValue = true;
        return true;
    } else if (kind == QLatin1String("address")) {
        // Within an address entry, "formatted" is the whole address. Any other rest goes through
        // addressPart, so "address 1 po box" becomes AddressPoBox in group "address 1".
        if (label)
            field = CsvField::AddressLabel;
        else if (what == QLatin1String("formatted"))
            field = CsvField::AddressFormatted;
        else if (!addressPart(what, &field))
            field = CsvField::Unused;
    }
    // "E-mail 2 - Value" fills the second e-mail when that is free.
    const int slot = field == CsvField::Email ? qBound(0, m.captured(2).toInt() - 1, 4) : 0;
    *c = field == CsvField::Unused ? CsvColumn() : column(field, group, slot);
    c->known = true;
    c->group = group;
    // Organization and relation columns hold one value per cell: only the kinds that
    // take several values are split.
    c->multiValue = kind == QLatin1String("email") || kind == QLatin1String("phone") ||
                    kind == QLatin1String("website") || kind == QLatin1String("address");
    return true;
}

// One entry a person can pick for a column. `name` is the key that the chosen maps in mapCsvHeader
// hold, `label` is the English text shown, and field, slot, property and params give the column it
// produces.
struct Choice {
    const char *name;
    const char *label;
    CsvField field;
    int slot;
    const char *property; // Property: the property kept, and its parameters
    const char *params;
};

// Order matters. csvChoiceNames lists the entries in this order, and guessCsvChoice's fallback
// returns the first entry whose field, slot, property and params equal the built-in column, e.g.
// "Phone1" for PhoneCell.
const Choice kChoices[] = {
    {"Unused", TEXT_NOOP("(Not used: kept in the notes)"), CsvField::Unused, 0, nullptr, nullptr},
    {"Ignore", TEXT_NOOP("(Ignored)"), CsvField::Ignored, 0, nullptr, nullptr},
    {"FirstName", TEXT_NOOP("First Name"), CsvField::FirstName, 0, nullptr, nullptr},
    {"MiddleName", TEXT_NOOP("Middle Name"), CsvField::MiddleName, 0, nullptr, nullptr},
    {"LastName", TEXT_NOOP("Last Name"), CsvField::LastName, 0, nullptr, nullptr},
    {"FullName", TEXT_NOOP("Full Name"), CsvField::DisplayName, 0, nullptr, nullptr},
    {"Organization", TEXT_NOOP("Organization"), CsvField::Organization, 0, nullptr, nullptr},
    {"Birthday", TEXT_NOOP("Birthday"), CsvField::Birthday, 0, nullptr, nullptr},
    {"Phone1", TEXT_NOOP("Phone (Cell)"), CsvField::PhoneCell, 0, nullptr, nullptr},
    {"Phone2", TEXT_NOOP("Phone (Home)"), CsvField::PhoneHome, 0, nullptr, nullptr},
    {"Phone3", TEXT_NOOP("Phone (Work)"), CsvField::PhoneWork, 0, nullptr, nullptr},
    {"Email1", TEXT_NOOP("Email 1"), CsvField::Email, 0, nullptr, nullptr},
    {"Email2", TEXT_NOOP("Email 2"), CsvField::Email, 1, nullptr, nullptr},
    {"Email3", TEXT_NOOP("Email 3"), CsvField::Email, 2, nullptr, nullptr},
    {"Email4", TEXT_NOOP("Email 4"), CsvField::Email, 3, nullptr, nullptr},
    {"Email5", TEXT_NOOP("Email 5"), CsvField::Email, 4, nullptr, nullptr},
    {"Website", TEXT_NOOP("Website"), CsvField::Website, 0, nullptr, nullptr},
    {"Notes", TEXT_NOOP("Notes"), CsvField::Notes, 0, nullptr, nullptr},
    {"Address", TEXT_NOOP("Address"), CsvField::Address, 0, nullptr, nullptr},
    {"Street", TEXT_NOOP("Street Address"), CsvField::AddressStreet, 0, nullptr, nullptr},
    {"ExtendedAddress", TEXT_NOOP("Extended Address"), CsvField::AddressExtended, 0, nullptr,
     nullptr},
    {"PoBox", TEXT_NOOP("Post Office Box"), CsvField::AddressPoBox, 0, nullptr, nullptr},
    {"City", TEXT_NOOP("City"), CsvField::AddressCity, 0, nullptr, nullptr},
    {"Region", TEXT_NOOP("State or Province"), CsvField::AddressRegion, 0, nullptr, nullptr},
    {"PostalCode", TEXT_NOOP("Postal Code"), CsvField::AddressPostalCode, 0, nullptr, nullptr},
    {"Country", TEXT_NOOP("Country Name"), CsvField::AddressCountry, 0, nullptr, nullptr},
    {"BirthYear", TEXT_NOOP("Birth Year"), CsvField::BirthYear, 0, nullptr, nullptr},
    {"BirthMonth", TEXT_NOOP("Birth Month"), CsvField::BirthMonth, 0, nullptr, nullptr},
    {"BirthDay", TEXT_NOOP("Birth Day"), CsvField::BirthDay, 0, nullptr, nullptr},
    {"JobTitle", TEXT_NOOP("Title"), CsvField::Property, 0, "TITLE", nullptr},
    {"Department", TEXT_NOOP("Department"), CsvField::Department, 0, nullptr, nullptr},
    {"Nickname", TEXT_NOOP("Nickname"), CsvField::Property, 0, "NICKNAME", nullptr},
    {"Fax", TEXT_NOOP("Fax"), CsvField::Property, 0, "TEL", "TYPE=fax"},
    {"Pager", TEXT_NOOP("Pager"), CsvField::Property, 0, "TEL", "TYPE=pager"},
    {"OtherPhone", TEXT_NOOP("Other Phone"), CsvField::Property, 0, "TEL", nullptr},
    {"Categories", TEXT_NOOP("Categories"), CsvField::Property, 0, "CATEGORIES", nullptr},
    {"Anniversary", TEXT_NOOP("Anniversary"), CsvField::Property, 0, "ANNIVERSARY", nullptr},
};

const Choice *findChoice(const QString &name)
{
    // Case-insensitive, and the first match wins. The name is not trimmed here.
    for (const Choice &c : kChoices)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

} // namespace

QString csvHeaderWords(const QString &header)
{
    return normalised(header);
}

// mapCsvHeader compares a header against these seventeen names by position. It relies on index 0
// being "Full Name" and indexes 10 to 14 being the five e-mails.
const QStringList &pennacardCsvHeader()
{
    static const QStringList header = {
        QStringLiteral("Full Name"),    QStringLiteral("First Name"),
        QStringLiteral("Middle Name"),  QStringLiteral("Last Name"),
        QStringLiteral("Birthday"),     QStringLiteral("Address"),
        QStringLiteral("Organization"), QStringLiteral("Phone (Cell)"),
        QStringLiteral("Phone (Home)"), QStringLiteral("Phone (Work)"),
        QStringLiteral("Email 1"),      QStringLiteral("Email 2"),
        QStringLiteral("Email 3"),      QStringLiteral("Email 4"),
        QStringLiteral("Email 5"),      QStringLiteral("Website"),
        QStringLiteral("Notes"),
    };
    return header;
}

CsvColumn csvColumnForHeader(const QString &header)
{
    const QString words = normalised(header);
    CsvColumn c;
    // A header that is empty or all punctuation gives a default-constructed column.
    if (words.isEmpty())
        return c;
    // The whole-name table is checked before the pattern and group rules, so an exact name such as
    // "Address" is never split into parts.
    if (const auto it = namedColumns().constFind(words); it != namedColumns().constEnd())
        return it.value();
    // Numbered names are tried first, so "address 1 street" is taken by numberedColumn with group
    // "address 1" rather than treated as a group address.
    if (numberedColumn(words, &c) || addressColumn(words, &c))
        return c;
    return CsvColumn();
}

QVector<CsvColumn> mapCsvHeader(const QStringList &header, const QHash<QString, QString> &chosen,
                                bool *isHeader)
{
    QVector<CsvColumn> columns;
    columns.reserve(header.size());
    // `named` counts non-blank headers, `known` counts columns recognised by name or by choice,
    // and `chosenHere` counts remembered choices whose names exist.
    int named = 0, known = 0, chosenHere = 0;
    for (const QString &name : header) {
        CsvColumn c = csvColumnForHeader(name);
        // A remembered choice, looked up by the trimmed header, replaces the built-in column only
        // when csvColumnForChoice knows its name. An unknown name keeps the built-in column.
        if (const auto it = chosen.constFind(name.trimmed()); it != chosen.constEnd()) {
            CsvColumn picked;
            if (csvColumnForChoice(it.value(), &picked)) {
                c = picked;
                ++chosenHere;
            }
        }
        if (!name.trimmed().isEmpty())
            ++named;
        if (c.known)
            ++known;
        columns.append(c);
    }
    // Our own header: its first column repeats the names, and its phones and e-mails
    // have their own slots whatever their titles say elsewhere.
    bool own = header.size() >= pennacardCsvHeader().size();
    for (qsizetype i = 0; own && i < pennacardCsvHeader().size(); ++i)
        own = header.at(i).trimmed().compare(pennacardCsvHeader().at(i), Qt::CaseInsensitive) == 0;
    // Applied after the remembered choices, so in this layout the first column and the e-mail
    // columns ignore any choice made for them.
    if (own) {
        columns[0] = column(CsvField::Derived);
        for (int slot = 0; slot < 5; ++slot)
            columns[10 + slot] = column(CsvField::Email, {}, slot);
    }
    *isHeader = own || chosenHere > 0 || known >= 2 || (named == 1 && known == 1);
    return columns;
}

const QStringList &csvChoiceNames()
{
    // Built once from kChoices, so the list starts with "Unused" and follows the table's order.
    static const QStringList names = [] {
        QStringList n;
        for (const Choice &c : kChoices)
            n.append(QLatin1String(c.name));
        return n;
    }();
    return names;
}

bool csvColumnForChoice(const QString &choice, CsvColumn *column)
{
    // The choice is trimmed and matched regardless of case. The resulting column carries the
    // choice's slot, property and params, but no group or label.
    const Choice *c = findChoice(choice.trimmed());
    if (!c)
        return false;
    *column = ::column(c->field, {}, c->slot);
    column->property = QLatin1String(c->property);
    column->params = QLatin1String(c->params);
    return true;
}

QString csvChoiceLabel(const QString &choice)
{
    // Unlike csvColumnForChoice, this does not trim the name. It returns the untranslated label,
    // or an empty string for an unknown name.
    const Choice *c = findChoice(choice);
    return c ? QString::fromUtf8(c->label) : QString();
}

QString guessCsvChoice(const QString &header)
{
    const QString words = normalised(header);
    // A header that is empty or all punctuation is Unused, with no further guessing.
    if (words.isEmpty())
        return QStringLiteral("Unused");
    // A name close to a built-in one takes that one's field.
    const CsvColumn builtIn = csvColumnForHeader(header);
    // Word stems in several languages, most telling first.
    static const char *const stems[][2] = {
        {"fax", "Fax"},
        {"pager", "Pager"},
        {"piepser", "Pager"},
        {"nick", "Nickname"},
        {"kosename", "Nickname"},
        {"spitzname", "Nickname"},
        {"department", "Department"},
        {"abteilung", "Department"},
        {"categor", "Categories"},
        {"kategor", "Categories"},
        {"anniversary", "Anniversary"},
        {"jahrestag", "Anniversary"},
        {"job", "JobTitle"},
        {"mobil", "Phone1"},
        {"handy", "Phone1"},
        {"cell", "Phone1"},
        {"portable", "Phone1"},
        {"celular", "Phone1"},
        {"cep", "Phone1"},
        {"zip", "PostalCode"},
        {"postal", "PostalCode"},
        {"postleitzahl", "PostalCode"},
        {"plz", "PostalCode"},
        {"postcode", "PostalCode"},
        {"mail", "Email1"},
        {"courriel", "Email1"},
        {"posta", "Email1"},
        {"birth", "Birthday"},
        {"geburt", "Birthday"},
        {"naissance", "Birthday"},
        {"nacimiento", "Birthday"},
        {"dogum", "Birthday"},
        {"street", "Street"},
        {"strasse", "Street"},
        {"straße", "Street"},
        {"rue", "Street"},
        {"calle", "Street"},
        {"city", "City"},
        {"stadt", "City"},
        {"ville", "City"},
        {"ciudad", "City"},
        {"country", "Country"},
        {"land", "Country"},
        {"pays", "Country"},
        {"state", "Region"},
        {"region", "Region"},
        {"province", "Region"},
        {"web", "Website"},
        {"url", "Website"},
        {"homepage", "Website"},
        {"site", "Website"},
        {"note", "Notes"},
        {"notiz", "Notes"},
        {"comment", "Notes"},
        {"bemerk", "Notes"},
        {"remark", "Notes"},
        {"company", "Organization"},
        {"firma", "Organization"},
        {"org", "Organization"},
        {"societe", "Organization"},
        {"empresa", "Organization"},
        {"middle", "MiddleName"},
        {"first", "FirstName"},
        {"given", "FirstName"},
        {"vorname", "FirstName"},
        {"prenom", "FirstName"},
        {"prénom", "FirstName"},
        {"nombre", "FirstName"},
        {"last", "LastName"},
        {"family", "LastName"},
        {"surname", "LastName"},
        {"nachname", "LastName"},
        {"apellido", "LastName"},
        {"nom", "LastName"},
        {"home", "Phone2"},
        {"privat", "Phone2"},
        {"work", "Phone3"},
        {"business", "Phone3"},
        {"office", "Phone3"},
        {"büro", "Phone3"},
        {"phone", "Phone1"},
        {"tel", "Phone1"},
        {"address", "Address"},
        {"adresse", "Address"},
        {"anschrift", "Address"},
        {"name", "FullName"},
    };
    // "fon" lets "Telefon" count as a phone. This flag gates only the Home and Work stems below.
    const bool phoneish = words.contains(QLatin1String("phone")) ||
                          words.contains(QLatin1String("tel")) ||
                          words.contains(QLatin1String("fon"));
    // Stems are matched as substrings of the normalised words, in table order, so earlier stems
    // win. "Business Fax" is Fax, not Phone3, and "Last Name" hits "last" before "name" could give
    // FullName.
    for (const auto &s : stems) {
        const QString stem = QString::fromUtf8(s[0]);
        if (!words.contains(stem))
            continue;
        const QString choice = QString::fromUtf8(s[1]);
        // "Home" and "Work" say which phone only when the column is a phone.
        if ((choice == QLatin1String("Phone2") || choice == QLatin1String("Phone3")) && !phoneish)
            continue;
        return choice;
    }
    // The fallback covers a built-in name that no stem catches, returning the first kChoices entry
    // that produces the same column. "Bday" becomes Birthday this way. A built-in with no equal
    // entry, such as "Spouse" with its RELATED parameters, falls through to Unused.
    if (builtIn.known) {
        for (const Choice &c : kChoices)
            if (c.field == builtIn.field && c.slot == builtIn.slot &&
                QLatin1String(c.property) == builtIn.property &&
                QLatin1String(c.params) == builtIn.params)
                return QLatin1String(c.name);
    }
    return QStringLiteral("Unused");
}

QString guessCsvChoiceForValues(const QStringList &values)
{
    // At least five digits, blanks, brackets, dots, slashes or dashes, after an optional leading
    // plus. "+49 (30) 1234" matches and "12-3" does not.
    static const QRegularExpression phone(QStringLiteral("^\\+?[\\d\\s()./-]{5,}$"));
    // Only the first non-blank value decides. Every branch below returns, so later values are
    // looked at only while earlier ones are blank.
    for (const QString &value : values) {
        const QString v = value.trimmed();
        if (v.isEmpty())
            continue;
        // Any value with an @ and no blank, such as "a@b", is taken as an e-mail.
        if (v.contains(u'@') && !v.contains(u' '))
            return QStringLiteral("Email1");
        if (v.startsWith(QLatin1String("http"), Qt::CaseInsensitive) ||
            v.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            return QStringLiteral("Website");
        // A value readCsvDate accepts is tried before the phone pattern, whose digits, dots,
        // slashes and dashes would also take many dates.
        if (readCsvDate(v, nullptr))
            return QStringLiteral("Birthday");
        if (phone.match(v).hasMatch())
            return QStringLiteral("Phone1");
        // A first value that fits none of these patterns makes the column Unused.
        return QStringLiteral("Unused");
    }
    return QStringLiteral("Unused");
}
