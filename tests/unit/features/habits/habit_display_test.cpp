/*
 * Pins the short texts and looks derived from a habit: numbers, the schedule label, the status
 * label, colour, icon and the checks for limits. Each table case applies a patch to the same base
 * habit and compares one result, so whatever a patch leaves out also tests the fallback for an
 * absent field. The status label and the limit checks share one idea, the current value, which
 * comes from today or from the whole period depending on the habit's period.
 */
#include "features/habits/habit_display.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// An empty patch leaves a daily tick habit without a unit, colour or icon, which is what the
// fallback cases rely on. The patch is taken by value so that it can be moved into copyWith.
Habit displayHabit(Habit::Patch patch = {}) {
    Habit base(Habit::Fields{
        .id = QStringLiteral("h1"),
        .userId = QStringLiteral("u1"),
        .title = QStringLiteral("Water"),
        .createdAt = DateTime::utc(2025, 1, 1),
        .updatedAt = DateTime::utc(2025, 1, 1),
    });
    return base.copyWith(std::move(patch));
}

TEST(HabitNumberFormat, WholeNumbersPlainOthersWithOneDecimal) {
    // Whether a number is whole is decided before rounding: 2.04 is not whole, so it keeps its
    // decimal and reads "2.0", while 2 itself would read "2". A large whole value must not switch
    // to exponent notation.
    const std::pair<double, const char*> cases[] = {{8, "8"},        {8000, "8000"},     {2.5, "2.5"},
                                                    {0.3, "0.3"},    {2.04, "2.0"},      {0, "0"},
                                                    {-1.24, "-1.2"}, {1e9, "1000000000"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatHabitNumber(value), QString::fromUtf8(text)) << value;
}

TEST(HabitScheduleLabel, OneTextPerSchedule) {
    struct Case {
        const char* name;
        Habit::Patch patch;
        const char* label;
    };
    // An unknown period falls back to "day". Weekdays are sorted and forced into 1 to 7, so 9 and
    // 0 become Sunday and Monday; all seven read as "Daily", and an absent or empty list gives the
    // plain word "Weekdays". A fixed interval of 1 or none is "Daily" too, but an interval after
    // completion keeps its own wording even at 1.
    const Case cases[] = {
        {"daily", {}, "Daily"},
        {"times per week",
         {.scheduleType = QStringLiteral("times_per_period"), .period = QStringLiteral("week"), .periodTarget = 3},
         "3× / week"},
        {"times per month",
         {.scheduleType = QStringLiteral("times_per_period"), .period = QStringLiteral("month"), .periodTarget = 2.5},
         "2.5× / month"},
        {"times per odd period",
         {.scheduleType = QStringLiteral("times_per_period"), .period = QStringLiteral("year"), .periodTarget = 3},
         "3× / day"},
        {"all seven days",
         {.scheduleType = QStringLiteral("weekdays"), .scheduledWeekdays = QList<qint64>{1, 2, 3, 4, 5, 6, 7}},
         "Daily"},
        {"no days", {.scheduleType = QStringLiteral("weekdays")}, "Weekdays"},
        {"empty days", {.scheduleType = QStringLiteral("weekdays"), .scheduledWeekdays = QList<qint64>{}}, "Weekdays"},
        {"sorted days",
         {.scheduleType = QStringLiteral("weekdays"), .scheduledWeekdays = QList<qint64>{5, 1, 3}},
         "Mon · Wed · Fri"},
        {"clamped days",
         {.scheduleType = QStringLiteral("weekdays"), .scheduledWeekdays = QList<qint64>{9, 0}},
         "Mon · Sun"},
        {"fixed interval 1", {.scheduleType = QStringLiteral("interval_fixed"), .scheduleInterval = 1}, "Daily"},
        {"fixed interval absent", {.scheduleType = QStringLiteral("interval_fixed")}, "Daily"},
        {"fixed interval 3", {.scheduleType = QStringLiteral("interval_fixed"), .scheduleInterval = 3}, "Every 3 days"},
        {"after completion 1",
         {.scheduleType = QStringLiteral("interval_after_completion"), .scheduleInterval = 1},
         "Every 1 days after"},
    };
    // The labels hold characters outside ASCII, such as the multiplication sign and the middle
    // dot, so they have to be read as UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(habitScheduleLabel(displayHabit(c.patch)), QString::fromUtf8(c.label)) << c.name;
}

TEST(HabitStatusLabel, LimitsAmountsAndTicks) {
    struct Case {
        const char* name;
        Habit::Patch patch;
        const char* label;
    };
    // An at-most habit with target 0 counts slips: none is "Clean", exactly 1 is singular, and 1.5
    // is plural. Other limits and measurable habits show value / target with the trimmed unit, and
    // a unit of blanks is dropped. A tick habit over a longer period shows the count without its
    // unit, and a daily one only says whether it is done. "this week" is added for the weekly
    // cases, which read periodValue, while the daily ones read todayValue.
    const Case cases[] = {
        {"zero tolerance, clean week",
         {.period = QStringLiteral("week"), .periodTarget = 0, .goalDirection = QStringLiteral("at_most")},
         "Clean this week"},
        {"zero tolerance, one slip",
         {.period = QStringLiteral("week"),
          .periodTarget = 0,
          .goalDirection = QStringLiteral("at_most"),
          .periodValue = 1.0},
         "1 slip this week"},
        {"zero tolerance, 1.5 slips",
         {.period = QStringLiteral("week"),
          .periodTarget = 0,
          .goalDirection = QStringLiteral("at_most"),
          .periodValue = 1.5},
         "1.5 slips this week"},
        {"zero tolerance, daily",
         {.periodTarget = 0, .goalDirection = QStringLiteral("at_most"), .todayValue = 3.0},
         "3 slips"},
        {"limit with unit",
         {.period = QStringLiteral("week"),
          .periodTarget = 5,
          .goalDirection = QStringLiteral("at_most"),
          .unit = QStringLiteral("cups"),
          .periodValue = 2.0},
         "2 / 5 cups this week"},
        {"measurable, trimmed unit",
         {.habitKind = QStringLiteral("measurable"),
          .periodTarget = 8,
          .unit = QStringLiteral("  glasses "),
          .todayValue = 3.0},
         "3 / 8 glasses"},
        {"measurable, empty unit",
         {.habitKind = QStringLiteral("measurable"), .periodTarget = 8, .unit = QStringLiteral(" "), .todayValue = 3.0},
         "3 / 8"},
        {"weekly tick habit ignores its unit",
         {.period = QStringLiteral("week"), .periodTarget = 3, .unit = QStringLiteral("runs"), .periodValue = 2.0},
         "2 / 3 this week"},
        {"daily tick done", {.periodComplete = true}, "Done"},
        {"daily tick not done", {}, "Not done"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(habitStatusLabel(displayHabit(c.patch)), QString::fromUtf8(c.label)) << c.name;
}

TEST(HabitLooks, ColourIconAndLimits) {
    EXPECT_EQ(habitDisplayColor(displayHabit({.color = QStringLiteral("#6B9DAE")})), QColor(0x6B, 0x9D, 0xAE));
    // A colour text that is too short to parse gives the accent colour, the same as having no
    // colour.
    EXPECT_EQ(habitDisplayColor(displayHabit({.color = QStringLiteral("#12")})), kHabitAccentColor);
    EXPECT_EQ(habitDisplayColor(displayHabit()), kHabitAccentColor);
    // The icon is stored as a decimal code point: 61817 is 0xF179. Text that is not a number gives
    // the default icon.
    EXPECT_EQ(habitDisplayIcon(displayHabit({.icon = QStringLiteral("61817")})), char32_t(0xF179));
    EXPECT_EQ(habitDisplayIcon(displayHabit({.icon = QStringLiteral("abc")})), kDefaultHabitIcon);
    EXPECT_EQ(habitDisplayIcon(displayHabit()), kDefaultHabitIcon);

    // The value of 3 is logged for today and no period is set, so the first checks compare today's
    // amount with the limit of 2.
    const Habit limit =
        displayHabit({.periodTarget = 2, .goalDirection = QStringLiteral("at_most"), .todayValue = 3.0});
    EXPECT_TRUE(habitIsOverLimit(limit));
    // Reaching the limit exactly is still allowed; only a value above it counts as over.
    EXPECT_FALSE(habitIsOverLimit(limit.copyWith({.todayValue = 2.0})));
    // With a weekly period the current value is the 5 of the period, although today's 3 is still
    // set on the same habit.
    EXPECT_EQ(habitCurrentValue(limit.copyWith({.period = QStringLiteral("week"), .periodValue = 5.0})), 5.0);
    EXPECT_TRUE(habitIsZeroTolerance(limit.copyWith({.periodTarget = 0})));
    // A target of 0 is not enough: without the at-most direction the habit is no zero-tolerance
    // habit.
    EXPECT_FALSE(habitIsZeroTolerance(displayHabit({.periodTarget = 0})));
}

} // namespace
} // namespace korvella
