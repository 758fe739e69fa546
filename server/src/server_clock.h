#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace korvella::server {

// Wall-clock time of the server, shiftable by the test hooks so token expiry can be tested without waiting.
class ServerClock {
public:
    std::int64_t nowMillis() const {
        const std::int64_t pinned = m_pinnedMillis.load();
        return (pinned >= 0 ? pinned : systemMillis()) + m_offsetMillis.load();
    }
    std::int64_t nowSeconds() const { return nowMillis() / 1000; }
    void advance(std::int64_t millis) { m_offsetMillis += millis; }
    std::int64_t offsetMillis() const { return m_offsetMillis.load(); }
    // Stops the clock where it stands, so that from here only advance() moves it: a test measuring a window to the
    // second does not depend on how long its own requests take.
    void pin() { m_pinnedMillis = systemMillis(); }
    void reset() {
        m_offsetMillis = 0;
        m_pinnedMillis = -1;
    }

private:
    static std::int64_t systemMillis() {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }

    std::atomic<std::int64_t> m_offsetMillis{0};
    std::atomic<std::int64_t> m_pinnedMillis{-1};
};

} // namespace korvella::server
