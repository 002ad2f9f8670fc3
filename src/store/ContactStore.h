#pragma once
// Owns the one connection to books.db and every statement run on it.
#include "contact/InfoType.h"

#include "store/NameRow.h"
#include "store/SyncState.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>

struct sqlite3;
class SqliteStatement;

struct BookEntry {
    qint64 id = 0;
    QString name;
};

// One entry of the trash: a contact deleted on its own, or a whole book (contactNo 0)
// with the contacts that went with it.
struct TrashEntry {
    qint64 bookId = 0;
    qint64 contactNo = 0;    // 0 for a book
    NameRow names;           // a contact's three names (contactNo repeated there)
    QString bookName;        // the book the contact belonged to, or the book itself
    qint64 contactCount = 0; // a book: the contacts trashed with it
    QDateTime deletedAt;     // UTC
};

class ContactStore
{
public:
    explicit ContactStore(const QString &databasePath = QString());
    ~ContactStore();
    ContactStore(const ContactStore &) = delete;
    ContactStore &operator=(const ContactStore &) = delete;

    void setDatabasePath(const QString &path);
    const QString &databasePath() const { return m_path; }

    // Every operation opens the connection when it is closed and leaves it open;
    // commands that want to release the file call close().
    [[nodiscard]] bool open();
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // Gives the space of deleted rows back: incremental where the file allows it.
    [[nodiscard]] bool compact();
    // Opens the file and checks that it holds both tables; adds missing indexes.
    // A file of an older schema is upgraded in one transaction after a copy of it is
    // kept beside it (books.db.v1.bak); contacts whose book is gone are moved to
    // "Recovered contacts". A file of a newer schema is refused and left unchanged.
    [[nodiscard]] bool checkSchema();
    // The reason of the last failure, as the database gave it.
    const QString &lastError() const { return m_lastError; }
    // True when the last write failed because its book is gone (deleted or in the
    // trash); lastError() is then "the address book was deleted".
    bool bookWasDeleted() const { return m_bookDeleted; }
    // The schema this program writes (PRAGMA user_version).
    static constexpr int kSchemaVersion = 6;

    [[nodiscard]] bool saveValue(qint64 bookId, qint64 contactNo, const QString &infoType,
                                 const QString &infoValue);
    QString value(qint64 bookId, qint64 contactNo, const QString &infoType);
    // All seventeen values of one contact in one query; a missing row reads as empty.
    ContactValues contactValues(qint64 bookId, qint64 contactNo);
    // The values of many contacts of a book, read in one pass over the book's rows:
    // numbers ascending without repeats; each(i, values) runs for numbers[i] in turn
    // (empty values for a number without rows). False, with lastError, when a step fails.
    [[nodiscard]] bool
    readContacts(qint64 bookId, const QVector<qint64> &numbers,
                 const std::function<void(qsizetype, const ContactValues &)> &each);
    // Writes all seventeen values (empty ones too) and the rest of the card as one
    // transaction. When *contactNo is 0 a new number is allocated inside the same
    // transaction. The contact gets a new UID when it has none, and REV is set to now.
    [[nodiscard]] bool saveContact(qint64 bookId, qint64 *contactNo, const ContactValues &values);
    [[nodiscard]] bool deleteContact(qint64 bookId, qint64 contactNo);
    // Deletes several contacts of one book as one transaction.
    [[nodiscard]] bool deleteContacts(qint64 bookId, const QVector<qint64> &contactNos);
    // Stores new contacts (only their non-empty values) as one transaction, each with
    // the next free number; the numbers given are appended to *numbers. A contact
    // without a UID gets the one its values give (contentContactUid).
    [[nodiscard]] bool addContacts(qint64 bookId, const QVector<ContactValues> &contacts,
                                   QVector<qint64> *numbers = nullptr);
    // The book's contacts by their UID (the first contact when two share one).
    [[nodiscard]] bool contactsByUid(qint64 bookId, QHash<QString, qint64> *byUid);
    // Replaces the values of existing contacts with new ones (a card imported again), as
    // one transaction; REV is kept when the new values bring one. *before receives what
    // the contacts held, in order, once the transaction has committed.
    [[nodiscard]] bool updateContacts(qint64 bookId, const QVector<qint64> &contactNos,
                                      const QVector<ContactValues> &values,
                                      QVector<ContactValues> *before = nullptr);

