#pragma once
// Opening a page in the desktop's browser through an opener program (xdg-open), and
// knowing when nothing opened it: QDesktopServices reports success as soon as the
// opener starts, even when it then finds no browser or waits forever.
#include <QUrl>

#include <functional>

class QObject;

// Runs `opener` with the page's address. `failed` is called once, on the thread of
// `context`, when the opener cannot start, ends with an error, or has not ended
// successfully within `answerMs`; an opener that ends well in time calls nothing.
// The opener is left to run past the wait: a slow browser may still show the page.
void openUrlWith(const QString &opener, const QUrl &url, int answerMs, QObject *context,
                 const std::function<void()> &failed);
