#include "core/async/timers.h"

#include <QPointer>

#include <coroutine>

namespace korvella {

namespace {

// A one-shot wake-up a coroutine can await. Awaited through a small proxy,
// because QCoro copies an awaited lvalue.
class Wakeup {
public:
    Wakeup() = default;
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    struct Awaiter {
        Wakeup* wakeup;
        bool await_ready() const noexcept { return wakeup->m_fired; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { wakeup->m_waiter = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

    void fire() {
        if (m_fired) {
            return;
        }
        m_fired = true;
        if (auto waiter = std::exchange(m_waiter, {})) {
            waiter.resume();
        }
    }

private:
    bool m_fired = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace

QCoro::Task<> sleepFor(TimerFactory& timers, QObject* context, std::chrono::milliseconds duration) {
    QPointer<QObject> guard(context);
    if (!guard) {
        throw CancelledError("the context of the wait is gone");
    }
    Wakeup wakeup;
    auto timer = timers.createTimer([&wakeup] { wakeup.fire(); });
    QObject watcher;
    QObject::connect(context, &QObject::destroyed, &watcher, [&watcher, &wakeup, &timer] {
        timer->stop();
        // Resume later: the coroutine must not unwind inside the dying object's destructor.
        QMetaObject::invokeMethod(
            &watcher, [&wakeup] { wakeup.fire(); }, Qt::QueuedConnection);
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
