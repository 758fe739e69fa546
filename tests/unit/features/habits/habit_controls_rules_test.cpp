/*
 * The habit screens leave their decisions to plain functions, and these tests call them without
 * building a widget. A habit record, with a day's state where one is needed, goes in; a fill, a
 * label, a tap action or a chip kind comes out. Three kinds of habit run through the tables
 * because the rules differ for them: yes/no habits, measurable ones with an amount to reach, and
 * limits, whose goalDirection is "at_most". Cases are mostly made by changing a few fields of a
 * fixture with copyWith(), so the fields named in a case are the ones that matter to it.
 */
#include "features/habits/habit_checkin_button.h"
#include "features/habits/habit_row_parts.h"
#include "features/habits/habit_week_strip.h"
#include "features/habits/log_amount_dialog.h"
#include "unit/features/habits/habit_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeHabit;
using test::makeMeasurableHabit;

const Date kStripToday = Date::fromYmd(2026, 3, 10); // a Tuesday

// Builds one day of history. The day is given as local midnight, the moment from which the
// calendar date is read back.
HabitDaySummary stripSummary(Date day, double total, bool complete) {
    return HabitDaySummary(
        HabitDaySummary::Fields{.day = DateTime::localMidnight(day), .total = total, .complete = complete});
}

// Returns a reference into the list, so the list must outlive the result; do not pass a temporary.
const HabitDayState& stripDay(const QList<HabitDayState>& days, Date date) {
    for (const HabitDayState& day : days)
        if (day.date == date)
            return day;
    // ADD_FAILURE() records the failure but does not stop the test, so something must still be
    // returned. The fallback needs a list that is not empty.
    ADD_FAILURE() << "no day " << date.toString().toStdString();
    return days.front();
}

// ---- week strip days -------------------------------------------------------------------------------------

TEST(HabitWeekDays, SevenDaysEndingTodayTakeTodayFromTheRecordAndThePastFromHistory) {
    // Today's figures, 3 of 8 and not complete, contradict the summary given for today below, so
    // the result shows which source was read.
    const Habit habit = makeMeasurableHabit(QStringLiteral("w"), 8)
                            .copyWith({.todayValue = 3.0, .todaySkipped = false, .periodComplete = false});
    const QList<HabitDaySummary> history{
        stripSummary(kStripToday.addDays(-1), 8, true),
        stripSummary(kStripToday.addDays(-2), 2, false),
        // A summary for today is not read: today's figures are the record's.
        stripSummary(kStripToday, 8, true),
    };
    // Skipped days come as a list of dates of their own, apart from the summaries.
    const QList<Date> skipped{kStripToday.addDays(-3)};
    const QList<HabitDayState> days = habitWeekDays(habit, history, skipped, kStripToday);
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days.front().date, kStripToday.addDays(-6));
    EXPECT_EQ(days.back().date, kStripToday);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(days[i].isToday);

    const HabitDayState& today = days.back();
    EXPECT_TRUE(today.isToday);
    // Had the history been used for today, this would be 8 and the day would be done.
    EXPECT_EQ(today.value, 3);
    EXPECT_FALSE(today.done);

    // The fields in braces are date, isToday, value and done; those left out keep their defaults,
    // so this also checks that no other mark is set.
    EXPECT_EQ(stripDay(days, kStripToday.addDays(-1)), (HabitDayState{kStripToday.addDays(-1), false, 8, true}));
    EXPECT_EQ(stripDay(days, kStripToday.addDays(-2)).value, 2);
    EXPECT_FALSE(stripDay(days, kStripToday.addDays(-2)).done);
    EXPECT_TRUE(stripDay(days, kStripToday.addDays(-3)).skipped);
    // No summary: nothing logged.
    EXPECT_EQ(stripDay(days, kStripToday.addDays(-4)).value, 0);
    EXPECT_FALSE(stripDay(days, kStripToday.addDays(-4)).done);
}

