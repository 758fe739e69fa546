// The goal screens' figures: the completed goals' summary, the celebration's count-up and the view-mode buttons.
#include "core/time/clock.h"
#include "core/time/zone_provider.h"
#include "features/statistics/goal_completion_figures.h"
#include "features/statistics/xp_award_badge.h"
#include "shared/utils/motion_settings.h"
#include "support/machine_zone.h"
#include "support/manual_frame_time.h"
#include "support/qt_printers.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Leaving out the start makes the summary fall back on the creation time, which is why both can be
// set separately.
Goal summaryGoal(const char* id, std::optional<DateTime> start, DateTime created, std::optional<DateTime> done) {
    return Goal(Goal::Fields{.id = QString::fromLatin1(id),
                             .userId = QStringLiteral("u1"),
                             .title = QStringLiteral("Goal"),
                             .goalType = QStringLiteral("binary"),
                             .status = QStringLiteral("completed"),
                             .startDate = start,
                             .completedAt = done,
                             .createdAt = created,
                             .updatedAt = created});
}

using SummaryCells = QList<std::pair<QString, QString>>;

struct SummaryCase {
    const char* label;
    QList<Goal> goals;
    SummaryCells cells;
};

TEST(GoalCompletionSummary, ThisMonthAverageAndFastest) {
    // Set before the clock and the goals are built, because DateTime::local() and the machine's
    // zone both depend on it.
    ScopedLocalZone zone{QByteArray("Europe/Berlin")};
    const ManualClock clock(DateTime::local(2026, 3, 20, 12));
    // Days are counted by the calendar, not by hours. Goal "b" has no start, so it runs from its
    // creation on 10 March 23:00 to 14 March 01:00: little more than 3 times 24 hours, but 4 dates
    // on. With 3 and 10 for the others the average is 17 / 3 = 5.67, shown as 6, and the fastest
    // is 3. A start five days after completion counts as 0, not -5. The unit is singular for
    // exactly 1 and plural for 0.
    const SummaryCase cases[] = {
        {"two this month after 3 and 4 days, one last year after 10",
         {summaryGoal("a", DateTime::local(2026, 3, 2, 9), DateTime::local(2026, 1, 1),
                      DateTime::local(2026, 3, 5, 18)),
          summaryGoal("b", std::nullopt, DateTime::local(2026, 3, 10, 23), DateTime::local(2026, 3, 14, 1)),
          summaryGoal("c", DateTime::local(2025, 6, 1), DateTime::local(2025, 6, 1), DateTime::local(2025, 6, 11))},
         {{"2", "this month"}, {"6", "avg days"}, {"3", "fastest (days)"}}},
        {"done the day it started",
         {summaryGoal("a", DateTime::local(2026, 3, 3, 8), DateTime::local(2026, 3, 3, 8),
                      DateTime::local(2026, 3, 3, 20))},
         {{"1", "this month"}, {"0", "avg days"}, {"0", "fastest (days)"}}},
        {"a start after the completion counts 0 days",
         {summaryGoal("a", DateTime::local(2026, 3, 9), DateTime::local(2026, 3, 1), DateTime::local(2026, 3, 4))},
         {{"1", "this month"}, {"0", "avg days"}, {"0", "fastest (days)"}}},
        {"an average of exactly 1",
         {summaryGoal("a", DateTime::local(2026, 2, 1), DateTime::local(2026, 2, 1), DateTime::local(2026, 2, 2)),
          summaryGoal("b", DateTime::local(2026, 2, 1), DateTime::local(2026, 2, 1), DateTime::local(2026, 2, 2))},
         {{"0", "this month"}, {"1", "avg day"}, {"1", "fastest (day)"}}},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.label);
        GoalCompletionSummary summary(c.goals, clock, test::machineZone());
        EXPECT_EQ(summary.cells(), c.cells);
        EXPECT_GT(summary.sizeHint().height(), 0);
    }
    // With no goals there are no cells at all, rather than cells showing 0, and the widget asks
    // for no height.
    GoalCompletionSummary none({}, clock, test::machineZone());
    EXPECT_TRUE(none.cells().isEmpty());
    EXPECT_EQ(none.sizeHint().height(), 0) << "no completed goal: no room";
}

class CountUpFigureTest : public testing::ManualFrameTime {
protected:
    void TearDown() override {
        // The settings object is shared by the whole process, so it is put back here to keep one
        // test from changing the next.
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }
    static QString whole(double v) { return QString::number(qint64(std::llround(v))); }
};

TEST_F(CountUpFigureTest, CountsUpOnceRevealed) {
    CountUpFigure figure(40, whole, QStringLiteral("days"), false, false);
    figure.show();
    EXPECT_EQ(figure.text(), QStringLiteral("0")) << "not revealed";
    // Time passes without a reveal and the text stays at 0, so the count starts from the reveal
    // and not from the moment of showing.
    advance(1000);
    EXPECT_EQ(figure.text(), QStringLiteral("0"));

    figure.setRevealed(true);
    advance(16);
    const double early = figure.shownValue();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 40);
    // 16 + 434 makes 450 ms since the reveal, with the count still below 40; the next 500 ms bring
    // it to 950 ms and the final value.
    advance(434);
    EXPECT_GT(figure.shownValue(), early);
    EXPECT_LT(figure.shownValue(), 40);
    advance(500);
    EXPECT_EQ(figure.text(), QStringLiteral("40"));
    EXPECT_EQ(figure.label(), QStringLiteral("days"));
}

TEST_F(CountUpFigureTest, ReducedMotionShowsTheFinalTextAtOnce) {
    CountUpFigure figure(1250, whole, QStringLiteral("points"), true, true);
    figure.show();
    // No frame time is advanced before this check, so the final text must be there without any
    // animation step.
    EXPECT_EQ(figure.text(), QStringLiteral("1250"));
    // Being hidden wins over reduced motion, even with the progress at its end.
    EXPECT_EQ(CountUpFigure::countUpValue(1250, false, true, 1), 0) << "hidden stays at 0";
}

// The celebration's badge: the points, and "Level up!" below them only when the level rose.
TEST(XpAwardBadge, PointsAndTheLevelUpLine) {
    const XpAwardBadge points(25, false);
    const XpAwardBadge levelUp(1250, true);
    EXPECT_EQ(points.accessibleName(), QStringLiteral("+25 XP"));
    EXPECT_EQ(levelUp.accessibleName(), QStringLiteral("+1250 XP, Level up!"));
    // The second badge must reserve room for its extra line, so its size hint grows along with its
    // spoken name.
    EXPECT_GT(levelUp.sizeHint().height(), points.sizeHint().height());
    EXPECT_GT(levelUp.sizeHint().width(), points.sizeHint().width());
}

} // namespace
} // namespace korvella
