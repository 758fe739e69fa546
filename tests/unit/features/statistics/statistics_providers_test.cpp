// The statistics page's six requests, its combined value, the range switch, and the Orvane standing, over fake
// repositories that answer when the test says so.
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/statistics/analytics_providers.h"
#include "features/statistics/gamification_providers.h"
#include "support/fake_analytics_repository.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::FakeAnalyticsRepository;
using test::pumpUntil;

// What the page asks for with the week selected, in the order it asks. History is requested by a
// number of days instead of a range name. Two tests compare this list as it stands, so the order
// matters there.
QStringList statsWeekRequests() {
    return {"stats range=week",    "streaks",         "history days=7", "patterns range=week",
            "projects range=week", "areas range=week"};
}

// Each test drives the page through a container whose repository is replaced by the fake. With
// hold set, a call waits until the test answers or refuses it; otherwise the fake answers by
// itself and the test pumps the event loop until the page has settled.
class StatisticsPage : public ::testing::Test {
protected:
    std::shared_ptr<FakeAnalyticsRepository> repository = std::make_shared<FakeAnalyticsRepository>();
    std::unique_ptr<ProviderContainer> container;
    // Keeps the page watched; assigning an empty one counts as leaving the screen. It is declared
    // after the container and so is destroyed before it.
    Subscription page;
    int pageChanges = 0;

    void SetUp() override {
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            analyticsRepositoryProvider.overrideWithValue(std::static_pointer_cast<AnalyticsRepository>(repository))});
    }
    // Listens and then reads, after which the requests are already recorded: the first test
    // compares them without pumping.
    void open() {
        page = container->listen(analyticsPageDataProvider,
                                 [this](const AsyncValue<AnalyticsPageData>&) { ++pageChanges; });
        container->read(analyticsPageDataProvider);
    }
    const AsyncValue<AnalyticsPageData>& state() { return container->read(analyticsPageDataProvider); }
    // True for an error as well as for a value, so tests that need one of them check it
    // separately.
    bool settled() { return !state().isLoading(); }
    void select(StatsRange range) { container->read(selectedStatsRangeProvider.notifier()).setState(range); }
    // Answers what is still open, in the order sent. Calls that were answered or refused earlier
    // are skipped, so it can finish off a partly handled set.
    void answerAll() {
        for (const auto& call : repository->calls)
            if (!call->settled)
                call->answer();
    }
    // Gives -1 when the page has no data. The tests expect 10 for the week and the range's enum
    // value plus 10 for the others, so the number tells whose stats are shown.
    qint64 shownCompleted() {
        const AnalyticsPageData* data = state().valuePtr();
        return data ? data->stats.tasks().completed() : -1;
    }
};

TEST_F(StatisticsPage, TheFirstWatchSendsSixRequestsTogether) {
    // With answers held back, all six requests must appear before any reply. If one waited for
    // another, the list would be shorter.
    repository->hold = true;
    open();
    EXPECT_EQ(repository->requests(), statsWeekRequests());
    EXPECT_TRUE(state().isLoading());
    answerAll();
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    ASSERT_TRUE(state().hasValue());
    EXPECT_EQ(shownCompleted(), 10);
    EXPECT_EQ(state().valuePtr()->taskHistory.data().size(), 7);
}

TEST_F(StatisticsPage, ARangeSwitchSendsFiveRequestsAndKeepsTheStreaks) {
    open();
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    // Each step starts from the range of the step before. All-time and year both ask for 365 days
    // of history, and the switch between them still sends that request again.
    const struct {
        StatsRange range;
        QStringList sent;
    } steps[] = {
        {StatsRange::all,
         {"stats range=all", "history days=365", "patterns range=all", "projects range=all", "areas range=all"}},
        {StatsRange::year,
         {"stats range=year", "history days=365", "patterns range=year", "projects range=year", "areas range=year"}},
        {StatsRange::year, {}}, // the range already selected sends nothing
    };
    for (const auto& step : steps) {
        // Marks where this step's requests begin, so that mid(before) cuts off the earlier ones.
        const qsizetype before = repository->calls.size();
        select(step.range);
        container->read(analyticsPageDataProvider);
        ASSERT_TRUE(pumpUntil([&] { return settled(); }));
        QStringList sent = repository->requests().mid(before);
        // Compared as sets because the order after a switch is left open. A set hides duplicates,
        // so the size check below catches a request sent twice.
        EXPECT_EQ(QSet<QString>(sent.begin(), sent.end()), QSet<QString>(step.sent.begin(), step.sent.end()))
            << sent.join(", ").toStdString();
        EXPECT_EQ(sent.size(), step.sent.size());
        EXPECT_EQ(shownCompleted(), static_cast<qint64>(step.range) + 10);
    }
    // Counted over the whole test: the streaks do not depend on the range, so the request from
    // opening must remain the only one.
    EXPECT_EQ(repository->requests().count(QStringLiteral("streaks")), 1);
}

