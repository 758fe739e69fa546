#pragma once

#include "core/async/cancel_token.h"
#include "data/models/analytics.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvella {

class ApiClient;

// The /analytics calls; nothing is cached. A transport or status failure arrives as its ApiError; an answer that
// is not an object, or does not read, throws its read error unchanged (never an ApiError).
class AnalyticsRepository {
public:
    explicit AnalyticsRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~AnalyticsRepository() = default;

    // GET /analytics/stats?range=<word>.
    virtual QCoro::Task<AnalyticsStats> getStats(StatsRange range, std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /analytics/streaks.
    virtual QCoro::Task<StreaksData> getStreaks(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /analytics/history/tasks?days=<days>.
    virtual QCoro::Task<TaskHistoryData> getTaskHistory(int days, std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /analytics/time-patterns?range=<word>.
    virtual QCoro::Task<TimePatternsData> getTimePatterns(StatsRange range,
                                                          std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /analytics/projects?range=<word>.
    virtual QCoro::Task<ProjectsAnalyticsData> getProjectsAnalytics(StatsRange range,
                                                                    std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /analytics/areas?range=<word>.
    virtual QCoro::Task<AreasAnalyticsData> getAreasAnalytics(StatsRange range,
                                                              std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /analytics/yearly-summary, with "year" when one is given; none for a null answer (a year without records).
    virtual QCoro::Task<std::optional<YearlySummaryData>>
    getYearlySummary(std::optional<int> year, std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
