/*
 * Keeps one watcher per running job; each finished job leaves the list, and the last one emits
 * idle.
 */
#include "gui/BackgroundRunner.h"

BackgroundRunner::BackgroundRunner(QObject *parent) : QObject(parent) {}

BackgroundRunner::~BackgroundRunner()
{
    waitForDone();
}

void BackgroundRunner::waitForDone()
{
    for (QFutureWatcherBase *watcher : std::as_const(m_watchers))
        watcher->waitForFinished();
}

void BackgroundRunner::finished(QFutureWatcherBase *watcher)
{
    m_watchers.removeOne(watcher);
    // Deleted later, because this runs inside the watcher's own signal.
    watcher->deleteLater();
    if (m_watchers.isEmpty())
        Q_EMIT idle();
}