    // Books in drop-down order; an empty table gets "My Address Book".
    [[nodiscard]] bool loadBooks(QVector<BookEntry> *books);
    [[nodiscard]] qint64 addBook(const QString &name);
    [[nodiscard]] bool renameBook(qint64 id, const QString &name);
    // Distinct contacts of a book, -1 on failure.
    [[nodiscard]] qint64 countContacts(qint64 bookId);
    [[nodiscard]] bool deleteBook(qint64 id);

    // First, middle and last name of every contact of a book, by contact number.
    [[nodiscard]] bool listNames(qint64 bookId, QVector<NameRow> *rows);
    // The same rows handed over in chunks as they are read, so that a caller can work
    // on the first ones while the query goes on. On failure some chunks may have come.
    [[nodiscard]] bool listNames(qint64 bookId,
                                 const std::function<void(QVector<NameRow> &&chunk)> &sink);

    // Every value of a book's contacts a search looks at (all but the photo, the UID and
    // the revision), in ascending contact number, as the stored UTF-8, which is valid
    // only during the call.
    [[nodiscard]] bool searchableValues(
        qint64 bookId,
        const std::function<void(qint64 contactNo, QByteArrayView infoType, QByteArrayView value)>
            &each);

    // The groups (ContactGroups.h). The contacts of a book in a group, ascending.
    [[nodiscard]] bool groupMembers(qint64 bookId, const QString &group, QVector<qint64> *numbers);
    // Gives each contact the groups change(its groups) returns, as one transaction; a
    // contact whose groups stay as they were is not written. *changed receives the
    // numbers written and *before what each of them held, for an undo (updateContacts).
    [[nodiscard]] bool
    changeContactGroups(qint64 bookId, const QVector<qint64> &contactNos,
                        const std::function<QStringList(const QStringList &)> &change,
                        QVector<qint64> *changed = nullptr,
                        QVector<ContactValues> *before = nullptr);

    // The Birthday value of every contact of a book that has one (isCard false), and the
    // card of every contact whose card names an anniversary (isCard true).
    [[nodiscard]] bool datesOfContacts(
        qint64 bookId,
        const std::function<void(qint64 contactNo, bool isCard, const QString &value)> &each);

    // The trash. Trashed contacts and books are out of every list, count, export,
    // search and duplicate search until restored; their numbers are never reused.
    // Long work runs in short transactions so that another writer is never locked out
    // for long; progress(done) may return false to stop between them.
    [[nodiscard]] bool trashContacts(qint64 bookId, const QVector<qint64> &contactNos,
                                     const std::function<bool(qsizetype)> &progress = {});
    // Takes contacts out as trashContacts does, but out of the trash's list too: for an
    // undo whose redo brings them back (restoreContacts), where a person never deleted
    // anything. Emptying the trash leaves them; dropHeldForRedo deletes them for good
    // once no redo can come (all of them for an empty list).
    [[nodiscard]] bool holdForRedo(qint64 bookId, const QVector<qint64> &contactNos);
    [[nodiscard]] bool dropHeldForRedo(const QVector<qint64> &contactNos = {});
    // Moves the book and all its contacts to the trash as one step.
    [[nodiscard]] bool trashBook(qint64 bookId);
    // Puts trashed contacts back into their book. A book in the trash comes back with
    // them, whole; a book emptied from the trash is replaced by "Recovered contacts".
    // A number taken meanwhile by another contact makes the restored one take a new
    // number; numbers not in the trash are passed over.
    [[nodiscard]] bool restoreContacts(const QVector<qint64> &contactNos);
    // Puts a trashed book back with the contacts that were trashed with it.
    [[nodiscard]] bool restoreBook(qint64 bookId);
    // What the trash holds, newest first; bookId > 0 keeps only that book's entries.
    [[nodiscard]] bool listTrash(QVector<TrashEntry> *entries, qint64 bookId = 0);
    // Deletes for good what the trash holds, then compacts the file.
    [[nodiscard]] bool emptyTrash();
    // Writes mergedValues to keptNo and trashes otherNos, as one transaction.
    [[nodiscard]] bool mergeContacts(qint64 bookId, qint64 keptNo,
                                     const ContactValues &mergedValues,
                                     const QVector<qint64> &otherNos);
    // Merges each group (contact numbers, the kept one first) with mergeIntoFirst,
    // reading the values inside the transaction that writes them, so an edit saved
    // meanwhile is merged rather than overwritten. A group is never split; many groups
    // share one short transaction. progress(groups done) may return false to stop.
    // *keptBefore receives, in group order, what each kept contact held before its
    // merge, for the groups whose transaction committed (empty for a group of one).
    [[nodiscard]] bool mergeContactGroups(qint64 bookId, const QVector<QVector<qint64>> &groups,
                                          const std::function<bool(qsizetype)> &progress = {},
                                          QVector<ContactValues> *keptBefore = nullptr);
    // True when the book exists and is not in the trash.
    [[nodiscard]] bool bookExists(qint64 bookId);

