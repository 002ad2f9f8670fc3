#include "gui/ContactListModel.h"

ContactListModel::ContactListModel(QObject *parent)
    : QAbstractListModel(parent), m_icon(QStringLiteral(":/icons/user-blue.svg"))
{
}

void ContactListModel::setContacts(const ContactList *list, SortOrder sortOrder)
{
    beginResetModel();
    m_list = list;
    m_sortOrder = sortOrder;
    endResetModel();
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_list)
        return 0;
    return int(m_list->size());
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid() || index.row() >= m_list->size())
        return QVariant();
    const ContactListEntry &r = m_list->at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entryCaption(r, m_sortOrder);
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
    if (!m_list || row < 0 || row >= m_list->size())
        return 0;
    return m_list->at(row).id;
}
