#include "exchange/ContactBatchWriter.h"

#include "store/ContactStore.h"

#include <QElapsedTimer>

#include <algorithm>

ContactBatchWriter::ContactBatchWriter(QVector<ContactValues> contacts)
    : m_contacts(std::move(contacts))
{
}

void ContactBatchWriter::storeNextBatch(ContactStore &store, qint64 bookId)
{
    if (atEnd())
        return;
    const qsizetype n = std::min(m_batch, m_contacts.size() - m_next);
    QElapsedTimer timer;
    timer.start();
    QVector<qint64> numbers;
    if (store.addContacts(bookId, m_contacts.mid(m_next, n), &numbers)) {
        m_stored += n;
        m_numbers += numbers;
    } else {
        m_failed += n;
        m_lastError = store.lastError();
        // Nothing more can go into a book that is gone: the rest is not tried, so
        // that no later batch lands in a book nobody lists.
        if (store.bookWasDeleted()) {
            m_failed += m_contacts.size() - m_next - n;
            for (qsizetype i = m_next; i < m_contacts.size(); ++i)
                m_contacts[i] = ContactValues();
            m_next = m_contacts.size();
            return;
        }
    }
    // What is stored is let go of here, on the storing thread, batch by batch: freeing
    // a large import's millions of strings at once at the end would hold up whichever
    // thread drops the writer.
    const qint64 ms = std::max<qint64>(1, timer.elapsed());
    for (qsizetype i = m_next; i < m_next + n; ++i)
        m_contacts[i] = ContactValues();
    m_next += n;
    // Aim at about kBatchAimMs per batch: long enough to make commits rare (each costs
    // the disk's flushes), short enough that progress moves and that a contact saved in
    // the window meanwhile, which waits for the batch's lock, waits little.
    // The size at most doubles or halves per batch: one quick commit must not make
    // the next batch eight times larger and hold the lock for long on a slow disk.
    const qsizetype aimed = m_batch * kBatchAimMs / ms;
    m_batch =
        std::clamp<qsizetype>(std::clamp<qsizetype>(aimed, m_batch / 2, m_batch * 2), 16, 20000);
}

void ContactBatchWriter::storeAll(ContactStore &store, qint64 bookId)
{
    while (!atEnd())
        storeNextBatch(store, bookId);
}
