#include "core/time/clock.h"

#include <chrono>

namespace korvella {

std::int64_t SystemClock::nowMicroseconds() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

const Clock& Clock::system() {
    static const SystemClock clock;
    return clock;
}

} // namespace korvella
