#pragma once
// What the columns of a CSV file hold: the header names other address books write
// (Google Contacts, Outlook in English and German, Thunderbird, Apple-style
// exports, our own), and the field a person may choose for a column we do not know.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// Where a column's values go.
enum class CsvField {
    Unused,      // no field or property takes it: kept in the notes as a "Header: value" line
    Ignored,     // dropped, because the person said so
    Derived,     // repeats what other columns hold (our own full-name column): dropped
    DisplayName, // the first name of a record that names nobody otherwise
    FirstName,
    MiddleName,
    LastName,
    Organization,
    Birthday,
    BirthYear,
    BirthMonth,
    BirthDay,
    PhoneCell,
    PhoneHome,
    PhoneWork,
    Phone,      // a phone whose slot the label column of its group chooses
    PhoneLabel, // "Mobile", "Home", "Work", …
    Email,      // the preferred slot, else the next free one
    EmailLabel,
    Website,
    WebsiteLabel,
    Notes,
    Address, // the whole address: seven parts joined by ";", or one line for the street
    AddressPoBox,
    AddressExtended,
    AddressStreet,
    AddressCity,
    AddressRegion,
    AddressPostalCode,
    AddressCountry,
    AddressFormatted, // one text for the whole address, used when no part is given
    AddressLabel,
    // What the seventeen fields have no place for is kept with the contact as a card
    // property (ExtraProperties.h), so that the details panel's "More" shows it and a
    // vCard export writes it.
    Property,      // the value of `property` with `params` ("TEL", "TYPE=fax,work")
    PropertyLabel, // the label of a numbered group's property ("Relation 1 - Type")
    NamePrefix,    // "Dr.": the prefix part of the kept N
    NameSuffix,    // "Jr.": its suffix part
    Department,    // a unit of the organisation: ORG with an empty first part
};

struct CsvColumn {
    CsvField field = CsvField::Unused;
    // Joins a label column to its values and an address's parts ("phone 1", "home").
    QString group;
    // Email: the slot tried first (0 to 4).
    int slot = 0;
    // Google joins several values of one cell with " ::: ".
    bool multiValue = false;
    // Whether a built-in map or the person named this column.
    bool known = false;
    // Property: the property's name, its parameters, and the label a person reads
    // for it when no TYPE says it ("Callback"), kept as Apple's X-ABLabel.
    QString property;
    QString params;
    QString label;

    bool operator==(const CsvColumn &) const = default;
};

// The column a header name stands for in a built-in map; `known` false when none does.
CsvColumn csvColumnForHeader(const QString &header);

// A header name as the maps compare it: lower case, "e-mail" as "email", every run of
// other characters than letters and digits one blank ("E-Mail 2: Typ" -> "email 2 typ").
QString csvHeaderWords(const QString &header);

// The columns of a file's first record, and whether that record is a header at all:
// it is one when two of its names are known (one, when it has only one), when it is
// our own export's header, or when the person named one of its columns in `chosen`
// (header name -> choice name, see csvChoiceNames). Chosen names win over the maps.
QVector<CsvColumn> mapCsvHeader(const QStringList &header, const QHash<QString, QString> &chosen,
                                bool *isHeader);

// The header row our own layout writes: the full name, then the seventeen fields but the photo.
const QStringList &pennacardCsvHeader();

// The names a person chooses a column's field by ("FirstName", "Phone1", "Street",
// "Unused", "Ignore" …), in the order a chooser offers them.
const QStringList &csvChoiceNames();
// The column for a choice name (any letter case); false for a name that is none.
bool csvColumnForChoice(const QString &choice, CsvColumn *column);
// The English label a chooser shows for a choice ("Phone (Cell)").
QString csvChoiceLabel(const QString &choice);
// The choice a person most likely means for a header we do not know, by the words
// in its name ("Handynummer" -> "Phone1", "E-Post" -> "Email1"); "Unused" when none fits.
QString guessCsvChoice(const QString &header);
// The choice a person most likely means for a column without a name, by its first
// values: an e-mail address "Email1", a web address "Website", a date "Birthday", a
// phone number "Phone1"; "Unused" when they hold none of these.
QString guessCsvChoiceForValues(const QStringList &values);
