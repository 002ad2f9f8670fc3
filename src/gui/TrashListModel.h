#pragma once
// The trash's entries as a table (what, its book, when) for a view that asks only for
// the rows it shows: a trash of a hundred thousand entries is listed at once.
#include "store/ContactStore.h"

#include <QAbstractTableModel>

class TrashListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { WhatColumn, BookColumn, DeletedColumn, ColumnCount };

    explicit TrashListModel(QObject *parent = nullptr);

    void setEntries(const QVector<TrashEntry> &entries);
    const QVector<TrashEntry> &entries() const { return m_entries; }
    const TrashEntry &entry(int row) const { return m_entries.at(row); }

    // "Ann Lee", or "Address book “Work” (3 contacts)": what an entry stands for.
    static QString caption(const TrashEntry &entry);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVector<TrashEntry> m_entries;
};
