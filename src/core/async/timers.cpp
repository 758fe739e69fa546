/*
 * Both ways a wait can end open the same list: the timer fires, or the context's destroyed signal
 * queues the opening. The code after the co_await tells them apart by looking at the guard.
 */
#include "core/async/timers.h"

#include "core/async/wait_list.h"

#include <QPointer>

namespace korvella {

QCoro::Task<> sleepFor(TimerFactory& timers, QObject* context, std::chrono::milliseconds duration) {
    QPointer<QObject> guard(context);
    if (!guard) {
        throw CancelledError("the context of the wait is gone");
    }
    WaitList wakeup;
    auto timer = timers.createTimer([&wakeup] { wakeup.open(); });
    // Declared after the list and the timer so it is destroyed first, which drops the connection
    // and a queued opening before the things they refer to.
    QObject watcher;
    QObject::connect(context, &QObject::destroyed, &watcher, [&watcher, &wakeup, &timer] {
        timer->stop();
        // Resume later: the coroutine must not unwind inside the dying object's destructor.
        QMetaObject::invokeMethod(
            &watcher, [&wakeup] { wakeup.open(); }, Qt::QueuedConnection);
    });
    timer->start(duration);
    co_await wakeup.wait();
    if (!guard) {
        throw CancelledError("the context of the wait was destroyed");
    }
}

QCoro::Task<> sleepFor(QObject* context, std::chrono::milliseconds duration) {
    return sleepFor(systemTimers(), context, duration);
}

QCoro::Task<> nextTurn(QObject* context) {
    return sleepFor(systemTimers(), context, std::chrono::milliseconds(0));
}

} // namespace korvella
