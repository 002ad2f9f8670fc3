/*
 * Starts the opener with the address as its only argument, then lets three outcomes race: a normal
 * end, a failure to start, and the end of the wait. A shared flag makes the first of them decide,
 * so `failed` is called at most once.
 */
#include "gui/UrlOpener.h"

#include <QProcess>
#include <QTimer>

#include <memory>
#include <utility>

void openUrlWith(const QString &opener, const QUrl &url, int answerMs, QObject *context,
                 const std::function<void()> &failed)
{
    auto *process = new QProcess(context);
    // Whichever comes first (the opener's end, its failure to start, the end of the
    // wait) decides; what comes later is ignored.
    auto decided = std::make_shared<bool>(false);
    auto decide = [decided, failed](bool ok) {
        // exchange returns the flag's old value and sets it; every outcome after the first returns
        // here.
        if (std::exchange(*decided, true))
            return;
        if (!ok)
            failed();
    };
    QObject::connect(process, &QProcess::finished, context,
                     [process, decide](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         // Only a normal exit with code 0 counts as opened. A crash or a non-zero
                         // code calls `failed` if it comes first.
                         decide(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [process, decide](QProcess::ProcessError error) {
                         // Errors other than a failure to start are left to the finished signal or
                         // to the timer.
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         decide(false);
                     });
    // When the wait ends first, this reports failure even though the opener may still be running.
    // The process stays a child of `context`.
    QTimer::singleShot(answerMs, context, [decide] { decide(false); });
    process->start(opener, {url.toString()});
}
