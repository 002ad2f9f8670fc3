#pragma once
// Stores an import's contacts on a thread of its own.
#include "exchange/ContactBatchWriter.h"
#include "store/ContactStore.h"

#include <QObject>
#include <QThread>

// The window asks for one batch at a time, naming the book active at that moment;
// the batch is written on the storer's thread through a connection of its own, so a
// slow commit never holds up painting. Between batchStored() and the next request the
// counts may be read from the window's thread.
class ImportStorer : public QObject
{
    Q_OBJECT
public:
    ImportStorer(const QString &databasePath, QVector<ContactValues> contacts);
    // Waits for a batch in flight: a batch is whole or absent, never cut off.
    ~ImportStorer() override;

    void storeNextBatch(qint64 bookno);

    const ContactBatchWriter &writer() const { return m_writer; }

Q_SIGNALS:
    void batchStored();

private:
    ContactStore m_store;
    ContactBatchWriter m_writer;
    QThread m_thread;
    QObject m_worker; // lives in m_thread; the batches run in its context
};
