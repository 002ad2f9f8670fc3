/*
 * Presents a ContactList as a one-column list model. setContacts swaps the rows inside a model
 * reset and hands the old list to a thread-pool task that drops it. data answers with the caption
 * for the current sort order, a shared icon, and the contact id under UserRole.
 */
#include "gui/ContactListModel.h"

#include <QtConcurrent/QtConcurrentRun>

ContactListModel::ContactListModel(QObject *parent)
    : QAbstractListModel(parent), m_icon(QStringLiteral(":/icons/user-blue.svg"))
{
}

void ContactListModel::setContacts(ContactList contacts, SortOrder order)
{
    beginResetModel();
    // The old rows are taken out while the reset is open, so no view reads them afterwards.
    ContactList shown = std::exchange(m_contacts, std::move(contacts));
    m_order = order;
    endResetModel();
    if (!shown.isEmpty())
        (void)QtConcurrent::run([shown = std::move(shown)]() mutable { shown = ContactList(); });
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_contacts.size());
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_contacts.size() ||
        index.column() != 0)
        return QVariant();
    const ContactListEntry &r = m_contacts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entryCaption(r, m_order);
    case Qt::DecorationRole:
        return m_icon;
    case Qt::UserRole:
        return r.id;
    default:
        return QVariant();
    }
}

qint64 ContactListModel::contactNo(int row) const
{
    // An out-of-range row yields 0, the same value as "not a contact".
    if (row < 0 || row >= m_contacts.size())
        return 0;
    return m_contacts.at(row).id;
}
