/*
 * Describes the analytics answers as field lists, each entry giving a member's type, name, JSON
 * key, reading mode and initial value, and passes every list to KORVELLA_RECORD to declare the
 * type. Small records for points and summaries come before the answers that hold them, directly or
 * in lists. The source file passes the same lists to KORVELLA_RECORD_DEFINE, so a new key is added
 * in one place. The range enum at the end serves the requests instead: it supplies the query word
 * and the number of history days.
 */
#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"
#include "data/models/enum_traits.h"
#include "data/models/pinned_filter.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace korvella {

// The answers of the analytics endpoints, read strictly: a missing, null or mistyped required member anywhere
// (one list element included) fails the whole answer. Integers are truncated toward zero. Periods are the
// `DateRange` of saved filters (pinned_filter.h), which has the same shape.

#define KORVELLA_TASK_STATS_FIELDS(F)                                                                                  \
    F(qint64, created, "created", Required, = 0)                                                                       \
    F(qint64, completed, "completed", Required, = 0)                                                                   \
    F(double, completionRate, "completion_rate", Required, = 0.0)                                                      \
    F(double, onTimeRate, "on_time_rate", Required, = 0.0)                                                             \
    F(double, avgPerDay, "avg_per_day", Required, = 0.0)

// The zeros are starting values for a record built in code and do not make a key optional. An
// object with "created": 10 and "completed": 4 but no "on_time_rate" is refused, not read with a
// rate of 0.
KORVELLA_RECORD(TaskStats, KORVELLA_TASK_STATS_FIELDS);

// A period without notes must still send both counts as 0, since leaving a key out is an error and
// not a zero.
#define KORVELLA_NOTE_STATS_FIELDS(F)                                                                                  \
    F(qint64, created, "created", Required, = 0)                                                                       \
    F(qint64, updated, "updated", Required, = 0)

// Has to stay above AnalyticsStats, which holds a NoteStats by value and so needs the complete
// type.
KORVELLA_RECORD(NoteStats, KORVELLA_NOTE_STATS_FIELDS);

// A count sent as 12.7 is kept as 12, and no entry here sets a lower or upper bound.
#define KORVELLA_ENGAGEMENT_STATS_FIELDS(F)                                                                            \
    F(qint64, activeDays, "active_days", Required, = 0)                                                                \
    F(qint64, pagesViewed, "pages_viewed", Required, = 0)                                                              \
    F(qint64, aiMessagesSent, "ai_messages_sent", Required, = 0)

// Held by value in AnalyticsStats as well, so it is declared before that record.
KORVELLA_RECORD(EngagementStats, KORVELLA_ENGAGEMENT_STATS_FIELDS);

// The last argument is empty for the nested records, so they start from their own members' initial
// values. Because each of the four is Required, one bad rate inside "tasks" also costs the caller
// the notes and engagement figures of that answer.
#define KORVELLA_ANALYTICS_STATS_FIELDS(F)                                                                             \
    F(DateRange, period, "period", Required, )                                                                         \
    F(TaskStats, tasks, "tasks", Required, )                                                                           \
    F(NoteStats, notes, "notes", Required, )                                                                           \
    F(EngagementStats, engagement, "engagement", Required, )

// The answer of "/analytics/stats" for one range.
KORVELLA_RECORD(AnalyticsStats, KORVELLA_ANALYTICS_STATS_FIELDS);

// Only the date may be null. The two counts must be present even for a user without any activity,
// where they would be 0 and 0.
#define KORVELLA_STREAK_INFO_FIELDS(F)                                                                                 \
    F(qint64, current, "current", Required, = 0)                                                                       \
    F(qint64, longest, "longest", Required, = 0)                                                                       \
    F(std::optional<DateTime>, lastActivity, "last_activity", Nullable, )

// The list states no relation between the two counts, so code that draws `current` as a share of
// `longest` must handle a `longest` of 0 itself.
KORVELLA_RECORD(StreakInfo, KORVELLA_STREAK_INFO_FIELDS);

