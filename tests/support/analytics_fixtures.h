/*
 * Builds fixed JSON answers for tests that parse or show analytics, with no state between calls.
 * Small builders feed larger ones: one period is shared by the stats, time patterns, projects and
 * areas answers, and the project and area summaries fill the lists around them. Parameters change
 * single values, while rates, totals and dates beside them are mostly literals, so a test that
 * passes its own number should not expect the related ones to follow.
 */
#pragma once
// Complete analytics answers as the server sends them, one builder per endpoint.

#include "core/json/json.h"

#include <string>

namespace korvella::test {

// Monday to Sunday, with the end given as the last millisecond of the final day rather than the
// next midnight.
inline Json periodJson() {
    return Json{{"start", "2026-03-02T00:00:00.000Z"}, {"end", "2026-03-08T23:59:59.999Z"}};
}

// The default agrees with the literals: 12 of 20 is 0.6, and 12 over seven days is about 1.7.
// Another `completed` leaves both rates and the average as they are.
inline Json analyticsStatsJson(qint64 completed = 12) {
    return Json{{"period", periodJson()},
                {"tasks",
                 {{"created", 20},
                  {"completed", completed},
                  {"completion_rate", 0.6},
                  {"on_time_rate", 0.75},
                  {"avg_per_day", 1.7}}},
                {"notes", {{"created", 3}, {"updated", 5}}},
                {"engagement", {{"active_days", 6}, {"pages_viewed", 0}, {"ai_messages_sent", 2}}}};
}

// `longest` stays 9, so a `current` above 9 describes a streak longer than the longest one.
inline Json streaksJson(qint64 current = 4) {
    return Json{
        {"daily_completion", {{"current", current}, {"longest", 9}, {"last_activity", "2026-03-08T18:00:00.000Z"}}},
        {"best_day_date", "2026-03-04T00:00:00.000Z"},
        {"best_day_count", 7}};
}

inline Json taskHistoryJson(int days = 2) {
    Json points = Json::array();
    // The day is a single digit after a literal 0, hence the modulo: i = 8 gives 2026-03-09 and i
    // = 9 starts again at 2026-03-01. More than nine points therefore repeat dates. Zero or fewer
    // days give an empty array.
    for (int i = 0; i < days; ++i)
        points.push_back({{"date", "2026-03-0" + std::to_string(1 + i % 9) + "T00:00:00.000Z"},
                          {"created", i},
                          {"completed", 2 * i}});
    return Json{{"data", points}};
}

// The summary fields repeat the single hourly and daily entries, hour 9 and day 1 (Monday), so
// change them together.
inline Json timePatternsJson() {
    return Json{
        {"period", periodJson()},
        {"hourly", Json::array({{{"hour", 9}, {"tasks_completed", 4}, {"tasks_created", 2}}})},
        {"daily",
         Json::array({{{"day_of_week", 1}, {"day_name", "Monday"}, {"tasks_completed", 5}, {"tasks_created", 3}}})},
        {"most_productive_hour", 9},
        {"most_productive_day", 1},
        {"peak_productivity_window", "9 AM - 11 AM"}};
}

// Three of six tasks give the rate 0.5. `neglected` switches the flag and the day count (15 or 2),
// but the last activity date stays the same.
inline Json projectSummaryJson(const std::string& id, bool neglected = false) {
    return Json{{"project_id", id},
                {"project_name", "Project " + id},
                {"tasks_created", 6},
                {"tasks_completed", 3},
                {"completion_rate", 0.5},
                {"notes_count", 1},
                {"last_activity_date", "2026-03-01T10:00:00.000Z"},
                {"is_neglected", neglected},
                {"days_since_activity", neglected ? 15 : 2}};
}

// The counts are literals matching the lists: two projects, of which p2 is neglected, leaving one
// active. Adding a project means changing them by hand.
inline Json projectsAnalyticsJson() {
    return Json{{"period", periodJson()},
                {"projects", Json::array({projectSummaryJson("p1"), projectSummaryJson("p2", true)})},
                {"top_by_completions", Json::array({projectSummaryJson("p1")})},
                {"neglected_projects", Json::array({projectSummaryJson("p2", true)})},
                {"total_projects", 2},
                {"active_projects", 1}};
}

// The null activity date exercises the optional field, while the day count beside it is still a
// number.
inline Json areaSummaryJson(const std::string& id) {
    return Json{{"area_id", id},       {"area_name", "Area " + id},     {"area_color", "#4A90D9"},
                {"area_icon", "work"}, {"tasks_completed", 4},          {"tasks_created", 5},
                {"projects_count", 1}, {"last_activity_date", nullptr}, {"days_since_activity", 0}};
}

inline Json areasAnalyticsJson() {
    return Json{{"period", periodJson()}, {"areas", Json::array({areaSummaryJson("a1")})}, {"total_areas", 1}};
}

// `year` changes that one field; best_day and computed_at keep their dates. The hour is text here
// ("9 AM"), whereas the time patterns give a number.
inline Json yearlySummaryJson(qint64 year = 2025) {
    return Json{
        {"year", year},
        {"total_tasks_completed", 240},
        {"total_tasks_created", 300},
        {"total_notes_created", 40},
        {"completion_rate", 0.8},
        {"on_time_rate", 0.65},
        {"best_month", "March"},
        {"best_day", "2025-03-04"},
        {"most_productive_hour", "9 AM"},
        {"most_productive_day", "Tuesday"},
        {"longest_completion_streak", 12},
        {"longest_login_streak", 20},
        {"top_projects", Json::array({{{"project_id", "p1"}, {"project_name", "Launch"}, {"tasks_completed", 50}}})},
        {"total_active_days", 180},
        {"total_ai_interactions", 7},
        {"computed_at", "2026-01-01T00:00:00.000Z"}};
}

// The level's bounds stay at 1000 and 2000 whatever the total, so 1250 gives 250 within the level
// and 800 would give -200. Keep totals from 1000 up to 1999 for a consistent answer.
inline Json gamificationProgressJson(qint64 totalXp = 1250) {
    return Json{{"total_xp", totalXp},
                {"level", 3},
                {"level_name", "Climber"},
                {"xp_for_current_level", 1000},
                {"xp_for_next_level", 2000},
                {"xp_progress_in_level", totalXp - 1000},
                {"achievements", Json::array({{{"key", "first_task"},
                                               {"name", "First Step"},
                                               {"description", "Complete your first task"},
                                               {"category", "tasks"},
                                               {"icon", "star"},
                                               {"earned", true},
                                               {"earned_at", "2026-03-01T10:00:00.000Z"}}})},
                {"stats",
                 {{"current_streak", 2},
                  {"tasks_completed", 40},
                  {"on_time_rate", 0.5},
                  {"achievements_earned", 1},
                  {"achievements_total", 18}}}};
}

} // namespace korvella::test