    // The state of books linked to a server address book (ContactStoreSync.cpp).
    // Saving a link to another URL or user forgets the old state; the contacts stay.
    [[nodiscard]] bool saveSyncLink(const SyncLinkRow &link);
    [[nodiscard]] bool removeSyncLink(qint64 bookId);
    // Keeps the link but forgets what was synced: the next sync pairs the two sides
    // anew, as after a first link.
    [[nodiscard]] bool forgetSyncState(qint64 bookId);
    // *found is false when the book has no link.
    [[nodiscard]] bool syncLink(qint64 bookId, SyncLinkRow *link, bool *found);
    [[nodiscard]] bool syncLinks(QVector<SyncLinkRow> *links);
    // lastSyncMs 0 keeps the time of the last completed sync.
    [[nodiscard]] bool saveSyncOutcome(qint64 bookId, qint64 lastSyncMs, int problem,
                                       const QString &error);
    [[nodiscard]] bool syncItems(qint64 bookId, QVector<SyncItemRow> *items);
    // The card as last synced; empty when none is kept.
    [[nodiscard]] bool syncItemCard(qint64 bookId, qint64 contactNo, QString *card);
    // The whole batch as one transaction; new contacts' numbers are filled in.
    [[nodiscard]] bool applySyncChanges(qint64 bookId, SyncChanges *changes);
    // The contact numbers of a book's contacts, ascending.
    [[nodiscard]] bool contactNumbers(qint64 bookId, QVector<qint64> *numbers);

    // Creates books.db from the shipped template unless it exists. A copy under a
    // temporary name is linked into place, so two instances starting together
    // never see a half-copied file, and the second simply finds the first one's.
    [[nodiscard]] static bool createFromTemplate(const QString &databasePath,
                                                 const QString &templatePath, QString *error);

    static QString defaultBookName() { return QStringLiteral("My Address Book"); }
    // Where contacts go whose book is gone for good.
    static QString recoveredBookName() { return QStringLiteral("Recovered contacts"); }

private:
    SqliteStatement *statement(const char *sql);
    bool exec(const char *sql);
    bool fail();
    bool begin();
    bool commit();
    void rollback();
    bool ensureOpen();
    qint64 nextContactNo(bool *ok);
    bool run(const char *sql, std::initializer_list<qint64> values);
    qint64 queryInt(const char *sql, std::initializer_list<qint64> values, bool *ok);
    bool requireLiveBook(qint64 bookId);
    // Long work as a series of short transactions, so that another writer waits for one
    // of them at most. slice does one transaction's share and sets *finished when
    // nothing is left; a slice that fails is rolled back and ends the work. committed
    // runs after each slice's commit.
    bool inShortTransactions(const std::function<bool(bool *finished)> &slice,
                             const std::function<void()> &committed = {});
    bool upgradeSchema(int fromVersion);
    // Schema 5: every contact (the trash's too) gets its card, built from its fields
    // and the properties kept beside them.
    bool giveContactsCards();
    // Schema 6: every contact (the trash's too) gets the row of its groups.
    bool giveContactsGroups();
    bool writeGroupsRow(qint64 bookId, qint64 contactNo, const QString &storedCard);
    QString keepBackup(int version);
    bool recoverOrphans();
    qint64 recoveredBook();
    bool moveToTrash(qint64 bookId, qint64 contactNo, qint64 deletedAt, int withBook = 0);
    bool restoreOne(qint64 contactNo);
    bool returnBookRows(qint64 bookId, qint64 limit, qint64 *moved);
    // stamp: REV becomes now; otherwise only a contact without REV gets one.
    bool writeContact(qint64 bookId, qint64 number, const ContactValues &values, bool stamp = true);
    qint64 deletionTime();
    bool writeValue(qint64 bookId, qint64 contactNo, const QString &infoType,
                    const QString &infoValue);
    bool runValueStatement(const char *sql, qint64 bookId, qint64 contactNo,
                           const QString &infoType, const QString &infoValue);

    QString m_path;
    sqlite3 *m_db = nullptr;
    QString m_lastError;
    bool m_bookDeleted = false;
    qint64 m_lastDeletion = 0;
    std::unordered_map<const char *, std::unique_ptr<SqliteStatement>> m_statements;
};
