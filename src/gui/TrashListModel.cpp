/*
 * Turns a list of trash entries into a flat, three-column table. setEntries swaps the whole list
 * inside one model reset, and the view then asks data for each visible cell, which builds that
 * cell's caption or local date only when it is shown.
 */
#include "gui/TrashListModel.h"

#include "browse/ContactList.h"
#include "i18n/Translator.h"

#include <QLocale>

TrashListModel::TrashListModel(QObject *parent) : QAbstractTableModel(parent) {}

void TrashListModel::setEntries(const QVector<TrashEntry> &entries)
{
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

QString TrashListModel::caption(const TrashEntry &entry)
{
    // A positive contact number marks an entry that is one contact, named from its card. Any other
    // entry stands for a whole address book and is captioned with its book's name and its contact
    // count.
    if (entry.contactNo > 0)
        return composeDisplayName(entry.names.first, entry.names.middle, entry.names.last,
                                  entry.names.organization);
    return translateText(QStringLiteral("Address book “%s”"), entry.bookName) +
           QStringLiteral(" (") +
           translateText(QStringLiteral("%s contacts"), formatCount(entry.contactCount)) +
           QLatin1Char(')');
}

int TrashListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent, which is a row asking for children, gets none.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int TrashListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrashListModel::data(const QModelIndex &index, int role) const
{
    // Only DisplayRole is answered. A row at or past the list's end returns an empty variant
    // before at() could be reached with it.
    if (!index.isValid() || index.row() >= m_entries.size() || role != Qt::DisplayRole)
        return {};
    const TrashEntry &entry = m_entries.at(index.row());
    switch (index.column()) {
    case WhatColumn:
        return caption(entry);
    case BookColumn:
        return entry.bookName;
    case DeletedColumn:
        // deletedAt is turned into local time before it is formatted in the short form of the
        // current locale.
        return QLocale().toString(entry.deletedAt.toLocalTime(), QLocale::ShortFormat);
    default:
        return {};
    }
}

QVariant TrashListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case WhatColumn:
        return translateText(QStringLiteral("Deleted"));
    case BookColumn:
        return translateText(QStringLiteral("Address Book"));
    case DeletedColumn:
        return translateText(QStringLiteral("Deleted on"));
    default:
        return {};
    }
}
