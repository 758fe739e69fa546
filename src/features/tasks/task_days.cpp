#include "features/tasks/task_days.h"

#include "features/tasks/task_providers.h"

#include <chrono>

namespace korvella {

std::optional<Date> taskDueDay(const Task& task, const TimezoneService& zone) {
    if (!task.dueDate())
        return std::nullopt;
    return dueDayOf(*task.dueDate(), !task.hasDueTime(), zone);
}

Date localDayOf(const DateTime& instant, const TimezoneService& zone) {
    return zone.toLocal(instant).date();
}

Date cachedToday(const Clock& clock) {
    // UI thread only, like every reader of it.
    static const Clock* cachedClock = nullptr;
    static std::int64_t readingUs = 0;
    static Date today;
    const std::int64_t now = clock.nowMicroseconds();
    if (cachedClock != &clock || now - readingUs > 500'000 || now < readingUs) {
        cachedClock = &clock;
        readingUs = now;
        today = clock.today();
    }
    return today;
}

std::int64_t calendarDaysFromToday(Date day, const Clock& clock) {
    return calendarDaysBetween(cachedToday(clock), day);
}

std::int64_t daysFromToday(const DateTime& due, bool allDay, const TimezoneService& zone, const Clock& clock) {
    return calendarDaysFromToday(dueDayOf(due, allDay, zone), clock);
}

bool isOverdue(const Task& task, Date today, const TimezoneService& zone) {
    if (task.completedAt())
        return false;
    const auto day = taskDueDay(task, zone);
    return day && *day < today;
}

bool isDueToday(const Task& task, Date today, const TimezoneService& zone) {
    const auto day = taskDueDay(task, zone);
    return day && *day == today;
}

bool isDueTomorrow(const Task& task, Date today, const TimezoneService& zone) {
    const auto day = taskDueDay(task, zone);
    return day && *day == today.addDays(1);
}

bool isDueWithinNext7Days(const Task& task, Date today, const TimezoneService& zone) {
    const auto day = taskDueDay(task, zone);
    if (!day)
        return false;
    const std::int64_t n = today.daysTo(*day);
    return n >= 0 && n <= 7;
}

namespace detail {

Date buildTodayAnchor(Ref& ref) {
    const Clock* clock = ref.watch(taskClockProvider);
    TimerFactory* timers = ref.watch(taskTimersProvider);
    const Date today = clock->today();
    const auto wait = timeUntilNextDay(*clock);
    std::weak_ptr<Ref> weak = ref.weak_from_this();
    std::shared_ptr<Timer> timer = timers->createTimer([weak] {
        if (auto self = weak.lock(); self && self->mounted())
            self->invalidateSelf();
    });
    timer->start(wait);
    ref.onDispose([timer] { timer->stop(); });
    return today;
}

} // namespace detail

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<Date> todayAnchorProvider = Provider<Date>([](Ref& ref) { return detail::buildTodayAnchor(ref); },
                                                                 {.autoDispose = true, .name = "todayAnchorProvider"});

} // namespace korvella
