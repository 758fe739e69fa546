/*
 * Checks the habit rules: which dates a habit falls due on, what kind of habit it is, and how a
 * check-in, skip or undo changes its figures ahead of the server's answer. Cases start from one
 * base habit and alter it through patches, so a field the patch leaves out keeps the base's value
 * or stays unset. The rule functions hand back new values, which are compared field by field with
 * the expected ones. Due days and creation days depend on the local zone, so tests about zones
 * install a ScopedLocalZone before they build or convert a time.
 */
#include "core/json/json.h"
#include "core/time/zone_provider.h"
#include "features/habits/habit_rules.h"
#include "features/habits/habit_week_strip.h"
#include "support/qt_printers.h"
#include "support/user_zones.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A habit made long ago; each case sets what it is about.
Habit ruleHabit(Habit::Patch patch = {}) {
    // Schedule, target, period and figures are left to Habit's defaults, and the cases lean on
    // them: the plain habit is a yes/no one, complete at 1, with nothing logged today.
    Habit base(Habit::Fields{
        .id = QStringLiteral("h1"),
        .userId = QStringLiteral("u1"),
        .title = QStringLiteral("Read"),
        .createdAt = DateTime::local(2025, 1, 1, 8),
        .updatedAt = DateTime::local(2025, 1, 1, 8),
    });
    // The patch goes on last, so a createdAt in it replaces the 2025-01-01 above.
    return base.copyWith(std::move(patch));
}

