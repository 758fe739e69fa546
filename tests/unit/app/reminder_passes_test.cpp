/*
 * Runs the passes that keep desktop notifications in step with overdue tasks, habits and calendar
 * events, and the clean-up at sign-out. PassRig joins a real NotificationService to a fake backend
 * and a manual clock, and overrides providers so that tasks, habits and events come from the test.
 * A test fills these sources, waits for a pass to finish, then looks at what the service holds
 * pending, what the backend showed and which keys the preference store kept.
 */
#include "core/platform/fake_notification_backend.h"
#include "core/services/notification_service.h"
#include "core/services/service_providers.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/habits/habit_providers.h"
#include "features/notifications/notification_preferences.h"
#include "features/notifications/reminder_passes.h"
#include "features/settings/synced_toggles.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "support/fake_habit_repository.h"
#include "support/log_capture.h"
#include "support/manual_time.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The cases place their times around this noon: a task due at passStart.addSeconds(-3600) was due
// at 11:00 and is overdue, while an event at 14:00 is still ahead.
const DateTime passStart = DateTime::utc(2026, 3, 9, 12); // a Monday

class PassTasks final : public TasksNotifier {
public:
    explicit PassTasks(std::optional<QList<Task>> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override {
        // The co_return below makes build a coroutine, so this exception is kept in the returned
        // task and reaches whoever awaits it, not the caller of build.
        if (!m_tasks)
            throw ApiError(QStringLiteral("No connection"), std::nullopt, std::nullopt, std::nullopt, false, true);
        co_return *m_tasks;
    }

private:
    std::optional<QList<Task>> m_tasks;
};

// Hands out whatever the shared list holds when it is built. The list is shared by pointer so that
// a test can change it after the container exists; the change is seen only when the provider is
// built again.
class PassEvents final : public GoogleCalendarEventsNotifier {
public:
    PassEvents(CalendarRange range, std::shared_ptr<QList<GoogleCalendarEvent>> events, std::shared_ptr<int> fetches)
        : GoogleCalendarEventsNotifier(range)
        , m_events(std::move(events))
        , m_fetches(std::move(fetches)) {}
    QCoro::Task<QList<GoogleCalendarEvent>> build(Ref&) override {
        ++*m_fetches;
        co_return *m_events;
    }

private:
    std::shared_ptr<QList<GoogleCalendarEvent>> m_events;
    std::shared_ptr<int> m_fetches;
};

// The passes over the real notification service on a fake desktop server, a manual clock and fake lists; the
// tasks list holds `tasks`, or fails when there are none.
struct PassRig {
    explicit PassRig(std::optional<QList<Task>> tasks = QList<Task>{})
        : backend(std::make_shared<FakeNotificationBackend>())
        , service(makeService())
        , habits(std::make_shared<test::FakeHabitRepository>())
        , shell(QStringLiteral("u1"), overrides(std::move(tasks))) {
        // The service is made ready first. Reading tasksProvider then starts the list, and
        // settling lets it reach its value or its error before a test runs a pass.
        runSync(service->initialize());
        (void)c().read(tasksProvider);
        settle();
    }

    std::shared_ptr<NotificationService> makeService() {
        NotificationService::Options options;
        options.backend = backend;
        // The service gets plain pointers into this rig, so the clock and timers have to outlive
        // it.
        options.clock = &time.clock;
        options.timers = &time.timers;
        return std::make_shared<NotificationService>(std::move(options));
    }

    std::vector<ProviderOverride> overrides(std::optional<QList<Task>> tasks) {
        // The closures copy the events pointer, so later writes through rig.events reach newly
        // built notifiers. The tasks are captured by value and stay the same for the life of the
        // rig.
        return {
            notificationServiceProvider.overrideWithValue(service),
            taskClockProvider.overrideWithValue(static_cast<const Clock*>(&time.clock)),
            todayAnchorProvider.overrideWithValue(Date::fromYmd(2026, 3, 9)),
            habitRepositoryProvider.overrideWithValue(std::shared_ptr<HabitRepository>(habits)),
            tasksProvider.overrideWith([tasks] { return std::make_shared<PassTasks>(tasks); }),
            googleCalendarEventsProvider.overrideWith([events = events, fetches = fetches](const CalendarRange& r) {
                return std::make_shared<PassEvents>(r, events, fetches);
            }),
        };
    }