TEST_F(StatisticsPage, OneFailureFailsThePageOnlyOnceAllSixCompleted) {
    repository->hold = true;
    open();
    // The failure comes first, so the page has to hold it back while the other five are still out.
    repository->waiting(QStringLiteral("streaks"))->refuse(ApiError(QStringLiteral("server error"), 500));
    for (const char* request : {"stats range=week", "history days=7", "patterns range=week", "projects range=week"})
        repository->waiting(QString::fromLatin1(request))->answer();
    // Five settled, one still out: the page waits.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(state().isLoading());
    // The last answer is a success, yet the page must now end in the error from the streaks.
    repository->waiting(QStringLiteral("areas range=week"))->answer();
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    ASSERT_TRUE(state().hasError());
    // The state holds an exception pointer, so it is rethrown to reach the status code. An
    // exception of another type would not be caught here and would fail the test.
    try {
        std::rethrow_exception(state().error());
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 500);
    }
}

TEST_F(StatisticsPage, TheFirstFailureToOccurIsTheOneShown) {
    repository->hold = true;
    open();
    // Areas is the last request sent but the first refused, and stats the other way round.
    // Expecting 503 therefore proves that the time of failure decides, not the order of the
    // requests.
    repository->waiting(QStringLiteral("areas range=week"))->refuse(ApiError(QStringLiteral("areas down"), 503));
    repository->waiting(QStringLiteral("stats range=week"))->refuse(ApiError(QStringLiteral("stats down"), 500));
    answerAll();
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    try {
        std::rethrow_exception(state().error());
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 503);
    }
}

TEST_F(StatisticsPage, TryAgainFetchesTheFailedSourcesAndKeepsTheOthers) {
    // Only the named request fails; the other five are answered without the test's help.
    repository->failing = {QStringLiteral("streaks")};
    open();
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    ASSERT_TRUE(state().hasError());
    // A failure does not make the page ask again by itself.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(repository->calls.size(), 6);

    // The source is made to work again first, then only the combined page is invalidated. The
    // failed source must be asked again from there, while the five good ones keep their values.
    repository->failing.clear();
    container->invalidate(analyticsPageDataProvider);
    container->read(analyticsPageDataProvider);
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    EXPECT_TRUE(state().hasValue());
    // The first six entries belong to the opening, so whatever follows them was sent by the retry.
    EXPECT_EQ(repository->requests().mid(6), QStringList{QStringLiteral("streaks")});
}

TEST_F(StatisticsPage, AnswersOfAnEarlierRangeAreDropped) {
    repository->hold = true;
    open();
    // Switches while all six of the week's requests are still unanswered, so both ranges have
    // calls out at once.
    select(StatsRange::month);
    container->read(analyticsPageDataProvider);
    // The month's answers come first, the week's late.
    for (const auto& call : repository->calls)
        if (call->request.contains(QStringLiteral("month")) || call->request.contains(QStringLiteral("days=30")) ||
            call->request == QStringLiteral("streaks"))
            call->answer();
    // The page must settle on the month alone, although five of the week's calls are still open.
    // The streaks are shared by both ranges, which is why they were answered too.
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    EXPECT_EQ(shownCompleted(), static_cast<qint64>(StatsRange::month) + 10);
    // Now the week's late answers arrive. The loop after this gives them the chance to take effect
    // before the month's figure is checked again.
    answerAll();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(shownCompleted(), static_cast<qint64>(StatsRange::month) + 10);
    // The stats source itself must hold the month too, not just the combined value built from it.
    EXPECT_EQ(container->read(analyticsStatsProvider).valuePtr()->tasks().completed(),
              static_cast<qint64>(StatsRange::month) + 10);
}

TEST_F(StatisticsPage, LeavingTheScreenForgetsTheRangeAndReopeningFetchesAgain) {
    open();
    select(StatsRange::month);
    container->read(analyticsPageDataProvider);
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    // Drops the page's only subscription. The providers do not have to vanish at once, so the next
    // line pumps until the selected range no longer exists.
    page = {};
    ASSERT_TRUE(pumpUntil([&] { return !container->exists(selectedStatsRangeProvider); }));
    const qsizetype before = repository->calls.size();
    open();
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    EXPECT_EQ(container->read(selectedStatsRangeProvider), StatsRange::week);
    // All six are sent again, the streaks included, since nothing was kept from the first visit.
    EXPECT_EQ(repository->requests().mid(before), statsWeekRequests());
}

