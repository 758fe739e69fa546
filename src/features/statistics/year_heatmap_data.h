#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "core/time/clock.h"
#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/task.h"
#include "data/repositories/task_repository.h"

#include <QList>
#include <QMap>
#include <QString>

namespace korvella {

class TimezoneService;

// One year of the calendar's year heatmap. Day keys are "2026-03-05" (year as a plain number, month and day with
// two digits).
struct YearHeatmapData {
    // Tasks completed per day, exactly as the server sent them.
    CompletionCounts completedCounts;
    // Open tasks due per day of the year; days without any are absent.
    QMap<QString, qint64> scheduledCounts;
    qint64 totalCompleted = 0;
    // Consecutive days ending today that have a key; 0 when today has none.
    qint64 currentStreak = 0;
    // The longest run of consecutive calendar days among the keys, whatever their values.
    qint64 bestStreak = 0;
    // The total over the days of the year so far (a finished year: over all of its days).
    double averagePerDay = 0.0;
    // An equal value notifies nobody (the state container compares values).
    friend bool operator==(const YearHeatmapData&, const YearHeatmapData&) = default;
};

// "2026-03-05".
QString heatmapDayKey(Date day);
// The date of a day key; throws a read error for a key that does not split at "-" into three integers.
Date heatmapKeyDate(const QString& key);

// The longest run of consecutive calendar days among the keys, taken in text order.
qint64 heatmapBestStreak(const CompletionCounts& counts);
// Days with a key counted back from `today`, or from yesterday while today has none (the run still stands).
qint64 heatmapCurrentStreak(const CompletionCounts& counts, Date today);
// The divisor of the year's average at `now`: whole 24-hour days since 1 January of `year` 00:00 in the user's
// zone, plus one, and at most the days of a year that has ended; 0 or less for a year that has not begun.
qint64 heatmapAverageDivisor(int year, const DateTime& now, const TimezoneService& zone);
// Open tasks with a due date in `year` by their due day (all-day by the UTC date, timed in the user's zone).
QMap<QString, qint64> heatmapScheduledCounts(const QList<Task>& openTasks, int year, const TimezoneService& zone);
// The whole value from the server's counts and the open tasks, at `now`.
YearHeatmapData buildYearHeatmap(int year, CompletionCounts completed, const QList<Task>& openTasks,
                                 const DateTime& now, const TimezoneService& zone);

// "Now" for the heatmap; tests fix it.
extern const Provider<const Clock*> yearHeatmapClockProvider;

// A year for yearHeatmapProvider: its text form is "(2026)".
struct HeatmapYear {
    int year = 0;
    HeatmapYear(int y = 0)
        : year(y) {}
    QString toString() const;
    friend bool operator==(const HeatmapYear&, const HeatmapYear&) = default;
};
std::size_t qHash(const HeatmapYear& key, std::size_t seed = 0) noexcept;

// `yearHeatmapProvider(2026)`: asks the server for the year's completion counts first, then follows the open tasks
// with a due date; each change of those (any field) asks again, and a newer ask aborts the older one. A failed
// ask is not retried by a task change; a new watch or an invalidation retries it.
extern const ProviderFamily<FutureProvider<YearHeatmapData>, HeatmapYear> yearHeatmapProvider;

} // namespace korvella