// The date and the count of the best day are read independently of each other. Test the date
// itself before showing the pair: a count above 0 does not prove that a date came with it.
#define KORVELLA_STREAKS_DATA_FIELDS(F)                                                                                \
    F(StreakInfo, dailyCompletion, "daily_completion", Required, )                                                     \
    F(std::optional<DateTime>, bestDayDate, "best_day_date", Nullable, )                                               \
    F(qint64, bestDayCount, "best_day_count", Defaulted, = 0)

// The answer of "/analytics/streaks"; a missing or null "best_day_count" reads as 0.
KORVELLA_RECORD(StreaksData, KORVELLA_STREAKS_DATA_FIELDS);

// A day on which nothing happened still needs both counts, as in "created": 0 and "completed": 0.
// A point that has only its date makes the whole history fail.
#define KORVELLA_TASK_HISTORY_POINT_FIELDS(F)                                                                          \
    F(DateTime, date, "date", Required, )                                                                              \
    F(qint64, created, "created", Required, = 0)                                                                       \
    F(qint64, completed, "completed", Required, = 0)

// Comes before TaskHistoryData, whose list holds these points by value.
KORVELLA_RECORD(TaskHistoryPoint, KORVELLA_TASK_HISTORY_POINT_FIELDS);

// The points sit under a "data" key and not at the top level of the answer. An empty list there is
// a valid history with no points, whereas a null or missing list is an error.
#define KORVELLA_TASK_HISTORY_DATA_FIELDS(F) F(QList<TaskHistoryPoint>, data, "data", Required, )

// The answer of "/analytics/history/tasks": one point per day, in the server's order.
KORVELLA_RECORD(TaskHistoryData, KORVELLA_TASK_HISTORY_DATA_FIELDS);

// The entry for the hour carries no range, so code that uses it as an index into 24 slots must
// check it first.
#define KORVELLA_HOURLY_DATA_POINT_FIELDS(F)                                                                           \
    F(qint64, hour, "hour", Required, = 0)                                                                             \
    F(qint64, tasksCompleted, "tasks_completed", Required, = 0)                                                        \
    F(qint64, tasksCreated, "tasks_created", Required, = 0)

// A point names its own hour, so look it up by `hour` and not by its place in the list; nothing
// here requires 24 points or a sorted order.
KORVELLA_RECORD(HourlyDataPoint, KORVELLA_HOURLY_DATA_POINT_FIELDS);

// The number arrives together with its name. Showing `dayName` avoids having to assume which
// weekday the numbering starts with, which this list does not fix.
#define KORVELLA_DAY_OF_WEEK_DATA_POINT_FIELDS(F)                                                                      \
    F(qint64, dayOfWeek, "day_of_week", Required, = 0)                                                                 \
    F(QString, dayName, "day_name", Required, )                                                                        \
    F(qint64, tasksCompleted, "tasks_completed", Required, = 0)                                                        \
    F(qint64, tasksCreated, "tasks_created", Required, = 0)

// As with the hourly points, the day is found by its member and not by its position, because the
// list may be short or in another order.
KORVELLA_RECORD(DayOfWeekDataPoint, KORVELLA_DAY_OF_WEEK_DATA_POINT_FIELDS);

// The three conclusions at the end may be null while both lists are still required. Test the
// optionals for presence and not for a nonzero value: a most productive hour of 0 is a real
// answer, different from having none.
#define KORVELLA_TIME_PATTERNS_DATA_FIELDS(F)                                                                          \
    F(DateRange, period, "period", Required, )                                                                         \
    F(QList<HourlyDataPoint>, hourly, "hourly", Required, )                                                            \
    F(QList<DayOfWeekDataPoint>, daily, "daily", Required, )                                                           \
    F(std::optional<qint64>, mostProductiveHour, "most_productive_hour", Nullable, )                                   \
    F(std::optional<qint64>, mostProductiveDay, "most_productive_day", Nullable, )                                     \
    F(std::optional<QString>, peakProductivityWindow, "peak_productivity_window", Nullable, )

