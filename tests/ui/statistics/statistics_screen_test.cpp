/*
 * Opens the statistics page on a rig whose fake repositories count their reads and can be held
 * back or made to fail, then checks what the page shows. The tests set up the fakes before the
 * step that sends the request, wait for the rig to settle, and then read the body state, the
 * section names and the animations. The level card comes from a source of its own, so a test that
 * needs it goes on pumping until the card exists. A held request lets a test look at the page
 * while it is still loading.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "data/repositories/analytics_repository.h"
#include "data/repositories/gamification_repository.h"
#include "features/goals/goal_providers.h"
#include "features/settings/synced_toggles.h"
#include "features/statistics/achievements_section.h"
#include "features/statistics/analytics_providers.h"
#include "features/statistics/gamification_providers.h"
#include "features/statistics/statistics_screen.h"
#include "features/statistics/time_patterns_card.h"
#include "features/statistics/xp_level_card.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"
#include "support/pending_result.h"
#include "support/pump_until.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "support/statistics_screen_rig.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::StatisticsScreenRig;

// Compared as an ordered list, so moving a section on the page means moving it here too. The test
// with Orvane off writes out its own list, which is this one without xpLevelCard and
// achievementsSection.
const QStringList kSectionsWithOrvane{"statsInsight", "xpLevelCard", "statsRangeSelector", "statsSummaryRow",
                                      "Streaks",      "Activity",    "statsChartCard",     "Projects",
                                      "Areas",        "Goals",       "achievementsSection"};

TEST(StatisticsScreen, ShowsTheSpinnerThenEverySectionInOrderWithOrvaneOn) {
    StatisticsScreenRig rig;
    // Must be in place before open(), or the request could finish before the spinner is checked.
    rig.analytics->holdStats = std::make_shared<test::PendingResult<void>>();
    StatisticsScreen* screen = rig.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->bodyState(), StatisticsScreen::BodyState::loading);
    rig.analytics->holdStats->resolve();
    ASSERT_TRUE(rig.settled());
    ASSERT_TRUE(test::pumpUntil([&] { return screen->xpCard() != nullptr; }));
    EXPECT_EQ(screen->shownSectionNames(), kSectionsWithOrvane);
    // The card and the achievements section are both on the page, yet the standing was read once:
    // they share one answer.
    EXPECT_EQ(rig.gamification->reads, 1);
    EXPECT_EQ(screen->rangeSelector()->selected(), StatsRange::week);
    EXPECT_EQ(screen->xpCard()->levelText(), "Level 3 of 8");
}

TEST(StatisticsScreen, WithOrvaneOffAsksNoStandingAndShowsNoCardOrAchievements) {
    StatisticsScreenRig rig(false);
    StatisticsScreen* screen = rig.open();
    ASSERT_TRUE(rig.settled());
    // A further pass of the event loop lets an unwanted standing request show itself before the
    // zero is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.gamification->reads, 0);
    EXPECT_FALSE(screen->watchesStanding());
    EXPECT_EQ(screen->shownSectionNames(),
              QStringList({"statsInsight", "statsRangeSelector", "statsSummaryRow", "Streaks", "Activity",
                           "statsChartCard", "Projects", "Areas", "Goals"}));
}

TEST(StatisticsScreen, OrvaneTurnedOnAndOffWhileOpen) {
    StatisticsScreenRig rig(false);
    StatisticsScreen* screen = rig.open();
    ASSERT_TRUE(rig.settled());
    // The page stays open, so the card has to appear through the changed setting alone.
    rig.setOrvane(true);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->xpCard() != nullptr; }));
    EXPECT_EQ(screen->shownSectionNames(), kSectionsWithOrvane);
    rig.setOrvane(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->xpCard(), nullptr);
    EXPECT_EQ(screen->achievementsSection(), nullptr);
    EXPECT_FALSE(screen->watchesStanding());
}

TEST(StatisticsScreen, AStandingWithoutAchievementsShowsOnlyTheCardAndAFailedOneShowsNeither) {
    // Achievements are missing in both rounds; only the failure differs, so the level card is what
    // tells the two apart.
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failed" : "no achievements");
        StatisticsScreenRig rig;
        rig.gamification->withAchievements = false;
        rig.gamification->fail = fail;
        StatisticsScreen* screen = rig.open();
        ASSERT_TRUE(rig.settled());
        // One read says only that the standing was asked for. The two passes after it give the
        // page time to act on the answer, since an absent card is nothing a test can wait for.
        ASSERT_TRUE(test::pumpUntil([&] { return rig.gamification->reads == 1; }));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->xpCard() != nullptr, !fail);
        EXPECT_EQ(screen->achievementsSection(), nullptr);
    }
}

TEST(StatisticsScreen, ARangeSwitchLoadsAgainWithoutASecondEntranceButWithANewWave) {
    StatisticsScreenRig rig;
    StatisticsScreen* screen = rig.open();
    ASSERT_TRUE(rig.settled());
    const AnimationController* entrance = screen->entranceAnimation();
    ASSERT_NE(entrance, nullptr);
    // The entrance has to be finished first; only then does a value of 1.0 after the reload show
    // that it did not start over.
    ASSERT_TRUE(test::pumpUntil([&] { return entrance->value() >= 1.0; }));
    // A QPointer turns null when the card is destroyed, which later shows that the old card is
    // gone.
    const QPointer<StatsChartCard> firstCard = screen->chartCard();

    // A new pending result stops the reload midway; a waiter on it proves that the tap sent the
    // request.
    rig.analytics->holdStats = std::make_shared<test::PendingResult<void>>();
    screen->rangeSelector()->segment(StatsRange::all)->tap();
    ASSERT_TRUE(test::pumpUntil([&] { return rig.analytics->holdStats->waiterCount() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->bodyState(), StatisticsScreen::BodyState::loading);
    EXPECT_EQ(screen->rangeSelector(), nullptr) << "the selector goes with the data view";
    rig.analytics->holdStats->resolve();
    ASSERT_TRUE(rig.settled());
    // The selector was gone during loading, so this is a new one, and the choice must have been
    // kept outside the widget.
    EXPECT_EQ(screen->rangeSelector()->selected(), StatsRange::all);
    EXPECT_EQ(rig.analytics->statsRanges.last(), StatsRange::all);
    EXPECT_EQ(rig.analytics->streakReads, 1) << "the streaks keep their value";
    // The same pointer shows the controller was not replaced, and the value of 1.0 that it was not
    // restarted.
    EXPECT_EQ(screen->entranceAnimation(), entrance);
    EXPECT_EQ(entrance->value(), 1.0);
    for (StatsStaggeredEntrance* e : screen->entrances())
        EXPECT_EQ(e->progress(), 1.0);
    // Waits until the old card is destroyed, so that the wave read next belongs to its successor.
    ASSERT_TRUE(test::pumpUntil([&] { return firstCard.isNull(); }));
    EXPECT_LT(screen->chartCard()->cellAnimation()->value(), 1.0) << "the heatmap wave plays again";
}

TEST(StatisticsScreen, TappingTheSelectedRangeSendsNothing) {
    StatisticsScreenRig rig;
    StatisticsScreen* screen = rig.open();
    ASSERT_TRUE(rig.settled());
    // The number of requests so far is the baseline, since opening the page has already asked for
    // the week.
    const qsizetype asked = rig.analytics->statsRanges.size();
    screen->rangeSelector()->segment(StatsRange::week)->tap();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->bodyState(), StatisticsScreen::BodyState::data);
    EXPECT_EQ(rig.analytics->statsRanges.size(), asked);
}

TEST(StatisticsScreen, AFailedRequestShowsTheErrorWhichStaysWhileTryAgainLoads) {
    StatisticsScreenRig rig;
    // Only the streaks fail, and that is enough to put the whole page in its error state.
    rig.analytics->failStreaks = true;
    StatisticsScreen* screen = rig.open();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->bodyState() == StatisticsScreen::BodyState::error; }));
    EXPECT_EQ(screen->errorView()->message(), "Failed to load statistics");

    rig.analytics->failStreaks = false;
    // Holding the second request keeps the retry in flight, so the state during it can be checked.
    rig.analytics->holdStreaks = std::make_shared<test::PendingResult<void>>();
    screen->errorView()->retryButton()->press();
    ASSERT_TRUE(test::pumpUntil([&] { return rig.analytics->holdStreaks->waiterCount() > 0; }));
    // Unlike a range switch, which goes back to the loading state, a retry keeps the error view
    // until the answer is there.
    EXPECT_EQ(screen->bodyState(), StatisticsScreen::BodyState::error) << "no spinner on a retry";
    rig.analytics->holdStreaks->resolve();
    ASSERT_TRUE(rig.settled());
    EXPECT_EQ(rig.analytics->streakReads, 2) << "the failed source was asked again";
}

TEST(StatisticsScreen, ReducedMotionShowsEveryElementAtOnce) {
    // The destructor restores the setting even when an ASSERT leaves the test early. Declared
    // before the rig, it takes effect before the page is built and is undone after the rig is
    // destroyed.
    struct AnimationsOff {
        AnimationsOff() { MotionSettings::instance().setDisableAnimations(true); }
        ~AnimationsOff() { MotionSettings::instance().setDisableAnimations(false); }
    } animationsOff;
    StatisticsScreenRig rig;
    StatisticsScreen* screen = rig.open();
    ASSERT_TRUE(rig.settled());
    for (StatsStaggeredEntrance* e : screen->entrances())
        EXPECT_EQ(e->progress(), 1.0) << e->index();
    EXPECT_EQ(screen->chartCard()->heatmap()->cells().first()->opacity(), 1.0);
}

TEST(StatisticsScreen, YearInReviewIsPushedOverThePage) {
    StatisticsScreenRig rig;
    StatisticsScreen* screen = rig.open();
    // Clicked without waiting for the statistics, so the button has to work before they have
    // loaded.
    QTest::mouseClick(screen->yearInReviewButton(), Qt::LeftButton);
    EXPECT_EQ(rig.navigator.went, QStringList({"push /analytics/yearly"}));
}

} // namespace
} // namespace korvella
