/*
 * Tests the overlay by itself, without the host: its reveal, count-up, confetti, repainting and
 * dismissal. Each test calls open(), which builds an overlay from the same sample record with a
 * chosen motion setting, a counting random source and a counting dismissal callback. Time then
 * moves through advance(), and the tests compare progress, texts or grabbed images before and
 * after.
 */
#include "features/goals/goal_achievement_overlay.h"
#include "shared/utils/motion_settings.h"
#include "support/machine_zone.h"
#include "support/manual_frame_time.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// A savings goal reached two days before its date, twelve days after it was set, with linked tasks and
// sub-goals and the server's points.
GoalCelebration holidayFund() {
    // The target is midnight UTC while the other two times are local noon, so "2 days early" sets
    // Mar 15 in one zone against Mar 13 in another.
    return GoalCelebration({.goalId = QStringLiteral("g1"),
                            .goalTitle = QStringLiteral("Holiday fund"),
                            .goalType = QStringLiteral("currency"),
                            .targetValue = 1250.0,
                            .unit = QStringLiteral("USD"),
                            .targetDate = DateTime::utcMidnight(Date::fromYmd(2026, 3, 15)),
                            .startDate = DateTime::local(2026, 3, 1, 12),
                            .completedAt = DateTime::local(2026, 3, 13, 12),
                            .xpEarned = 50,
                            .leveledUp = true});
}

AchievementContext holidayContext() {
    // Three of four tasks, then the sub-goals with the total first: 2 in all, 1 of them done,
    // which the label reads as "1 of 2 milestones".
    return AchievementContext{GoalTaskProgress({.completed = 3, .total = 4}), 2, 1};
}

// The points and the new level are not part of what the card reads out.
const QString kFullLabel = QStringLiteral("Goal achieved. Holiday fund. $1,250 Saved. 3 of 4 tasks done. 1 of 2 "
                                          "milestones. 2 days early. 12 days in the making.");
// In the order of the label: amount saved, tasks done, milestones done, days early, days taken.
// The totals "of 4" and "of 2" are not among the figures that count up.
const QList<QString> kFinalFigures{QStringLiteral("$1,250"), QStringLiteral("3"), QStringLiteral("1"),
                                   QStringLiteral("2"), QStringLiteral("12")};

void settleOverlay() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// An overlay filling a shown window, on manual frame time; the random source counts its draws.
class GoalAchievementOverlayTest : public testing::ManualFrameTime {
protected:
    QWidget window;
    // A child of the window, which deletes it at the end; a test that opens a second one deletes
    // the first itself.
    GoalAchievementOverlay* overlay = nullptr;
    int dismissed = 0;
    int draws = 0;

    void open(bool reduceMotion) {
        // Set before the overlay is constructed, so that it starts out under the chosen setting.
        MotionSettings::instance().setDisableAnimations(reduceMotion);
        window.resize(800, 760);
        GoalAchievementOverlay::Options options;
        options.zone = &test::machineZone();
        // Counts first, then returns 0.1, 0.2 and so on to 0.9, then 0.0 and round again:
        // repeatable values from 0 up to but not including 1. Both callbacks capture the fixture,
        // so the overlay must not outlive it.
        options.random = [this] {
            ++draws;
            return double(draws % 10) / 10.0;
        };
        options.onDismissed = [this] { ++dismissed; };
        overlay = new GoalAchievementOverlay(holidayFund(), std::move(options), &window);
        overlay->setContext(holidayContext());
        overlay->setGeometry(window.rect());
        overlay->show();
        window.show();
        settleOverlay(); // the first frame, then the clocks start
    }

    void TearDown() override {
        // The setting is shared by the process; left on, it would change the tests that run
        // afterwards.
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }
};

TEST_F(GoalAchievementOverlayTest, ReducedMotionShowsTheFinalStateAtOnce) {
    open(true);
    // Exactly 1, with no frame time advanced.
    EXPECT_EQ(overlay->revealProgress(), 1.0);
    EXPECT_TRUE(overlay->detailsRevealed());
    EXPECT_FALSE(overlay->ambientRunning());
    EXPECT_EQ(overlay->figureTexts(), kFinalFigures); // no count-up
    EXPECT_EQ(overlay->card()->accessibleName(), kFullLabel);

    // The grab makes everything paint, so a count of 0 draws after it means that painting asked
    // for no confetti either.
    const QImage frame = window.grab().toImage();
    EXPECT_EQ(draws, 0) << "no confetti under reduced motion";
    EXPECT_TRUE(overlay->confettiParticles().isEmpty());
    // The seal is drawn whole: its centre is the gold disc, not the card's surface.
    const QPoint sealCentre = overlay->card()->mapTo(&window, QPoint(overlay->card()->width() / 2, 20 + 58));
    // The grabbed image is in device pixels and the point in logical ones: at a ratio of 2, (400,
    // 200) is found at (800, 400).
    const QColor centre = frame.pixelColor(sealCentre * frame.devicePixelRatio());
    // Gold has clearly more red than blue; comparing the two avoids pinning an exact shade.
    EXPECT_GT(centre.red(), centre.blue() + 40) << centre.name().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), overlay->niceButton());
}

