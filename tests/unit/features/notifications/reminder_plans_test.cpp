/*
 * Checks the functions that decide which notifications are due and what they say, for overdue
 * tasks, habits and calendar events. They take their data and the present time as arguments and
 * return plans, so no clock, timer or fake server is needed. Helpers build the inputs and reduce
 * plans to ids or keys, which lets a test compare choice and order in one step. Habit times and
 * the overdue texts use Berlin time, where the offset and the clock changes would reveal a mix-up
 * with UTC.
 */
#include "features/notifications/reminder_plans.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

const QTimeZone planBerlin("Europe/Berlin");

Task planTimedTask(const char* id, std::optional<DateTime> due, bool hasDueTime = true, bool completed = false) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QStringLiteral("Task ") + f.id;
    f.dueDate = due;
    f.hasDueTime = hasDueTime;
    if (completed)
        f.completedAt = DateTime::utc(2025, 3, 1, 8);
    f.createdAt = DateTime::utc(2025, 1, 1);
    f.updatedAt = DateTime::utc(2025, 1, 1);
    return Task(std::move(f));
}

QStringList planTaskIds(const QList<Task>& tasks) {
    QStringList ids;
    for (const Task& task : tasks)
        ids << task.id();
    return ids;
}

// At 09:10:00 the cut-off equals the due time of 09:00 and nothing is announced; one second later
// the due time lies before it. No keys are passed in, so the time alone decides.
TEST(OverduePlanning, TheCutOffIsStrictlyTenMinutesBeforeNow) {
    struct Case {
        DateTime now;
        bool announced;
    };
    const Case cases[] = {
        {DateTime::utc(2025, 3, 1, 9, 9), false},
        {DateTime::utc(2025, 3, 1, 9, 10), false},
        {DateTime::utc(2025, 3, 1, 9, 10, 1), true},
    };
    const Task task = planTimedTask("t1", DateTime::utc(2025, 3, 1, 9));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toIso8601().toStdString());
        EXPECT_EQ(planOverdueAlerts({task}, {}, c.now).newlyOverdue.size(), c.announced ? 1 : 0);
    }
}

TEST(OverduePlanning, WhichTasksAreAnnouncedAndWhichKeysStay) {
    const DateTime now = DateTime::utc(2025, 3, 1, 12);
    // With now at 12:00 the cut-off is 11:50, and all four tasks with a due time have passed it.
    // Of these, done is left out as completed and known because of its key.
    const QList<Task> tasks{
        planTimedTask("all-day", DateTime::utc(2025, 3, 1), false),
        planTimedTask("done", DateTime::utc(2025, 3, 1, 9), true, true),
        planTimedTask("moved", DateTime::utc(2025, 3, 1, 11)),
        planTimedTask("known", DateTime::utc(2025, 3, 1, 10)),
        planTimedTask("new", DateTime::utc(2025, 3, 1, 8)),
        planTimedTask("no date", std::nullopt),
    };
    // A key is the task id and its due time in UTC with milliseconds. With the time in it, a task
    // that is moved no longer matches its old key and counts as new.
    const QStringList alerted{
        QStringLiteral("done|2025-03-01T09:00:00.000Z"),
        QStringLiteral("moved|2025-03-01T09:00:00.000Z"), // its due time changed since
        QStringLiteral("known|2025-03-01T10:00:00.000Z"), // announced before a restart
        QStringLiteral("gone|2025-03-01T07:00:00.000Z"),  // left the list
    };
    const OverduePlan plan = planOverdueAlerts(tasks, alerted, now);
    // A key stays while its task is in the list with the same due time, even if completed, so done
    // would not be announced again when reopened. The announced tasks keep list order, not due
    // order: moved at 11:00 comes before new at 08:00.
    EXPECT_EQ(plan.keptKeys, (QStringList{"done|2025-03-01T09:00:00.000Z", "known|2025-03-01T10:00:00.000Z"}));
    EXPECT_EQ(planTaskIds(plan.newlyOverdue), (QStringList{"moved", "new"}));
}

