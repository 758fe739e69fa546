#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace korvella::server {

// Slows password guessing: after too many failed sign-ins for one e-mail within a window, further attempts
// are refused until the window ends.
class LoginThrottle {
public:
    static constexpr int kMaxFailures = 10;
    static constexpr std::int64_t kWindowSeconds = 15 * 60;

    // Seconds to wait when the e-mail is locked out.
    std::optional<std::int64_t> retryAfter(const std::string& email, std::int64_t nowSeconds);
    void recordFailure(const std::string& email, std::int64_t nowSeconds);
    void recordSuccess(const std::string& email);
    void clear();

private:
    struct Window {
        std::int64_t start = 0;
        int failures = 0;
    };
    std::mutex m_mutex;
    std::map<std::string, Window> m_windows;
};

} // namespace korvella::server
