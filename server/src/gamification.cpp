/*
 * Turns completed tasks and goals into XP, a level and achievements, and builds the JSON that
 * reports them. The rules in orvane touch no database: they derive a standing from a user's
 * activity facts and XP total. The total is the sum of the ledger rows, with no separate balance
 * to keep in step. Task and goal completions both go through award, which writes the ledger row
 * and any new achievements under one savepoint. A progress read also records achievements that are
 * due, so it writes as well.
 */
#include "gamification.h"

#include "activity_facts.h"
#include "analytics_figures.h"
#include "calendar.h"
#include "database.h"
#include "server_context.h"
#include "server_log.h"

#include <algorithm>
#include <map>

namespace korvella::server {
namespace orvane {

// Rows must stay in rising threshold order with numbers counting up from 1: levelFor keeps the
// last row reached, and progress uses a level's number as the index of the next row. The
// "top_level" achievement names level 8 itself, so a change in the number of levels must be made
// there too.
const std::array<Level, 8>& levels() {
    static const std::array<Level, 8> table = {{{1, "Novice", 0},
                                                {2, "Apprentice", 100},
                                                {3, "Achiever", 250},
                                                {4, "Specialist", 500},
                                                {5, "Expert", 1000},
                                                {6, "Master", 2000},
                                                {7, "Grandmaster", 3500},
                                                {8, "Legend", 5000}}};
    return table;
}

// Later rows overwrite earlier ones: 600 XP passes 0, 100, 250 and 500 but not 1000, which gives
// level 4. Starting at the first row means that a total below zero still has a level.
const Level& levelFor(std::int64_t totalXp) {
    const auto& table = levels();
    const Level* reached = &table.front();
    for (const Level& level : table)
        if (totalXp >= level.threshold)
            reached = &level;
    return *reached;
}

// Recounts the user's whole history on each call, so nothing has to be updated when a task
// changes. The XP total is passed in because the facts do not supply it; it must already include
// points just earned, or the level lags behind.
Standing standingOf(const ActivityFacts& facts, std::int64_t totalXp) {
    Standing standing;
    for (const TaskFact& task : facts.tasks) {
        if (!task.completed.present())
            continue;
        ++standing.tasksCompleted;
        // A task without a due date counts as completed but never as on time.
        if (task.hasDue && task.onTime)
            ++standing.onTimeCompleted;
        if (task.highPriority)
            ++standing.highPriorityCompleted;
        // Each flag stays set once one task sets it. Hours 0 to 7 are early, 12 covers 12:00 to
        // 12:59, and 22 and 23 are late.
        standing.completedBefore8 |= task.completed.hour < 8;
        standing.completedAtNoon |= task.completed.hour == 12;
        standing.completedAfter22 |= task.completed.hour >= 22;
    }
    for (const GoalFact& goal : facts.goals)
        if (goal.completed.present())
            ++standing.goalsCompleted;
    // The widest possible bounds, so the streak is sought over the whole history.
    standing.longestStreak = longestRun(facts.completionsByDay, INT64_MIN, INT64_MAX);
    for (const auto& [day, count] : facts.completionsByDay)
        standing.mostInOneDay = std::max<std::int64_t>(standing.mostInOneDay, count);
    standing.level = levelFor(totalXp).number;
    return standing;
}

// The key is what achievements_earned stores, so changing one cuts users off from the achievement
// they hold and lets it be earned again. Names, descriptions and icons are not stored and can
// change freely. The row order is also the order in the answers.
const std::vector<AchievementRule>& achievements() {
    static const std::vector<AchievementRule> table = {
        {"first_task", "First Step", "Complete your first task", "tasks", "looks_one",
         [](const Standing& s) { return s.tasksCompleted >= 1; }},
        {"tasks_10", "Getting Things Done", "Complete 10 tasks", "tasks", "done_all",
         [](const Standing& s) { return s.tasksCompleted >= 10; }},
        {"tasks_50", "Half Century", "Complete 50 tasks", "tasks", "military_tech",
         [](const Standing& s) { return s.tasksCompleted >= 50; }},
        {"tasks_100", "Centurion", "Complete 100 tasks", "tasks", "emoji_events",
         [](const Standing& s) { return s.tasksCompleted >= 100; }},
        {"tasks_500", "Task Master", "Complete 500 tasks", "tasks", "workspace_premium",
         [](const Standing& s) { return s.tasksCompleted >= 500; }},
        {"tasks_1000", "Thousand Club", "Complete 1000 tasks", "tasks", "diamond",
         [](const Standing& s) { return s.tasksCompleted >= 1000; }},
        {"power_day", "Power Day", "Complete 10 tasks in one day", "tasks", "auto_awesome",
         [](const Standing& s) { return s.mostInOneDay >= 10; }},
        {"first_things_first", "First Things First", "Complete 10 high-priority tasks", "tasks", "priority_high",
         [](const Standing& s) { return s.highPriorityCompleted >= 10; }},
        {"streak_3", "On a Roll", "Complete tasks 3 days in a row", "streaks", "local_fire_department",
         [](const Standing& s) { return s.longestStreak >= 3; }},
        {"streak_7", "Week Warrior", "Complete tasks 7 days in a row", "streaks", "whatshot",
         [](const Standing& s) { return s.longestStreak >= 7; }},
        {"streak_30", "Unstoppable", "Complete tasks 30 days in a row", "streaks", "shield",
         [](const Standing& s) { return s.longestStreak >= 30; }},
        {"on_time_10", "Punctual", "Complete 10 tasks on time", "timing", "schedule",
         [](const Standing& s) { return s.onTimeCompleted >= 10; }},
        {"early_bird", "Early Bird", "Complete a task before 8 AM", "timing", "timer",
         [](const Standing& s) { return s.completedBefore8; }},
        {"lunch_break", "Lunch Break", "Complete a task between 12 PM and 1 PM", "timing", "restaurant",
         [](const Standing& s) { return s.completedAtNoon; }},
        {"night_owl", "Night Owl", "Complete a task after 10 PM", "timing", "star",
         [](const Standing& s) { return s.completedAfter22; }},
        {"first_goal", "Goal Getter", "Complete your first goal", "goals", "flag",
         [](const Standing& s) { return s.goalsCompleted >= 1; }},
        {"goals_5", "Ambitious", "Complete 5 goals", "goals", "trending_up",
         [](const Standing& s) { return s.goalsCompleted >= 5; }},
        {"top_level", "Crowned", "Reach the highest level", "levels", "crown",
         [](const Standing& s) { return s.level >= 8; }},
    };
    return table;
}

} // namespace orvane

namespace {

// The award's writes inside the completion's transaction, or on their own: a failure takes back only them, never
// the completion they reward (an inner Transaction's failure would roll back the whole).
class AwardSavepoint {
public:
    // Inside an open transaction this marks a point to return to; with none open, SQLite starts
    // one here, and the release commits it.
    explicit AwardSavepoint(Database& db)
        : m_db(db) {
        m_db.exec("SAVEPOINT orvane_award");
    }
    // Runs the rollback whenever the scope is left without release, which includes an exception
    // from any write or query after construction.
    ~AwardSavepoint() {
        if (m_released)
            return;
        try {
            // ROLLBACK TO undoes the writes but leaves the savepoint open, so the RELEASE after it
            // is needed to remove it.
            m_db.exec("ROLLBACK TO orvane_award");
            m_db.exec("RELEASE orvane_award");
        } catch (const std::exception& e) {
            // Logged, not rethrown: an exception leaving a destructor would end the program.
            logLine(std::string("gamification: award not taken back: ") + e.what());
        }
    }
    AwardSavepoint(const AwardSavepoint&) = delete;
    AwardSavepoint& operator=(const AwardSavepoint&) = delete;
    void release() {
        m_db.exec("RELEASE orvane_award");
        // Set only after the RELEASE succeeded; if that throws, the destructor still rolls back.
        m_released = true;
    }

private:
    Database& m_db;
    bool m_released = false;
};

// Without a time, "earned" is false and "earned_at" is null, so both always agree.
Json achievementWire(const orvane::AchievementRule& rule, std::optional<std::int64_t> earnedAt) {
    return Json{{"key", rule.key},
                {"name", rule.name},
                {"description", rule.description},
                {"category", rule.category},
                {"icon", rule.icon},
                {"earned", earnedAt.has_value()},
                {"earned_at", earnedAt ? Json(isoTimestamp(*earnedAt)) : Json()}};
}

} // namespace

// SUM over no rows is NULL, which COALESCE turns into 0 for a user without awards. Since award
// calls this while holding the database lock, the same thread must be able to take that lock
// twice.
std::int64_t Gamification::totalXp(const std::string& userId) {
    auto guard = m_ctx.db.lock();
    auto st = m_ctx.db.prepare("SELECT COALESCE(SUM(xp), 0) FROM xp_ledger WHERE user_id = ?");
    st.bind(1, userId);
    return st.step() ? st.integer(0) : 0;
}

// Tries to store each achievement the standing meets and returns only those stored by this call.
// Both callers hold the database lock and an open AwardSavepoint, so a failure halfway leaves none
// of them behind.
Json Gamification::earnNew(const std::string& userId, const orvane::Standing& standing) {
    const std::int64_t now = m_ctx.clock.nowMillis();
    auto insert = m_ctx.db.prepare(
        "INSERT OR IGNORE INTO achievements_earned (user_id, achievement_key, earned_at) VALUES (?, ?, ?)");
    Json earned = Json::array();
    for (const auto& rule : orvane::achievements()) {
        if (!rule.earned(standing))
            continue;
        // One prepared statement serves all rules; reset makes it ready to run again.
        insert.reset().bind(1, userId).bind(2, rule.key).bind(3, now).run();
        // An ignored insert changes no row, so an achievement already held is not announced twice.
        // The count belongs to the latest write, so it must be read before another one runs.
        if (m_ctx.db.changes() > 0)
            earned.push_back(achievementWire(rule, now));
    }
    return earned;
}

// With applied false no XP is written and "xp_earned" is 0, but achievements are still checked and
// the full answer is built. The same holds for a repeated key, except that its insert is tried and
// ignored.
Json Gamification::award(const std::string& userId, const std::string& key, const char* source, std::int64_t xp,
                         bool applied) {
    // Task and goal marks are counted from these facts, so a completion they do not yet contain
    // cannot earn one in this call.
    const auto facts = m_ctx.activity.factsOf(userId);
    auto guard = m_ctx.db.lock();
    // Read before the insert, since it is also the base for "leveled_up": from 95 XP, an award of
    // 10 gives 105, which moves level 1 to level 2.
    const std::int64_t before = totalXp(userId);
    AwardSavepoint savepoint(m_ctx.db);
    std::int64_t earned = 0;
    if (applied) {
        m_ctx.db
            .prepare(
                "INSERT OR IGNORE INTO xp_ledger (user_id, award_key, source, xp, earned_at) VALUES (?, ?, ?, ?, ?)")
            .bind(1, userId)
            .bind(2, key)
            .bind(3, source)
            .bind(4, xp)
            .bind(5, m_ctx.clock.nowMillis())
            .run();
        // A key already in the ledger earned its points the first time.
        if (m_ctx.db.changes() > 0)
            earned = xp;
    }
    // Adding is enough, without a second query, because the lock has been held since the first
    // total was read.
    const std::int64_t total = before + earned;
    const orvane::Level& level = orvane::levelFor(total);
    Json answer{{"xp_earned", earned},
                {"total_xp", total},
                {"level", level.number},
                {"level_name", level.name},
                {"leveled_up", level.number > orvane::levelFor(before).number},
                {"new_achievements", earnNew(userId, orvane::standingOf(*facts, total))}};
    // earnNew wrote its rows while the answer was being built, so the release has to come after
    // it. Any earlier exception takes back the XP and the achievements together.
    savepoint.release();
    return answer;
}

// A task without a due date gets the base XP alone; one finished on time gets the bonus on top.
// The "task:" prefix keeps its ledger key apart from a goal's with the same id.
Json Gamification::awardTaskCompletion(const std::string& userId, const TaskCompletion& completion, bool applied) {
    std::int64_t xp = orvane::kTaskXp;
    if (completion.dueMillis) {
        // Finishing at exactly the due instant is still on time.
        bool onTime = completion.completedMillis <= *completion.dueMillis;
        if (!completion.dueHasTime) {
            // An all-day task is on time until its day ends in the user's zone.
            const TimeZone zone = m_ctx.activity.zoneOf(userId);
            // Seconds become a local day number, rounded down also before 1970. For example,
            // 171000 s is 23:30 UTC on day 1: at UTC+2 it is 178200 s, day 2, too late for a task
            // due on day 1, while at UTC-5 it is 153000 s, still day 1.
            const std::int64_t localDay = floorDiv(zone.toLocal(floorDiv(completion.completedMillis, 1000)), 86'400);
            onTime = localDay <= dayOfMillis(*completion.dueMillis);
        }
        if (onTime)
            xp += orvane::kOnTimeBonusXp;
    }
    return award(userId, "task:" + completion.awardKey, "task", xp, applied);
}

// Goals earn a fixed amount, whatever their due date. The goal's id is the key, so completing the
// same goal again earns no more XP.
Json Gamification::awardGoalCompletion(const std::string& userId, const std::string& goalId, bool applied) {
    return award(userId, "goal:" + goalId, "goal", orvane::kGoalXp, applied);
}

// Turns a failed award into JSON null, so the caller can still answer the completion. By the time
// the exception is caught here, the savepoint inside award has already been unwound.
Json Gamification::awardOrNull(const std::function<Json()>& makeAward) {
    try {
        return makeAward();
    } catch (const std::exception& e) {
        logLine(std::string("gamification: award failed, answered without one: ") + e.what());
        return nullptr;
    }
}

// Works out the standing first, stores what it newly earns, then reads the stored times back, so
// the list includes achievements reached just now. The lock of the inner block is let go before
// the JSON is built.
Json Gamification::progress(const std::string& userId) {
    const std::int64_t total = totalXp(userId);
    const auto facts = m_ctx.activity.factsOf(userId);
    const orvane::Standing standing = orvane::standingOf(*facts, total);
    std::map<std::string, std::int64_t> earnedAt;
    {
        auto guard = m_ctx.db.lock();
        // Records that reached a mark without a rewarded action (an import) earn it when the standing is read.
        AwardSavepoint savepoint(m_ctx.db);
        // The list of new achievements is dropped here: they appear as earned in the answer,
        // without being marked as new.
        earnNew(userId, standing);
        savepoint.release();
        auto st = m_ctx.db.prepare("SELECT achievement_key, earned_at FROM achievements_earned WHERE user_id = ?");
        st.bind(1, userId);
        while (st.step())
            earnedAt.emplace(st.text(0), st.integer(1));
    }
    Json list = Json::array();
    std::int64_t earnedCount = 0;
    // Goes through the rules, not the stored rows, so a stored key that no longer has a rule is
    // neither listed nor counted.
    for (const auto& rule : orvane::achievements()) {
        const auto it = earnedAt.find(rule.key);
        if (it != earnedAt.end())
            ++earnedCount;
        list.push_back(achievementWire(rule, it == earnedAt.end() ? std::nullopt : std::optional(it->second)));
    }
    const orvane::Level& level = orvane::levelFor(total);
    const auto& table = orvane::levels();
    // Numbers start at 1 and indexes at 0, so table[level.number] is the next level. With 600 XP,
    // level 4 starts at 500, progress is 100 and table[4] gives 1000. The top level has no next
    // row, so its value is null.
    const bool top = level.number == static_cast<int>(table.size());
    // The day in the user's own zone, so that the current streak is measured against their
    // calendar and not the server's.
    const std::int64_t today = facts->local(m_ctx.clock.nowMillis()).day;
    std::int64_t due = 0, onTime = 0;
    // The rate covers completed tasks that had a due date; open tasks do not lower it, even when
    // overdue. Three on time out of four give 0.75, and with none to count the rate is 0.0, which
    // avoids dividing by zero.
    for (const TaskFact& task : facts->tasks)
        if (task.completed.present() && task.hasDue) {
            ++due;
            onTime += task.onTime ? 1 : 0;
        }
    return Json{{"total_xp", total},
                {"level", level.number},
                {"level_name", level.name},
                {"xp_for_current_level", level.threshold},
                {"xp_for_next_level", top ? Json() : Json(table[static_cast<std::size_t>(level.number)].threshold)},
                {"xp_progress_in_level", total - level.threshold},
                {"achievements", std::move(list)},
                {"stats",
                 {{"current_streak", currentCompletionStreak(*facts, today)},
                  {"tasks_completed", standing.tasksCompleted},
                  {"on_time_rate", due > 0 ? static_cast<double>(onTime) / static_cast<double>(due) : 0.0},
                  {"achievements_earned", earnedCount},
                  {"achievements_total", static_cast<std::int64_t>(orvane::achievements().size())}}}};
}

} // namespace korvella::server