// Before the details are revealed the card reads only its title and every figure is 0; from m = 0.6 the summary
// joins the label and the figures count up from 0 over 900 ms.
TEST_F(GoalAchievementOverlayTest, LabelAndFiguresFollowTheReveal) {
    open(false);
    // A null label stands for the full one. 0.59 and 0.6 sit on either side of the point where the
    // details appear.
    const struct {
        double m;
        const char* label;
        bool revealed;
    } cases[] = {
        {0.0, "Goal achieved. Holiday fund.", false},
        {0.3, "Goal achieved. Holiday fund.", false},
        {0.59, "Goal achieved. Holiday fund.", false},
        {0.6, nullptr, true},
    };
    for (const auto& c : cases) {
        // The values only rise, and the last one, 0.6, is what starts the count-up timed below.
        overlay->setRevealProgress(c.m);
        EXPECT_EQ(overlay->detailsRevealed(), c.revealed) << c.m;
        EXPECT_EQ(overlay->card()->accessibleName(), c.label ? QString::fromLatin1(c.label) : kFullLabel) << c.m;
    }
    EXPECT_EQ(overlay->figureTexts(), (QList<QString>{QStringLiteral("$0"), QStringLiteral("0"), QStringLiteral("0"),
                                                      QStringLiteral("0"), QStringLiteral("0")}));
    // Half of the 900 ms; the 500 after it bring the total to 950, just past the end.
    advance(450);
    const QList<QString> midway = overlay->figureTexts();
    EXPECT_NE(midway, kFinalFigures);
    // The currency sign is there while the amount is still counting, not only at the end.
    EXPECT_TRUE(midway.first().startsWith(QLatin1Char('$'))) << midway.first().toStdString();
    advance(500);
    EXPECT_EQ(overlay->figureTexts(), kFinalFigures);
}

// The points arrive while the card is shown: it updates in place and its animation goes on.
TEST_F(GoalAchievementOverlayTest, NewerRecordUpdatesInPlace) {
    open(false);
    advance(300);
    const double m = overlay->revealProgress();
    ASSERT_GT(m, 0.0);
    overlay->setCelebration(holidayFund().copyWith({.xpEarned = 120}));
    // No frame time passes between the two readings, so they must be exactly equal; the step after
    // it shows that the animation was not frozen either.
    EXPECT_EQ(overlay->revealProgress(), m);
    EXPECT_EQ(overlay->celebration().xpEarned(), 120);
    advance(100);
    EXPECT_GT(overlay->revealProgress(), m);
}

// The card paints its texts once and keeps them: a newer record's title or points are painted, while it enters as
// once it has settled.
TEST_F(GoalAchievementOverlayTest, PaintedCardFollowsANewerRecord) {
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "settled" : "entering");
        open(settled); // reduced motion: the final state at once
        // Past 0.6, so the details are showing while the entrance is unfinished. Frame time stands
        // still between the grabs, which leaves the record as the cause of a difference.
        if (!settled)
            overlay->setRevealProgress(0.8);
        const QImage first = overlay->card()->grab().toImage();
        overlay->setCelebration(holidayFund().copyWith({.goalTitle = QStringLiteral("Holiday fond")}));
        const QImage renamed = overlay->card()->grab().toImage();
        EXPECT_NE(renamed, first);
        // Starts from the sample again, so the new title is repeated: the two images then differ
        // by the points alone, 50 against 90.
        overlay->setCelebration(holidayFund().copyWith({.goalTitle = QStringLiteral("Holiday fond"), .xpEarned = 90}));
        EXPECT_NE(overlay->card()->grab().toImage(), renamed);
        // Otherwise the next pass would put a second overlay into the same window.
        delete overlay;
        overlay = nullptr;
    }
}

