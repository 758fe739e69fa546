#include "features/statistics/year_heatmap_data.h"

#include "core/json/read_error.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <exception>

namespace korvella {
namespace {

constexpr qint64 kMicrosecondsPerDay = 86'400'000'000LL;

// 1 January of `year` at 00:00 in the user's zone, as microseconds since the epoch; the process's own zone
// stands in before the zone is known, as it does for every local day.
std::int64_t yearStartMicroseconds(int year, const TimezoneService& zone) {
    const QDate first(year, 1, 1);
    if (zone.initialized()) {
        try {
            const QTimeZone location = zone.location();
            if (location.isValid())
                return QDateTime(first, QTime(0, 0), location).toMSecsSinceEpoch() * 1000;
        } catch (const std::exception&) {
        }
    }
    return QDateTime(first, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}

int heatmapInteger(const QString& part, const QString& key) {
    bool ok = false;
    const int value = part.toInt(&ok);
    if (!ok)
        throw TypeError("day key \"" + key.toStdString() + "\" does not hold three integers");
    return value;
}

QList<Task> openTasksWithDueDate(const AsyncValue<QList<Task>>& tasks) {
    QList<Task> out;
    if (const QList<Task>* list = tasks.valuePtr())
        for (const Task& task : *list)
            if (!task.completedAt() && task.dueDate())
                out.append(task);
    return out;
}

QCoro::Task<YearHeatmapData> loadYearHeatmap(Ref& ref, HeatmapYear year) {
    const std::shared_ptr<TaskRepository> repository = ref.read(taskRepositoryProvider);
    auto asking = repository->getCompletionCounts(year.year, ref.cancelToken());
    CompletionCounts completed = co_await asking;
    // Only now: a failed ask is not retried by a task change.
    const QList<Task> open = ref.watch(tasksProvider.select(&openTasksWithDueDate));
    const TimezoneService* zone = ref.read(timezoneServiceProvider);
    const DateTime now = ref.read(yearHeatmapClockProvider)->nowUtc();
    co_return buildYearHeatmap(year.year, std::move(completed), open, now, *zone);
}

} // namespace

QString heatmapDayKey(Date day) {
    return QString::number(day.year()) + QLatin1Char('-') +
           QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-') +
           QStringLiteral("%1").arg(day.day(), 2, 10, QLatin1Char('0'));
}

Date heatmapKeyDate(const QString& key) {
    const QStringList parts = key.split(QLatin1Char('-'));
    if (parts.size() != 3)
        throw TypeError("day key \"" + key.toStdString() + "\" does not hold three integers");
    return Date::fromYmd(heatmapInteger(parts[0], key), heatmapInteger(parts[1], key), heatmapInteger(parts[2], key));
}

qint64 heatmapBestStreak(const CompletionCounts& counts) {
    // The map's keys are in text order, which is calendar order for keys of the stated form.
    qint64 best = 0;
    qint64 run = 0;
    std::optional<Date> previous;
    for (auto it = counts.keyBegin(); it != counts.keyEnd(); ++it) {
        const Date day = heatmapKeyDate(*it);
        run = previous && previous->addDays(1) == day ? run + 1 : 1;
        best = std::max(best, run);
        previous = day;
    }
    return best;
}

qint64 heatmapCurrentStreak(const CompletionCounts& counts, Date today) {
    // The statistics' rule: a streak holds through today until the day ends, so a run up to yesterday still counts.
    Date day = counts.contains(heatmapDayKey(today)) ? today : today.addDays(-1);
    qint64 streak = 0;
    for (; counts.contains(heatmapDayKey(day)); day = day.addDays(-1))
        ++streak;
    return streak;
}

qint64 heatmapAverageDivisor(int year, const DateTime& now, const TimezoneService& zone) {
    const std::int64_t elapsed = now.microsecondsSinceEpoch() - yearStartMicroseconds(year, zone);
    // Truncated toward zero: with less than a day to go before 1 January the divisor is already 1.
    const qint64 days = elapsed / kMicrosecondsPerDay + 1;
    // A year that has ended divides by its own days, so its average stops changing.
    const qint64 daysInYear = Date::fromYmd(year, 1, 1).daysTo(Date::fromYmd(year + 1, 1, 1));
    return std::min(days, daysInYear);
}

QMap<QString, qint64> heatmapScheduledCounts(const QList<Task>& openTasks, int year, const TimezoneService& zone) {
    QMap<QString, qint64> counts;
    for (const Task& task : openTasks) {
        if (task.completedAt())
            continue;
        const std::optional<Date> day = taskDueDay(task, zone);
        if (day && day->year() == year)
            ++counts[heatmapDayKey(*day)];
    }
    return counts;
}

YearHeatmapData buildYearHeatmap(int year, CompletionCounts completed, const QList<Task>& openTasks,
                                 const DateTime& now, const TimezoneService& zone) {
    YearHeatmapData data;
    data.scheduledCounts = heatmapScheduledCounts(openTasks, year, zone);
    const Date today = localDayOf(now, zone);
    data.bestStreak = heatmapBestStreak(completed);
    data.currentStreak = heatmapCurrentStreak(completed, today);
    for (const qint64 count : std::as_const(completed))
        data.totalCompleted += count;
    const qint64 divisor = heatmapAverageDivisor(year, now, zone);
    data.averagePerDay = divisor > 0 ? static_cast<double>(data.totalCompleted) / static_cast<double>(divisor) : 0.0;
    data.completedCounts = std::move(completed);
    return data;
}

QString HeatmapYear::toString() const {
    return QStringLiteral("(") + QString::number(year) + QStringLiteral(")");
}

std::size_t qHash(const HeatmapYear& key, std::size_t seed) noexcept {
    return ::qHash(key.year, seed);
}

extern const Provider<const Clock*> yearHeatmapClockProvider =
    Provider<const Clock*>([](Ref&) { return &Clock::system(); }, {.name = "yearHeatmapClockProvider"});

extern const ProviderFamily<FutureProvider<YearHeatmapData>, HeatmapYear> yearHeatmapProvider =
    FutureProvider<YearHeatmapData>::family<HeatmapYear>(
        &loadYearHeatmap, ProviderOptions{.autoDispose = true, .name = "yearHeatmapProvider"});

} // namespace korvella
