/*
 * Works out on the client how a habit looks after a check-in, undo, skip, unskip or archive, and
 * what its schedule asks of a day. The applyOptimistic functions return a changed copy and leave
 * the habit passed in alone. Limits (at_most) take their own branch where completeness is worked
 * out, since they are complete while at or under the target and the others once they reach it. The
 * current day comes in as an argument, so nothing here reads the clock.
 */
#include "features/habits/habit_rules.h"

#include <algorithm>

namespace korvella {
namespace {

bool isAtMost(const Habit& habit) {
    return habit.goalDirection() == QLatin1String("at_most");
}

double orZero(const std::optional<double>& value) {
    return value.value_or(0.0);
}

// Whether the habit still asks for a check-in today after an undo leaves it at `periodValue`.
bool expectedAfterUndo(const Habit& habit, bool periodComplete, Date today) {
    // A met target outranks the schedule: a three-a-week habit that stood at 4 and still has 3
    // after the undo is not asked for again.
    if (periodComplete)
        return false;
    return habitIsScheduledOn(habit, today);
}

} // namespace

bool habitIsYesNo(const Habit& habit) {
    return !isAtMost(habit) && habit.habitKind() == QLatin1String("boolean") && !habit.allowMultiplePerDay();
}

bool habitCanSkip(const Habit& habit) {
    if (isAtMost(habit))
        return false;
    return !(habit.scheduleType() == QLatin1String("times_per_period") && habit.allowMultiplePerDay());
}

// A three-a-week yes/no habit at 3 of 3 but not ticked today is not done today. For a limit this
// is true while the limit holds, even with nothing logged.
bool habitIsDoneToday(const Habit& habit) {
    if (habitIsYesNo(habit))
        return orZero(habit.todayValue()) > 0;
    return habit.periodComplete().value_or(false);
}

bool habitIsScheduledOn(const Habit& habit, Date day) {
    const QString& type = habit.scheduleType();
    if (type == QLatin1String("weekdays")) {
        // Without a list of weekdays no day is scheduled.
        if (!habit.scheduledWeekdays())
            return false;
        const qint64 weekday = day.weekday() + 1; // 1 = Monday … 7 = Sunday
        return habit.scheduledWeekdays()->contains(weekday);
    }
    if (type == QLatin1String("interval_fixed")) {
        // A null, zero or negative interval becomes 1, which keeps the modulo below from dividing
        // by zero.
        const qint64 interval = std::max<qint64>(1, habit.scheduleInterval().value_or(1));
        const Date start = habit.createdAt().toLocal().date();
        const std::int64_t days = start.daysTo(day);
        // Created on the 1st with an interval of 3, the habit falls on the 1st, 4th and 7th. The
        // sign is checked because -3 % 3 is also 0 and would schedule days before creation.
        return days >= 0 && days % interval == 0;
    }
    return true;
}

Habit applyOptimisticCheckin(const Habit& habit, double amount) {
    const double today = orZero(habit.todayValue());
    const double period = orZero(habit.periodValue());
    const double target = habit.periodTarget();
    // With a limit of 2 and 2 logged, one more gives 3 and periodComplete turns false.
    // isExpectedToday is not touched for limits.
    if (isAtMost(habit)) {
        return habit.copyWith({.todayValue = today + amount,
                               .periodValue = period + amount,
                               .periodComplete = period + amount <= target});
    }
    if (habitIsYesNo(habit)) {
        // The period counts days here, not amounts: the first tick of a day adds 1, further ones
        // that day add nothing.
        const double nextPeriod = today > 0 ? period : period + 1;
        return habit.copyWith({.todayValue = today + amount,
                               .periodValue = nextPeriod,
                               .periodComplete = target <= nextPeriod,
                               .isExpectedToday = false});
    }
    const bool complete = target <= period + amount;
    if (complete) {
        return habit.copyWith({.todayValue = today + amount,
                               .periodValue = period + amount,
                               .periodComplete = true,
                               .isExpectedToday = false});
    }
    // Short of the target, isExpectedToday keeps its value, as today may still need more.
    return habit.copyWith({.todayValue = today + amount, .periodValue = period + amount, .periodComplete = false});
}

Habit applyOptimisticUndo(const Habit& habit, Date today) {
    const double todayValue = orZero(habit.todayValue());
    // Mirrors the check-in: a yes/no habit gives back one day at most, any other its whole amount
    // of today, so 3 today out of 10 leaves 7.
    const double taken = habitIsYesNo(habit) ? (todayValue > 0 ? 1.0 : 0.0) : todayValue;
    const double period = std::max(0.0, orZero(habit.periodValue()) - taken);
    const double target = habit.periodTarget();
    const bool complete = isAtMost(habit) ? period <= target : target <= period;
    const std::optional<bool> expected =
        isAtMost(habit) ? habit.isExpectedToday() : std::optional<bool>(expectedAfterUndo(habit, complete, today));
    Habit undone =
        habit.copyWith({.todayValue = 0.0, .todaySkipped = false, .periodValue = period, .periodComplete = complete});
    // A limit's expectation is carried over unchanged, and a null one has to be written as
    // `cleared` to stay null.
    if (expected)
        return undone.copyWith({.isExpectedToday = *expected});
    return undone.copyWith({.isExpectedToday = cleared});
}

Habit applyOptimisticSkip(const Habit& habit) {
    return habit.copyWith({.todaySkipped = true, .isExpectedToday = false});
}

Habit applyOptimisticUnskip(const Habit& habit, Date today) {
    const bool complete = habit.periodComplete().value_or(false);
    if (isAtMost(habit))
        return habit.copyWith({.todaySkipped = false});
    return habit.copyWith({.todaySkipped = false, .isExpectedToday = expectedAfterUndo(habit, complete, today)});
}

Habit applyOptimisticArchive(const Habit& habit, const DateTime& now) {
    return habit.copyWith({.archivedAt = now});
}

// Nothing is converted to local time here, so both values need to be in the same zone already.
bool isSameDay(const DateTime& a, const DateTime& b) {
    return a.date() == b.date();
}

HabitDaySummary adjustedHistoryDay(const Habit& habit, const QList<HabitDaySummary>& history, Date day, double amount) {
    double total = 0;
    for (const HabitDaySummary& summary : history) {
        // The first summary of the day counts; a day without one starts from 0.
        if (habitCalendarDay(summary.day()) == day) {
            total = summary.total();
            break;
        }
    }
    total += amount;
    const double threshold = habit.habitKind() == QLatin1String("measurable") ? habit.periodTarget() : 1.0;
    return HabitDaySummary({.day = DateTime::localMidnight(day), .total = total, .complete = total >= threshold});
}

QList<HabitDaySummary> historyWithDay(QList<HabitDaySummary> history, Date day, bool complete, double total) {
    const HabitDaySummary summary({.day = DateTime::localMidnight(day), .total = total, .complete = complete});
    bool found = false;
    for (HabitDaySummary& entry : history) {
        // The loop runs on after a match, so a day listed twice gets the new summary in both
        // places.
        if (habitCalendarDay(entry.day()) == day) {
            entry = summary;
            found = true;
        }
    }
    if (!found)
        history.append(summary);
    return history;
}

} // namespace korvella
