#pragma once
// The calendar views over fixed tasks and events: providers replaced by fakes, a fixed day and clock, manual
// timers, and the user's zone apart from the machine's. Used by the view tests, the gallery and the benchmark.

#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "core/time/date.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "data/models/google_calendar.h"
#include "data/models/task.h"
#include "features/calendar/calendar_days.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/calendar_timeline.h"
#include "features/calendar/meeting_notes.h"
#include "features/tasks/task_days.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "support/manual_timers.h"
#include "support/run_sync.h"

#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvella::test {

// One range's events: the given list, or the error when one is given.
class FixedCalendarEvents : public GoogleCalendarEventsNotifier {
public:
    FixedCalendarEvents(CalendarRange range, QList<GoogleCalendarEvent> events, QString error)
        : GoogleCalendarEventsNotifier(range)
        , m_events(std::move(events))
        , m_error(std::move(error)) {}
    QCoro::Task<QList<GoogleCalendarEvent>> build(Ref&) override {
        if (!m_error.isEmpty())
            throw std::runtime_error(m_error.toStdString());
        QList<GoogleCalendarEvent> events = m_events;
        co_return events;
    }

private:
    QList<GoogleCalendarEvent> m_events;
    QString m_error;
};

// A timed event given as ISO texts with offsets ("2026-03-10T09:00:00+01:00"); no end when `end` is null.
inline GoogleCalendarEvent calendarTimedEvent(const char* id, const char* summary, const char* start, const char* end,
                                              const char* color = nullptr) {
    std::string json = std::string(R"({"id":")") + id + R"(","summary":")" + summary +
                       R"(","htmlLink":"https://calendar.example.com/event?id=)" + id + R"(","start":{"dateTime":")" +
                       start + R"("})";
    if (end)
        json += std::string(R"(,"end":{"dateTime":")") + end + R"("})";
    if (color)
        json += std::string(R"(,"calendarColor":")") + color + R"(")";
    return GoogleCalendarEvent::fromJsonText(json + "}");
}

inline GoogleCalendarEvent calendarAllDayEvent(const char* id, const char* summary, const char* start,
                                               const char* end) {
    return GoogleCalendarEvent::fromJsonText(std::string(R"({"id":")") + id + R"(","summary":")" + summary +
                                             R"(","start":{"date":")" + start + R"("},"end":{"date":")" + end +
                                             R"("}})");
}

inline Task calendarTask(const char* id, const char* title, std::optional<DateTime> due, bool timed,
                         std::optional<qint64> duration = std::nullopt, TaskPriority priority = TaskPriority::none,
                         qint64 sortOrder = 0) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QString::fromUtf8(title);
    f.dueDate = due;
    f.hasDueTime = timed;
    f.durationMinutes = duration;
    f.priority = priority;
    f.sortOrder = sortOrder;
    f.createdAt = DateTime::utc(2026, 1, 1, 9);
    f.updatedAt = DateTime::utc(2026, 1, 1, 9);
    return Task(std::move(f));
}

struct CalendarRigOptions {
    QByteArray machineZone = QByteArrayLiteral("America/New_York");
    QString userZone = QStringLiteral("Europe/Berlin");
    Date today = Date::fromYmd(2026, 3, 10);
    // The machine's wall time of now on `today`.
    int nowHour = 10;
    int nowMinute = 30;
};

// The container and its fakes. Tasks go to every date of their due day (and the later dates a timed task with a
// duration reaches), read in the user's zone; events are served for every range, or fail with `eventsError`.
class CalendarViewRig {
public:
    explicit CalendarViewRig(CalendarRigOptions options = {})
        : options(options)
        , machine(options.machineZone)
        , zone([name = options.userZone] { return name; }) {
        runSync(zone.init());
        clock.set(DateTime::local(options.today.year(), options.today.month(), options.today.day(), options.nowHour,
                                  options.nowMinute));
    }

    void start() {
        std::vector<ProviderOverride> all{
            todayAnchorProvider.overrideWith([day = options.today](Ref&) { return day; }),
            timezoneServiceProvider.overrideWithValue(&zone),
            calendarClockProvider.overrideWithValue(&clock),
            calendarTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
            tasksForDateRangeProvider.overrideWith(
                [this](Ref&, const TaskDateRange& range) { return tasksOn(range.start, range.days); }),
            calendarTasksByMonthProvider.overrideWith(
                [this](Ref&, const Date& month) { return tasksOn(monthGridStart(month), 42); }),
            googleCalendarEventsProvider.overrideWith([this](const CalendarRange& range) {
                return std::make_shared<FixedCalendarEvents>(range, events, eventsError);
            }),
            googleEventsByMonthProvider.overrideWith([this](Ref&, const Date&) {
                if (eventsLoading)
                    return AsyncValue<QList<DayEvents>>::loading();
                return AsyncValue<QList<DayEvents>>::data(groupEventsByDay(events, zone));
            }),
            eventNoteMapProvider.overrideWith([this](Ref&) { return notes; }),
            quickAddHandlerProvider.overrideWithValue(
                QuickAddHandler([this](QWidget*, const QuickAddPresets& presets) { quickAdds.append(presets); }))};
        for (const ProviderOverride& o : extraOverrides)
            all.push_back(o);
        container = std::make_unique<ProviderContainer>(std::move(all));
    }

    TasksByDay tasksOn(Date first, int days) const {
        TasksByDay out;
        for (const Task& task : tasks) {
            if (task.completedAt() || !task.dueDate())
                continue;
            const std::optional<Date> due = taskDueDay(task, zone);
            if (!due)
                continue;
            const Date last = first.addDays(days - 1);
            if (*due >= first && *due <= last)
                out[*due].append(task);
        }
        for (auto it = out.begin(); it != out.end(); ++it)
            std::stable_sort(it->begin(), it->end(),
                             [](const Task& a, const Task& b) { return a.sortOrder() < b.sortOrder(); });
        return out;
    }

    // Whether the calendar state's transitions are there (not the bodies that return the state unchanged).
    static bool transitionsPresent() {
        const CalendarViewState state = initialCalendarState(Date::fromYmd(2026, 3, 10));
        return calendarNext(state) != state;
    }

    CalendarRigOptions options;
    ScopedLocalZone machine;
    TimezoneService zone;
    ManualClock clock;
    ManualTimers timers;
    QList<Task> tasks;
    QList<GoogleCalendarEvent> events;
    QString eventsError;
    bool eventsLoading = false;
    QHash<QString, QString> notes;
    QList<QuickAddPresets> quickAdds;
    std::unique_ptr<ProviderContainer> container;
    // More replacements for views the calendar places (the year heatmap's data).
    std::vector<ProviderOverride> extraOverrides;
};

} // namespace korvella::test
