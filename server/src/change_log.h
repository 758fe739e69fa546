#pragma once

#include "http_util.h"

#include <cstdint>
#include <string>

namespace korvella::server {

class Database;
class RealtimeHub;

// The append-only log of applied changes behind the sync feed; each write also tells the user's realtime
// streams which kind changed, once its transaction has committed.
class ChangeLog {
public:
    ChangeLog(Database& db, RealtimeHub& hub)
        : m_db(db)
        , m_hub(hub) {}

    enum class Op { Upsert, Delete };
    // Must run inside the transaction that applies the change.
    void append(const std::string& userId, const std::string& kind, const std::string& entityId, Op op,
                std::int64_t nowMillis);

    // The sync feed page after `since` for one user.
    Json page(const std::string& userId, const std::string& since, int limit);

    // Drops entries up to and including `cursor` (0: all); a client behind them is told to resync.
    void pruneThrough(std::int64_t cursor);
    void pruneOlderThan(std::int64_t millis);
    std::int64_t floor();
    Json dump(const std::string& userId);

private:
    Json snapshot(const std::string& userId, int limit);
    std::int64_t head();

    Database& m_db;
    RealtimeHub& m_hub;
};

} // namespace korvella::server
