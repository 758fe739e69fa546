/*
 * Checks that the host keeps the overlay in step with the celebration provider. Tests change the
 * provider through its notifier, let the host react with settleHost(), and then look at the
 * overlay the host holds: created, updated in place, replaced or gone. Animation runs on manual
 * frame time, moved by advance(), so the moment of the sound can be pinned down; a counting audio
 * service records it.
 */
#include "core/services/desktop_services.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "features/goals/goal_achievement_host.h"
#include "features/goals/goal_achievement_overlay.h"
#include "features/goals/goal_celebration.h"
#include "features/goals/goal_providers.h"
#include "shared/utils/motion_settings.h"
#include "support/fake_goal_repository.h"
#include "support/manual_frame_time.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The goal id is what tells one celebration from another here: a new id brings a new overlay,
// while points for the same id join the one shown.
GoalCelebration celebrationOf(const char* goalId, std::optional<qint64> xp = std::nullopt) {
    return GoalCelebration({.goalId = QString::fromLatin1(goalId),
                            .goalTitle = QStringLiteral("Run a marathon"),
                            .goalType = QStringLiteral("binary"),
                            .startDate = DateTime::utc(2026, 1, 1),
                            .completedAt = DateTime::utc(2026, 3, 1),
                            .xpEarned = xp});
}

// Lets queued events run, in several passes because handling one may queue the next. Moving the
// animation is left to advance().
void settleHost() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Counts the sounds asked for.
class CountingAudio final : public AudioService {
public:
    // Nothing to load, so it completes at once.
    QCoro::Task<> initialize() override { co_return; }
    void playBubble() override { ++bubbles; }
    void playGoalComplete() override { ++goals; }
    // Counted as well, to show that a card does not trigger the other sound.
    int bubbles = 0;
    int goals = 0;
};

class GoalAchievementHostTest : public testing::ManualFrameTime {
protected:
    void SetUp() override {
        // First, so that frame time is already manual when the window and the host come into
        // being.
        testing::ManualFrameTime::SetUp();
        window.resize(900, 700);
        window.show();
        host = new GoalAchievementHost(container, &window);
    }
    GoalCelebrationNotifier& celebration() { return container.read(goalCelebrationProvider.notifier()); }

    std::shared_ptr<test::FakeGoalRepository> repo = std::make_shared<test::FakeGoalRepository>();
    std::shared_ptr<CountingAudio> audio = std::make_shared<CountingAudio>();
    // repo and audio must be declared above this, because the initializer uses them. The window is
    // declared below it and is thus destroyed first, while the container still exists. The casts
    // give each override the interface type of its provider.
    ProviderContainer container{
        {goalRepositoryProvider.overrideWithValue(std::static_pointer_cast<GoalRepository>(repo)),
         audioServiceProvider.overrideWithValue(std::static_pointer_cast<AudioService>(audio))}};
    QWidget window;
    GoalAchievementHost* host = nullptr;
};

TEST_F(GoalAchievementHostTest, ShowsTheOverlayOverTheWindowWhileACelebrationIsHeld) {
    EXPECT_FALSE(host->overlay());
    celebration().show(celebrationOf("g1"));
    settleHost();
    ASSERT_TRUE(host->overlay());
    EXPECT_TRUE(host->overlay()->isVisible());
    EXPECT_EQ(host->overlay()->geometry(), window.rect());
    window.resize(1200, 800);
    settleHost();
    EXPECT_EQ(host->overlay()->geometry(), window.rect()) << "it follows the window's size";

    // The points arrive: the same overlay, updated in place.
    GoalAchievementOverlay* shown = host->overlay();
    // Puts the entrance part of the way in. Had the update restarted it, the progress read
    // afterwards would fall below m.
    advance(400);
    const double m = shown->revealProgress();
    celebration().addAward(QStringLiteral("g1"), XpAwardResult({.xpEarned = 80}));
    settleHost();
    EXPECT_EQ(host->overlay(), shown);
    EXPECT_EQ(shown->celebration().xpEarned(), 80);
    EXPECT_GE(shown->revealProgress(), m) << "the entrance does not start again";

    // A failed completion empties the provider: the overlay goes at once.
    celebration().clear();
    settleHost();
    EXPECT_FALSE(host->overlay());
}

TEST_F(GoalAchievementHostTest, DismissingClearsTheCelebration) {
    celebration().show(celebrationOf("g1"));
    settleHost();
    ASSERT_TRUE(host->overlay());
    // The opposite direction: the overlay is dismissed and the host has to empty the provider. The
    // 300 ms give the fade time to end, since the callback waits for it.
    host->overlay()->dismiss();
    advance(300);
    settleHost();
    EXPECT_FALSE(container.read(goalCelebrationProvider));
    EXPECT_FALSE(host->overlay());
}

TEST_F(GoalAchievementHostTest, AnotherGoalsCelebrationReplacesTheOverlay) {
    celebration().show(celebrationOf("g1"));
    settleHost();
    // A QPointer turns null when its object is deleted, so the last check proves that the first
    // overlay was destroyed and not merely hidden.
    QPointer<GoalAchievementOverlay> first = host->overlay();
    celebration().show(celebrationOf("g2"));
    settleHost();
    ASSERT_TRUE(host->overlay());
    EXPECT_EQ(host->overlay()->celebration().goalId(), QStringLiteral("g2"));
    settleHost();
    EXPECT_FALSE(first) << "the first one is gone";
}

// The sound comes as the seal lands, 600 ms into the reveal, not as the card opens; once a card.
TEST_F(GoalAchievementHostTest, EachCardPlaysTheGoalSoundOnceAsItsSealLands) {
    celebration().show(celebrationOf("g1"));
    settleHost();
    ASSERT_TRUE(host->overlay());
    // 500 ms is short of the 600 and must be silent; 150 more make 650, just past it.
    advance(500);
    EXPECT_EQ(audio->goals, 0) << "at " << host->overlay()->revealProgress();
    advance(150);
    EXPECT_EQ(audio->goals, 1) << "at " << host->overlay()->revealProgress();
    // The points joining the card shown are no new card.
    celebration().addAward(QStringLiteral("g1"), XpAwardResult({.xpEarned = 80}));
    settleHost();
    // Long enough for a second sound to show up, had the points started the reveal again.
    advance(1500);
    EXPECT_EQ(audio->goals, 1);
    celebration().show(celebrationOf("g2"));
    settleHost();
    // The new card is up but its own seal has not landed, so the count stays at 1 until 700 ms
    // more have passed.
    EXPECT_EQ(audio->goals, 1);
    advance(700);
    EXPECT_EQ(audio->goals, 2);
    EXPECT_EQ(audio->bubbles, 0);
}

TEST_F(GoalAchievementHostTest, UnderReducedMotionTheSoundComesAtOnce) {
    // The setting is shared by the whole process, so the guard puts it back on every way out of
    // the test. It is changed before show(), so the overlay is created under it.
    MotionSettings::instance().setDisableAnimations(true);
    const auto restore = qScopeGuard([] { MotionSettings::instance().setDisableAnimations(false); });
    celebration().show(celebrationOf("g1"));
    settleHost();
    // Far below the 600 ms of the animated case. The 1500 ms after it run past that point and must
    // bring no second sound.
    advance(20);
    EXPECT_EQ(audio->goals, 1);
    advance(1500);
    EXPECT_EQ(audio->goals, 1);
}

} // namespace
} // namespace korvella
