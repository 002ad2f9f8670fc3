#include "exchange/ContactBatchWriter.h"

#include "contact/ContactIdentity.h"
#include "store/ContactStore.h"

#include <QElapsedTimer>

#include <algorithm>

ContactBatchWriter::ContactBatchWriter(QVector<ContactValues> contacts, ExistingContacts existing)
    : m_contacts(std::move(contacts)), m_existing(existing)
{
}

bool ContactBatchWriter::countExisting(ContactStore &store, qint64 bookId,
                                       const QVector<ContactValues> &contacts, qsizetype *count)
{
    QHash<QString, qint64> byUid;
    if (!store.contactsByUid(bookId, &byUid))
        return false;
    *count = 0;
    if (byUid.isEmpty())
        return true;
    for (const ContactValues &c : contacts)
        if (byUid.contains(c[InfoType::Uid]))
            ++*count;
    return true;
}

// Cards whose UID the book knows (as it was before the import: two cards of one import
// never merge) are updated, added anew or skipped; the others are added. All of it is
// one transaction per kind.
bool ContactBatchWriter::storeBatch(ContactStore &store, qint64 bookId, qsizetype n,
                                    QVector<qint64> *numbers)
{
    if (m_uidsOf != bookId) {
        if (!store.contactsByUid(bookId, &m_byUid))
            return false;
        m_uidsOf = bookId;
    }
    if (m_byUid.isEmpty())
        return store.addContacts(bookId, m_contacts.mid(m_next, n), numbers);
    QVector<ContactValues> added;
    QVector<qint64> updatedNos;
    QVector<ContactValues> updated;
    qsizetype skipped = 0;
    for (qsizetype i = m_next; i < m_next + n; ++i) {
        const ContactValues &c = m_contacts.at(i);
        const auto match = m_byUid.constFind(c[InfoType::Uid]);
        if (match == m_byUid.cend()) {
            added.append(c);
            continue;
        }
        switch (m_existing) {
        case ExistingContacts::Update:
            updatedNos.append(match.value());
            updated.append(c);
            break;
        case ExistingContacts::Add:
            added.append(c);
            added.last()[InfoType::Uid] = newContactUid();
            break;
        case ExistingContacts::Skip:
            ++skipped;
            break;
        }
    }
    if (!updated.isEmpty() && !store.updateContacts(bookId, updatedNos, updated, &m_updatedBefore))
        return false;
    m_updatedNumbers += updatedNos;
    if (!added.isEmpty() && !store.addContacts(bookId, added, numbers))
        return false;
    m_skipped += skipped;
    return true;
}

void ContactBatchWriter::storeNextBatch(ContactStore &store, qint64 bookId)
{
    if (atEnd())
        return;
    const qsizetype n = std::min(m_batch, m_contacts.size() - m_next);
    QElapsedTimer timer;
    timer.start();
    QVector<qint64> numbers;
    const qsizetype updatedBefore = updated();
    const qsizetype skippedBefore = m_skipped;
    if (storeBatch(store, bookId, n, &numbers)) {
        m_stored += n - (updated() - updatedBefore) - (m_skipped - skippedBefore);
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
