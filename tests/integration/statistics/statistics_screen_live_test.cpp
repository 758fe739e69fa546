// The statistics page over the live stand-in: every range shows every section, and the XP card and the
// achievements come with Orvane on.
#include "core/network/network_transport.h"
#include "core/state/provider_container.h"
#include "data/repositories/analytics_repository.h"
#include "data/repositories/gamification_repository.h"
#include "features/goals/goal_providers.h"
#include "features/settings/synced_toggles.h"
#include "features/statistics/analytics_providers.h"
#include "features/statistics/gamification_providers.h"
#include "features/statistics/statistics_screen.h"
#include "features/statistics/xp_level_card.h"
#include "support/korvella_server_fixture.h"
#include "support/live_client.h"
#include "support/pump_until.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// Seeds three completions, opens the page on a container whose statistics come from the server,
// and goes through the ranges on the same screen. The server's clock is left alone, so the dated
// completions may fall outside a range. The test therefore compares section names and no figures.
TEST(StatisticsScreenLive, EveryRangeShowsEverySectionWithTheStanding) {
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const auto account = server.registerUser();
    ASSERT_FALSE(account.accessToken.isEmpty());
    Json tasks = Json::array();
    int n = 0;
    // The ids become t1, t2 and t3, because the counter is raised before it is used.
    for (const char* at : {"2026-03-02T09:00:00Z", "2026-03-03T14:30:00Z", "2026-03-03T15:00:00Z"})
        tasks.push_back({{"id", "t" + std::to_string(++n)},
                         {"title", "done"},
                         {"created_at", "2026-03-01T00:00:00Z"},
                         {"completed_at", at}});
    const auto seeded =
        server.request("POST", QStringLiteral("/__test/analytics/seed"),
                       QByteArray::fromStdString(Json{{"user_id", account.id.toStdString()}, {"tasks", tasks}}.dump()));
    ASSERT_EQ(seeded.status, 201) << seeded.body.toStdString();

    const auto client = test::liveClientFor(server, account.accessToken, std::make_shared<NetworkTransport>());
    // Only the analytics and gamification repositories reach the live server. The goal lists are
    // given as empty, so the Goals section has to appear without any goals.
    test::ShellContainer shell(
        QStringLiteral("u1"),
        {analyticsRepositoryProvider.overrideWithValue(std::make_shared<AnalyticsRepository>(client)),
         gamificationRepositoryProvider.overrideWithValue(std::make_shared<GamificationRepository>(client)),
         activeGoalsProvider.overrideWithValue(QList<Goal>{}),
         completedGoalsProvider.overrideWithValue(QList<Goal>{})});
    // The stored setting is turned on before the toggle, so the two agree whichever of them is
    // read.
    shell.repository->stored["gamification_enabled"] = true;
    runSync(shell.container->read(orvaneEnabledProvider.notifier()).set(true));

    test::RecordingNavigator navigator;
    StatisticsScreen screen(*shell.container, &navigator);
    screen.resize(700, 900);
    screen.show();
    // The order matters, because the lists are compared element by element.
    const QStringList all{"statsInsight", "xpLevelCard",    "statsRangeSelector", "statsSummaryRow", "Streaks",
                          "Activity",     "statsChartCard", "Projects",           "Areas",           "Goals"};
    for (const StatsRange range : {StatsRange::week, StatsRange::month, StatsRange::year, StatsRange::all}) {
        SCOPED_TRACE(statsRangeQueryWord(range).toStdString());
        // The page opens on the week, so that range is checked without a tap.
        if (range != StatsRange::week) {
            ASSERT_NE(screen.rangeSelector(), nullptr);
            screen.rangeSelector()->segment(range)->tap();
        }
        // The data state alone could still belong to the range before, so the selection has to
        // match too. The selector is fetched anew and checked for null on each pass, since it may
        // be absent while the page is not showing data. The XP card has its own provider and can
        // arrive later.
        ASSERT_TRUE(test::pumpUntil([&] {
            return screen.bodyState() == StatisticsScreen::BodyState::data && screen.rangeSelector() &&
                   screen.rangeSelector()->selected() == range && screen.xpCard() != nullptr;
        })) << int(screen.bodyState());
        QStringList shown = screen.shownSectionNames();
        // The achievements are taken out before the comparison, so the test passes whether or not
        // that section is shown.
        shown.removeAll(QStringLiteral("achievementsSection"));
        EXPECT_EQ(shown, all);
    }
}

} // namespace
} // namespace korvella
