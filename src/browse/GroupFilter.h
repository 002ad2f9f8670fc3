#pragma once
// The group filter of the list ("All contacts", one group, "Not in any group") and the
// number of contacts in each group of a book, both from the groups the store keeps
// with every contact's names (NameRow::groups), never from the cards.
#include <QString>
#include <QStringView>
#include <QVector>

struct ContactListEntry;

struct GroupFilter {
    enum class Mode { All, InGroup, NoGroup };
    Mode mode = Mode::All;
    QString group; // InGroup: the group's name, compared without regard to case

    static GroupFilter all() { return {}; }
    static GroupFilter inGroup(const QString &name) { return {Mode::InGroup, name}; }
    static GroupFilter noGroup() { return {Mode::NoGroup, QString()}; }
    bool isAll() const { return mode == Mode::All; }
    // `groups`: a contact's groups, one per line.
    bool accepts(QStringView groups) const;
    bool operator==(const GroupFilter &) const = default;
};

struct GroupCount {
    QString name; // as the first contact of the group spells it
    qint64 count = 0;
};

struct GroupCounts {
    QVector<GroupCount> groups; // in the list's collation order
    qint64 ungrouped = 0;       // contacts in no group
    qint64 total = 0;
};

// The groups of the contacts of a list (the whole book's list for the book's counts).
GroupCounts countGroups(const QVector<ContactListEntry> &list);
