#pragma once
// One row of the list query: a contact of the book with its three name values, and
// its organisation, which names a contact without any name (a company's card), and
// the groups it is in.
#include <QString>
#include <QTypeInfo>

struct NameRow {
    qint64 contactNo = 0;
    QString first, middle, last;
    QString organization = QString();
    // The groups of its card, one per line (ContactGroups.h); empty when in none.
    QString groups = QString();
};
Q_DECLARE_TYPEINFO(NameRow, Q_RELOCATABLE_TYPE);
