#pragma once

#include "core/async/timer.h"
#include "core/time/clock.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The lifecycle state the application's own state stands for: active is resumed and
// suspended is paused. Losing focus is only inactive, so background work is not
// paused whenever another window has the focus.
AppLifecycleState lifecycleStateFor(Qt::ApplicationState state);

// What happens to the main window and the machine.
enum class WindowLifecycleEvent { shown, hidden, minimized, restored, focusLost, focusGained, sleeping, woke };

// The application's life on a desktop follows its window, not the focus: it is in the foreground while the main
// window is shown, not minimised, and the machine is awake. Leaving the foreground is a pause, coming back a
// resume, and a wake with the window on screen is a resume too (what was loaded is old). Focus changes alone do
// nothing. The first time the window is in the foreground reports nothing: start-up loads everything anyway.
class WindowLifecycleTracker {
public:
    // The state to report for the event, if any.
    std::optional<AppLifecycleState> handle(WindowLifecycleEvent event);
    bool inForeground() const { return m_shown && !m_minimized && !m_asleep; }

private:
    bool m_shown = false;
    bool m_minimized = false;
    bool m_asleep = false;
    bool m_started = false;
};

// Reports the application's lifecycle: the main window's visibility (shown, hidden to the tray, minimised,
// restored) and the machine's sleep, through a WindowLifecycleTracker. A wake is seen from logind's PrepareForSleep
// signal on the system bus when there is one, and in any case from the wall clock running ahead of the monotonic
// clock (which stands still while the machine sleeps), looked at every `wakeCheck`.
class AppLifecycleSource : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds wakeCheck{30};
    // A wall clock further than this off the monotonic one since the last look counts as a wake (or a clock set).
    static constexpr std::chrono::seconds wakeJump{20};

    struct Parts {
        const Clock* clock = &Clock::system();
        TimerFactory* timers = &systemTimers();
        // Milliseconds of a clock that stops while the machine sleeps; empty means std::chrono::steady_clock.
        std::function<std::int64_t()> monotonicMilliseconds;
        // The bus logind's sleep signal comes on; empty means the system bus, reached at the first wake check,
        // so start-up never waits for it.
        std::optional<QDBusConnection> sleepBus;
    };

    explicit AppLifecycleSource(QObject* parent = nullptr);
    AppLifecycleSource(Parts parts, QObject* parent = nullptr);
    ~AppLifecycleSource() override;

    // Follows this window (a top-level widget): its visibility and minimised state as they are now count as the
    // first state. A second call moves to the new window.
    void followWindow(QObject* window);
    // The tracker's entry, also for what the window does not tell (tests, the sleep signal).
    void handle(WindowLifecycleEvent event);
    // Listens for logind's PrepareForSleep; done by the first wake check, or earlier by a caller.
    void watchSleepSignal();

signals:
    void stateChanged(korvella::AppLifecycleState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void readWindow();
    void checkWake();
    void rebaseWakeCheck();

    Parts m_parts;
    WindowLifecycleTracker m_tracker;
    QPointer<QObject> m_window;
    bool m_windowShown = false;
    bool m_windowMinimized = false;
    std::unique_ptr<Timer> m_wakeTimer;
    std::int64_t m_lastWallMs = 0;
    std::int64_t m_lastMonotonicMs = 0;
    bool m_sleepListened = false;
    // logind said the machine is going to sleep and no wake has been seen since (by the signal or the clock).
    bool m_sleepAnnounced = false;
};

} // namespace korvella