// On 1 March Berlin is one hour ahead of UTC, so 09:05 becomes 10:05. With several tasks the title
// counts all five, while the body stops after three in the order given.
TEST(OverduePlanning, OneTaskNamesItsTimeInTheZoneAndSeveralNameTheFirstThree) {
    const OverdueAlertContent one =
        overdueAlertContent({planTimedTask("t1", DateTime::utc(2025, 3, 1, 9, 5))}, planBerlin);
    EXPECT_EQ(one.title, QStringLiteral("Task overdue: Task t1"));
    EXPECT_EQ(one.body, QStringLiteral("Was due at 10:05 AM"));
    EXPECT_EQ(one.payload, std::optional<QString>(QStringLiteral("t1")));

    QList<Task> five;
    for (const char* id : {"a", "b", "c", "d", "e"})
        five.append(planTimedTask(id, DateTime::utc(2025, 3, 1, 9)));
    const OverdueAlertContent many = overdueAlertContent(five, planBerlin);
    EXPECT_EQ(many.title, QStringLiteral("5 tasks are overdue"));
    EXPECT_EQ(many.body, QStringLiteral("Task a, Task b, Task c"));
    EXPECT_FALSE(many.payload) << "clicking it opens nothing";
}

QDateTime planInBerlin(int y, int m, int d, int h, int min) {
    return QDateTime(QDate(y, m, d), QTime(h, min), planBerlin);
}

