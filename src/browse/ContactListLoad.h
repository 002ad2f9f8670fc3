#pragma once
// The list of a book as the window shows it, straight from the store.
#include "browse/ContactList.h"

class ContactStore;

// Runs the list query and builds the list (letter and sort as in buildContactListFor).
// A search looks through every searchable value of the book (SearchIndex).
// The names of the rows already read are composed and filtered on a second thread while
// the query goes on, so a large book costs little more than the query itself. *ok is
// false, with an empty list, when the query fails (the reason in store.lastError()).
ContactList loadContactList(ContactStore &store, qint64 bookId, const QString &startsWith,
                            const QString &searchText, SortOrder sortOrder, bool *ok = nullptr,
                            const GroupFilter &group = GroupFilter());

// The same with the contact numbers a search found (ascending), or null for no search.
ContactList loadContactList(ContactStore &store, qint64 bookId, const QString &startsWith,
                            const QVector<qint64> *matches, SortOrder sortOrder, bool *ok = nullptr,
                            const GroupFilter &group = GroupFilter());
