#pragma once
// Writing contacts as CSV rows in one of three layouts: our own, and the ones Google
// Contacts and Outlook import.
#include "contact/InfoType.h"

#include <QByteArray>
#include <QChar>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVector>

enum class CsvLayout {
    // The full name and the seventeen fields but the photo, joined by the list separator.
    Pennacard,
    // Google Contacts' current columns ("First Name", "E-mail 1 - Value", "Phone 1 -
    // Label" …): every phone, e-mail, address and web site with its label, several
    // values of one kind joined by " ::: " in the last group, dates as YYYY-MM-DD.
    Google,
    // Outlook's columns ("First Name", "Mobile Phone", "Home Street" …), UTF-8 with a
    // byte-order mark, which Outlook needs to read it as UTF-8; dates as M/D/YYYY.
    Outlook,
};

// "pennacard", "google", "outlook" (any letter case); false for another name.
bool csvLayoutFromName(const QString &name, CsvLayout *layout);
// The separator a layout writes: the list separator for our own, "," for the others.
QChar csvLayoutSeparator(CsvLayout layout, QChar listSeparator);
// The header row's names.
QStringList csvLayoutHeader(CsvLayout layout);
// The bytes before the first contact's row: the byte-order mark where the layout has
// one, and the header row with its CR LF.
QByteArray csvLayoutPrologue(CsvLayout layout, QChar listSeparator);

// Writes one row per contact to the device, in order, UTF-8 and CR LF after every
// row; our own layout: full name (fullNames[i]), first, middle, last name, birthday,
// address, organisation, three phones, five e-mails, web site, notes. A value holding
// the separator, a double quote, CR or LF is quoted with its quotes doubled, so that
// line breaks, backslashes and semicolons of the notes come back as they were.
// False when the device takes fewer bytes than it is given.
[[nodiscard]] bool writeCsv(QIODevice *device, const QVector<ContactValues> &contacts,
                            const QStringList &fullNames, QChar separator,
                            CsvLayout layout = CsvLayout::Pennacard);
