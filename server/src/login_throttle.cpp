/*
 * Counts failed sign-ins per e-mail in a fixed window that opens with the first failure; one mutex
 * guards the map.
 */
#include "login_throttle.h"

namespace korvella::server {

std::optional<std::int64_t> LoginThrottle::retryAfter(const std::string& email, std::int64_t now) {
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(email);
    if (it == m_windows.end())
        return std::nullopt;
    if (now >= it->second.start + kWindowSeconds) {
        m_windows.erase(it);
        return std::nullopt;
    }
    if (it->second.failures < kMaxFailures)
        return std::nullopt;
    return it->second.start + kWindowSeconds - now;
}

void LoginThrottle::recordFailure(const std::string& email, std::int64_t now) {
    std::lock_guard lock(m_mutex);
    auto& window = m_windows[email];
    // A new entry has zero failures, so the first one sets the start and later ones leave it: from
    // 1000, ten failures refuse attempts until 1900.
    if (window.failures == 0 || now >= window.start + kWindowSeconds)
        window = Window{now, 0};
    ++window.failures;
}

void LoginThrottle::recordSuccess(const std::string& email) {
    std::lock_guard lock(m_mutex);
    m_windows.erase(email);
}

void LoginThrottle::clear() {
    std::lock_guard lock(m_mutex);
    m_windows.clear();
}

} // namespace korvella::server