Date ruleDay(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

TEST(HabitSchedule, IntervalsCountCalendarDaysFromTheLocalCreationDate) {
    // Europe/Berlin moves to summer time on 2025-03-30: an interval still falls on every N-th date.
    ScopedLocalZone zone("Europe/Berlin");
    // Must come before the table, because DateTime::local works in the zone that is current when
    // each row is built.
    struct Case {
        const char* name;
        // Unset and 0 are both valid input and behave like an interval of 1, due on each day from
        // creation.
        std::optional<qint64> interval;
        DateTime created;
        Date day;
        bool scheduled;
    };
    // With interval 3 and creation on 1 March, 4 March is 3 days on and due, while 2 March is 1
    // day on and not. At 23:30 on 1 March, midnight of 4 March is only 48.5 hours away, so
    // counting whole elapsed days would give 2 and miss it. 26 February is also a multiple of 3
    // away, but lies before creation and must be refused. From 29 to 31 March is 2 dates although
    // the change makes it 47 hours from midnight to midnight.
    const Case cases[] = {
        {"the creation day", 3, DateTime::local(2025, 3, 1, 23, 30), ruleDay(2025, 3, 1), true},
        {"three days on", 3, DateTime::local(2025, 3, 1, 23, 30), ruleDay(2025, 3, 4), true},
        {"six days on", 3, DateTime::local(2025, 3, 1, 0, 5), ruleDay(2025, 3, 7), true},
        {"the day after", 3, DateTime::local(2025, 3, 1, 12), ruleDay(2025, 3, 2), false},
        {"before creation", 3, DateTime::local(2025, 3, 1, 12), ruleDay(2025, 2, 26), false},
        {"interval 0 counts as 1", 0, DateTime::local(2025, 3, 1, 12), ruleDay(2025, 3, 2), true},
        {"no interval counts as 1", std::nullopt, DateTime::local(2025, 3, 1, 12), ruleDay(2025, 3, 5), true},
        {"across the spring change", 2, DateTime::local(2025, 3, 29, 23, 30), ruleDay(2025, 3, 31), true},
        {"across the spring change, odd", 2, DateTime::local(2025, 3, 29, 23, 30), ruleDay(2025, 4, 1), false},
        {"across the autumn change", 2, DateTime::local(2025, 10, 25, 0, 30), ruleDay(2025, 10, 27), true},
    };
    for (const Case& c : cases) {
        // The server sends creation times in UTC; the local date of that instant is what counts.
        const Habit habit = ruleHabit({.scheduleType = QStringLiteral("interval_fixed"),
                                       .scheduleInterval = c.interval,
                                       .createdAt = c.created.toUtc()});
        // The "six days on" row shows why the zone matters here: 00:05 on 1 March in Berlin is
        // 23:05 on 28 February in UTC. Counted from the UTC date, 7 March would be 7 days on and
        // not due.
        EXPECT_EQ(habitIsScheduledOn(habit, c.day), c.scheduled) << c.name;
    }
}

TEST(HabitSchedule, WeekdaysAndTheOtherSchedules) {
    const Date monday = ruleDay(2025, 3, 3);
    const Date sunday = ruleDay(2025, 3, 9);
    // Weekdays are numbered from 1 for Monday to 7 for Sunday, so this list means Monday,
    // Wednesday and Friday.
    const Habit weekdays =
        ruleHabit({.scheduleType = QStringLiteral("weekdays"), .scheduledWeekdays = QList<qint64>{1, 3, 5}});
    EXPECT_TRUE(habitIsScheduledOn(weekdays, monday));
    EXPECT_FALSE(habitIsScheduledOn(weekdays, monday.addDays(1)));
    // copyWith replaces the list as a whole. Adding 6 brings in Saturday only, and the {7} below
    // drops the three earlier days.
    EXPECT_FALSE(habitIsScheduledOn(weekdays.copyWith({.scheduledWeekdays = QList<qint64>{1, 3, 5, 6}}), sunday));
    EXPECT_TRUE(habitIsScheduledOn(weekdays.copyWith({.scheduledWeekdays = QList<qint64>{7}}), sunday));
    EXPECT_FALSE(habitIsScheduledOn(ruleHabit({.scheduleType = QStringLiteral("weekdays")}), monday))
        << "a weekdays habit without a list is never due";
    // Types with no day rule of their own are due on whichever day is asked, and a type the rules
    // don't recognise falls into the same group instead of hiding the habit.
    for (const char* type : {"daily", "times_per_period", "interval_after_completion", "unknown"})
        EXPECT_TRUE(habitIsScheduledOn(ruleHabit({.scheduleType = QString::fromLatin1(type)}), sunday)) << type;
}

TEST(HabitPredicates, YesNoSkipAndDone) {
    const Habit yesNo = ruleHabit();
    EXPECT_TRUE(habitIsYesNo(yesNo));
    // Each of the next three patches changes one property, which shows that any one of them alone
    // is enough to stop a habit from being yes/no.
    EXPECT_FALSE(habitIsYesNo(yesNo.copyWith({.allowMultiplePerDay = true})));
    EXPECT_FALSE(habitIsYesNo(yesNo.copyWith({.habitKind = QStringLiteral("measurable")})));
    EXPECT_FALSE(habitIsYesNo(yesNo.copyWith({.goalDirection = QStringLiteral("at_most")})));

    EXPECT_TRUE(habitCanSkip(yesNo));
    EXPECT_FALSE(habitCanSkip(yesNo.copyWith({.goalDirection = QStringLiteral("at_most")})));
    // Neither the schedule nor several check-ins a day is tested here alone: the pair together
    // rules out skipping, and the line after shows that times_per_period by itself still allows
    // it.
    EXPECT_FALSE(habitCanSkip(
        yesNo.copyWith({.scheduleType = QStringLiteral("times_per_period"), .allowMultiplePerDay = true})));
    EXPECT_TRUE(habitCanSkip(yesNo.copyWith({.scheduleType = QStringLiteral("times_per_period")})));

    EXPECT_FALSE(habitIsDoneToday(yesNo));
    EXPECT_TRUE(habitIsDoneToday(yesNo.copyWith({.todayValue = 1.0})));
    // periodComplete is left unset, so a value of 3 must not count as done; once the flag is true
    // the same value does.
    const Habit measured = yesNo.copyWith({.habitKind = QStringLiteral("measurable"), .todayValue = 3.0});
    EXPECT_FALSE(habitIsDoneToday(measured)) << "a measured habit is done by its target, not by a value";
    EXPECT_TRUE(habitIsDoneToday(measured.copyWith({.periodComplete = true})));
}

// The optimistic check-in and undo against the figures the server would send.
struct FigureCase {
    const char* name;
    // Applied over ruleHabit's base, so a row names only the fields its case is about.
    Habit::Patch habit;
    // Read by the check-in test only; the undo rows fill it with 0 because the undo takes no
    // amount.
    double amount;
    // The expected todayValue and periodValue after the change, not the starting ones, which are
    // in the patch.
    double today, period;
    bool complete;
    // Compared with isExpectedToday as an optional: nullopt demands that the field is still unset,
    // which is different from false.
    std::optional<bool> expected;
};

TEST(HabitOptimisticCheckin, FollowsTheServersArithmetic) {
    // Today's value grows by the amount in each row, but the period follows the kind of habit. A
    // yes/no habit adds one for the first tick of a day, so with today already at 1 a further tick
    // gives today 2 and period still 1. A measured habit adds the amount: 6 + 2.5 = 8.5 reaches
    // the target of 8. At most turns the test round, so 2 + 1 = 3 over a limit of 2 is not
    // complete. A yes/no tick ends today's expectation even at 2 of 3 for the week, while a
    // measured habit stays expected until its target is met.
    const FigureCase cases[] = {
        {"weekly yes/no, first tick today",
         {.period = QStringLiteral("week"),
          .periodTarget = 3,
          .todayValue = 0.0,
          .periodValue = 1.0,
          .isExpectedToday = true},
         1,
         1,
         2,
         false,
         false},
        {"yes/no reaching its weekly target",
         {.period = QStringLiteral("week"),
          .periodTarget = 3,
          .todayValue = 0.0,
          .periodValue = 2.0,
          .isExpectedToday = true},
         1,
         1,
         3,
         true,
         false},
        {"yes/no already ticked adds nothing to the period",
         {.todayValue = 1.0, .periodValue = 1.0, .periodComplete = true, .isExpectedToday = false},
         1,
         2,
         1,
         true,
         false},
        {"at most: over the limit, expectation untouched",
         {.periodTarget = 2,
          .goalDirection = QStringLiteral("at_most"),
          .todayValue = 2.0,
          .periodValue = 2.0,
          .isExpectedToday = true},
         1,
         3,
         3,
         false,
         true},
        {"measurable reaching its target",
         {.habitKind = QStringLiteral("measurable"),
          .periodTarget = 8,
          .todayValue = 6.0,
          .periodValue = 6.0,
          .isExpectedToday = true},
         2.5,
         8.5,
         8.5,
         true,
         false},
        {"measurable short of its target stays expected",
         {.habitKind = QStringLiteral("measurable"),
          .periodTarget = 8,
          .todayValue = 1.0,
          .periodValue = 1.0,
          .isExpectedToday = true},
         2,
         3,
         3,
         false,
         true},
        {"null figures count as 0",
         {.habitKind = QStringLiteral("measurable"), .periodTarget = 8},
         2,
         2,
         2,
         false,
         std::nullopt},
    };
    for (const FigureCase& c : cases) {
        // Set on top of the row's patch to catch a check-in that touches more than its own
        // figures. The streak has to stay at 4 even in the rows that complete the period.
        const Habit before = ruleHabit(c.habit).copyWith({.todaySkipped = false, .currentStreak = 4});
        const Habit after = applyOptimisticCheckin(before, c.amount);
        EXPECT_EQ(after.todayValue(), c.today) << c.name;
        EXPECT_EQ(after.periodValue(), c.period) << c.name;
        EXPECT_EQ(after.periodComplete(), c.complete) << c.name;
        EXPECT_EQ(after.isExpectedToday(), c.expected) << c.name;
        EXPECT_EQ(after.todaySkipped(), false) << c.name << ": other fields kept";
        EXPECT_EQ(after.currentStreak(), 4) << c.name << ": other fields kept";
    }
}

TEST(HabitOptimisticUndo, TakesBackTodayAndAsksTheSchedule) {
    // The undo needs a date because it works out anew whether the habit is due; the weekdays row
    // with {2, 4} relies on this being a Monday.
    const Date monday = ruleDay(2025, 3, 3);
    // Today's value goes to 0 and the period gives back what today put in. A measured habit gives
    // back its amount, held at 0: 3 - 5 becomes 0. A yes/no habit gives back one day, 3 - 1 = 2,
    // and nothing if today was already 0. Completeness is then judged again, so an at most habit
    // going from 3 to 0 with a limit of 2 becomes complete. Apart from at most, a habit is
    // expected again only if it is due that day and its period is not complete.
    const FigureCase cases[] = {
        {"measurable: the period never goes below 0",
         {.habitKind = QStringLiteral("measurable"),
          .periodTarget = 8,
          .todayValue = 5.0,
          .periodValue = 3.0,
          .periodComplete = false},
         0,
         0,
         0,
         false,
         true},
        {"yes/no weekly: one day taken back",
         {.period = QStringLiteral("week"),
          .periodTarget = 3,
          .todayValue = 1.0,
          .periodValue = 3.0,
          .periodComplete = true},
         0,
         0,
         2,
         false,
         true},
        {"yes/no still complete stays not expected",
         {.period = QStringLiteral("week"),
          .periodTarget = 2,
          .todayValue = 0.0,
          .periodValue = 2.0,
          .periodComplete = true},
         0,
         0,
         2,
         true,
         false},
        {"weekdays habit on a day off",
         {.scheduleType = QStringLiteral("weekdays"),
          .scheduledWeekdays = QList<qint64>{2, 4},
          .todayValue = 1.0,
          .periodValue = 1.0,
          .periodComplete = true},
         0,
         0,
         0,
         false,
         false},
        {"at most keeps its expectation",
         {.periodTarget = 2,
          .goalDirection = QStringLiteral("at_most"),
          .todayValue = 3.0,
          .periodValue = 3.0,
          .periodComplete = false,
          .isExpectedToday = true},
         0,
         0,
         0,
         true,
         true},
    };
    for (const FigureCase& c : cases) {
        // Starts out skipped, so the check for false below proves that an undo also clears the
        // skip mark.
        const Habit after = applyOptimisticUndo(ruleHabit(c.habit).copyWith({.todaySkipped = true}), monday);
        EXPECT_EQ(after.todayValue(), c.today) << c.name;
        EXPECT_EQ(after.periodValue(), c.period) << c.name;
        EXPECT_EQ(after.periodComplete(), c.complete) << c.name;
        EXPECT_EQ(after.isExpectedToday(), c.expected) << c.name;
        EXPECT_EQ(after.todaySkipped(), false) << c.name;
    }
}

TEST(HabitOptimisticSkip, KeepsTheAmountsAndItsUndoKeepsThemToo) {
    const Date today = ruleDay(2025, 3, 3);
    const Habit measured = ruleHabit({.habitKind = QStringLiteral("measurable"),
                                      .periodTarget = 8,
                                      .todayValue = 3.0,
                                      .periodValue = 3.0,
                                      .periodComplete = false,
                                      .isExpectedToday = true});
    // Only the skip mark and the expectation change. The logged 3 must survive, since the undo of
    // the skip has no other source to restore it from.
    const Habit skipped = applyOptimisticSkip(measured);
    EXPECT_EQ(skipped.todaySkipped(), true);
    EXPECT_EQ(skipped.isExpectedToday(), false);
    EXPECT_EQ(skipped.todayValue(), 3.0);
    // The skipped habit carries an expectation of false, so the true below cannot be a restored
    // value: it comes from the schedule and from 3 of 8 not being complete.
    const Habit back = applyOptimisticUnskip(skipped, today);
    EXPECT_EQ(back.todaySkipped(), false);
    EXPECT_EQ(back.isExpectedToday(), true);
    EXPECT_EQ(back.todayValue(), 3.0) << "taking back a skip never loses what was logged";
    EXPECT_EQ(back.periodValue(), 3.0);
}

TEST(HabitHistoryDays, AdjustAndReplaceByCalendarDay) {
    const Date day = ruleDay(2025, 3, 5);
    // Kept in date order with the day under test second, so index 1 below is the entry that gets
    // replaced.
    const QList<HabitDaySummary> history = {
        HabitDaySummary({.day = DateTime::localMidnight(ruleDay(2025, 3, 4)), .total = 2, .complete = true}),
        HabitDaySummary({.day = DateTime::localMidnight(day), .total = 3, .complete = false}),
    };
    const Habit measured = ruleHabit({.habitKind = QStringLiteral("measurable"), .periodTarget = 8});
    // The amount is added to what that day already holds, and completeness is judged on the new
    // total: 3 + 5 = 8 meets the target of 8.
    HabitDaySummary adjusted = adjustedHistoryDay(measured, history, day, 5);
    EXPECT_EQ(adjusted.total(), 8.0);
    EXPECT_TRUE(adjusted.complete());
    // With no entry for the day the sum starts from 0, so 0 + 1 = 1.
    adjusted = adjustedHistoryDay(ruleHabit(), {}, day, 1);
    EXPECT_EQ(adjusted.total(), 1.0);
    EXPECT_TRUE(adjusted.complete()) << "a boolean day is complete at 1";

    // An entry on the same calendar day is replaced in its place, so the size stays 2. The given
    // history is not changed, and the next call starts from two entries again.
    QList<HabitDaySummary> replaced = historyWithDay(history, day, false, 0);
    ASSERT_EQ(replaced.size(), 2);
    EXPECT_EQ(replaced[1].total(), 0.0);
    QList<HabitDaySummary> appended = historyWithDay(history, ruleDay(2025, 3, 1), true, 1);
    ASSERT_EQ(appended.size(), 3);
    EXPECT_EQ(habitCalendarDay(appended[2].day()), ruleDay(2025, 3, 1)) << "appended at the end, out of date order";
}

TEST(HabitHistoryDays, ADayOrCheckInDateKeepsItsDateInEveryZoneAndThroughTheCache) {
    for (const test::UserZone& user : test::userZones()) {
        // Made anew on each pass, before any parsing, so that reading and comparing both happen in
        // this user's zone.
        ScopedLocalZone zone(user.id());
        // The text has a date and no time. Read as midnight UTC, it would fall on 6 March for
        // users west of UTC.
        const HabitDaySummary summary = HabitDaySummary::fromJson(Json{{"day", "2025-03-07"}, {"total", 1}});
        EXPECT_EQ(habitCalendarDay(summary.day()), ruleDay(2025, 3, 7)) << user.name;
        // The two dates can disagree: 23:30 UTC on 7 March is already 8 March in zones an hour or
        // more ahead. local_date has to win over checked_at.
        const HabitCheckin checkin = HabitCheckin::fromJson(Json{
            {"id", "c1"}, {"habit_id", "h1"}, {"local_date", "2025-03-07"}, {"checked_at", "2025-03-07T23:30:00Z"}});
        EXPECT_EQ(habitCalendarDay(checkin.localDate()), ruleDay(2025, 3, 7)) << user.name;
        // Written to the cache and read again, as after a restart.
        EXPECT_EQ(habitCalendarDay(HabitCheckin::fromJson(checkin.toJson()).localDate()), ruleDay(2025, 3, 7))
            << user.name;
        EXPECT_EQ(habitCalendarDay(HabitDaySummary::fromJson(summary.toJson()).day()), ruleDay(2025, 3, 7))
            << user.name;
    }
}

// A habit made at each instant of the zone table: its creation day is the instant's local date, the day a fixed
// interval counts from and the first day of the week strip that is not before creation.
TEST(HabitSchedule, TheCreationDayIsTheLocalDateOfTheInstantInEveryZone) {
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        SCOPED_TRACE(at.describe());
        ScopedLocalZone zone(at.zone.id());
        // The table gives the local date expected for the instant next to the instant itself, so
        // the test doesn't derive its expectation with the conversion it is checking.
        const Date created = ruleDay(at.year, at.month, at.day);
        const Habit habit =
            ruleHabit({.scheduleType = QStringLiteral("interval_fixed"), .scheduleInterval = 2, .createdAt = at.utc()});
        // With interval 2 the neighbours of the creation day are both off, so a creation date
        // wrong by one day in either direction fails here.
        EXPECT_FALSE(habitIsScheduledOn(habit, created.addDays(-1)));
        EXPECT_TRUE(habitIsScheduledOn(habit, created));
        EXPECT_FALSE(habitIsScheduledOn(habit, created.addDays(1)));
        EXPECT_TRUE(habitIsScheduledOn(habit, created.addDays(2)));
        EXPECT_TRUE(habitIsScheduledOn(habit, created.addDays(30)));
        // The last argument is the strip's today, and the seven days end on it. Passing the day
        // after creation puts creation at index 5, the day before it at 4 and today at 6.
        const QList<HabitDayState> week = habitWeekDays(habit, {}, {}, created.addDays(1));
        // An assert, because the lines below index up to 6 and must not run on a shorter list.
        ASSERT_EQ(week.size(), 7);
        EXPECT_TRUE(week[4].beforeCreation) << "the day before creation";
        EXPECT_FALSE(week[5].beforeCreation) << "the creation day";
        EXPECT_FALSE(week[5].notScheduled);
        EXPECT_TRUE(week[6].notScheduled) << "a day between two intervals";
        EXPECT_TRUE(week[6].isToday);
    }
}

} // namespace
} // namespace korvella