TEST(HabitWeekDays, TodayFlagsComeFromTheRecordAndALimitIsNeverDone) {
    // Both marks are set at once: a skip today does not hide that the habit was also completed.
    const Habit ticked = makeHabit().copyWith({.todayValue = 1.0, .todaySkipped = true, .periodComplete = true});
    const HabitDayState today = habitWeekDays(ticked, {}, {}, kStripToday).back();
    EXPECT_TRUE(today.done);
    EXPECT_TRUE(today.skipped);
    EXPECT_EQ(today.value, 1);

    // One of at most three with periodComplete set. For a limit that means still within bounds,
    // which is no achievement to tick off.
    const Habit limit = makeHabit().copyWith(
        {.periodTarget = 3.0, .goalDirection = QStringLiteral("at_most"), .todayValue = 1.0, .periodComplete = true});
    EXPECT_FALSE(habitWeekDays(limit, {}, {}, kStripToday).back().done);
}

TEST(HabitWeekDays, DaysOffTheScheduleAndBeforeTheCreationDayAreMarked) {
    // Monday, Wednesday, Friday; made on the Sunday five days before today.
    const Habit habit = makeHabit().copyWith({.scheduleType = QStringLiteral("weekdays"),
                                              .scheduledWeekdays = QList<qint64>{1, 3, 5},
                                              .createdAt = DateTime::local(2026, 3, 8, 9)});
    // The list runs from the oldest day to today, so index 0 is 4 March and index 6 is 10 March.
    const QList<HabitDayState> days = habitWeekDays(habit, {}, {}, kStripToday);
    // 4 … 10 March 2026: Wed Thu Fri Sat Sun Mon Tue.
    const QList<bool> notScheduled{false, true, false, true, true, false, true};
    // Whole days are compared: the habit was made at nine in the morning on 8 March, and that day
    // no longer counts as before it. The two marks are independent, so Thursday the 5th carries
    // both.
    const QList<bool> beforeCreation{true, true, true, true, false, false, false};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(days[i].notScheduled, notScheduled[i]) << days[i].date.toString().toStdString();
        EXPECT_EQ(days[i].beforeCreation, beforeCreation[i]) << days[i].date.toString().toStdString();
    }
}

