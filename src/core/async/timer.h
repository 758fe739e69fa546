#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace korvella {

enum class TimerMode { SingleShot, Repeating };

// A timer a service owns, behind an interface so tests can drive time by hand
// (see ManualTimers). Destroying it stops it; its callback never runs after that.
// The callback may stop, restart or destroy the timer itself.
class Timer {
public:
    virtual ~Timer() = default;
    // (Re)starts the timer: it fires once after `interval`, or every `interval`
    // when repeating. A running timer is restarted from now.
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Makes timers. Services take a TimerFactory& (default: systemTimers()) so a
// poll, a back-off or a debounce can be tested without waiting.
class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout,
                                               TimerMode mode = TimerMode::SingleShot) = 0;
};

// Real timers on the calling thread's event loop (QTimer).
TimerFactory& systemTimers();

} // namespace korvella
