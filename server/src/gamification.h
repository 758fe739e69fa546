#pragma once

#include "http_util.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvella::server {

struct ActivityFacts;
struct ServerContext;

// Orvane's one rule table: the points an action earns, the eight levels and the achievements.
namespace orvane {

inline constexpr std::int64_t kTaskXp = 10;
inline constexpr std::int64_t kOnTimeBonusXp = 5;
inline constexpr std::int64_t kGoalXp = 50;

struct Level {
    int number;
    const char* name;
    std::int64_t threshold; // the total at which the level begins
};
const std::array<Level, 8>& levels();
const Level& levelFor(std::int64_t totalXp);

// The figures the achievements are judged on.
struct Standing {
    std::int64_t tasksCompleted = 0;
    std::int64_t onTimeCompleted = 0;
    std::int64_t highPriorityCompleted = 0;
    std::int64_t goalsCompleted = 0;
    std::int64_t longestStreak = 0;
    std::int64_t mostInOneDay = 0;
    bool completedBefore8 = false;
    bool completedAtNoon = false;
    bool completedAfter22 = false;
    int level = 1;
};
Standing standingOf(const ActivityFacts& facts, std::int64_t totalXp);

struct AchievementRule {
    const char* key;
    const char* name;
    const char* description;
    const char* category;
    const char* icon;
    bool (*earned)(const Standing&);
};
const std::vector<AchievementRule>& achievements();

} // namespace orvane

// The user's points and achievements. A ledger row per rewarded action, keyed by the task's occurrence or the
// goal, makes a completion that is undone and done again earn once; undoing keeps what was earned.
class Gamification {
public:
    explicit Gamification(ServerContext& context)
        : m_ctx(context) {}

    // The occurrence a task completion completes: the task alone, or for a recurring task the task and the due
    // date of the occurrence (or its place in the series without one).
    struct TaskCompletion {
        std::string awardKey;
        std::optional<std::int64_t> dueMillis;
        bool dueHasTime = false;
        std::int64_t completedMillis = 0;
    };

    // Called after the completion's transaction committed. `applied` false (the task was already done) earns
    // nothing but still answers the standing. Always a whole award.
    Json awardTaskCompletion(const std::string& userId, const TaskCompletion& completion, bool applied);
    Json awardGoalCompletion(const std::string& userId, const std::string& goalId, bool applied);
    // The GamificationProgress answer, every achievement listed, earned or not.
    Json progress(const std::string& userId);

    // A completion answer's award that never fails the completion it rides on: a failure is logged and
    // answered as no award.
    Json awardOrNull(const std::function<Json()>& award);

private:
    Json award(const std::string& userId, const std::string& key, const char* source, std::int64_t xp, bool applied);
    std::int64_t totalXp(const std::string& userId);
    // Stores the achievements the standing now earns that were not stored; answers those as wire records.
    Json earnNew(const std::string& userId, const orvane::Standing& standing);

    ServerContext& m_ctx;
};

} // namespace korvella::server
