#pragma once
// Storing imported contacts in batches.
#include "contact/InfoType.h"

#include <QString>
#include <QVector>

class ContactStore;

// Stores contacts as new contacts in batches, each batch one transaction, so an
// import of many cards costs few commits yet the window gets control between them.
class ContactBatchWriter
{
public:
    explicit ContactBatchWriter(QVector<ContactValues> contacts);

    // Stores the next batch into bookId; a batch that fails is rolled back whole,
    // counted and reported, and the next batch is still tried, unless the book was
    // deleted: then every contact left counts as failed and the writer is at its end.
    void storeNextBatch(ContactStore &store, qint64 bookId);
    // Stores everything at once into one book.
    void storeAll(ContactStore &store, qint64 bookId);

    bool atEnd() const { return m_next >= m_contacts.size(); }
    qsizetype total() const { return m_contacts.size(); }
    qsizetype done() const { return m_next; }
    qsizetype stored() const { return m_stored; }
    qsizetype failed() const { return m_failed; }
    const QString &lastError() const { return m_lastError; }
    // The numbers of the contacts stored so far, in the order stored.
    const QVector<qint64> &storedNumbers() const { return m_numbers; }

private:
    QVector<ContactValues> m_contacts;
    qsizetype m_next = 0;
    qsizetype m_stored = 0;
    qsizetype m_failed = 0;
    static constexpr qint64 kBatchAimMs = 100;
    qsizetype m_batch = 64;
    QString m_lastError;
    QVector<qint64> m_numbers;
};
