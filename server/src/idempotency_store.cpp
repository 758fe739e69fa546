/*
 * Stores answers in the idempotency table by user and key, so that find can return what an earlier
 * store wrote. Rows remain until pruneOlderThan deletes them by creation time. Each database
 * method holds the database lock until it returns, which covers stepping through its rows as well
 * as preparing the statement.
 */
#include "idempotency_store.h"

#include "database.h"

#include <cctype>

namespace korvella::server {

bool IdempotencyStore::isValidKey(const std::string& key) {
    if (key.empty() || key.size() > 128)
        return false;
    // The unsigned char matters: isalnum is undefined for the negative values a plain char can
    // hold.
    for (const unsigned char c : key)
        if (!std::isalnum(c) && c != '-' && c != '_')
            return false;
    return true;
}

// Age is not looked at, and the method, target and body hash come back uncompared, for the caller
// to match against its request.
std::optional<IdempotencyStore::Answer> IdempotencyStore::find(const std::string& userId, const std::string& key) {
    auto guard = m_db.lock();
    auto st = m_db.prepare(
        "SELECT method, target, body_hash, status, content_type, response FROM idempotency WHERE user_id = ? AND "
        "key = ?");
    st.bind(1, userId).bind(2, key);
    if (!st.step())
        return std::nullopt;
    return Answer{st.text(0), st.text(1), st.text(2), static_cast<int>(st.integer(3)), st.text(4), st.text(5)};
}

void IdempotencyStore::store(const std::string& userId, const std::string& key, const Answer& a,
                             std::int64_t nowMillis) {
    auto guard = m_db.lock();
    m_db.prepare("INSERT INTO idempotency (user_id, key, method, target, body_hash, status, content_type, response, "
                 "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, userId)
        .bind(2, key)
        .bind(3, a.method)
        .bind(4, a.target)
        .bind(5, a.bodyHash)
        .bind(6, a.status)
        .bind(7, a.contentType)
        .bind(8, a.body)
        .bind(9, nowMillis)
        .run();
}

// Takes an instant, not an age: at time 1,000,000,000, keeping kRetentionMillis (691,200,000)
// means passing 308,800,000. A row created exactly then stays.
void IdempotencyStore::pruneOlderThan(std::int64_t millis) {
    auto guard = m_db.lock();
    m_db.prepare("DELETE FROM idempotency WHERE created_at < ?").bind(1, millis).run();
}

Json IdempotencyStore::dump(const std::string& userId) {
    auto guard = m_db.lock();
    // The id fills two positional placeholders, hence the two binds. Ordering by key as well
    // settles rows created in the same millisecond.
    auto st = m_db.prepare(
        "SELECT user_id, key, method, target, status, response, created_at FROM idempotency WHERE (? = '' OR "
        "user_id = ?) ORDER BY created_at, key");
    st.bind(1, userId).bind(2, userId);
    Json rows = Json::array();
    while (st.step())
        rows.push_back(Json{{"user_id", st.text(0)},
                            {"key", st.text(1)},
                            {"method", st.text(2)},
                            {"path", st.text(3)},
                            {"status", st.integer(4)},
                            {"response", st.text(5)},
                            {"created_at", isoTimestamp(st.integer(6))}});
    return rows;
}

} // namespace korvella::server
