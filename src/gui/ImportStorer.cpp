/*
 * Writes an import one batch per request on a private thread: each request is queued to a worker
 * living there, and batchStored is emitted from that thread once the batch is written.
 */
#include "gui/ImportStorer.h"

ImportStorer::ImportStorer(const QString &databasePath, QVector<ContactValues> contacts)
    : m_store(databasePath)
    , m_writer(std::move(contacts))
{
    m_thread.setObjectName(QStringLiteral("import storer"));
    m_worker.moveToThread(&m_thread);
    m_thread.start();
}

ImportStorer::~ImportStorer()
{
    m_thread.quit();
    m_thread.wait();
}

void ImportStorer::storeNextBatch(qint64 bookno)
{
    QMetaObject::invokeMethod(
        &m_worker,
        [this, bookno] {
            m_writer.storeNextBatch(m_store, bookno);
            Q_EMIT batchStored();
        },
        Qt::QueuedConnection);
}
