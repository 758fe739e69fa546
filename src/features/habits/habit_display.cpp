/*
 * Derives the colour, icon, wording and progress figures shown for a habit from its record alone,
 * keeping nothing between calls. The small predicates and habitCurrentValue feed the longer
 * labels, so changing one of them shifts the schedule text, the status text or the over-limit test
 * with it. Fields that are absent or do not read fall back to a default instead of failing.
 */
#include "features/habits/habit_display.h"

#include "shared/utils/color_utils.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace korvella {
namespace {

// Indexed by weekday number minus one: Monday is 1 in the record and entry 0 here.
const char* const kShortDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The space belongs to the suffix, so a missing or blank unit leaves "2 / 8" with nothing
// trailing.
QString unitSuffix(const Habit& habit) {
    const QString unit = habit.unit().value_or(QString()).trimmed();
    return unit.isEmpty() ? QString() : QStringLiteral(" ") + unit;
}

QString periodSuffix(const Habit& habit) {
    return habitHasWeekOrMonthPeriod(habit) ? QStringLiteral(" this ") + habitPeriodWord(habit) : QString();
}

} // namespace

bool habitIsAtMost(const Habit& habit) {
    return habit.goalDirection() == QLatin1String("at_most");
}

QColor habitDisplayColor(const Habit& habit) {
    return parseRgbHexColor(habit.color()).value_or(kHabitAccentColor);
}

char32_t habitDisplayIcon(const Habit& habit) {
    if (!habit.icon())
        return kDefaultHabitIcon;
    bool ok = false;
    const qlonglong code = habit.icon()->trimmed().toLongLong(&ok);
    // Text that is no number, zero, negatives and values past the last Unicode code point all end
    // at the default icon.
    if (!ok || code <= 0 || code > 0x10FFFF)
        return kDefaultHabitIcon;
    return static_cast<char32_t>(code);
}

QString habitPeriodWord(const Habit& habit) {
    if (habit.period() == QLatin1String("week"))
        return QStringLiteral("week");
    if (habit.period() == QLatin1String("month"))
        return QStringLiteral("month");
    return QStringLiteral("day");
}

bool habitHasWeekOrMonthPeriod(const Habit& habit) {
    return habit.period() == QLatin1String("week") || habit.period() == QLatin1String("month");
}

// A total the record lacks counts as 0.
double habitCurrentValue(const Habit& habit) {
    if (habit.period() == QLatin1String("day"))
        return habit.todayValue().value_or(0.0);
    return habit.periodValue().value_or(0.0);
}

bool habitIsZeroTolerance(const Habit& habit) {
    return habitIsAtMost(habit) && habit.periodTarget() <= 0;
}

// Strictly above: with a limit of 5, a value of 5 is still within it and 6 is over.
bool habitIsOverLimit(const Habit& habit) {
    return habitIsAtMost(habit) && habitCurrentValue(habit) > habit.periodTarget();
}

QString formatHabitNumber(double value) {
    // Infinity and NaN have no qint64 value, so they must not reach the cast below.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double rounded = std::round(value);
    if (value == rounded)
        return QString::number(static_cast<qint64>(rounded));
    return QString::number(value, 'f', 1);
}

QString habitScheduleLabel(const Habit& habit) {
    const QString& type = habit.scheduleType();
    if (type == QLatin1String("times_per_period"))
        return formatHabitNumber(habit.periodTarget()) + QStringLiteral("× / ") + habitPeriodWord(habit);
    if (type == QLatin1String("weekdays")) {
        // A copy, because the days are sorted below and the record stays as it is.
        QList<qint64> days = habit.scheduledWeekdays().value_or(QList<qint64>{});
        if (days.size() == 7)
            return QStringLiteral("Daily");
        if (days.isEmpty())
            return QStringLiteral("Weekdays");
        std::sort(days.begin(), days.end());
        QStringList names;
        // Days 5, 1, 3 come out as "Mon · Wed · Fri". The clamp keeps a number outside 1 to 7
        // within the table.
        for (qint64 day : days)
            names.append(QString::fromLatin1(kShortDayNames[std::clamp<qint64>(day - 1, 0, 6)]));
        return names.join(QStringLiteral(" · "));
    }
    if (type == QLatin1String("interval_fixed")) {
        const qint64 n = habit.scheduleInterval().value_or(1);
        return n == 1 ? QStringLiteral("Daily") : QStringLiteral("Every %1 days").arg(n);
    }
    if (type == QLatin1String("interval_after_completion"))
        return QStringLiteral("Every %1 days after").arg(habit.scheduleInterval().value_or(1));
    return QStringLiteral("Daily");
}

QString habitStatusLabel(const Habit& habit) {
    const QString suffix = periodSuffix(habit);
    const double value = habitCurrentValue(habit);
    const double target = habit.periodTarget();
    // Tested before the at-most branch, which would match these habits too and show "1 / 0"
    // instead of "1 slip".
    if (habitIsZeroTolerance(habit)) {
        if (value <= 0)
            return QStringLiteral("Clean") + suffix;
        return formatHabitNumber(value) + QStringLiteral(" slip") + (value == 1 ? QString() : QStringLiteral("s")) +
               suffix;
    }
    if (habitIsAtMost(habit) || habit.habitKind() == QLatin1String("measurable"))
        return formatHabitNumber(value) + QStringLiteral(" / ") + formatHabitNumber(target) + unitSuffix(habit) +
               suffix;
    if (habitHasWeekOrMonthPeriod(habit))
        return formatHabitNumber(habit.periodValue().value_or(0.0)) + QStringLiteral(" / ") +
               formatHabitNumber(target) + suffix;
    // What is left here is a yes/no habit to build with a day period, so there is no count to
    // show.
    return habit.periodComplete().value_or(false) ? QStringLiteral("Done") : QStringLiteral("Not done");
}

} // namespace korvella
