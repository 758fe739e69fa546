// The statistics calls: each request's path and parameters, and how an answer that is not a record fails.
#include "core/json/read_error.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/repositories/analytics_repository.h"
#include "data/repositories/gamification_repository.h"
#include "support/analytics_fixtures.h"
#include "support/fake_transport.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvella {
namespace {

using test::FakeTransport;

// Two repositories over one client and one fake transport. Members are initialised in the order
// they are declared, so the transport must stay above the client, and the client above both
// repositories.
struct AnalyticsRepositoryRig {
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client =
        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    AnalyticsRepository analytics{client};
    GamificationRepository orvane{client};
};

TEST(AnalyticsRepositoryCalls, EachCallSendsItsPathAndParameters) {
    // Each answer must be one its call can read, or runSync would throw before the request is
    // checked. The history rows also pin the conversion to days, with month giving 30 and all
    // giving 365, and a yearly summary without a year must leave the parameter out.
    const struct {
        const char* sent;
        Json answer;
        std::function<void(AnalyticsRepositoryRig&)> call;
    } cases[] = {
        {"/analytics/stats?range=week", test::analyticsStatsJson(),
         [](auto& r) { runSync(r.analytics.getStats(StatsRange::week)); }},
        {"/analytics/stats?range=all", test::analyticsStatsJson(),
         [](auto& r) { runSync(r.analytics.getStats(StatsRange::all)); }},
        {"/analytics/streaks", test::streaksJson(), [](auto& r) { runSync(r.analytics.getStreaks()); }},
        {"/analytics/history/tasks?days=30", test::taskHistoryJson(),
         [](auto& r) { runSync(r.analytics.getTaskHistory(statsRangeHistoryDays(StatsRange::month))); }},
        {"/analytics/history/tasks?days=365", test::taskHistoryJson(),
         [](auto& r) { runSync(r.analytics.getTaskHistory(statsRangeHistoryDays(StatsRange::all))); }},
        {"/analytics/time-patterns?range=month", test::timePatternsJson(),
         [](auto& r) { runSync(r.analytics.getTimePatterns(StatsRange::month)); }},
        {"/analytics/projects?range=year", test::projectsAnalyticsJson(),
         [](auto& r) { runSync(r.analytics.getProjectsAnalytics(StatsRange::year)); }},
        {"/analytics/areas?range=all", test::areasAnalyticsJson(),
         [](auto& r) { runSync(r.analytics.getAreasAnalytics(StatsRange::all)); }},
        {"/analytics/yearly-summary?year=2025", test::yearlySummaryJson(),
         [](auto& r) { runSync(r.analytics.getYearlySummary(2025)); }},
        {"/analytics/yearly-summary", test::yearlySummaryJson(),
         [](auto& r) { runSync(r.analytics.getYearlySummary(std::nullopt)); }},
        {"/gamification/progress", test::gamificationProgressJson(), [](auto& r) { runSync(r.orvane.getProgress()); }},
    };
    for (const auto& c : cases) {
        // A new rig for each row keeps its own request at index 0 and the count at one.
        AnalyticsRepositoryRig rig;
        rig.transport->script({FakeTransport::answer(200, c.answer)});
        c.call(rig);
        // This stops the test when nothing was sent, since sent[0] below would then be out of
        // range.
        ASSERT_EQ(rig.transport->sent.size(), 1) << c.sent;
        EXPECT_EQ(rig.transport->sent[0].method, QStringLiteral("GET")) << c.sent;
        EXPECT_EQ(rig.transport->sent[0].pathWithQuery(), QString::fromLatin1(c.sent));
    }
}

TEST(AnalyticsRepositoryCalls, ANullSummaryIsNoneAndOtherShapesFail) {
    AnalyticsRepositoryRig rig;
    // A null body with status 200 is a proper answer for the yearly summary and comes back as an
    // empty optional, not as an error.
    rig.transport->script({FakeTransport::answer(200, nullptr)});
    EXPECT_FALSE(runSync(rig.analytics.getYearlySummary(2025)).has_value());

    // These bodies are valid JSON and arrive with status 200, so the failure comes from reading
    // the record and surfaces as ReadError. Null is refused for stats although the yearly summary
    // accepts it, so what null means is settled by each call.
    const struct {
        const char* label;
        Json body;
        std::function<void(AnalyticsRepositoryRig&)> call;
    } failing[] = {
        {"a summary that is an array", Json::array(), [](auto& r) { runSync(r.analytics.getYearlySummary(2025)); }},
        {"stats that are null", nullptr, [](auto& r) { runSync(r.analytics.getStats(StatsRange::week)); }},
        {"a standing that is a text", "progress", [](auto& r) { runSync(r.orvane.getProgress()); }},
        {"streaks without their streak", Json{{"best_day_count", 2}},
         [](auto& r) { runSync(r.analytics.getStreaks()); }},
    };
    for (const auto& c : failing) {
        // One rig serves all the rows, and each script call supplies the answer for the single
        // request that follows it.
        rig.transport->script({FakeTransport::answer(200, c.body)});
        EXPECT_THROW(c.call(rig), ReadError) << c.label;
    }
    // A refused request is reported as ApiError, in contrast to the ReadError of a 200 answer with
    // the wrong shape.
    rig.transport->script({FakeTransport::answer(404, Json{{"message", "Not found"}})});
    EXPECT_THROW(runSync(rig.analytics.getStreaks()), ApiError);
}

} // namespace
} // namespace korvella
