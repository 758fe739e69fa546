/*
 * Decides the layout of a month's cells and the colour of a day. A count becomes a step and the
 * step a base colour at some opacity; the date alone picks the scale, completed up to today and
 * scheduled after it. The completed limits grow with the user's daily average, while the scheduled
 * ones are fixed. The functions keep no state, so the legend can ask for the step colours
 * directly.
 */
#include "features/statistics/year_heatmap_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvella {
namespace {

const QColor kHeatCompletedBase{0xE2, 0x72, 0x5B};
const QColor kHeatScheduledBase{0x3E, 0x57, 0x66};

QColor heatAtOpacity(const QColor& base, double opacity) {
    QColor c = base;
    c.setAlphaF(float(opacity));
    return c;
}

// For December this asks for month 13, which Date::fromYmd has to take as January of the next
// year.
int heatDaysInMonth(int year, int month) {
    return int(Date::fromYmd(year, month, 1).daysTo(Date::fromYmd(year, month + 1, 1)));
}

} // namespace

QList<std::optional<Date>> monthDayCells(int year, int month) {
    const Date first = Date::fromYmd(year, month, 1);
    // March 2026 starts on a Sunday: 6 blanks and 31 days make 37, padded below to 42.
    QList<std::optional<Date>> cells(first.weekday(), std::nullopt); // weekday(): 0 is Monday
    const int days = heatDaysInMonth(year, month);
    for (int d = 0; d < days; ++d)
        cells.append(first.addDays(d));
    while (cells.size() % 7 != 0)
        cells.append(std::nullopt);
    return cells;
}

HeatThresholds completedHeatThresholds(double averagePerDay) {
    // Up to an average of 5 the limits are 2, 4 and 7; an average of 10 doubles them to 4, 8 and
    // 14.
    const double s = averagePerDay > 5 ? averagePerDay / 5 : 1.0;
    return {qint64(std::ceil(2 * s)), qint64(std::ceil(4 * s)), qint64(std::ceil(7 * s))};
}

int completedHeatStep(qint64 count, double averagePerDay) {
    if (count <= 0)
        return 0;
    // A count of 5 is step 3 at an average of 5, but step 2 at 10.
    const HeatThresholds t = completedHeatThresholds(averagePerDay);
    if (count <= t.t1)
        return 1;
    if (count <= t.t2)
        return 2;
    if (count <= t.t3)
        return 3;
    return 4;
}

int scheduledHeatStep(qint64 count) {
    if (count <= 0)
        return 0;
    if (count <= 2)
        return 1;
    if (count <= 4)
        return 2;
    return 3;
}

QColor completedHeatStepColor(int step) {
    static const std::array<double, 4> opacities{0.20, 0.40, 0.60, 0.85};
    if (step <= 0)
        return heatAtOpacity(Qt::white, 0.03);
    // Steps above 4 take the strongest colour instead of reading past the array.
    return heatAtOpacity(kHeatCompletedBase, opacities[std::size_t(std::min(step, 4) - 1)]);
}

QColor scheduledHeatStepColor(int step) {
    static const std::array<double, 3> opacities{0.15, 0.30, 0.50};
    if (step <= 0)
        return heatAtOpacity(Qt::white, 0.03);
    return heatAtOpacity(kHeatScheduledBase, opacities[std::size_t(std::min(step, 3) - 1)]);
}

QColor completedHeatColor(qint64 count, double averagePerDay) {
    return completedHeatStepColor(completedHeatStep(count, averagePerDay));
}

QColor scheduledHeatColor(qint64 count) {
    return scheduledHeatStepColor(scheduledHeatStep(count));
}

bool usesCompletedScale(Date date, Date today) {
    // Today is on the completed scale, so its open tasks do not affect its colour.
    return date <= today;
}

QColor heatCellColor(Date date, Date today, qint64 completedCount, qint64 scheduledCount, double averagePerDay) {
    return usesCompletedScale(date, today) ? completedHeatColor(completedCount, averagePerDay)
                                           : scheduledHeatColor(scheduledCount);
}

QString heatMonthShortName(int month) {
    static const std::array<const char*, 12> names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[std::size_t(month - 1)]) : QString();
}

} // namespace korvella
