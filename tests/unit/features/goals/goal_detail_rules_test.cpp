/*
 * Checks the rules behind the goal detail view: reading and writing a target value, building the
 * target update and the date picker request, and the texts and figures for progress, tasks and
 * subgoals. They are called directly as plain functions with goals from makeGoal and entries from
 * logEntry, so no widget is created. Several cases pin down what happens when there is nothing to
 * divide by, scale to or show.
 */
#include "features/goals/goal_detail_dialogs.h"
#include "features/goals/goal_detail_sections.h"
#include "support/qt_printers.h"
#include "unit/features/goals/goal_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvella {
namespace {

using test::makeGoal;

TEST(GoalTargetValueText, WritesTheShortestTextThatReadsBack) {
    // Unlike the progress field's text, a very large value keeps its exponent, so 1e21 is written
    // "1e+21" and must still read back as the same number.
    const struct {
        std::optional<double> value;
        const char* text;
    } cases[] = {
        {1000.0, "1000.0"}, {2.5, "2.5"},    {0.0, "0.0"},       {-5.0, "-5.0"},
        {0.1, "0.1"},       {1e21, "1e+21"}, {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(goalTargetValueText(c.value), QString::fromLatin1(c.text));
        if (c.value) {
            EXPECT_EQ(parseGoalTargetValue(goalTargetValueText(c.value)), c.value) << c.text;
        }
    }
}

// Zero and negative numbers are readable here. "1e999" is well formed but too large for a double,
// so it is refused like "inf".
TEST(GoalTargetValueText, ReadsOnlyFiniteDecimalNumbers) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {" 12.5 ", 12.5},
        {"0", 0.0},
        {"-5", -5.0},
        {"1e3", 1000.0},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"12,5", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseGoalTargetValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(GoalTargetUpdate, SendsAUnitOnlyWithMoneyAndCountGoals) {
    for (const char* kind : {"currency", "numeric", "percentage", "binary", "habit"}) {
        const std::optional<UpdateGoalRequest> request = goalTargetUpdate(makeGoal(kind), "10", " kg ");
        ASSERT_TRUE(request) << kind;
        EXPECT_EQ(request->targetValue(), 10.0);
        // QByteArray compares the characters; comparing the two char pointers directly would
        // compare addresses.
        const bool takesUnit = QByteArray(kind) == "currency" || QByteArray(kind) == "numeric";
        EXPECT_EQ(request->unit(), takesUnit ? std::optional(QStringLiteral("kg")) : std::nullopt) << kind;
    }
}

TEST(GoalTargetDateRequest, OpensOnTheStoredDayOrAMonthAheadWithinTheSpan) {
    const Date today = Date::fromYmd(2026, 3, 11);
    // The target date is set only when one is given, so an empty optional tests a goal without a
    // stored day.
    const auto initialFor = [&](std::optional<Date> target) {
        Goal goal = makeGoal("deadline");
        if (target)
            goal = goal.copyWith({.targetDate = DateTime::localMidnight(*target)});
        return goalTargetDateRequest(goal, today);
    };
    // Thirty days after 11 March: 20 days reach the 31st, and 10 more give 10 April.
    EXPECT_EQ(initialFor(std::nullopt).initialDate, Date::fromYmd(2026, 4, 10));
    EXPECT_EQ(initialFor(Date::fromYmd(2026, 6, 1)).initialDate, Date::fromYmd(2026, 6, 1));
    // A stored day before the first selectable one is moved up to it, which keeps the initial date
    // within the picker's span.
    EXPECT_EQ(initialFor(Date::fromYmd(2019, 5, 1)).initialDate, Date::fromYmd(2020, 1, 1));
    const DatePickerRequest request = initialFor(std::nullopt);
    EXPECT_EQ(request.firstDate, Date::fromYmd(2020, 1, 1));
    // The span is counted in days, not calendar years: 3650 days from 11 March 2026 end on 8 March
    // 2036, because three leap days fall in between.
    EXPECT_EQ(request.lastDate, today.addDays(3650));
}

TEST(GoalProgressLogValueText, FormatsByKind) {
    // A currency goal with no unit or "$" puts the sign in front, while another unit follows the
    // number. Rounding to a whole number comes before grouping, so 999.5 gains a separator as
    // "$1,000". A percentage shows its sign even when no unit is stored.
    const struct {
        const char* kind;
        std::optional<QString> unit;
        double value;
        const char* text;
    } cases[] = {
        {"currency", std::nullopt, 1234.6, "$1,235"},
        {"currency", QStringLiteral("$"), 999.5, "$1,000"},
        {"currency", QStringLiteral("EUR"), 1234.6, "1,235 EUR"},
        {"percentage", QStringLiteral("%"), 45.4, "45%"},
        {"percentage", std::nullopt, 45.5, "46%"},
        {"numeric", QStringLiteral("books"), 1234567, "1,234,567 books"},
        {"numeric", std::nullopt, 12, "12"},
        {"numeric", std::nullopt, -1234, "-1,234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(goalProgressLogValueText(makeGoal(c.kind, std::nullopt, std::nullopt, c.unit), c.value),
                  QString::fromLatin1(c.text))
            << c.kind << " " << c.value;
}

// The day serves as both the id and the day of March 2026, so it must be from 1 to 31 and differ
// between entries that need distinct ids.
GoalProgressEntry logEntry(double value, int day) {
    return GoalProgressEntry({.id = QString::number(day),
                              .goalId = QStringLiteral("g1"),
                              .usrId = QStringLiteral("u1"),
                              .value = value,
                              .recordedAt = DateTime::utc(2026, 3, day)});
}

TEST(GoalProgressChartMaximum, TakesTheLargestOfZeroTheValuesAndTheTarget) {
    EXPECT_EQ(goalProgressChartMaximum(makeGoal("numeric", 0, 100), {logEntry(10, 1), logEntry(40, 2)}), 100);
    // When nothing lies above zero the maximum is 1 instead of 0, so the chart keeps a scale with
    // some height. The last case gets there from a target of -3 and a value of -2.
    EXPECT_EQ(goalProgressChartMaximum(makeGoal("numeric"), {logEntry(0, 1)}), 1);
    EXPECT_EQ(goalProgressChartMaximum(makeGoal("numeric", 0, 10), {logEntry(25, 1)}), 25);
    EXPECT_EQ(goalProgressChartMaximum(makeGoal("numeric", 0, -3), {logEntry(-2, 1)}), 1);
}

TEST(GoalSectionFigures, CountFromTheServersFiguresAndTheSubgoals) {
    EXPECT_EQ(goalTaskProgressValue(GoalTaskProgress({.completed = 3, .total = 4})), 0.75);
    // A total of zero gives 0 without dividing, even though two tasks are reported completed.
    EXPECT_EQ(goalTaskProgressValue(GoalTaskProgress({.completed = 2, .total = 0})), 0);
    EXPECT_EQ(goalTaskProgressText(GoalTaskProgress({.completed = 3, .total = 4})), QStringLiteral("3 of 4"));
    EXPECT_EQ(goalTaskPriorityColor(QStringLiteral("none")), std::nullopt);

    const Goal open = makeGoal("binary");
    // Setting completedAt is enough for a subgoal to count as completed.
    const Goal done = open.copyWith({.completedAt = DateTime::utc(2026, 3, 1)});
    EXPECT_EQ(subgoalProgressText({done, open, open}), QStringLiteral("1 of 3 completed"));
    EXPECT_DOUBLE_EQ(subgoalProgressValue({done, open, open}), 1.0 / 3.0);
    // No subgoals count as no progress, which avoids dividing zero by zero.
    EXPECT_EQ(subgoalProgressValue({}), 0);
}

TEST(GoalProgressEntriesOldestFirst, SortsByTheTimeRecorded) {
    // The entries come in as days 9, 2 and 5 and must leave as 2, 5 and 9, taking their values 1,
    // 2 and 3 along.
    const QList<GoalProgressEntry> sorted =
        progressEntriesOldestFirst({logEntry(3, 9), logEntry(1, 2), logEntry(2, 5)});
    // Stops the test on a wrong size, since the at calls below need those indexes to exist.
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted.at(0).value(), 1);
    EXPECT_EQ(sorted.at(2).value(), 3);
}

} // namespace
} // namespace korvella
