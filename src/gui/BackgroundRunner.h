#pragma once
// Runs work off the main thread and hands its result back on the owner's thread: the
// one way the window keeps painting while files are read or a large book is changed.
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

class BackgroundRunner : public QObject
{
    Q_OBJECT
public:
    explicit BackgroundRunner(QObject *parent = nullptr);
    // Waits for the work still running: it must not outlive the data it was given.
    ~BackgroundRunner() override;

    // Runs `work` on Qt's thread pool, then `done` with its result (or with nothing when
    // `work` returns void) on this object's thread. `done` never runs once the runner is
    // gone.
    template <typename Work, typename Done> void run(Work work, Done done);

    // True while some work has not yet reported.
    bool isBusy() const { return !m_watchers.isEmpty(); }
    // Blocks until every work item has run (their `done` still comes through the event loop).
    void waitForDone();

Q_SIGNALS:
    // The last running work has reported.
    void idle();

private:
    void finished(QFutureWatcherBase *watcher);

    QList<QFutureWatcherBase *> m_watchers;
};

template <typename Work, typename Done> void BackgroundRunner::run(Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    auto *watcher = new QFutureWatcher<Result>(this);
    m_watchers.append(watcher);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, done = std::move(done)]() mutable {
                if constexpr (std::is_void_v<Result>) {
                    done();
                } else {
                    done(watcher->future().takeResult());
                }
                finished(watcher);
            });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}