// Weekdays count from 1 for Monday, so 5 is Friday and 6 Saturday; without one the reminder is
// daily. The result is strictly after now: on Monday the 9th at 08:00, a Monday 07:00 reminder
// goes to the 16th.
TEST(HabitReminderTimes, NextTimesByCalendarDays) {
    struct Case {
        const char* name;
        int hour, minute;
        std::optional<int> weekday;
        QDateTime now;
        QDateTime expected;
    };
    // Days are added on the calendar, not as 24 hours each. From 28 March 07:30 to 4 April 07:30
    // only 167 hours pass, so adding 168 would land on 08:30.
    const Case cases[] = {
        {"still ahead today", 7, 30, std::nullopt, planInBerlin(2026, 3, 10, 7, 29), planInBerlin(2026, 3, 10, 7, 30)},
        {"exactly now is tomorrow", 7, 30, std::nullopt, planInBerlin(2026, 3, 10, 7, 30),
         planInBerlin(2026, 3, 11, 7, 30)},
        {"Monday 08:00 for Monday 07:00", 7, 0, 1, planInBerlin(2026, 3, 9, 8, 0), planInBerlin(2026, 3, 16, 7, 0)},
        {"Monday 06:00 for Monday 07:00", 7, 0, 1, planInBerlin(2026, 3, 9, 6, 0), planInBerlin(2026, 3, 9, 7, 0)},
        {"Monday for Friday", 7, 0, 5, planInBerlin(2026, 3, 9, 8, 0), planInBerlin(2026, 3, 13, 7, 0)},
        // Clocks go forward on 29 March and back on 25 October: the wall time holds.
        {"into summer time", 7, 30, std::nullopt, planInBerlin(2026, 3, 28, 8, 0), planInBerlin(2026, 3, 29, 7, 30)},
        {"into winter time", 7, 30, std::nullopt, planInBerlin(2026, 10, 24, 8, 0), planInBerlin(2026, 10, 25, 7, 30)},
        {"a week across the change", 7, 30, 6, planInBerlin(2026, 3, 28, 8, 0), planInBerlin(2026, 4, 4, 7, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime next = nextHabitReminderTime(c.hour, c.minute, c.weekday, c.now);
        EXPECT_EQ(next, c.expected) << next.toString(Qt::ISODate).toStdString();
        // QDateTime compares instants, so the same instant in another zone would pass the check
        // above; this one looks at the wall time itself.
        EXPECT_EQ(next.time(), QTime(c.hour, c.minute));
    }
    EXPECT_EQ(instantOf(nextHabitReminderTime(7, 30, std::nullopt, planInBerlin(2026, 3, 28, 8, 0))),
              DateTime::utc(2026, 3, 29, 5, 30))
        << "07:30 summer time is 05:30 UTC, not 06:30";
}

// Each reminder is an id and a time text, which is passed on unparsed so that odd texts reach the
// planner.
Habit planHabit(const char* id, QList<std::pair<const char*, const char*>> reminders, const char* schedule = "daily",
                std::optional<QList<qint64>> weekdays = std::nullopt, bool archived = false) {
    Habit::Fields f;
    f.id = QString::fromLatin1(id);
    f.userId = QStringLiteral("u1");
    f.title = QStringLiteral("Habit ") + f.id;
    f.scheduleType = QString::fromLatin1(schedule);
    f.scheduledWeekdays = weekdays;
    if (archived)
        f.archivedAt = DateTime::utc(2026, 1, 2);
    QList<HabitReminder> list;
    for (const auto& [rid, at] : reminders) {
        HabitReminder::Fields r;
        r.id = QString::fromLatin1(rid);
        r.habitId = f.id;
        r.remindAt = QString::fromLatin1(at);
        list.append(HabitReminder(std::move(r)));
    }
    f.reminders = list;
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = DateTime::utc(2026, 1, 1);
    return Habit(std::move(f));
}

QStringList planKeys(const QList<HabitReminderPlan>& plans) {
    QStringList keys;
    for (const HabitReminderPlan& plan : plans)
        keys << plan.idKey;
    return keys;
}

// A key joins habit id and reminder id, and a weekday schedule gives one plan per day with the
// day's number at the end. Without days, or once archived, a habit gets no plan. The order follows
// the habits, not the time: daily_r1 fires on the 10th but stands before week_r2_1 on the 9th.
TEST(HabitReminderPlanning, KeysSchedulesAndSkips) {
    const QDateTime now = planInBerlin(2026, 3, 9, 8, 0);
    const QList<Habit> habits{
        planHabit("daily", {{"r1", "07:30:00"}}),
        planHabit("week", {{"r2", "09:00:00"}}, "weekdays", QList<qint64>{1, 5}),
        planHabit("no days", {{"r3", "09:00:00"}}, "weekdays"),
        planHabit("archived", {{"r4", "09:00:00"}}, "daily", std::nullopt, true),
        planHabit("odd", {{"r5", "x:15"}, {"r6", "18"}}),
    };
    const QList<HabitReminderPlan> plans = planHabitReminders(habits, now);
    EXPECT_EQ(planKeys(plans), (QStringList{"daily_r1", "week_r2_1", "week_r2_5", "odd_r5", "odd_r6"}));
    ASSERT_EQ(plans.size(), 5);
    EXPECT_EQ(plans[0].fireAt, planInBerlin(2026, 3, 10, 7, 30));
    EXPECT_EQ(plans[1].fireAt, planInBerlin(2026, 3, 9, 9, 0));
    EXPECT_EQ(plans[2].fireAt, planInBerlin(2026, 3, 13, 9, 0));
    EXPECT_EQ(plans[3].fireAt, planInBerlin(2026, 3, 10, 0, 15)) << "an hour that does not read is 0";
    EXPECT_EQ(plans[4].fireAt, planInBerlin(2026, 3, 9, 18, 0)) << "no minute part is minute 0";
    EXPECT_EQ(plans[0].title, QStringLiteral("Habit daily"));
}

// Seven habits with ten reminders each would give 70 plans. The cap cuts from the end, so habits 0
// to 5 fill the 60 and habit 6 gets none.
TEST(HabitReminderPlanning, AtMostSixtyInHabitAndReminderOrder) {
    QList<Habit> habits;
    for (int h = 0; h < 7; ++h) {
        QList<std::pair<const char*, const char*>> reminders;
        static const char* ids[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
        for (const char* id : ids)
            reminders.append(std::pair<const char*, const char*>(id, "12:00:00"));
        // The number's bytes live only until the end of this statement, which is enough because
        // planHabit copies the id into a QString.
        habits.append(planHabit(QByteArray::number(h).constData(), reminders));
    }
    const QList<HabitReminderPlan> plans = planHabitReminders(habits, planInBerlin(2026, 3, 9, 8, 0));
    ASSERT_EQ(plans.size(), 60);
    EXPECT_EQ(plans.front().idKey, QStringLiteral("0_a"));
    EXPECT_EQ(plans.back().idKey, QStringLiteral("5_j"));
}

// The pieces are pasted into raw JSON: startMembers goes inside the braces of start, and extra has
// to begin with its own comma.
GoogleCalendarEvent planEvent(const std::string& id, const std::string& startMembers, const std::string& extra = {}) {
    return GoogleCalendarEvent::fromJsonText(R"({"id":")" + id + R"(","start":{)" + startMembers + "}" + extra + "}");
}

QStringList planEventIds(const QList<EventReminderPlan>& plans) {
    QStringList ids;
    for (const EventReminderPlan& plan : plans)
        ids << plan.event.id();
    return ids;
}

TEST(EventReminderPlanning, WhichEventsGetAReminder) {
    const DateTime now = DateTime::utc(2026, 3, 9, 12);
    // A reminder fires ten minutes before the start and has to lie after now. For 12:05 that would
    // be 11:55 and for 12:10 exactly 12:00, so both are skipped. A refusal counts only from the
    // attendee marked self, and a start with just a date gets no reminder.
    const QList<GoogleCalendarEvent> events{
        planEvent("at two", R"("dateTime":"2026-03-09T14:00:00Z")"),
        planEvent("all day", R"("date":"2026-03-10")"),
        planEvent("declined", R"("dateTime":"2026-03-09T15:00:00Z")",
                  R"(,"attendees":[{"self":true,"responseStatus":"declined"}])"),
        planEvent("others declined", R"("dateTime":"2026-03-09T13:00:00Z")",
                  R"(,"attendees":[{"responseStatus":"declined"},{"self":true,"responseStatus":"accepted"}])"),
        planEvent("too soon", R"("dateTime":"2026-03-09T12:05:00Z")"),
        planEvent("exactly now", R"("dateTime":"2026-03-09T12:10:00Z")"),
        GoogleCalendarEvent::fromJsonText(R"({"id":"no start"})"),
    };
    const QList<EventReminderPlan> plans = eventReminderSchedule(events, 10, now);
    EXPECT_EQ(planEventIds(plans), (QStringList{"others declined", "at two"})) << "earliest first";
    ASSERT_EQ(plans.size(), 2);
    EXPECT_EQ(plans[1].fireAt, DateTime::utc(2026, 3, 9, 13, 50));
}

TEST(EventReminderPlanning, TheTwentyEarliest) {
    QList<GoogleCalendarEvent> events;
    // Events are added latest first, each starting as many hours after midnight on 10 March as its
    // number says. Cutting before sorting would keep e25 to e6, so e1 to e20 shows that the sort
    // comes first.
    for (int i = 25; i > 0; --i) {
        const std::string at =
            QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC).addSecs(i * 3600).toString(Qt::ISODate).toStdString();
        events.append(planEvent("e" + std::to_string(i), R"("dateTime":")" + at + R"(")"));
    }
    const QList<EventReminderPlan> plans = eventReminderSchedule(events, 10, DateTime::utc(2026, 3, 9));
    ASSERT_EQ(plans.size(), 20);
    EXPECT_EQ(plans.front().event.id(), QStringLiteral("e1"));
    EXPECT_EQ(plans.back().event.id(), QStringLiteral("e20"));
}

TEST(EventReminderPlanning, BodiesAndTitles) {
    const GoogleCalendarEvent plain = planEvent("e", R"("dateTime":"2026-03-09T14:00:00Z")");
    const GoogleCalendarEvent room =
        planEvent("e", R"("dateTime":"2026-03-09T14:00:00Z")", R"(,"location":"  Room 4 ","summary":"Sync")");
    const GoogleCalendarEvent blank = planEvent("e", R"("dateTime":"2026-03-09T14:00:00Z")", R"(,"location":"  ")");
    struct Case {
        const GoogleCalendarEvent* event;
        qint64 offset;
        const char* body;
    };
    // The wording follows from the offset, not from the event's start. Zero and less mean now, and
    // from 60 minutes on only whole hours are shown, so 90 gives 1 hour. A location is trimmed
    // first, and one made of spaces adds neither the dot nor an empty part.
    const Case cases[] = {
        {&plain, 0, "Starts now"},
        {&plain, -5, "Starts now"},
        {&plain, 10, "Starts in 10 minutes"},
        {&plain, 60, "Starts in 1 hour"},
        {&plain, 90, "Starts in 1 hour"},
        {&plain, 120, "Starts in 2 hours"},
        {&room, 10, "Starts in 10 minutes \u00b7 Room 4"},
        {&blank, 10, "Starts in 10 minutes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventReminderBody(*c.event, c.offset), QString::fromUtf8(c.body)) << c.offset;
    EXPECT_EQ(eventReminderTitle(plain), QStringLiteral("(No title)"));
    EXPECT_EQ(eventReminderTitle(room), QStringLiteral("Sync"));
}

} // namespace
} // namespace korvella
