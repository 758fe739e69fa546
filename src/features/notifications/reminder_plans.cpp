/*
 * Decides which reminders are due, when they fire and what they say, without touching services,
 * storage or a clock: the caller passes in the data and the current time. For overdue tasks, a key
 * made of id and due time links the alerts already shown to the ones still to show. Habits are
 * planned as wall-clock times in the zone of the given time, events as UTC instants, and both
 * lists are capped.
 */
#include "features/notifications/reminder_plans.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace korvella {

namespace {

constexpr qint64 overdueGraceMicroseconds = 10LL * 60 * 1'000'000;

// The locale is fixed, so the text does not follow the system language: 09:05 gives "9:05 AM".
QString overdueClockText(const QDateTime& time) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time.time(), QStringLiteral("h:mm AP"));
}

// Surrounding spaces are dropped. A negative number comes back as it is, and habitReminderClock
// then clamps it to 0.
int habitClockPart(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

DateTime instantOf(const QDateTime& time) {
    return DateTime::fromMicrosecondsSinceEpoch(time.toMSecsSinceEpoch() * 1000, true);
}

// ---- overdue alerts

std::optional<QString> overdueAlertKey(const Task& task) {
    if (!task.dueDate() || !task.hasDueTime())
        return std::nullopt;
    // The due time is part of the key, so moving it makes a new key and the task can be announced
    // again.
    return task.id() + QLatin1Char('|') + task.dueDate()->toUtc().toIso8601();
}

OverduePlan planOverdueAlerts(const QList<Task>& tasks, const QStringList& alertedKeys, const DateTime& now) {
    QSet<QString> current;
    for (const Task& task : tasks) {
        // Completed tasks count here too. Their keys are kept, so a task that is completed and
        // then reopened with the same due time is not announced twice.
        if (const auto key = overdueAlertKey(task))
            current.insert(*key);
    }
    OverduePlan plan;
    for (const QString& key : alertedKeys) {
        if (current.contains(key) && !plan.keptKeys.contains(key))
            plan.keptKeys.append(key);
    }
    // At 12:00 the cut-off is 11:50. A task due at 11:49 is overdue, one due at exactly 11:50 is
    // not yet.
    const DateTime cutOff = now.addMicroseconds(-overdueGraceMicroseconds);
    for (const Task& task : tasks) {
        const auto key = overdueAlertKey(task);
        // The key is tested first: a task that has one also has a due date, which the comparison
        // dereferences.
        if (!key || task.completedAt() || !task.dueDate()->isBefore(cutOff) || plan.keptKeys.contains(*key))
            continue;
        plan.newlyOverdue.append(task);
    }
    return plan;
}

OverdueAlertContent overdueAlertContent(const QList<Task>& tasks, const QTimeZone& zone) {
    // A single task is named in the title and its id becomes the payload. Several share one
    // notification, which has no single task to point to.
    if (tasks.size() == 1) {
        const Task& task = tasks.front();
        const QDateTime due = task.dueDate()->toUtc().toQDateTime().toTimeZone(zone);
        return {QStringLiteral("Task overdue: ") + task.title(), QStringLiteral("Was due at ") + overdueClockText(due),
                task.id()};
    }
    QStringList titles;
    // Five overdue tasks give "5 tasks are overdue" with the first three titles in the body.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, tasks.size()); ++i)
        titles.append(tasks.at(i).title());
    return {QString::number(tasks.size()) + QStringLiteral(" tasks are overdue"), titles.join(QStringLiteral(", ")),
            std::nullopt};
}

// ---- habit reminders

QDateTime nextHabitReminderTime(int hour, int minute, std::optional<int> weekday, const QDateTime& now) {
    // Expects an hour and minute that form a valid time, which the clamping in habitReminderClock
    // provides.
    const QDateTime today(now.date(), QTime(hour, minute, 0), now.timeZone());
    if (!weekday)
        return today > now ? today : today.addDays(1);
    // Eight days are tried, not seven: on Monday at 08:00 a Monday 07:30 reminder fails on day 0
    // because it has passed, and is found on day 7.
    for (int day = 0; day <= 7; ++day) {
        const QDateTime candidate = today.addDays(day);
        if (candidate.date().dayOfWeek() == *weekday && candidate > now)
            return candidate;
    }
    // A weekday outside 1 to 7 never comes.
    return {};
}

std::pair<int, int> habitReminderClock(const QString& remindAt) {
    const QStringList parts = remindAt.split(QLatin1Char(':'));
    // "25:70" becomes 23:59 and "7" becomes 7:00. A seconds part is ignored.
    const int hour = std::clamp(habitClockPart(parts.value(0)), 0, 23);
    const int minute = parts.size() > 1 ? std::clamp(habitClockPart(parts.at(1)), 0, 59) : 0;
    return {hour, minute};
}

QList<HabitReminderPlan> planHabitReminders(const QList<Habit>& habits, const QDateTime& now) {
    QList<HabitReminderPlan> plans;
    for (const Habit& habit : habits) {
        if (habit.archivedAt())
            continue;
        const bool weekdays = habit.scheduleType() == QLatin1String("weekdays");
        for (const HabitReminder& reminder : habit.reminders().value_or(QList<HabitReminder>{})) {
            // The cap follows list order, not firing time, so habits late in the list get nothing
            // once it is reached.
            if (plans.size() >= maxHabitRemindersPerPass)
                return plans;
            const auto [hour, minute] = habitReminderClock(reminder.remindAt());
            const QString key = habit.id() + QLatin1Char('_') + reminder.id();
            if (!weekdays) {
                plans.append({habit.id(), habit.title(), key, nextHabitReminderTime(hour, minute, std::nullopt, now)});
                continue;
            }
            for (const qint64 w : habit.scheduledWeekdays().value_or(QList<qint64>{})) {
                // Checked again here because one reminder adds a plan per weekday. With 58 plans
                // made, a reminder for three weekdays adds two and the pass stops.
                if (plans.size() >= maxHabitRemindersPerPass)
                    return plans;
                const QDateTime at = nextHabitReminderTime(hour, minute, static_cast<int>(w), now);
                if (!at.isValid())
                    continue;
                plans.append({habit.id(), habit.title(), key + QLatin1Char('_') + QString::number(w), at});
            }
        }
    }
    return plans;
}

// ---- event reminders

QList<EventReminderPlan> eventReminderSchedule(const QList<GoogleCalendarEvent>& events, qint64 offsetMinutes,
                                               const DateTime& now) {
    QList<EventReminderPlan> plans;
    for (const GoogleCalendarEvent& event : events) {
        if (!event.start() || isAllDay(event))
            continue;
        const auto& attendees = event.attendees();
        // Only the user's own answer matters: an event stays in when another attendee declined, or
        // when no attendee is marked as the user.
        const bool declined =
            attendees && std::any_of(attendees->begin(), attendees->end(), [](const GoogleEventAttendee& a) {
                return a.isSelf().value_or(false) && a.responseStatus() == QStringLiteral("declined");
            });
        if (declined)
            continue;
        const std::optional<DateTime> start = toDateTime(*event.start());
        if (!start)
            continue;
        // An event at 14:00 with an offset of 10 fires at 13:50. At 13:50 or later it is left out,
        // even though the event itself is still ahead.
        const DateTime fireAt = start->toUtc().addSeconds(-offsetMinutes * 60);
        if (fireAt.isAfter(now))
            plans.append({event, fireAt});
    }
    // Sorted before the cut, so the cap drops the latest reminders. The stable sort keeps events
    // that fire at the same moment in their incoming order.
    std::stable_sort(plans.begin(), plans.end(), [](const EventReminderPlan& a, const EventReminderPlan& b) {
        return a.fireAt.isBefore(b.fireAt);
    });
    return plans.mid(0, maxEventRemindersPerPass);
}

QString eventReminderBody(const GoogleCalendarEvent& event, qint64 offsetMinutes) {
    QString when;
    if (offsetMinutes <= 0) {
        when = QStringLiteral("Starts now");
    } else if (offsetMinutes < 60) {
        when = QStringLiteral("Starts in ") + QString::number(offsetMinutes) + QStringLiteral(" minutes");
    } else {
        // 60 gives "1 hour" and 120 gives "2 hours".
        const qint64 hours = offsetMinutes / 60;
        when = QStringLiteral("Starts in ") + QString::number(hours) + QStringLiteral(" hour") +
               (hours >= 2 ? QStringLiteral("s") : QString());
    }
    // Trimmed first, so a location of nothing but spaces adds no separator.
    const QString location = event.location().value_or(QString()).trimmed();
    return location.isEmpty() ? when : when + QStringLiteral(" \u00b7 ") + location;
}

QString eventReminderTitle(const GoogleCalendarEvent& event) {
    // A missing summary and an empty one are treated alike.
    const QString summary = event.summary().value_or(QString());
    return summary.isEmpty() ? QStringLiteral("(No title)") : summary;
}

} // namespace korvella
