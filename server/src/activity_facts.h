#pragma once

#include "time_zone.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvella::server {

class Database;
class UserStore;

// No instant: a member the record does not carry.
inline constexpr std::int64_t kNoInstant = INT64_MIN;

// An instant seen in the user's zone: its local calendar day (days since 1970-01-01), hour and weekday.
struct LocalInstant {
    std::int64_t millis = kNoInstant;
    std::int64_t day = 0;
    int hour = 0;
    int weekday = 0; // 0 = Sunday ... 6 = Saturday, the numbering of the statistics answers
    bool present() const { return millis != kNoInstant; }
};

// What the statistics and Orvane read of one task, in the user's zone.
struct TaskFact {
    LocalInstant created;
    LocalInstant updated;
    LocalInstant completed;
    bool hasDue = false;
    // Completed by the end of its due time (an all-day task: by the end of its due day, local time).
    bool onTime = false;
    // The record a recurring task's completion leaves behind; not a task the user made.
    bool instance = false;
    bool highPriority = false;
    int project = -1; // index into ActivityFacts::projects
    int area = -1;    // the task's own area, else its project's
};

struct NoteFact {
    LocalInstant created;
    LocalInstant updated;
    int project = -1;
    int area = -1;
};

struct ProjectFact {
    std::string id;
    std::string name;
    int area = -1;
    bool archived = false;
    LocalInstant created;
    LocalInstant updated;
};

struct AreaFact {
    std::string id;
    std::string name;
    std::optional<std::string> color;
    std::optional<std::string> icon;
    bool archived = false;
    LocalInstant created;
    LocalInstant updated;
};

struct GoalFact {
    LocalInstant created;
    LocalInstant updated;
    LocalInstant completed;
};

// The user's records as the statistics read them, taken in one pass over each kind's rows. Built for one zone:
// a change of the user's zone builds them again.
struct ActivityFacts {
    std::string zoneName;
    TimeZone zone = TimeZone::utc();
    std::vector<TaskFact> tasks;
    std::vector<NoteFact> notes;
    std::vector<ProjectFact> projects;
    std::vector<AreaFact> areas;
    std::vector<GoalFact> goals;
    // Completions per local day, and the local days on which anything was written, both in calendar order.
    std::map<std::int64_t, int> completionsByDay;
    std::vector<std::int64_t> activeDays;
    // The earliest instant any task or note was made or done; kNoInstant without records.
    std::int64_t firstRecordMillis = kNoInstant;

    LocalInstant local(std::int64_t millis) const;
    // The instant at which a local day begins (a midnight lost to a clock change: the first instant of the day).
    std::int64_t midnightOf(std::int64_t day) const;
};

// Reads a user's facts; kept per user until the user's change log moves or the zone changes, so the pages of one
// visit read the rows once. Every write of a record goes to the change log, whoever wrote it.
class ActivityFactsCache {
public:
    ActivityFactsCache(Database& db, UserStore& users)
        : m_db(db)
        , m_users(users) {}

    // Inside a write transaction the facts are read afresh and not kept: rows a rollback takes back must not
    // outlive it.
    std::shared_ptr<const ActivityFacts> factsOf(const std::string& userId);
    // The user's stored zone (UTC when unknown).
    TimeZone zoneOf(const std::string& userId);
    void clear();

private:
    struct Entry {
        std::int64_t head = -1;
        std::shared_ptr<const ActivityFacts> facts;
    };
    std::shared_ptr<const ActivityFacts> load(const std::string& userId, const std::string& zoneName);
    const TimeZone& zoneNamed(const std::string& name);

    Database& m_db;
    UserStore& m_users;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    std::map<std::string, TimeZone> m_zones;
};

} // namespace korvella::server
