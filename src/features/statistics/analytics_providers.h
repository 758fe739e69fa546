#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/analytics.h"
#include "data/repositories/analytics_repository.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;

extern const Provider<std::shared_ptr<AnalyticsRepository>> analyticsRepositoryProvider;

// The range the statistics screen shows; `week` at each opening, since leaving the screen disposes it. Set with
// `container.read(selectedStatsRangeProvider.notifier()).setState(range)`; the same range again sends nothing.
extern const StateProvider<StatsRange> selectedStatsRangeProvider;

// The six answers of the statistics page, each for the selected range (the streaks for none). A range change
// runs the five range providers again; the streaks keep their value. Answers of an earlier range are dropped.
extern const FutureProvider<AnalyticsStats> analyticsStatsProvider;
extern const FutureProvider<StreaksData> streaksDataProvider;
extern const FutureProvider<TaskHistoryData> rangeTaskHistoryProvider;
extern const FutureProvider<TimePatternsData> timePatternsProvider;
extern const FutureProvider<ProjectsAnalyticsData> projectsAnalyticsProvider;
extern const FutureProvider<AreasAnalyticsData> areasAnalyticsProvider;

// Everything the statistics page shows at once; all six present.
struct AnalyticsPageData {
    AnalyticsStats stats;
    StreaksData streaks;
    TaskHistoryData taskHistory;
    TimePatternsData timePatterns;
    ProjectsAnalyticsData projects;
    AreasAnalyticsData areas;
    // An equal page notifies nobody (the state container compares values).
    friend bool operator==(const AnalyticsPageData&, const AnalyticsPageData&) = default;
};

// Waits for all six requests, which run together; fails with the first failure to occur, and only once all six
// have completed. Invalidating it after such a failure (the page's "Try again") fetches the failed sources again
// too; the sources that answered keep their answers.
extern const FutureProvider<AnalyticsPageData> analyticsPageDataProvider;

// The all-time stats of the activity card, "range" "all" whatever the statistics screen shows.
extern const FutureProvider<AnalyticsStats> allTimeStatsProvider;

// A year for yearlySummaryProvider: its text form is "(2025)", or "(null)" for no year.
struct SummaryYear {
    std::optional<int> year;
    SummaryYear(int y)
        : year(y) {}
    SummaryYear(std::optional<int> y = std::nullopt)
        : year(y) {}
    QString toString() const;
    friend bool operator==(const SummaryYear&, const SummaryYear&) = default;
};
std::size_t qHash(const SummaryYear& key, std::size_t seed = 0) noexcept;

// The year in review of one year (`yearlySummaryProvider(2025)`): none when the server has no summary for it (a
// null answer); an answer that is not an object (an array) fails with its read error. Invalidate the member to
// retry.
extern const ProviderFamily<FutureProvider<std::optional<YearlySummaryData>>, SummaryYear> yearlySummaryProvider;

} // namespace korvella
