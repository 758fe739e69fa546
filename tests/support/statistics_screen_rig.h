/*
 * Puts two in-memory repositories behind the providers of a shell container and opens the real
 * screen on it. Tests script the fakes through their public members, which are read at each call,
 * so a change affects later reads and not answers already given. The constructor settles the
 * Orvane toggle before a screen exists; open() must come before settled(), which looks at the open
 * screen.
 */
#pragma once

// The statistics screen over analytics and Orvane answers from memory, in a signed-in shell container; for the
// screen's view tests and the gallery.

#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "data/repositories/analytics_repository.h"
#include "data/repositories/gamification_repository.h"
#include "features/goals/goal_providers.h"
#include "features/settings/synced_toggles.h"
#include "features/statistics/analytics_providers.h"
#include "features/statistics/gamification_providers.h"
#include "features/statistics/statistics_screen.h"
#include "support/pending_result.h"
#include "support/pump_until.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "support/stats_view_fixtures.h"

#include <QCoreApplication>

#include <memory>

namespace korvella::test {

namespace sv = statsView;

// The analytics answers from memory; the streaks can be held or failed, and the ranges asked are recorded.
class ScreenAnalyticsRepository : public AnalyticsRepository {
public:
    ScreenAnalyticsRepository()
        : AnalyticsRepository(nullptr) {}

    QList<StatsRange> statsRanges;
    // Counted as the read starts, so held and failed reads are included.
    int streakReads = 0;
    bool failStreaks = false;
    std::shared_ptr<PendingResult<void>> holdStreaks;
    std::shared_ptr<PendingResult<void>> holdStats;

    QCoro::Task<AnalyticsStats> getStats(StatsRange range, std::shared_ptr<CancelToken>) override {
        statsRanges << range;
        // The local copy keeps the hold alive while the read waits, even if the test clears or
        // replaces the member meanwhile.
        if (auto hold = holdStats)
            co_await hold->wait();
        // The first figure is 40 for the whole range and 12 for the others, so a test can tell
        // from the answer that the range was changed.
        co_return sv::stats(range == StatsRange::all ? 40 : 12, 15, 5, 1.714);
    }
    QCoro::Task<StreaksData> getStreaks(std::shared_ptr<CancelToken>) override {
        ++streakReads;
        if (auto hold = holdStreaks)
            co_await hold->wait();
        // Checked after the hold, so a test can start a read, set the flag while it waits, and
        // then let it fail.
        if (failStreaks)
            throw ApiError(QStringLiteral("the server is down"), 500, std::nullopt, std::nullopt, false, true);
        co_return sv::streaks(3, 9);
    }
    QCoro::Task<TaskHistoryData> getTaskHistory(int days, std::shared_ptr<CancelToken>) override {
        // The pairs repeat every six entries: (0, 0), (1, 1), (2, 0), (0, 1), (1, 0), (2, 1). Days
        // with nothing in them are thus part of the sample.
        co_return sv::history(Date::fromYmd(2026, 3, 8), days, [](int i) { return std::make_pair(i % 3, i % 2); });
    }
    QCoro::Task<TimePatternsData> getTimePatterns(StatsRange, std::shared_ptr<CancelToken>) override {
        co_return sv::patterns(sv::sampleHours(), sv::sampleDays(), 10, 2);
    }
    QCoro::Task<ProjectsAnalyticsData> getProjectsAnalytics(StatsRange, std::shared_ptr<CancelToken>) override {
        co_return sv::projects({{"Garden", 4, 2}});
    }
    QCoro::Task<AreasAnalyticsData> getAreasAnalytics(StatsRange, std::shared_ptr<CancelToken>) override {
        co_return sv::areas({{"Home", "#E2725B", 2, 4}});
    }
};

// Answers or fails without waiting, and `reads` counts both outcomes. Clearing `withAchievements`
// keeps the same progress figures but leaves the achievement list empty.
class ScreenGamificationRepository : public GamificationRepository {
public:
    ScreenGamificationRepository()
        : GamificationRepository(nullptr) {}
    int reads = 0;
    bool withAchievements = true;
    bool fail = false;
    QCoro::Task<GamificationProgress> getProgress(std::shared_ptr<CancelToken>) override {
        ++reads;
        if (fail)
            throw ApiError(QStringLiteral("the server is down"), 500, std::nullopt, std::nullopt, false, true);
        QList<sv::AchievementSpec> list;
        if (withAchievements)
            list = {{"First Steps", true}, {"Marathon", false}};
        co_return sv::progress(420, 3, "Achiever", 300, 500, 120, list);
    }
};

// One screen over the fakes; Orvane as asked.
struct StatisticsScreenRig {
    // Both fakes are built before `shell`, whose initialiser shares them with the container; the
    // empty goal lists take the place of goals that would otherwise have to be loaded.
    explicit StatisticsScreenRig(bool orvane = true)
        : analytics(std::make_shared<ScreenAnalyticsRepository>())
        , gamification(std::make_shared<ScreenGamificationRepository>())
        , shell(
              QStringLiteral("u1"),
              {analyticsRepositoryProvider.overrideWithValue(std::shared_ptr<AnalyticsRepository>(analytics)),
               gamificationRepositoryProvider.overrideWithValue(std::shared_ptr<GamificationRepository>(gamification)),
               activeGoalsProvider.overrideWithValue(QList<Goal>{}),
               completedGoalsProvider.overrideWithValue(QList<Goal>{})}) {
        // The stored preferences are set before the toggle, so a preferences read made during or
        // after the change answers the same value.
        shell.repository->stored["gamification_enabled"] = orvane;
        setOrvane(orvane);
    }
    ProviderContainer& container() { return *shell.container; }
    // Waits for the change to finish and rethrows its failure, then runs the event loop once for
    // what the change has posted. `stored` is left as it is; only the constructor sets it
    // directly.
    void setOrvane(bool on) {
        auto& toggle = container().read(orvaneEnabledProvider.notifier());
        runSync(toggle.set(on));
        QCoreApplication::processEvents();
    }
    // The rig owns the screen, so opening again destroys the previous one and invalidates its
    // pointer.
    StatisticsScreen* open() {
        screen = std::make_unique<StatisticsScreen>(container(), &navigator);
        screen->resize(700, 900);
        screen->show();
        return screen.get();
    }
    // False when the body has not reached its data state within pumpUntil's default of 20 seconds,
    // so a test that keeps a needed answer held waits that long.
    bool settled() {
        return pumpUntil([this] { return screen->bodyState() == StatisticsScreen::BodyState::data; });
    }

    std::shared_ptr<ScreenAnalyticsRepository> analytics;
    std::shared_ptr<ScreenGamificationRepository> gamification;
    ShellContainer shell;
    // The screen has a pointer to this, so it must stay declared before `screen`.
    RecordingNavigator navigator;
    std::unique_ptr<StatisticsScreen> screen; // last: goes before the container
};

} // namespace korvella::test
