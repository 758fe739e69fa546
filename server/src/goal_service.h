#pragma once

#include "gamification.h"
#include "http_util.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace korvella::server {

struct EntityKind;
struct ServerContext;

// Goals behind their routes. Every answer that reads a goal is the whole record, every member present in one
// order. The client sends every member on each update, absent values as null, so a null leaves the member
// alone; "" clears `description`, `unit` and `cover_image_url`. Dates are kept as ISO 8601 UTC with "Z".
// `status` and `completed_at` agree: "completed" stamps the completion, any other status removes it. Each write
// is one transaction whose rows go to the change log under "goals" (tasks it unlinks under "tasks").
class GoalService {
public:
    explicit GoalService(ServerContext& context);

    // "all" or one of the statuses a goal holds.
    static bool isListedStatus(const std::string& status);

    struct ListQuery {
        std::string status = "all"; // "all", or one status the listed goals hold
        bool includeArchived = false;
        std::int64_t limit = 10000;
    };
    // {"goals": [...]} by position, then creation.
    Json listGoals(const std::string& userId, const ListQuery& query);
    Json getGoal(const std::string& userId, const std::string& id);
    // The client's id is kept; 409 when it is in use.
    Json createGoal(const std::string& userId, Json body);
    // A stale `expected_version` is answered 409 with the current goal.
    Json updateGoal(const std::string& userId, const std::string& id, Json body);
    // Its tasks lose their `goal_id`, its sub-goals become top-level, its progress entries go with it.
    void removeGoal(const std::string& userId, const std::string& id, std::optional<std::int64_t> expectedVersion);
    // {value, note}: the value becomes `current_value` and is kept as a progress entry.
    Json recordProgress(const std::string& userId, const std::string& id, const Json& body);
    // A bare list of the goal's progress entries, oldest first.
    Json progressEntries(const std::string& userId, const std::string& id);
    // The goal's keys plus "gamification": the award of the first completion, nothing earned on a repeat.
    Json completeGoal(const std::string& userId, const std::string& id);
    Json uncompleteGoal(const std::string& userId, const std::string& id);
    // {"goal_ids": [...]}, possibly a subset of the goals: each named goal's `sort_order` becomes its index.
    // Every id must name a goal of the user (one the user deleted is passed over), else 400 and nothing moves.
    Json reorderGoals(const std::string& userId, const Json& body);
    // {"tasks": [summary...], "progress": {"completed", "total"}} over the user's tasks linked to the goal.
    Json goalTasks(const std::string& userId, const std::string& id);

private:
    Json load(const std::string& userId, const std::string& id);
    // The client's members checked and turned into what the store keeps: "" as a cleared member, dates in UTC
    // with "Z", a parent that does not make a cycle.
    Json storedMembers(const std::string& userId, const std::string& goalId, Json body, std::set<std::string>& clears);

    ServerContext& m_ctx;
    const EntityKind& m_goals;
    const EntityKind& m_tasks;
    Gamification m_gamification;
};

} // namespace korvella::server
