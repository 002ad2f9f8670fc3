#pragma once
// The contact list as a virtual model: rows are read from ContactList when shown.
#include "browse/ContactList.h"

#include <QAbstractListModel>
#include <QIcon>

class ContactListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ContactListModel(QObject *parent = nullptr);

    // Shows a new list; the model keeps no rows of its own beyond this array.
    void setContacts(const ContactList *list, SortOrder sortOrder);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The contact number of a row, 0 when it is not one.
    qint64 contactNo(int row) const;

private:
    const ContactList *m_list = nullptr;
    SortOrder m_sortOrder = SortOrder::FullName;
    QIcon m_icon;
};
