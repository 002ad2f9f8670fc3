#pragma once
// The contact list as a virtual model over the rows it owns.
#include "browse/ContactList.h"

#include <QAbstractListModel>
#include <QIcon>

class ContactListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ContactListModel(QObject *parent = nullptr);

    // Shows a new list, captioned for `order`; the rows shown so far are freed off the
    // main thread (a million entries take the allocator long enough to be felt).
    void setContacts(ContactList contacts, SortOrder order);
    // The rows shown, in display order.
    const ContactList &contacts() const { return m_contacts; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The contact id of a row, 0 when it is not one.
    qint64 contactNo(int row) const;

private:
    ContactList m_contacts;
    SortOrder m_order = SortOrder::FullName;
    QIcon m_icon;
};
