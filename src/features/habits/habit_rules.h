#pragma once

#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/habit.h"

#include <QList>

namespace korvella {

// The client's copy of the server's habit arithmetic: enough to show a change before the answer and to decide
// what a control offers. A null number counts as 0 and a null flag as false. Every rule is pure.

// Done by one tick a day: a boolean habit that builds and counts one check-in a day.
bool habitIsYesNo(const Habit& habit);
// Not for limits, nor for a times-per-period habit that counts several check-ins a day.
bool habitCanSkip(const Habit& habit);
// A yes/no habit ticked today; any other habit whose period target is met.
bool habitIsDoneToday(const Habit& habit);
// Whether the schedule asks for the habit on `day`. Fixed intervals count calendar days from the local date of
// creation, so a clock change between them moves nothing.
bool habitIsScheduledOn(const Habit& habit, Date day);

// The habit as a check-in of `amount` leaves it.
Habit applyOptimisticCheckin(const Habit& habit, double amount = 1.0);
// The habit with today's check-ins and skip taken back; `today` decides whether it is expected again.
Habit applyOptimisticUndo(const Habit& habit, Date today);
// Today skipped: no longer expected, the figures kept.
Habit applyOptimisticSkip(const Habit& habit);
// Today's skip taken back, the amounts logged today kept.
Habit applyOptimisticUnskip(const Habit& habit, Date today);
Habit applyOptimisticArchive(const Habit& habit, const DateTime& now);

bool isSameDay(const DateTime& a, const DateTime& b);

// The history after `amount` more on `day`: the day's total grows and it is complete at the target (measurable
// habits) or at 1 (the others).
HabitDaySummary adjustedHistoryDay(const Habit& habit, const QList<HabitDaySummary>& history, Date day, double amount);
// `history` with every summary of `day` replaced by one (at local midnight), or it appended at the end.
QList<HabitDaySummary> historyWithDay(QList<HabitDaySummary> history, Date day, bool complete, double total);

// The calendar day of a summary's `day` or a check-in's `local_date`, read as a local midnight.
inline Date habitCalendarDay(const DateTime& localMidnight) {
    return localMidnight.date();
}

} // namespace korvella