TEST(HabitWeekDays, KeysAndLabelsNameTheDay) {
    // Month and day are written without leading zeros; whatever looks a cell up by its key has to
    // use the same form.
    EXPECT_EQ(habitWeekStripKey(Date::fromYmd(2026, 1, 5)), QStringLiteral("week-strip-2026-1-5"));
    EXPECT_EQ(habitWeekStripKey(Date::fromYmd(2026, 11, 25)), QStringLiteral("week-strip-2026-11-25"));

    const Date monday = Date::fromYmd(2026, 1, 5);
    struct Case {
        HabitDayState day;
        const char* label;
    };
    // The fields are date, isToday, value, done, skipped, notScheduled and beforeCreation. The
    // second case is both done and skipped and reads as skipped, so the skip is looked at first.
    // The last one is off the schedule and still invites a check-in.
    const Case cases[] = {
        {{monday, false, 0, false, false, false, true}, "Mon, Jan 5 — before this habit existed"},
        {{monday, false, 2, true, true, false, false}, "Mon, Jan 5 — skipped, tap to clear"},
        {{monday, false, 2, true, false, false, false}, "Mon, Jan 5 — done, tap to clear"},
        {{monday, false, 2.5, false, false, false, false}, "Mon, Jan 5 — 2.5 logged, tap to complete"},
        {{monday, false, 0, false, false, false, false}, "Mon, Jan 5 — not done, tap to check in"},
        {{Date::fromYmd(2026, 12, 13), false, 0, false, false, true, false}, "Sun, Dec 13 — not done, tap to check in"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(habitDayCellLabel(c.day), QString::fromUtf8(c.label));
}

// ---- the tap on a day ------------------------------------------------------------------------------------

struct DayTapCase {
    const char* name;
    Habit habit;
    HabitDayState day;
    // The whole answer is compared: the kind, the date it applies to and the amount. An empty
    // amount stands for the default one.
    HabitDayTap expected;
};

class HabitDayTapTable : public ::testing::TestWithParam<DayTapCase> {};

TEST_P(HabitDayTapTable, DecidesLogOrClear) {
    EXPECT_EQ(habitDayTapAction(GetParam().habit, GetParam().day), GetParam().expected) << GetParam().name;
}

// Must stay below kStripToday: constants in one file are initialised from top to bottom, and this
// one is computed from the other.
const Date kPast = kStripToday.addDays(-2);
using DayTapKind = HabitDayTap::Kind;

// On a past day a measurable habit logs what is missing, 8 - 3 = 5. At 9 of 8 nothing is missing,
// so the amount is left empty instead of becoming -1. A past day that is done or skipped is
// cleared. Today differs: a measurable habit at its target and a limit go on logging, and just the
// ticked yes/no habit is cleared.
INSTANTIATE_TEST_SUITE_P(
    Cases, HabitDayTapTable,
    ::testing::Values(
        DayTapCase{"measurable past day, 3 of 8, logs the 5 missing",
                   makeMeasurableHabit(QStringLiteral("m"), 8),
                   {kPast, false, 3},
                   {DayTapKind::log, kPast, 5.0}},
        DayTapCase{"measurable past day already over its target logs the default",
                   makeMeasurableHabit(QStringLiteral("m"), 8),
                   {kPast, false, 9},
                   {DayTapKind::log, kPast, std::nullopt}},
        DayTapCase{
            "yes/no past day logs the default", makeHabit(), {kPast, false, 0}, {DayTapKind::log, kPast, std::nullopt}},
        DayTapCase{
            "done past day clears", makeHabit(), {kPast, false, 1, true}, {DayTapKind::clear, kPast, std::nullopt}},
        DayTapCase{"skipped past day clears",
                   makeMeasurableHabit(QStringLiteral("m"), 8),
                   {kPast, false, 0, false, true},
                   {DayTapKind::clear, kPast, std::nullopt}},
        DayTapCase{
            "today, not done, logs", makeHabit(), {kStripToday, true}, {DayTapKind::log, kStripToday, std::nullopt}},
        DayTapCase{"today, ticked yes/no, clears",
                   makeHabit().copyWith({.todayValue = 1.0}),
                   {kStripToday, true, 1, true},
                   {DayTapKind::clear, kStripToday, std::nullopt}},
        DayTapCase{"today, measurable at its target, logs again",
                   makeMeasurableHabit(QStringLiteral("m"), 8).copyWith({.todayValue = 8.0, .periodComplete = true}),
                   {kStripToday, true, 8, true},
                   {DayTapKind::log, kStripToday, std::nullopt}},
        DayTapCase{"today, a limit that is complete, logs a slip",
                   makeHabit().copyWith({.goalDirection = QStringLiteral("at_most"), .periodComplete = true}),
                   {kStripToday, true},
                   {DayTapKind::log, kStripToday, std::nullopt}}));

// ---- the check-in button's figures -----------------------------------------------------------------------

TEST(HabitCheckInFigures, FillDoneAndTapFollowTheRecord) {
    struct Case {
        const char* name;
        Habit habit;
        // The share of the target reached, from 0 to 1.
        double fill;
        bool done;
        // What a short tap does, separate from the long press below, which is the way to reset a
        // habit whose tap adds more.
        HabitTapAction tap;
        bool longPressResets;
    };
    const Habit limit = makeHabit().copyWith({.periodTarget = 3.0, .goalDirection = QStringLiteral("at_most")});
    // A target of 0 would make the share a division by zero, so the fill goes straight from 0 to 1
    // with the first slip.
    const Habit zero = makeHabit().copyWith({.periodTarget = 0.0, .goalDirection = QStringLiteral("at_most")});
    // The fill stops at 1, as for the limit with 5 of 3. Limits do not become done, even with
    // periodComplete set. In these cases a long press resets exactly when something is logged
    // today, so the completed habit without a target or a value has nothing to reset.
    const Case cases[] = {
        {"yes/no untouched", makeHabit(), 0, false, HabitTapAction::checkIn, false},
        {"yes/no ticked", makeHabit().copyWith({.todayValue = 1.0, .periodComplete = true}), 1, true,
         HabitTapAction::reset, true},
        {"measurable 3 of 8", makeMeasurableHabit(QStringLiteral("m"), 8).copyWith({.todayValue = 3.0}), 3.0 / 8, false,
         HabitTapAction::checkIn, true},
        {"measurable complete taps to add",
         makeMeasurableHabit(QStringLiteral("m"), 8).copyWith({.todayValue = 8.0, .periodComplete = true}), 1, true,
         HabitTapAction::checkIn, true},
        {"limit 2 of 3", limit.copyWith({.todayValue = 2.0, .periodComplete = true}), 2.0 / 3, false,
         HabitTapAction::checkIn, true},
        {"limit over", limit.copyWith({.todayValue = 5.0}), 1, false, HabitTapAction::checkIn, true},
        {"zero tolerance clean", zero, 0, false, HabitTapAction::checkIn, false},
        {"zero tolerance one slip", zero.copyWith({.todayValue = 1.0}), 1, false, HabitTapAction::checkIn, true},
        {"no target, complete",
         makeHabit().copyWith({.habitKind = QStringLiteral("measurable"), .periodTarget = 0.0, .periodComplete = true}),
         1, true, HabitTapAction::checkIn, false},
    };
    for (const Case& c : cases) {
        // Four separate functions read the same record, and they are checked together because one
        // button shows all their answers.
        EXPECT_DOUBLE_EQ(habitCheckInFill(c.habit), c.fill) << c.name;
        EXPECT_EQ(habitCheckInDone(c.habit), c.done) << c.name;
        EXPECT_EQ(habitTapAction(c.habit), c.tap) << c.name;
        EXPECT_EQ(habitLongPressResets(c.habit), c.longPressResets) << c.name;
    }
}

TEST(HabitCheckInFigures, StrokeAndBounce) {
    // The line width has two steps, 4 for the larger sizes and 3 for the smaller, with the change
    // somewhere between 44 and 56.
    EXPECT_EQ(habitCheckInStroke(112), 4);
    EXPECT_EQ(habitCheckInStroke(56), 4);
    EXPECT_EQ(habitCheckInStroke(44), 3);
    EXPECT_EQ(habitCheckInStroke(32), 3);
    // The argument is the progress of the animation from 0 to 1. The button grows to 1.1, dips to
    // 0.95 and comes back; both ends must be exactly 1, or it would jump when the animation starts
    // or stops.
    EXPECT_DOUBLE_EQ(habitBounceScale(0), 1.0);
    EXPECT_DOUBLE_EQ(habitBounceScale(0.4), 1.1);
    // Compared with a tolerance because this value may carry a rounding error from the
    // interpolation.
    EXPECT_NEAR(habitBounceScale(0.7), 0.95, 1e-9);
    EXPECT_DOUBLE_EQ(habitBounceScale(1), 1.0);
}

// ---- chip and dots ---------------------------------------------------------------------------------------

TEST(HabitPeriodChipRules, DotsNothingOrTheChip) {
    // The base of the table: a yes/no habit, 2 of 3 times this week. The cases change one or two
    // fields of it.
    const Habit weekly = makeHabit().copyWith({.scheduleType = QStringLiteral("times_per_period"),
                                               .period = QStringLiteral("week"),
                                               .periodTarget = 3.0,
                                               .periodValue = 2.0});
    struct Case {
        const char* name;
        Habit habit;
        HabitPeriodChipKind kind;
    };
    // Targets of 3 and 7 are shown as dots, while 1 and 8 fall back to the chip. Dots also need a
    // habit that can be ticked once a day, since several check-ins a day turn it into a chip. An
    // open daily yes/no habit shows nothing until it is complete.
    const Case cases[] = {
        {"weekly yes/no, target 3", weekly, HabitPeriodChipKind::dots},
        {"weekly yes/no, target 8", weekly.copyWith({.periodTarget = 8.0}), HabitPeriodChipKind::chip},
        {"weekly yes/no, target 1", weekly.copyWith({.periodTarget = 1.0}), HabitPeriodChipKind::chip},
        {"monthly, target 7", weekly.copyWith({.period = QStringLiteral("month"), .periodTarget = 7.0}),
         HabitPeriodChipKind::dots},
        {"several a day is no yes/no", weekly.copyWith({.allowMultiplePerDay = true}), HabitPeriodChipKind::chip},
        {"daily yes/no, open", makeHabit(), HabitPeriodChipKind::none},
        {"daily yes/no, done", makeHabit().copyWith({.periodComplete = true}), HabitPeriodChipKind::chip},
        {"measurable daily", makeMeasurableHabit(QStringLiteral("m"), 8), HabitPeriodChipKind::chip},
        {"daily limit", makeHabit().copyWith({.goalDirection = QStringLiteral("at_most")}), HabitPeriodChipKind::chip},
    };
    for (const Case& c : cases)
        EXPECT_EQ(habitPeriodChipKind(c.habit), c.kind) << c.name;

    // The filled dots come first, then the total.
    EXPECT_EQ(habitPeriodDotCounts(weekly), (HabitPeriodDotCounts{2, 3}));
    EXPECT_EQ(habitPeriodDotsLabel(weekly), QStringLiteral("2 of 3 this week"));
    // Five check-ins for three dots fill just the three, so the filled count does not pass the
    // total.
    EXPECT_EQ(habitPeriodDotCounts(weekly.copyWith({.periodValue = 5.0})), (HabitPeriodDotCounts{3, 3}));
    // A record without a period value counts as 0, not as an error.
    EXPECT_EQ(habitPeriodDotCounts(weekly.copyWith({.periodValue = cleared})), (HabitPeriodDotCounts{0, 3}));
    // The label speaks of whole dots, so 1.4 reads as 1.
    EXPECT_EQ(habitPeriodDotsLabel(weekly.copyWith({.period = QStringLiteral("month"), .periodValue = 1.4})),
              QStringLiteral("1 of 3 this month"));
}

TEST(HabitPeriodChipRules, ToneAndStrikeThrough) {
    const Habit limit = makeHabit().copyWith({.periodTarget = 2.0, .goalDirection = QStringLiteral("at_most")});
    // With 3 logged against at most 2 the limit is broken, the one case here that warns. Within
    // the limit the tone stays neutral even when periodComplete is set, because the accent marks a
    // goal that was reached.
    EXPECT_EQ(habitPeriodChipTone(limit.copyWith({.todayValue = 3.0})), HabitChipTone::danger);
    EXPECT_EQ(habitPeriodChipTone(limit.copyWith({.todayValue = 1.0, .periodComplete = true})), HabitChipTone::neutral);
    EXPECT_EQ(habitPeriodChipTone(makeHabit().copyWith({.periodComplete = true})), HabitChipTone::accent);
    EXPECT_EQ(habitPeriodChipTone(makeMeasurableHabit(QStringLiteral("m"), 8)), HabitChipTone::neutral);

    const Habit measurableDone = makeMeasurableHabit(QStringLiteral("m"), 8).copyWith({.periodComplete = true});
    EXPECT_TRUE(habitListRowStrikesTitle(makeHabit().copyWith({.periodComplete = true})));
    EXPECT_FALSE(habitListRowStrikesTitle(makeHabit()));
    EXPECT_FALSE(habitListRowStrikesTitle(measurableDone)) << "a measured habit is never struck through";
    // A limit with periodComplete set can still be broken later in the day, so its title is not
    // crossed out as finished.
    EXPECT_FALSE(habitListRowStrikesTitle(limit.copyWith({.periodComplete = true})));
    // The due list has its own function, and both lists have to agree on these two habits.
    EXPECT_TRUE(habitDueRowStrikesTitle(makeHabit().copyWith({.periodComplete = true})));
    EXPECT_FALSE(habitDueRowStrikesTitle(measurableDone));
}

// ---- the log-amount dialog's rules ------------------------------------------------------------------------

TEST(LogAmountRules, TitleAndParsing) {
    // The title names the unit when the habit has one and falls back to a general word otherwise.
    EXPECT_EQ(logAmountDialogTitle(makeMeasurableHabit(QStringLiteral("m"), 8, QStringLiteral("glasses"))),
              QStringLiteral("Log glasses"));
    EXPECT_EQ(logAmountDialogTitle(makeHabit()), QStringLiteral("Log amount"));
    // A unit made of spaces counts as no unit; otherwise the title would end in blanks.
    EXPECT_EQ(logAmountDialogTitle(makeHabit().copyWith({.unit = QStringLiteral("  ")})), QStringLiteral("Log amount"));
    EXPECT_EQ(parseLogAmount(QStringLiteral(" 2.5 ")), 2.5);
    // Zero is a number the user may enter, so it comes back as 0.0 and must not be confused with
    // the empty optional. Callers should test whether a value is present, not whether it is
    // nonzero.
    EXPECT_EQ(parseLogAmount(QStringLiteral("0")), 0.0);
    EXPECT_EQ(parseLogAmount(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(parseLogAmount(QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(parseLogAmount(QStringLiteral("inf")), std::nullopt);
}

} // namespace
} // namespace korvella
