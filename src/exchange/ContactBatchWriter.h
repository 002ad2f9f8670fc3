#pragma once
// Storing imported contacts in batches.
#include "contact/InfoType.h"

#include <QHash>
#include <QString>
#include <QVector>

class ContactStore;

// What an import does with a card whose UID a contact of the book already has.
enum class ExistingContacts {
    Update, // the contact takes the card's values
    Add,    // the card becomes a new contact, with a new UID
    Skip,   // the card is left out
};

// Stores contacts as new contacts in batches, each batch one transaction, so an
// import of many cards costs few commits yet the window gets control between them.
class ContactBatchWriter
{
public:
    explicit ContactBatchWriter(QVector<ContactValues> contacts,
                                ExistingContacts existing = ExistingContacts::Update);

    // How many of the contacts have a UID that a contact of the book has; false when
    // the book could not be read.
    [[nodiscard]] static bool countExisting(ContactStore &store, qint64 bookId,
                                            const QVector<ContactValues> &contacts,
                                            qsizetype *count);
    void setExisting(ExistingContacts existing) { m_existing = existing; }

    // Stores the next batch into bookId; a batch that fails is rolled back whole,
    // counted and reported, and the next batch is still tried, unless the book was
    // deleted: then every contact left counts as failed and the writer is at its end.
    void storeNextBatch(ContactStore &store, qint64 bookId);
    // Stores everything at once into one book.
    void storeAll(ContactStore &store, qint64 bookId);

    bool atEnd() const { return m_next >= m_contacts.size(); }
    qsizetype total() const { return m_contacts.size(); }
    qsizetype done() const { return m_next; }
    // New contacts stored, contacts updated, cards skipped as already there.
    qsizetype stored() const { return m_stored; }
    qsizetype updated() const { return m_updatedNumbers.size(); }
    qsizetype skipped() const { return m_skipped; }
    // The contacts updated so far and what each held before, for undo.
    const QVector<qint64> &updatedNumbers() const { return m_updatedNumbers; }
    const QVector<ContactValues> &updatedBefore() const { return m_updatedBefore; }
    qsizetype failed() const { return m_failed; }
    const QString &lastError() const { return m_lastError; }
    // The numbers of the contacts stored so far, in the order stored.
    const QVector<qint64> &storedNumbers() const { return m_numbers; }

private:
    bool storeBatch(ContactStore &store, qint64 bookId, qsizetype n, QVector<qint64> *numbers);

    QVector<ContactValues> m_contacts;
    ExistingContacts m_existing;
    QHash<QString, qint64> m_byUid; // the book's contacts before the import
    qint64 m_uidsOf = 0;            // the book m_byUid was read from
    qsizetype m_skipped = 0;
    QVector<qint64> m_updatedNumbers;
    QVector<ContactValues> m_updatedBefore;
    qsizetype m_next = 0;
    qsizetype m_stored = 0;
    qsizetype m_failed = 0;
    static constexpr qint64 kBatchAimMs = 100;
    qsizetype m_batch = 64;
    QString m_lastError;
    QVector<qint64> m_numbers;
};
