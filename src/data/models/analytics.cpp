/*
 * Defines the functions of the analytics records from the field lists in the header, and turns a
 * chosen range into its two request values. The range's wire word goes into the query, while its
 * day count sets how much task history is asked for.
 */
#include "data/models/analytics.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(TaskStats, KORVELLA_TASK_STATS_FIELDS);
KORVELLA_RECORD_DEFINE(NoteStats, KORVELLA_NOTE_STATS_FIELDS);
KORVELLA_RECORD_DEFINE(EngagementStats, KORVELLA_ENGAGEMENT_STATS_FIELDS);
KORVELLA_RECORD_DEFINE(AnalyticsStats, KORVELLA_ANALYTICS_STATS_FIELDS);
KORVELLA_RECORD_DEFINE(StreakInfo, KORVELLA_STREAK_INFO_FIELDS);
KORVELLA_RECORD_DEFINE(StreaksData, KORVELLA_STREAKS_DATA_FIELDS);
KORVELLA_RECORD_DEFINE(TaskHistoryPoint, KORVELLA_TASK_HISTORY_POINT_FIELDS);
KORVELLA_RECORD_DEFINE(TaskHistoryData, KORVELLA_TASK_HISTORY_DATA_FIELDS);
KORVELLA_RECORD_DEFINE(HourlyDataPoint, KORVELLA_HOURLY_DATA_POINT_FIELDS);
KORVELLA_RECORD_DEFINE(DayOfWeekDataPoint, KORVELLA_DAY_OF_WEEK_DATA_POINT_FIELDS);
KORVELLA_RECORD_DEFINE(TimePatternsData, KORVELLA_TIME_PATTERNS_DATA_FIELDS);
KORVELLA_RECORD_DEFINE(ProjectAnalyticsSummary, KORVELLA_PROJECT_ANALYTICS_SUMMARY_FIELDS);
KORVELLA_RECORD_DEFINE(ProjectsAnalyticsData, KORVELLA_PROJECTS_ANALYTICS_DATA_FIELDS);
KORVELLA_RECORD_DEFINE(AreaAnalyticsSummary, KORVELLA_AREA_ANALYTICS_SUMMARY_FIELDS);
KORVELLA_RECORD_DEFINE(AreasAnalyticsData, KORVELLA_AREAS_ANALYTICS_DATA_FIELDS);
KORVELLA_RECORD_DEFINE(TopProjectSummary, KORVELLA_TOP_PROJECT_SUMMARY_FIELDS);
KORVELLA_RECORD_DEFINE(YearlySummaryData, KORVELLA_YEARLY_SUMMARY_DATA_FIELDS);

// The view's length is passed on because a string_view need not end in a null character; the wire
// words are plain ASCII, so Latin-1 keeps them exact.
QString statsRangeQueryWord(StatsRange range) {
    const std::string_view word = toWire(range);
    return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
}

// Month is a flat 30 days whatever the calendar says. The switch has no default, so compilers can
// warn when a new enumerator is not handled.
int statsRangeHistoryDays(StatsRange range) {
    switch (range) {
    case StatsRange::week:
        return 7;
    case StatsRange::month:
        return 30;
    case StatsRange::year:
    case StatsRange::all:
        break;
    }
    return 365;
}

} // namespace korvella
