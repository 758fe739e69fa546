#pragma once

#include "core/time/date_time.h"

#include <atomic>
#include <cstdint>

namespace korvella {

// The source of "now"; product code takes one so tests can fix or move time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMicroseconds() const = 0;

    DateTime nowUtc() const { return DateTime::fromMicrosecondsSinceEpoch(nowMicroseconds(), true); }
    // The local wall-clock value, as the records hold "now" made on this machine.
    DateTime nowLocal() const { return DateTime::fromMicrosecondsSinceEpoch(nowMicroseconds(), false); }
    Date today() const { return nowLocal().date(); }

    // The process's real clock.
    static const Clock& system();
};

// The machine's real-time clock.
class SystemClock final : public Clock {
public:
    std::int64_t nowMicroseconds() const override;
};

// A clock that stands still until a test sets or advances it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t microseconds = 0)
        : m_now(microseconds) {}
    explicit ManualClock(const DateTime& now)
        : m_now(now.microsecondsSinceEpoch()) {}

    std::int64_t nowMicroseconds() const override { return m_now.load(); }
    void set(const DateTime& now) { m_now.store(now.microsecondsSinceEpoch()); }
    void advanceMicroseconds(std::int64_t delta) { m_now.fetch_add(delta); }
    void advanceSeconds(std::int64_t seconds) { advanceMicroseconds(seconds * 1'000'000); }

private:
    std::atomic<std::int64_t> m_now;
};

} // namespace korvella