    ProviderContainer& c() { return *shell.container; }
    // Four rounds of the event loop let queued follow-up work run. The manual clock does not move
    // here; only time.advance() does that.
    void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // Picks pending entries by payload kind and copies them, so the result stays usable after a
    // later pass changes the service.
    QList<PendingNotification> pendingWhere(bool (*test)(const std::optional<QString>&)) const {
        QList<PendingNotification> kept;
        for (const PendingNotification& entry : service->pending()) {
            if (test(entry.payload))
                kept.append(entry);
        }
        return kept;
    }

    // Members are built in this order, whatever the constructor's list says. time and backend must
    // come before service, which takes them in makeService(), and service, habits, events and
    // fetches before shell, whose overrides copy them. Moving shell up would put empty pointers
    // into the container.
    test::ManualTime time{passStart};
    std::shared_ptr<FakeNotificationBackend> backend;
    std::shared_ptr<NotificationService> service;
    std::shared_ptr<test::FakeHabitRepository> habits;
    std::shared_ptr<QList<GoogleCalendarEvent>> events = std::make_shared<QList<GoogleCalendarEvent>>();
    std::shared_ptr<int> fetches = std::make_shared<int>(0);
    test::ShellContainer shell;
    // The container is looked up through a callable at the time of use instead of being held by
    // the reminder object.
    LocalReminderRescheduler reminders{[this]() -> ProviderContainer* { return shell.container.get(); }};
};

Task passTask(const char* id, std::optional<DateTime> due, bool timed = true) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QStringLiteral("Task ") + f.id;
    f.dueDate = due;
    f.hasDueTime = timed;
    f.createdAt = passStart;
    f.updatedAt = passStart;
    return Task(std::move(f));
}

// ---- overdue alerts

TEST(OverdueAlertPass, AnnouncesOnceUnderOneIdAndRemembersAcrossARestart) {
    // Due at 11:00 and 11:30 against a clock at 12:00, so both are overdue and share one
    // notification that carries the count.
    PassRig rig(QList<Task>{passTask("t1", passStart.addSeconds(-3600)), passTask("t2", passStart.addSeconds(-1800))});
    runSync(rig.reminders.runOverdueAlerts());
    ASSERT_EQ(rig.backend->shown.size(), 1);
    EXPECT_EQ(rig.backend->shown.front().id, notificationIdOf(QStringLiteral("overdue_alert")));
    EXPECT_EQ(rig.backend->shown.front().title, QStringLiteral("2 tasks are overdue"));
    const auto stored = rig.shell.store->getStringList(QString::fromLatin1(OverdueAlerts::keysPreference));
    ASSERT_TRUE(stored);
    // One key is stored per task, not per notification, so a task that falls overdue later can
    // still be told from these two.
    EXPECT_EQ(stored->size(), 2);

    runSync(rig.reminders.runOverdueAlerts());
    EXPECT_EQ(rig.backend->shown.size(), 1) << "each task is announced once";

    // A new reminder object (a restart) reads the stored keys.
    LocalReminderRescheduler restarted([&rig]() -> ProviderContainer* { return rig.shell.container.get(); });
    runSync(restarted.runOverdueAlerts());
    EXPECT_EQ(rig.backend->shown.size(), 1);
}

TEST(OverdueAlertPass, AFailedShowIsTriedAgainAndAListWithoutValueKeepsTheKeys) {
    PassRig rig(QList<Task>{passTask("t1", passStart.addSeconds(-3600))});
    // The backend refuses this id. Had the key been recorded before the show succeeded, the second
    // run would stay silent and the user would never hear of the task.
    rig.backend->failShowIds = {notificationIdOf(QStringLiteral("overdue_alert"))};
    runSync(rig.reminders.runOverdueAlerts());
    EXPECT_TRUE(rig.reminders.overdueAlerts().alertedKeys().isEmpty()) << "not shown, so not alerted";
    rig.backend->failShowIds.clear();
    runSync(rig.reminders.runOverdueAlerts());
    EXPECT_EQ(rig.reminders.overdueAlerts().alertedKeys().size(), 1);

    // Without a list the tasks provider ends in an error. Taken for an empty list, it would leave
    // the t9 key matching no task; finding the key unchanged shows that the pass did not rewrite
    // the stored keys.
    PassRig failed(std::nullopt);
    const QStringList earlier{"t9|2026-03-09T08:00:00.000Z"};
    failed.shell.store->setStringList(QString::fromLatin1(OverdueAlerts::keysPreference), earlier);
    runSync(failed.reminders.runOverdueAlerts());
    EXPECT_EQ(failed.shell.store->getStringList(QString::fromLatin1(OverdueAlerts::keysPreference)),
              std::optional<QStringList>(earlier))
        << "no check without a task list";
    EXPECT_TRUE(failed.backend->shown.isEmpty());
}

