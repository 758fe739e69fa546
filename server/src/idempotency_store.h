#pragma once

#include "http_util.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korvella::server {

class Database;

// The answers of keyed writes, per user and key, so a repeated write is answered without being applied again.
class IdempotencyStore {
public:
    // Kept at least this long; older ones are pruned by the housekeeping. A client replays a write it queued
    // offline for up to 7 days; the eighth day covers a client clock behind ours and a replay sent at the end.
    static constexpr std::int64_t kRetentionMillis = 8LL * 24 * 3600 * 1000;

    struct Answer {
        std::string method;
        std::string target;
        std::string bodyHash;
        int status = 0;
        std::string contentType;
        std::string body;
    };

    explicit IdempotencyStore(Database& db)
        : m_db(db) {}

    std::optional<Answer> find(const std::string& userId, const std::string& key);
    void store(const std::string& userId, const std::string& key, const Answer& answer, std::int64_t nowMillis);
    void pruneOlderThan(std::int64_t millis);
    Json dump(const std::string& userId);

    static bool isValidKey(const std::string& key);

private:
    Database& m_db;
};

} // namespace korvella::server
