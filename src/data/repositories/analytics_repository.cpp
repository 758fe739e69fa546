/*
 * Fetches analytics from the server and turns the JSON answers into typed models. A call builds
 * its path and query, getAnalyticsBody sends the GET and hands back the body, and readAnswerObject
 * reads that body as the model the method returns. Sending and reading are separate steps, so a
 * failed request throws before the reader runs. Nothing but the shared client pointer is kept
 * between calls, so a repeated call asks the server again.
 */
#include "data/repositories/analytics_repository.h"

#include "data/repositories/repository_calls.h"
#include "data/repositories/statistics_answers.h"

namespace korvella {
namespace {

using statistics_detail::readAnswerObject;

RequestQuery rangeQuery(StatsRange range) {
    return {{QStringLiteral("range"), statsRangeQueryWord(range)}};
}

// A free function that takes its arguments by value: the coroutine's frame owns them, so path,
// query and token stay valid whatever the caller does with its own. The std::nullopt below stands
// where other calls pass a JSON body; these GETs have none.
QCoro::Task<Json> getAnalyticsBody(std::shared_ptr<ApiClient> client, QString path, RequestQuery query,
                                   std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(std::move(client), QStringLiteral("GET"), std::move(path), std::move(query),
                                  std::nullopt, std::move(cancel));
    HttpResponse response = co_await sending;
    co_return std::move(response.data);
}

} // namespace

QCoro::Task<AnalyticsStats> AnalyticsRepository::getStats(StatsRange range, std::shared_ptr<CancelToken> cancel) {
    auto getting = getAnalyticsBody(m_client, QStringLiteral("/analytics/stats"), rangeQuery(range), std::move(cancel));
    const Json body = co_await getting;
    co_return readAnswerObject<AnalyticsStats>(body);
}

QCoro::Task<StreaksData> AnalyticsRepository::getStreaks(std::shared_ptr<CancelToken> cancel) {
    auto getting = getAnalyticsBody(m_client, QStringLiteral("/analytics/streaks"), {}, std::move(cancel));
    const Json body = co_await getting;
    co_return readAnswerObject<StreaksData>(body);
}

QCoro::Task<TaskHistoryData> AnalyticsRepository::getTaskHistory(int days, std::shared_ptr<CancelToken> cancel) {
    auto getting = getAnalyticsBody(m_client, QStringLiteral("/analytics/history/tasks"),
                                    {{QStringLiteral("days"), QString::number(days)}}, std::move(cancel));
    const Json body = co_await getting;
    co_return readAnswerObject<TaskHistoryData>(body);
}

QCoro::Task<TimePatternsData> AnalyticsRepository::getTimePatterns(StatsRange range,
                                                                   std::shared_ptr<CancelToken> cancel) {
    auto getting =
        getAnalyticsBody(m_client, QStringLiteral("/analytics/time-patterns"), rangeQuery(range), std::move(cancel));
    const Json body = co_await getting;
    co_return readAnswerObject<TimePatternsData>(body);
}

QCoro::Task<ProjectsAnalyticsData> AnalyticsRepository::getProjectsAnalytics(StatsRange range,
                                                                             std::shared_ptr<CancelToken> cancel) {
    auto getting =
        getAnalyticsBody(m_client, QStringLiteral("/analytics/projects"), rangeQuery(range), std::move(cancel));
    const Json body = co_await getting;
    co_return readAnswerObject<ProjectsAnalyticsData>(body);
}

QCoro::Task<AreasAnalyticsData> AnalyticsRepository::getAreasAnalytics(StatsRange range,
                                                                       std::shared_ptr<CancelToken> cancel) {
    auto getting = getAnalyticsBody(m_client, QStringLiteral("/analytics/areas"), rangeQuery(range), std::move(cancel));
    const Json body = co_await getting;
    co_return readAnswerObject<AreasAnalyticsData>(body);
}

QCoro::Task<std::optional<YearlySummaryData>>
AnalyticsRepository::getYearlySummary(std::optional<int> year, std::shared_ptr<CancelToken> cancel) {
    RequestQuery query;
    // Left out, not sent empty, when no year is given: 2024 gives year=2024, while std::nullopt
    // gives a request without any query.
    if (year)
        query.append({QStringLiteral("year"), QString::number(*year)});
    auto getting =
        getAnalyticsBody(m_client, QStringLiteral("/analytics/yearly-summary"), std::move(query), std::move(cancel));
    const Json body = co_await getting;
    // Must come before the read: readAnswerObject throws for an answer that is not an object, and
    // null is a valid answer here that becomes an empty optional.
    if (body.is_null())
        co_return std::nullopt;
    co_return readAnswerObject<YearlySummaryData>(body);
}

} // namespace korvella