// The answer of "/analytics/time-patterns"; its most productive hour and day are numbers.
KORVELLA_RECORD(TimePatternsData, KORVELLA_TIME_PATTERNS_DATA_FIELDS);

// `isNeglected` is read as sent and not worked out from `daysSinceActivity`, so no threshold is
// kept here. The date of the last activity may be null, yet the number of days is still required,
// so a project without a date must send some number.
#define KORVELLA_PROJECT_ANALYTICS_SUMMARY_FIELDS(F)                                                                   \
    F(QString, projectId, "project_id", Required, )                                                                    \
    F(QString, projectName, "project_name", Required, )                                                                \
    F(qint64, tasksCreated, "tasks_created", Required, = 0)                                                            \
    F(qint64, tasksCompleted, "tasks_completed", Required, = 0)                                                        \
    F(double, completionRate, "completion_rate", Required, = 0.0)                                                      \
    F(qint64, notesCount, "notes_count", Required, = 0)                                                                \
    F(std::optional<DateTime>, lastActivityDate, "last_activity_date", Nullable, )                                     \
    F(bool, isNeglected, "is_neglected", Required, = false)                                                            \
    F(qint64, daysSinceActivity, "days_since_activity", Required, = 0)

// This one type serves three lists of the projects answer, so a key made Required here is demanded
// in all three of them.
KORVELLA_RECORD(ProjectAnalyticsSummary, KORVELLA_PROJECT_ANALYTICS_SUMMARY_FIELDS);

// The three lists hold separate values, and a project may appear in more than one; match entries
// by `projectId`. The totals are read from their own keys and not counted from the lists, so they
// need not equal a list's length.
#define KORVELLA_PROJECTS_ANALYTICS_DATA_FIELDS(F)                                                                     \
    F(DateRange, period, "period", Required, )                                                                         \
    F(QList<ProjectAnalyticsSummary>, projects, "projects", Required, )                                                \
    F(QList<ProjectAnalyticsSummary>, topByCompletions, "top_by_completions", Required, )                              \
    F(QList<ProjectAnalyticsSummary>, neglectedProjects, "neglected_projects", Required, )                             \
    F(qint64, totalProjects, "total_projects", Required, = 0)                                                          \
    F(qint64, activeProjects, "active_projects", Required, = 0)

// The answer of "/analytics/projects".
KORVELLA_RECORD(ProjectsAnalyticsData, KORVELLA_PROJECTS_ANALYTICS_DATA_FIELDS);

// Completed tasks stand before created ones here, the reverse of the order in the project list.
// Refer to the members by name and do not carry a positional habit over from one record to the
// other.
#define KORVELLA_AREA_ANALYTICS_SUMMARY_FIELDS(F)                                                                      \
    F(QString, areaId, "area_id", Required, )                                                                          \
    F(QString, areaName, "area_name", Required, )                                                                      \
    F(std::optional<QString>, areaColor, "area_color", Nullable, )                                                     \
    F(std::optional<QString>, areaIcon, "area_icon", Nullable, )                                                       \
    F(qint64, tasksCompleted, "tasks_completed", Required, = 0)                                                        \
    F(qint64, tasksCreated, "tasks_created", Required, = 0)                                                            \
    F(qint64, projectsCount, "projects_count", Required, = 0)                                                          \
    F(std::optional<DateTime>, lastActivityDate, "last_activity_date", Nullable, )                                     \
    F(qint64, daysSinceActivity, "days_since_activity", Required, = 0)

// One area's figures; colour and icon as areas store them.
KORVELLA_RECORD(AreaAnalyticsSummary, KORVELLA_AREA_ANALYTICS_SUMMARY_FIELDS);

// Unlike the projects answer, this has a single list and a single total. The total comes from its
// own key, so use the list's own size when walking the areas.
#define KORVELLA_AREAS_ANALYTICS_DATA_FIELDS(F)                                                                        \
    F(DateRange, period, "period", Required, )                                                                         \
    F(QList<AreaAnalyticsSummary>, areas, "areas", Required, )                                                         \
    F(qint64, totalAreas, "total_areas", Required, = 0)