TEST(OverdueAlertPass, OffChecksNothingAndLeavesTheStoredKeys) {
    PassRig rig(QList<Task>{passTask("t1", passStart.addSeconds(-3600))});
    // The list does not hold this task, while t1 is overdue and has no key. A pass that ignored
    // the switch would therefore show up in the notifications or in the stored keys.
    const QStringList earlier{"gone|2026-03-09T08:00:00.000Z"};
    rig.shell.store->setStringList(QString::fromLatin1(OverdueAlerts::keysPreference), earlier);
    rig.shell.repository->stored = Json{{"notify_overdue_alerts", false}};
    (void)rig.c().read(overdueTaskAlertsProvider);
    // Waits until the switch has been loaded from the repository, so that the pass sees it off and
    // not at its starting value.
    runSync(rig.c().read(overdueTaskAlertsProvider.notifier()).load());
    runSync(rig.reminders.runOverdueAlerts());
    EXPECT_TRUE(rig.backend->shown.isEmpty());
    EXPECT_EQ(rig.shell.store->getStringList(QString::fromLatin1(OverdueAlerts::keysPreference)),
              std::optional<QStringList>(earlier));
}

// ---- habit reminders

Habit passHabit(const char* id, const char* schedule, std::optional<QList<qint64>> weekdays) {
    Habit::Fields f;
    f.id = QString::fromLatin1(id);
    f.userId = QStringLiteral("u1");
    f.title = QStringLiteral("Habit ") + f.id;
    f.scheduleType = QString::fromLatin1(schedule);
    f.scheduledWeekdays = weekdays;
    HabitReminder::Fields r;
    // Each habit built here gets the same reminder id, so notification ids can differ only through
    // the habit id and the weekday.
    r.id = QStringLiteral("r1");
    r.habitId = f.id;
    r.remindAt = QStringLiteral("07:30:00");
    f.reminders = QList<HabitReminder>{HabitReminder(std::move(r))};
    f.createdAt = passStart;
    f.updatedAt = passStart;
    return Habit(std::move(f));
}

void setHabitTracking(PassRig& rig, bool on) {
    (void)rig.c().read(habitTrackingProvider);
    // Lets the work started by the first read finish, so that it does not run into the set() that
    // follows.
    rig.settle();
    runSync(rig.c().read(habitTrackingProvider.notifier()).set(on));
}

TEST(HabitReminderPass, PlansTheIdsOfEachHabitAndCancelsWhenTrackingIsOff) {
    PassRig rig;
    rig.habits->habits = {passHabit("h1", "daily", std::nullopt), passHabit("h2", "weekdays", QList<qint64>{1, 5})};
    setHabitTracking(rig, true);
    runSync(rig.reminders.rescheduleHabitReminders());
    QList<int> ids;
    for (const PendingNotification& entry : rig.pendingWhere(&isHabitPayload))
        ids.append(entry.id);
    std::sort(ids.begin(), ids.end());
    // The daily habit takes one notification, keyed "h1_r1". The other takes one for each of its
    // weekdays 1 and 5, with the day as suffix, which makes three in all. Both lists are sorted
    // because the order of pending entries is not under test.
    QList<int> expected{notificationIdOf("h1_r1"), notificationIdOf("h2_r1_1"), notificationIdOf("h2_r1_5")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(rig.service->pendingWith(notificationIdOf("h2_r1_5"))->payload,
              std::optional<QString>(QStringLiteral("habit:h2")));
    EXPECT_EQ(rig.service->pendingWith(notificationIdOf("h1_r1"))->body, QStringLiteral("Time to check in"));

    runSync(rig.reminders.rescheduleHabitReminders());
    EXPECT_EQ(rig.pendingWhere(&isHabitPayload).size(), 3) << "a second pass replaces, never doubles";

    // From here the habit list cannot be read. The pass must log that and keep the three planned
    // reminders, as a failed read does not mean the habits are gone.
    rig.habits->readFailure = std::make_exception_ptr(std::runtime_error("offline"));
    test::ScopedLogCapture log;
    runSync(rig.reminders.rescheduleHabitReminders());
    EXPECT_EQ(rig.pendingWhere(&isHabitPayload).size(), 3) << "a failed fetch leaves them";
    EXPECT_TRUE(log.containsPart(QStringLiteral("[Sync] habit reminder reschedule fetch failed: ")));

    // The test does not clear the read failure first, so switching off is checked without counting
    // on a readable habit list.
    setHabitTracking(rig, false);
    runSync(rig.reminders.rescheduleHabitReminders());
    EXPECT_TRUE(rig.pendingWhere(&isHabitPayload).isEmpty());
}

// ---- event reminders

GoogleCalendarEvent passEvent(const char* id, const char* start) {
    // For "e1" this gives {"id":"e1","summary":"Meet e1","start":{"dateTime":"..."}}. The
    // arguments are pasted in unescaped, so they must not contain quotes or backslashes.
    return GoogleCalendarEvent::fromJsonText(std::string(R"({"id":")") + id + R"(","summary":"Meet )" + id +
                                             R"(","start":{"dateTime":")" + start + R"("}})");
}

