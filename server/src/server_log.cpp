/*
 * A process-wide mutex and a flush per message keep concurrent lines whole and visible at once.
 */
#include "server_log.h"

#include "http_util.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace korvella::server {

void logLine(const std::string& text) {
    static std::mutex mutex;
    using namespace std::chrono;
    // Taken before the lock, so contending threads may print timestamps slightly out of order.
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s %s\n", isoTimestamp(now).c_str(), text.c_str());
    std::fflush(stderr);
}

} // namespace korvella::server
