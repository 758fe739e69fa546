/*
 * Checks how a celebration card is built from a goal and how the notifier behind
 * goalCelebrationProvider holds at most one card at a time. The first test covers the goal's dates
 * and what stands in for missing ones. The second drives show, addAward and clear in turn and
 * reads the provider after each stage, because an award can arrive after its card has been
 * replaced or closed.
 */
#include "core/state/provider_container.h"
#include "features/goals/goal_celebration.h"
#include "goal_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeGoal;

TEST(GoalCelebration, FromGoalTakesItsDatesOrFallsBack) {
    // A fixed clock lets the completion time that falls back to now be compared exactly.
    const ManualClock clock(DateTime::utc(2026, 3, 10, 12));
    const Goal goal = makeGoal("currency", 800, 2500, QStringLiteral("EUR"))
                          .copyWith({.title = QStringLiteral("Trip fund"),
                                     .targetDate = DateTime::utc(2026, 4, 1),
                                     .parentGoalId = QStringLiteral("parent")});

    const GoalCelebration open = goalCelebrationFromGoal(goal, clock);
    EXPECT_EQ(open.goalId(), QStringLiteral("g1"));
    EXPECT_EQ(open.goalTitle(), QStringLiteral("Trip fund"));
    EXPECT_EQ(open.goalType(), QStringLiteral("currency"));
    EXPECT_EQ(open.targetValue(), 2500);
    EXPECT_EQ(open.unit(), QStringLiteral("EUR"));
    EXPECT_EQ(open.targetDate(), DateTime::utc(2026, 4, 1));
    EXPECT_EQ(open.startDate(), goal.createdAt()) << "no start date: when it was made";
    EXPECT_EQ(open.completedAt(), clock.nowUtc()) << "not completed yet: now";
    EXPECT_FALSE(open.xpEarned());
    EXPECT_FALSE(open.leveledUp());
    EXPECT_TRUE(open.toString().startsWith(QStringLiteral("GoalCelebration(goalId: ")))
        << open.toString().toStdString();

    // Once the goal has its own start and completion dates, they win over the creation time and
    // the clock.
    const GoalCelebration done = goalCelebrationFromGoal(
        goal.copyWith({.startDate = DateTime::utc(2026, 2, 1), .completedAt = DateTime::utc(2026, 3, 1)}), clock);
    EXPECT_EQ(done.startDate(), DateTime::utc(2026, 2, 1));
    EXPECT_EQ(done.completedAt(), DateTime::utc(2026, 3, 1));
}

// Shown, given its points while still shown, replaced by a newer completion, and closed; points arriving for a
// card no longer shown change nothing.
TEST(GoalCelebration, TheShownCardTakesOnlyItsOwnLateAward) {
    ProviderContainer container;
    // Taken by reference, so the calls below act on the container's own notifier, whose state the
    // reads then see.
    auto& notifier = container.read(goalCelebrationProvider.notifier());
    EXPECT_FALSE(container.read(goalCelebrationProvider));

    const GoalCelebration first = goalCelebrationFromGoal(makeGoal("binary"), ManualClock(0));
    const XpAwardResult award({.xpEarned = 50, .leveledUp = true});
    notifier.show(first);
    // The award is matched to the card by goal id; "g1" is the id makeGoal gives its goals.
    notifier.addAward(QStringLiteral("g1"), award);
    const auto shown = container.read(goalCelebrationProvider);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->xpEarned(), 50);
    EXPECT_TRUE(shown->leveledUp());

    // Copied from first, which never received the award, so second carries no points. Comparing
    // the whole card with second below therefore also shows that the late g1 award added nothing.
    const GoalCelebration second = first.copyWith({.goalId = QStringLiteral("g2")});
    notifier.show(second);
    notifier.addAward(QStringLiteral("g1"), award);
    EXPECT_EQ(container.read(goalCelebrationProvider), second) << "the award of a replaced card";

    notifier.clear();
    // The id is that of the card just closed, so a match on id alone isn't enough: with no card
    // shown, the award must not bring one back.
    notifier.addAward(QStringLiteral("g2"), award);
    EXPECT_FALSE(container.read(goalCelebrationProvider)) << "closed before the answer came";
}

} // namespace
} // namespace korvella