void setEventReminders(PassRig& rig, bool on) {
    runSync(rig.c().read(eventReminderNotificationsProvider.notifier()).save(on));
}

TEST(EventReminderPassRuns, ThrottledUnlessForcedAndAlwaysCancelledWhenOff) {
    PassRig rig;
    *rig.events = {passEvent("e1", "2026-03-09T14:00:00Z")};
    setEventReminders(rig, true);
    runSync(rig.reminders.rescheduleEventReminders(false));
    ASSERT_EQ(rig.pendingWhere(&isEventPayload).size(), 1);
    // The key joins the event id and the lead time: 14:00 less 10 minutes fires at 13:50. The
    // pointer is used only before the next pass, which may drop the entry.
    const PendingNotification* first = rig.service->pendingWith(notificationIdOf("e1_10"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fireTime, DateTime::utc(2026, 3, 9, 13, 50));
    EXPECT_EQ(first->body, QStringLiteral("Starts in 10 minutes"));

    *rig.events = {passEvent("e2", "2026-03-09T15:00:00Z")};
    // Without this the provider would go on giving the list with e1, and the check below could
    // pass because of the old list instead of the throttle.
    rig.c().invalidate(googleCalendarEventsProvider);
    rig.time.advance(std::chrono::minutes(1));
    runSync(rig.reminders.rescheduleEventReminders(false));
    EXPECT_TRUE(rig.service->pendingWith(notificationIdOf("e1_10"))) << "a minute later the ordinary run waits";
    runSync(rig.reminders.rescheduleEventReminders(true));
    EXPECT_FALSE(rig.service->pendingWith(notificationIdOf("e1_10")));
    EXPECT_TRUE(rig.service->pendingWith(notificationIdOf("e2_10"))) << "a forced run goes at once";

    // Off cancels even what this reminder object never planned (an earlier run's).
    LocalReminderRescheduler fresh([&rig]() -> ProviderContainer* { return rig.shell.container.get(); });
    setEventReminders(rig, false);
    runSync(fresh.rescheduleEventReminders(false));
    EXPECT_TRUE(rig.pendingWhere(&isEventPayload).isEmpty());
}

// ---- sign-out

TEST(RemindersAtSignOut, EveryKindIsCancelledAndTheAlertedKeysGo) {
    PassRig rig;
    // All three are due at 12:10 and the clock stays at 12:00, so none can leave the pending list
    // by firing. They are scheduled straight on the service, which shows that sign-out also
    // cancels what no pass has planned.
    runSync(rig.service->scheduleTaskReminder(QStringLiteral("Due now"), passStart.addSeconds(600), "t1", "T"));
    runSync(rig.service->scheduleHabitReminder("h1", 1, passStart.addSeconds(600), "H"));
    runSync(rig.service->scheduleEventReminder("Starts now", "e1", 2, passStart.addSeconds(600), "E"));
    rig.shell.store->setStringList(QString::fromLatin1(OverdueAlerts::keysPreference), {"t1|x"});
    cancelRemindersAtSignOut(rig.c());
    // The sign-out call is not awaited, so the loop has to run before the results are checked.
    rig.settle();
    EXPECT_TRUE(rig.service->pending().isEmpty());
    // The service reports task reminder keys apart from its pending entries, so emptying one does
    // not prove the other is empty.
    EXPECT_TRUE(rig.service->taskReminderKeys().isEmpty());
    // The preference must be gone altogether; a stored empty list would still count as contained.
    EXPECT_FALSE(rig.shell.store->contains(QString::fromLatin1(OverdueAlerts::keysPreference)));
}

} // namespace
} // namespace korvella
