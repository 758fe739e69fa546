#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace korvella::server {

// Wall-clock time of the server, shiftable by the test hooks so token expiry can be tested without waiting.
class ServerClock {
public:
    std::int64_t nowMillis() const {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + m_offsetMillis.load();
    }
    std::int64_t nowSeconds() const { return nowMillis() / 1000; }
    void advance(std::int64_t millis) { m_offsetMillis += millis; }
    std::int64_t offsetMillis() const { return m_offsetMillis.load(); }
    void reset() { m_offsetMillis = 0; }

private:
    std::atomic<std::int64_t> m_offsetMillis{0};
};

} // namespace korvella::server