// The answer of "/analytics/areas".
KORVELLA_RECORD(AreasAnalyticsData, KORVELLA_AREAS_ANALYTICS_DATA_FIELDS);

// A separate record is needed because ProjectAnalyticsSummary also requires keys such as
// "tasks_created" and "is_neglected". Reading an entry that has only these three keys with that
// type would fail the yearly answer.
#define KORVELLA_TOP_PROJECT_SUMMARY_FIELDS(F)                                                                         \
    F(QString, projectId, "project_id", Required, )                                                                    \
    F(QString, projectName, "project_name", Required, )                                                                \
    F(qint64, tasksCompleted, "tasks_completed", Required, = 0)

// Declared ahead of YearlySummaryData, which keeps a list of these.
KORVELLA_RECORD(TopProjectSummary, KORVELLA_TOP_PROJECT_SUMMARY_FIELDS);

// The hour and day share their names and keys with TimePatternsData but differ in type, so values
// cannot be passed between the two records unconverted. The rate needs multiplying by 100 for
// display: 0.85 is 85 percent. "computed_at" is Required, so a summary that does not say when it
// was made is refused.
#define KORVELLA_YEARLY_SUMMARY_DATA_FIELDS(F)                                                                         \
    F(qint64, year, "year", Required, = 0)                                                                             \
    F(qint64, totalTasksCompleted, "total_tasks_completed", Required, = 0)                                             \
    F(qint64, totalTasksCreated, "total_tasks_created", Required, = 0)                                                 \
    F(qint64, totalNotesCreated, "total_notes_created", Required, = 0)                                                 \
    F(double, completionRate, "completion_rate", Required, = 0.0)                                                      \
    F(double, onTimeRate, "on_time_rate", Required, = 0.0)                                                             \
    F(std::optional<QString>, bestMonth, "best_month", Nullable, )                                                     \
    F(std::optional<QString>, bestDay, "best_day", Nullable, )                                                         \
    F(std::optional<QString>, mostProductiveHour, "most_productive_hour", Nullable, )                                  \
    F(std::optional<QString>, mostProductiveDay, "most_productive_day", Nullable, )                                    \
    F(qint64, longestCompletionStreak, "longest_completion_streak", Required, = 0)                                     \
    F(qint64, longestLoginStreak, "longest_login_streak", Required, = 0)                                               \
    F(QList<TopProjectSummary>, topProjects, "top_projects", Required, )                                               \
    F(qint64, totalActiveDays, "total_active_days", Required, = 0)                                                     \
    F(qint64, totalAiInteractions, "total_ai_interactions", Required, = 0)                                             \
    F(DateTime, computedAt, "computed_at", Required, )

// The answer of "/analytics/yearly-summary" for a year with records; its most productive hour and day
// are texts, and `completionRate` is a fraction from 0 to 1.
KORVELLA_RECORD(YearlySummaryData, KORVELLA_YEARLY_SUMMARY_DATA_FIELDS);

// The time range the statistics screen shows; its text form is "StatsRange.week".
enum class StatsRange { week, month, year, all };
// The specialization must be visible before any code uses the traits of this enum, so it directly
// follows the enum.
template <> struct EnumTraits<StatsRange> {
    static constexpr std::string_view typeName = "StatsRange";
    // Entries stand in enumerator order, from week to all. The size is written out, so a fifth
    // range means changing the 4 and adding a word in both arrays.
    static constexpr std::array<std::string_view, 4> names{"week", "month", "year", "all"};
    // Kept apart from the names although the words are equal here; other enums differ, as
    // `alwaysAllow` and "always_allow" do. Renaming an enumerator must leave these words alone,
    // because they are what the query sends.
    static constexpr std::array<std::string_view, 4> wire{"week", "month", "year", "all"};
};

// The query word sent as "range": "week", "month", "year", "all".
QString statsRangeQueryWord(StatsRange range);
// The days of task history asked for: 7, 30, 365, and 365 for all time too.
int statsRangeHistoryDays(StatsRange range);

} // namespace korvella
