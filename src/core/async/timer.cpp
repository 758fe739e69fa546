#include "core/async/timer.h"

#include <QTimer>

#include <algorithm>

namespace korvella {

namespace {

class QtTimer final : public Timer {
public:
    QtTimer(std::function<void()> onTimeout, TimerMode mode)
        : m_timer(new QTimer)
        , m_callback(std::move(onTimeout)) {
        m_timer->setSingleShot(mode == TimerMode::SingleShot);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { fire(); });
    }

    ~QtTimer() override {
        *m_alive = false;
        m_timer->stop();
        m_timer->disconnect();
        // Deleting a QTimer inside its own timeout emission is unsafe; the
        // callback destroying its timer is a normal pattern (a finished sleep).
        if (m_firing) {
            m_timer->deleteLater();
        } else {
            delete m_timer;
        }
    }

    void start(std::chrono::milliseconds interval) override {
        // QTimer ignores a negative interval and would never fire.
        m_timer->start(std::max(interval, std::chrono::milliseconds(0)));
    }
    void stop() override { m_timer->stop(); }
    bool isActive() const override { return m_timer->isActive(); }

private:
    void fire() {
        const auto alive = m_alive;
        m_firing = true;
        const auto callback = m_callback; // the callback may destroy this timer
        callback();
        if (*alive) {
            m_firing = false;
        }
    }

    QTimer* m_timer;
    std::function<void()> m_callback;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_firing = false;
};

class QtTimerFactory final : public TimerFactory {
public:
    std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout, TimerMode mode) override {
        return std::make_unique<QtTimer>(std::move(onTimeout), mode);
    }
};

} // namespace

TimerFactory& systemTimers() {
    static QtTimerFactory factory;
    return factory;
}

} // namespace korvella