TEST_F(GoalAchievementOverlayTest, DismissFadesOutThenCallsBackOnce) {
    // Three ways to the same dismissal. The backdrop click at (6, 6) is in the overlay's own
    // coordinates, near its corner and outside the card.
    const struct {
        const char* way;
        std::function<void(GoalAchievementOverlay*)> act;
    } ways[] = {
        {"Nice.", [](GoalAchievementOverlay* o) { QTest::mouseClick(o->niceButton(), Qt::LeftButton); }},
        {"Escape", [](GoalAchievementOverlay* o) { QTest::keyClick(o->niceButton(), Qt::Key_Escape); }},
        {"backdrop", [](GoalAchievementOverlay* o) { QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(6, 6)); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // Null on the first pass, where delete does nothing. The count is reset after it, so each
        // way starts from 0.
        delete overlay;
        dismissed = 0;
        open(false);
        advance(1600);
        w.act(overlay);
        EXPECT_TRUE(overlay->dismissing());
        // 100 ms in, the fade is under way but not over; by 300 ms the callback has come, and
        // another 300 bring no second one. The extra dismissals in between must neither restart
        // the fade nor queue another call.
        advance(100);
        EXPECT_EQ(dismissed, 0) << "the fade runs first";
        EXPECT_LT(overlay->fade(), 1.0);
        overlay->dismiss(); // a second dismissal changes nothing
        QTest::keyClick(overlay->niceButton(), Qt::Key_Escape);
        advance(200);
        EXPECT_EQ(dismissed, 1);
        advance(300);
        EXPECT_EQ(dismissed, 1);
    }
}

TEST_F(GoalAchievementOverlayTest, PressOnTheCardDoesNotDismiss) {
    open(false);
    // Inside the card, in its own coordinates. Qt passes a mouse press that a child ignores on to
    // its parent, so the card must keep it from reaching the backdrop.
    QTest::mouseClick(overlay->card(), Qt::LeftButton, {}, QPoint(8, 8));
    // Longer than the fade takes, so a dismissal started by mistake would have called back by now.
    advance(400);
    EXPECT_FALSE(overlay->dismissing());
    EXPECT_EQ(dismissed, 0);
}

TEST_F(GoalAchievementOverlayTest, AmbientClockStopsWhileHidden) {
    open(false);
    EXPECT_TRUE(overlay->ambientRunning());
    overlay->hide();
    // Checked with no events processed in between: the clock has to stop and start within hide()
    // and show() themselves.
    EXPECT_FALSE(overlay->ambientRunning());
    overlay->show();
    EXPECT_TRUE(overlay->ambientRunning());
}

// 44 particles, made once from the injected source, each value inside its bounds, the colours in turn.
TEST_F(GoalAchievementOverlayTest, ConfettiComesFromTheInjectedSource) {
    open(false);
    // Lets the animation get going; the grab then paints a frame, after which the particles must
    // exist.
    advance(200);
    (void)window.grab();
    const QList<ConfettiParticle> particles = overlay->confettiParticles();
    ASSERT_EQ(particles.size(), GoalAchievementOverlay::kConfettiCount);
    const int drawsAfterFirst = draws;
    EXPECT_GT(drawsAfterFirst, 0);
    advance(200);
    (void)window.grab();
    // Painting a later frame must reuse the particles and not draw new ones.
    EXPECT_EQ(draws, drawsAfterFirst) << "made once";
    // The order matters: particle 5 takes the first colour again, and particle 43 the fourth, as
    // 43 % 5 is 3.
    const QList<QColor> colours{QColor(0xE2, 0x72, 0x5B), QColor(0xB5, 0x8A, 0x4C), QColor(0x7A, 0x85, 0x60),
                                QColor(0xC7, 0x94, 0x72), QColor(0xEF, 0x9A, 0x8A)};
    for (qsizetype i = 0; i < particles.size(); ++i) {
        const ConfettiParticle& p = particles[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.color, colours[i % 5]);
        // The upper end is excluded for x, while the bounds below include both ends.
        EXPECT_TRUE(p.x >= 0 && p.x < 1);
        EXPECT_TRUE(p.width >= 5 && p.width <= 10);
        EXPECT_TRUE(p.height >= 9 && p.height <= 16);
        EXPECT_TRUE(p.speed >= 0.7 && p.speed <= 1.3);
        EXPECT_TRUE(p.sway >= 8 && p.sway <= 30);
        // The sign is the direction of the spin, so only the size is bounded; it is never near 0.
        EXPECT_TRUE(std::abs(p.spin) >= 1 && std::abs(p.spin) <= 3);
    }
}

} // namespace
} // namespace korvella
