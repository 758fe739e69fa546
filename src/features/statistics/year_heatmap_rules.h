#pragma once

#include "core/time/date.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// The rules of the calendar's year heatmap, over plain values.

// A month's cells in weeks starting on Monday: blanks (none) before the 1st, one date per day, blanks to fill
// the last week.
QList<std::optional<Date>> monthDayCells(int year, int month);

// The upper counts of the completed scale's first three steps: ceil(2s), ceil(4s), ceil(7s), with s the average
// over 5 when the average is above 5, else 1.
struct HeatThresholds {
    qint64 t1 = 2;
    qint64 t2 = 4;
    qint64 t3 = 7;
    friend bool operator==(const HeatThresholds&, const HeatThresholds&) = default;
};
HeatThresholds completedHeatThresholds(double averagePerDay);

// The step of a count: 0 for none, then 1 to 4 on the completed scale and 1 to 3 on the scheduled one.
int completedHeatStep(qint64 count, double averagePerDay);
int scheduledHeatStep(qint64 count);

// The step colours: white at 3 % for none; the accent at 20, 40, 60 and 85 %; the slate at 15, 30 and 50 %.
QColor completedHeatColor(qint64 count, double averagePerDay);
QColor scheduledHeatColor(qint64 count);
QColor completedHeatStepColor(int step);
QColor scheduledHeatStepColor(int step);

// Days up to and including today on the completed scale, later days on the scheduled scale.
bool usesCompletedScale(Date date, Date today);
QColor heatCellColor(Date date, Date today, qint64 completedCount, qint64 scheduledCount, double averagePerDay);

// "Jan" … "Dec".
QString heatMonthShortName(int month);

} // namespace korvella
