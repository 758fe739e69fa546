#pragma once

#include "data/models/habit.h"

#include <QColor>
#include <QString>

namespace korvella {

// How every habit screen draws a habit: one set of pure rules over the record, so the list, the controls, the
// detail page and the editor agree to the letter. They never look at history and never fail.

inline const QColor kHabitAccentColor = QColor(0xE2, 0x72, 0x5B);
inline const QColor kHabitDangerColor = QColor(0xB0, 0x43, 0x2A);
inline constexpr char32_t kDefaultHabitIcon = 0xF5CA;

bool habitIsAtMost(const Habit& habit);
// The habit's #RRGGBB colour, the accent colour when it has none that reads.
QColor habitDisplayColor(const Habit& habit);
// The Material Icons code point the habit's `icon` names in decimal, the default icon otherwise.
char32_t habitDisplayIcon(const Habit& habit);
// "week", "month" or "day".
QString habitPeriodWord(const Habit& habit);
bool habitHasWeekOrMonthPeriod(const Habit& habit);
// Today's total for a day period, the period's total otherwise.
double habitCurrentValue(const Habit& habit);
bool habitIsZeroTolerance(const Habit& habit);
bool habitIsOverLimit(const Habit& habit);
// 8, 8000, 2.5, 0.3: whole numbers without decimals, the rest with one.
QString formatHabitNumber(double value);
// 3× / week, Mon · Wed · Fri, Every 3 days, Daily …
QString habitScheduleLabel(const Habit& habit);
// 2 / 8 glasses, Clean this week, 1 slip, Done …
QString habitStatusLabel(const Habit& habit);

} // namespace korvella
