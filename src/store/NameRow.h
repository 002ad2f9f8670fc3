#pragma once
// One row of the list query: a contact of the book with its three name values.
#include <QString>
#include <QTypeInfo>

struct NameRow {
    qint64 contactNo = 0;
    QString first, middle, last;
};
Q_DECLARE_TYPEINFO(NameRow, Q_RELOCATABLE_TYPE);