TEST_F(StatisticsPage, TheAllTimeStatsAndTheYearlySummaryAskForTheirOwnParameters) {
    select(StatsRange::week);
    // Keeps the selected range watched at the week, so the all-time stats have to ask for
    // range=all regardless of the selection.
    auto keepRange = container->listen(selectedStatsRangeProvider, [](StatsRange) {});
    auto allTime = container->listen(allTimeStatsProvider, [](const AsyncValue<AnalyticsStats>&) {});
    ASSERT_TRUE(pumpUntil([&] { return !container->read(allTimeStatsProvider).isLoading(); }));
    // The page is never opened in this test, so a single request is the whole list.
    EXPECT_EQ(repository->requests(), QStringList{QStringLiteral("stats range=all")});

    // The year is the family's argument; every later read and invalidation names 2025 again to
    // reach the same member.
    auto summary =
        container->listen(yearlySummaryProvider(2025), [](const AsyncValue<std::optional<YearlySummaryData>>&) {});
    ASSERT_TRUE(pumpUntil([&] { return !container->read(yearlySummaryProvider(2025)).isLoading(); }));
    EXPECT_EQ(repository->requests().last(), QStringLiteral("yearly year=2025"));
    ASSERT_TRUE(container->read(yearlySummaryProvider(2025)).valuePtr()->has_value());

    // The repository now has no summary to give. That must come out as a value holding an empty
    // optional, not as an error, so the last two checks look at both layers.
    repository->yearlyBody.reset();
    container->invalidate(yearlySummaryProvider(2025));
    container->read(yearlySummaryProvider(2025));
    ASSERT_TRUE(pumpUntil([&] { return !container->read(yearlySummaryProvider(2025)).isLoading(); }));
    ASSERT_TRUE(container->read(yearlySummaryProvider(2025)).hasValue());
    EXPECT_FALSE(container->read(yearlySummaryProvider(2025)).valuePtr()->has_value());
}

// A key without a year prints as "(null)", which keeps it apart from every real year.
TEST(StatisticsKeys, FamilyMembersNameTheirYear) {
    EXPECT_EQ(SummaryYear(2025).toString(), QStringLiteral("(2025)"));
    EXPECT_EQ(SummaryYear().toString(), QStringLiteral("(null)"));
    EXPECT_EQ(toString(StatsRange::month), QStringLiteral("StatsRange.month"));
}

class OrvaneStanding : public ::testing::Test {
protected:
    // Declared before the container because the container's initialiser uses it.
    std::shared_ptr<test::FakeGamificationRepository> repository = std::make_shared<test::FakeGamificationRepository>();
    ProviderContainer container{
        gamificationRepositoryProvider.overrideWithValue(std::static_pointer_cast<GamificationRepository>(repository))};
};

// Follows one provider through its life: invalidated before anyone watches, loaded on watch,
// reloaded on invalidation, dropped, and invalidated again. The request count must go 0, 1, 2 and
// then stay at 2.
TEST_F(OrvaneStanding, LoadsOnWatchAgainOnInvalidationAndNotWhenUnwatched) {
    container.invalidate(gamificationProgressProvider);
    EXPECT_EQ(repository->requests, 0);
    {
        // The subscription lives only in this inner block, so leaving the block ends the watch.
        auto watching = container.listen(gamificationProgressProvider, [](const AsyncValue<GamificationProgress>&) {});
        ASSERT_TRUE(pumpUntil([&] { return container.read(gamificationProgressProvider).hasValue(); }));
        EXPECT_EQ(repository->requests, 1);
        repository->totalXp = 1300;
        container.invalidate(gamificationProgressProvider);
        // The previous standing shows while the new one loads.
        EXPECT_TRUE(container.read(gamificationProgressProvider).hasValue());
        // A value alone proves nothing here, because the previous standing is still present. The
        // wait needs both the new total and the end of loading.
        ASSERT_TRUE(pumpUntil([&] {
            const auto* progress = container.read(gamificationProgressProvider).valuePtr();
            return progress && progress->totalXp() == 1300 && !container.read(gamificationProgressProvider).isLoading();
        }));
        EXPECT_EQ(repository->requests, 2);
    }
    // Waits until the provider is really gone, so the invalidation below meets an unwatched one.
    ASSERT_TRUE(pumpUntil([&] { return !container.exists(gamificationProgressProvider); }));
    container.invalidate(gamificationProgressProvider);
    EXPECT_EQ(repository->requests, 2);
}

} // namespace
} // namespace korvella
