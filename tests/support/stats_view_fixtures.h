/*
 * Turns a few call arguments into the JSON shape of a server answer and parses it with the model's
 * own fromJson, so the records take the parsing path and the key names here must match what those
 * parsers read. Keys a caller can't set get fixed fillers such as 0, 0.5 or null. Summary values
 * are mostly passed in rather than computed from the rows, which lets a test build combinations
 * that don't add up. The spec structs carry the rows of the list builders, and the samples at the
 * end supply ready rows for patterns(). Nothing is kept between calls.
 */
#pragma once

// Records of the statistics screen built from the server's JSON, for the view tests and the gallery.

#include "core/json/json.h"
#include "core/time/date.h"
#include "data/models/analytics.h"
#include "data/models/gamification.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace korvella::test::statsView {

// Monday to Sunday, both ends included. The range is constant, so it doesn't follow the rows or
// dates a caller passes to the builder that embeds it.
inline Json periodJson() {
    return Json{{"start", "2026-03-02T00:00:00Z"}, {"end", "2026-03-08T23:59:59Z"}};
}

// Tests whether a value is present, not whether it is non-zero: 0 is sent as the number 0, and
// only nullopt becomes null. The key stays in the object either way.
inline Json optionalJson(const std::optional<qint64>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// `completed` comes before `created`, the reverse of the JSON below, and both are qint64, so
// swapped arguments still compile. The rates don't follow the counts: 9 completed of 10 created
// still reports a completion_rate of 0.5.
inline AnalyticsStats stats(qint64 completed, qint64 created, qint64 activeDays, double avgPerDay) {
    const Json j{{"period", periodJson()},
                 {"tasks",
                  {{"created", created},
                   {"completed", completed},
                   {"completion_rate", 0.5},
                   {"on_time_rate", 0.5},
                   {"avg_per_day", avgPerDay}}},
                 {"notes", {{"created", 0}, {"updated", 0}}},
                 {"engagement", {{"active_days", activeDays}, {"pages_viewed", 0}, {"ai_messages_sent", 0}}}};
    return AnalyticsStats::fromJson(j);
}

// The best day and its count are independent: giving only `bestDay` sends that date with a count
// of 0.
inline StreaksData streaks(qint64 current, qint64 longest, std::optional<QString> bestDay = std::nullopt,
                           qint64 bestCount = 0) {
    Json j{{"daily_completion", {{"current", current}, {"longest", longest}, {"last_activity", nullptr}}},
           {"best_day_date", bestDay ? Json(bestDay->toStdString()) : Json(nullptr)},
           {"best_day_count", bestCount}};
    return StreaksData::fromJson(j);
}

// `n` daily points ending on `last`, the counts of day i (0 the first) from `counts`.
inline TaskHistoryData history(Date last, int n, const std::function<std::pair<int, int>(int)>& counts) {
    Json data = Json::array();
    for (int i = 0; i < n; ++i) {
        // Counts back from `last` so the points run oldest first: with n = 3 and `last` on 8
        // March, i = 0 gives 6 March and i = 2 gives 8 March. With n of 0 or less the loop is
        // skipped and the list stays empty.
        const Date day = last.addDays(i - (n - 1));
        const auto [created, completed] = counts(i);
        data.push_back({{"date", (day.toString() + QStringLiteral("T00:00:00Z")).toStdString()},
                        {"created", created},
                        {"completed", completed}});
    }
    return TaskHistoryData::fromJson(Json{{"data", data}});
}

struct HourCount {
    int hour;
    int completed;
};
struct DayCount {
    int day;
    const char* name;
    int completed;
};

// The best hour, best day and peak window are sent as given, never worked out from the rows, so a
// test decides ties and may name an hour that has no row. Hours or days left out of the lists are
// not filled in.
inline TimePatternsData patterns(QList<HourCount> hours, QList<DayCount> days, std::optional<qint64> bestHour,
                                 std::optional<qint64> bestDay, std::optional<QString> peak = std::nullopt) {
    Json hourly = Json::array();
    for (const HourCount& h : hours)
        hourly.push_back({{"hour", h.hour}, {"tasks_completed", h.completed}, {"tasks_created", 0}});
    Json daily = Json::array();
    for (const DayCount& d : days)
        daily.push_back(
            {{"day_of_week", d.day}, {"day_name", d.name}, {"tasks_completed", d.completed}, {"tasks_created", 0}});
    const Json j{{"period", periodJson()},
                 {"hourly", hourly},
                 {"daily", daily},
                 {"most_productive_hour", optionalJson(bestHour)},
                 {"most_productive_day", optionalJson(bestDay)},
                 {"peak_productivity_window", peak ? Json(peak->toStdString()) : Json(nullptr)}};
    return TimePatternsData::fromJson(j);
}

// `neglected` is not derived from `idleDays`: a project idle for 30 days counts as neglected only
// if the flag is set too.
struct ProjectSpec {
    const char* name;
    int created;
    int completed;
    bool neglected = false;
    int idleDays = 0;
};

// `index` makes the id, so 0 gives "p0"; it has to be unique within a list for the ids to differ.
// The completion rate stays 0.0 whatever the counts are.
inline Json projectJson(const ProjectSpec& p, int index) {
    return Json{{"project_id", "p" + std::to_string(index)},
                {"project_name", p.name},
                {"tasks_created", p.created},
                {"tasks_completed", p.completed},
                {"completion_rate", 0.0},
                {"notes_count", 0},
                {"last_activity_date", nullptr},
                {"is_neglected", p.neglected},
                {"days_since_activity", p.idleDays}};
}

// A negative `total` or `active` means the number of specs, while 0 is kept as a real zero: three
// specs with `active` = 0 report 3 in total and 0 active. The default for `active` counts
// neglected projects as well.
inline ProjectsAnalyticsData projects(QList<ProjectSpec> specs, qint64 total = -1, qint64 active = -1) {
    Json list = Json::array();
    Json neglected = Json::array();
    for (int i = 0; i < specs.size(); ++i) {
        list.push_back(projectJson(specs[i], i));
        // Reuses index i, so a neglected project carries the same id here as in the full list.
        if (specs[i].neglected)
            neglected.push_back(projectJson(specs[i], i));
    }
    const Json j{{"period", periodJson()},
                 {"projects", list},
                 {"top_by_completions", Json::array()},
                 {"neglected_projects", neglected},
                 {"total_projects", total < 0 ? qint64(specs.size()) : total},
                 {"active_projects", active < 0 ? qint64(specs.size()) : active}};
    return ProjectsAnalyticsData::fromJson(j);
}

// `completed` precedes `created` here, the other way round from ProjectSpec; both are ints, so a
// row copied between the two would swap its counts silently.
struct AreaSpec {
    const char* name;
    std::optional<const char*> color;
    int completed;
    int created;
    int projects = 0;
};

inline AreasAnalyticsData areas(QList<AreaSpec> specs) {
    Json list = Json::array();
    for (int i = 0; i < specs.size(); ++i) {
        const AreaSpec& a = specs[i];
        list.push_back({{"area_id", "a" + std::to_string(i)},
                        {"area_name", a.name},
                        {"area_color", a.color ? Json(*a.color) : Json(nullptr)},
                        {"area_icon", nullptr},
                        {"tasks_completed", a.completed},
                        {"tasks_created", a.created},
                        {"projects_count", a.projects},
                        {"last_activity_date", nullptr},
                        {"days_since_activity", 0}});
    }
    return AreasAnalyticsData::fromJson(Json{{"period", periodJson()}, {"areas", list}, {"total_areas", specs.size()}});
}

// `earned` and `earnedAt` are set separately, so an earned achievement without a date is possible
// and sends a null earned_at.
struct AchievementSpec {
    const char* name;
    bool earned;
    const char* icon = "star";
    std::optional<const char*> earnedAt = std::nullopt;
    const char* description = "Complete your first task";
};

// The key is built from the name ("First" gives "key_First"), so two specs with the same name
// share a key.
inline Achievement achievement(const AchievementSpec& a) {
    return Achievement::fromJson(Json{{"key", std::string("key_") + a.name},
                                      {"name", a.name},
                                      {"description", a.description},
                                      {"category", "tasks"},
                                      {"icon", a.icon},
                                      {"earned", a.earned},
                                      {"earned_at", a.earnedAt ? Json(*a.earnedAt) : Json(nullptr)}});
}

// `inLevel` is sent as passed: a `totalXp` of 150 over a `currentLevelXp` of 100 doesn't make it
// 50 by itself. A nullopt `nextLevelXp` is sent as null. In the stats block, achievements_total
// follows the list size, but achievements_earned stays 0 even when specs are earned.
inline GamificationProgress progress(qint64 totalXp, qint64 level, const char* levelName, qint64 currentLevelXp,
                                     std::optional<qint64> nextLevelXp, qint64 inLevel,
                                     QList<AchievementSpec> achievements = {}) {
    Json list = Json::array();
    // Goes through the Achievement model and back to JSON, so these entries depend on its toJson
    // as well as its fromJson.
    for (const AchievementSpec& a : achievements)
        list.push_back(achievement(a).toJson());
    const Json j{{"total_xp", totalXp},
                 {"level", level},
                 {"level_name", levelName},
                 {"xp_for_current_level", currentLevelXp},
                 {"xp_for_next_level", optionalJson(nextLevelXp)},
                 {"xp_progress_in_level", inLevel},
                 {"achievements", list},
                 {"stats",
                  {{"current_streak", 0},
                   {"tasks_completed", 0},
                   {"on_time_rate", 0.0},
                   {"achievements_earned", 0},
                   {"achievements_total", achievements.size()}}}};
    return GamificationProgress::fromJson(j);
}

// A week of work as the gallery and the screen tests show it.
inline QList<HourCount> sampleHours() {
    // Hours without work, such as 12, have no row, and 10 and 14 tie at 6, so the caller of
    // patterns() has to pick the best hour.
    return {{7, 1}, {8, 2}, {9, 4}, {10, 6}, {11, 3}, {13, 2}, {14, 6}, {15, 5}, {16, 2}, {20, 1}, {22, 1}};
}
// Day 0 is Sunday. Saturday keeps its row with a count of 0, unlike the empty hours above, and
// Tuesday is the clear peak at 12.
inline QList<DayCount> sampleDays() {
    return {{0, "Sunday", 1},   {1, "Monday", 9}, {2, "Tuesday", 12}, {3, "Wednesday", 7},
            {4, "Thursday", 8}, {5, "Friday", 4}, {6, "Saturday", 0}};
}

} // namespace korvella::test::statsView
