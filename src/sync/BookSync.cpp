#include "sync/BookSync.h"

QString syncCountsText(const SyncCounts &counts)
{
    return QStringLiteral("Sent %1, received %2, deleted %3, conflicts %4")
        .arg(counts.sent)
        .arg(counts.received)
        .arg(counts.deleted)
        .arg(counts.conflicts);
}

SyncOutcome syncBook(const QString &databasePath, qint64 bookId, const QString &password,
                     const SyncControl &control)
{
    Q_UNUSED(databasePath);
    Q_UNUSED(bookId);
    Q_UNUSED(password);
    Q_UNUSED(control);
    SyncOutcome outcome;
    outcome.error = {SyncProblem::NetworkError, QStringLiteral("not implemented yet")};
    return outcome;
}
