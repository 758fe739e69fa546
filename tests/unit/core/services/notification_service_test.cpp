/*
 * Runs the notification service against a fake server and manual time, from id hashing and
 * reminder texts to scheduling, showing, cancelling and clicks. The fixture builds a new service
 * and backend for each of its tests; reminders are placed in minutes from a fixed start, time is
 * moved, and results are read from the service's pending list and dedupe keys and from what the
 * backend recorded. The wall clock and the timers can be moved together or apart, which separates
 * an ordinary wait from a suspend. Asynchronous calls go through runSync, so that the checks after
 * them see their result.
 */
#include "core/platform/fake_notification_backend.h"
#include "core/services/notification_service.h"
#include "core/services/realtime_event.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/time/timezone_service.h"
#include "support/log_capture.h"
#include "support/manual_time.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// Minute offsets count from here, and the dedupe key expected below spells it out as
// 2025-03-01T12:00:00.000Z.
const DateTime kStart = DateTime::utc(2025, 3, 1, 12, 0);

// A service over the fake server and manual time, initialised unless a test says otherwise.
class NotificationServiceTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }

    // SetUp has already initialised a service by the time a test body runs, so a test that wants
    // an unconnected one calls make(false) and only then sets errors on the backend; anything set
    // on the earlier backend is lost.
    void make(bool initialise = true) {
        // Lets go of the fixture's old service first, since the next one is given the same clock
        // and timers.
        service.reset();
        backend = std::make_shared<FakeNotificationBackend>();
        NotificationService::Options options;
        options.backend = backend;
        // Raw pointers into the fixture: time is declared before service and is therefore
        // destroyed after it.
        options.clock = &time.clock;
        options.timers = &time.timers;
        options.imagePath = QStringLiteral("/opt/korvella/logo.png");
        service = std::make_shared<NotificationService>(std::move(options));
        if (initialise) {
            runSync(service->initialize());
        }
    }

    // Negative minutes give a time before the start, which is how a reminder in the past is asked
    // for.
    DateTime at(std::int64_t minutesFromStart) const { return kStart.addSeconds(minutesFromStart * 60); }

    // Without an id the service hashes the task id alone; a test that gives one task several
    // reminders passes an id per offset.
    void remind(const QString& taskId, std::int64_t minutes, std::optional<int> id = std::nullopt) {
        runSync(service->scheduleTaskReminder(QStringLiteral("Due now"), at(minutes), taskId,
                                              QStringLiteral("Title ") + taskId, id));
    }

    // Keeps the order that pending() gives. Callers compare the result as a list, so that order
    // counts too.
    QList<int> pendingIds() const {
        QList<int> ids;
        for (const auto& entry : service->pending()) {
            ids.push_back(entry.id);
        }
        return ids;
    }

    test::ManualTime time{kStart};
    std::shared_ptr<FakeNotificationBackend> backend;
    std::shared_ptr<NotificationService> service;
};

TEST(NotificationIds, AreFnv1aOverUtf8MaskedTo31Bits) {
    // FNV-1a gives 0xE40C292C for "a"; clearing the top bit leaves 0x640C292C, or 1678518572, so
    // the id stays positive in a signed 32-bit int. The accented key is hashed by its UTF-8 bytes,
    // where that letter takes two.
    const struct {
        const char* key;
        int id;
    } cases[] = {
        {"", 18652613}, {"a", 1678518572}, {"foobar", 1067252072}, {"8f2c_15", 1665594147}, {"tâche_0", 663963671},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notificationIdOf(QString::fromUtf8(c.key)), c.id) << c.key;
    }
    EXPECT_EQ(taskReminderIdKey(QStringLiteral("8f2c"), 15), QStringLiteral("8f2c_15"));
}

TEST(NotificationPayloads, SortIntoTasksHabitsAndEvents) {
    // Prefixes are matched with their case, and a payload without a known one counts as a task, as
    // a missing payload does. Each row therefore sets exactly one flag.
    const struct {
        std::optional<QString> payload;
        bool task, habit, event;
    } cases[] = {
        {std::nullopt, true, false, false},
        {QStringLiteral("t1"), true, false, false},
        {QStringLiteral("habit:h1"), false, true, false},
        {QStringLiteral("event:e1"), false, false, true},
        {QStringLiteral("note:x"), true, false, false},
        {QStringLiteral("Habit:h1"), true, false, false},
    };
    for (const auto& c : cases) {
        const QString name = c.payload.value_or(QStringLiteral("<none>"));
        EXPECT_EQ(isTaskPayload(c.payload), c.task) << name.toStdString();
        EXPECT_EQ(isHabitPayload(c.payload), c.habit) << name.toStdString();
        EXPECT_EQ(isEventPayload(c.payload), c.event) << name.toStdString();
    }
}

TEST(TaskReminderBodies, BriefAndFullForms) {
    TimezoneService zones([] { return QStringLiteral("America/New_York"); });
    runSync(zones.init());
    // 09:00 in New York on 2 March 2025 (UTC-5).
    const DateTime due = DateTime::utc(2025, 3, 2, 14, 0);
    // Offsets are minutes before the due time. From 1 to 59 they read as minutes, from 60 as whole
    // hours rounded down (90 / 60 = 1, 2880 / 60 = 48), and 1440 reads as tomorrow instead of 24
    // hours. The brief form leaves the project out; the full form adds it or, for tomorrow, the
    // local time: 14:00 UTC less five hours is 9:00 AM.
    const struct {
        qint64 offset;
        QString project;
        ReminderTextForm form;
        const char* text;
    } cases[] = {
        {0, {}, ReminderTextForm::brief, "Due now"},
        {1, {}, ReminderTextForm::brief, "Due in 1 minutes"},
        {15, {}, ReminderTextForm::brief, "Due in 15 minutes"},
        {59, {}, ReminderTextForm::brief, "Due in 59 minutes"},
        {60, {}, ReminderTextForm::brief, "Due in 1 hour"},
        {90, {}, ReminderTextForm::brief, "Due in 1 hour"},
        {120, {}, ReminderTextForm::brief, "Due in 2 hours"},
        {2880, {}, ReminderTextForm::brief, "Due in 48 hours"},
        {1440, QStringLiteral("Home"), ReminderTextForm::brief, "Due tomorrow"},
        {1440, {}, ReminderTextForm::full, "Due tomorrow at 9:00 AM"},
        {0, QStringLiteral("Home"), ReminderTextForm::full, "Due now · Home"},
        {45, QStringLiteral("Work"), ReminderTextForm::full, "Due in 45 minutes · Work"},
    };
    for (const auto& c : cases) {
        ReminderTextInput input{c.offset, true, due, c.project};
        EXPECT_EQ(taskReminderBody(input, c.form, &zones), QString::fromUtf8(c.text)) << c.offset;
    }
    // The second field is false for a task without a time of day, so even the full form leaves the
    // clock time out although due holds one.
    ReminderTextInput allDay{1440, false, due, {}};
    EXPECT_EQ(taskReminderBody(allDay, ReminderTextForm::full, &zones), QStringLiteral("Due tomorrow"));
}

TEST_F(NotificationServiceTest, InitialisesOnceAndAFailedStartStaysSilent) {
    make(false);
    backend->connectError = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown: no owner");
    test::ScopedLogCapture log;
    // Unavailable is also the answer before the first connection attempt, not just after a failed
    // one.
    EXPECT_EQ(service->notificationPermissionStatus(), NotificationPermissionStatus::unavailable);
    runSync(service->initialize());
    // The second call must not try the server again, so the connect count stays at 1.
    runSync(service->initialize());
    EXPECT_EQ(backend->connectCalls, 1);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "NotificationService: initialization failed: org.freedesktop.DBus.Error.ServiceUnknown: no owner")));
    EXPECT_EQ(toString(service->notificationPermissionStatus()),
              QStringLiteral("NotificationPermissionStatus.unavailable"));

    // Cleared so that the last check proves that scheduling, showing and cancelling add no log
    // line of their own while there is no server.
    log.clear();
    remind(QStringLiteral("t1"), 5);
    runSync(service->show(QStringLiteral("b"), QStringLiteral("k"), QStringLiteral("t1"), QStringLiteral("T")));
    runSync(service->cancelTaskReminders(QStringLiteral("t1")));
    EXPECT_TRUE(service->pending().isEmpty());
    EXPECT_TRUE(service->taskReminderKeys().isEmpty());
    EXPECT_TRUE(backend->shown.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

// A session's daemon that comes up after the application: the service watches for the name, connects when it is
// taken (again after a server that did not answer) and tells its listeners, and reminders are planned from then on.
TEST_F(NotificationServiceTest, AServerThatComesUpLaterIsConnected) {
    make(false);
    backend->connectError = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown: no owner");
    int told = 0;
    service->addAvailabilityListener([&] { ++told; });
    const int dropped = service->addAvailabilityListener([&] { ADD_FAILURE() << "a removed listener was told"; });
    service->removeAvailabilityListener(dropped);
    ProviderContainer container{notificationServiceProvider.overrideWithValue(service)};
    EXPECT_FALSE(container.read(notificationServerMissingProvider)) << "not tried yet";
    runSync(service->initialize());
    // The provider keeps the value read before initialisation, so it has to be invalidated here to
    // be computed again.
    container.invalidate(notificationServerMissingProvider);
    EXPECT_TRUE(container.read(notificationServerMissingProvider));
    EXPECT_TRUE(backend->watching());
    // A reminder asked for now is not stored for later: once the server is there, the same call
    // has to be made again before anything is pending.
    remind(QStringLiteral("t1"), 5);
    EXPECT_TRUE(service->pending().isEmpty());

    test::ScopedLogCapture log;
    // The connect error set above is still in force, so this attempt, the second in all, fails and
    // the listeners are not told.
    backend->serverAppears(false);
    EXPECT_EQ(backend->connectCalls, 2);
    EXPECT_FALSE(service->available());
    EXPECT_TRUE(log.contains(QStringLiteral("NotificationService: a notification server appeared but did not answer: "
                                            "org.freedesktop.DBus.Error.ServiceUnknown: no owner")));
    EXPECT_EQ(told, 0);

    backend->serverAppears();
    EXPECT_EQ(backend->connectCalls, 3);
    EXPECT_TRUE(service->available());
    EXPECT_EQ(told, 1);
    // No invalidate this time: the provider has to follow the service's change by itself.
    EXPECT_FALSE(container.read(notificationServerMissingProvider));
    backend->serverAppears(); // a second owner change later: already connected
    EXPECT_EQ(backend->connectCalls, 3);

    remind(QStringLiteral("t1"), 5);
    ASSERT_EQ(pendingIds().size(), 1);
    time.advance(5min);
    ASSERT_EQ(backend->visible().size(), 1);
    std::optional<QString> tapped;
    service->setTapHandler([&](const NotificationResponse& response) { tapped = response.payload; });
    backend->activate(backend->visible().first().id);
    EXPECT_EQ(tapped, std::optional<QString>(QStringLiteral("t1"))) << "the late server's clicks come back";
}

TEST_F(NotificationServiceTest, SchedulesFromNowOnAndRecordsTheDedupeKey) {
    // One minute in the past is refused, while a fire time equal to now, as in the next call, is
    // still accepted.
    remind(QStringLiteral("past"), -1);
    EXPECT_TRUE(service->pending().isEmpty());

    runSync(service->scheduleTaskReminder(std::nullopt, kStart, QStringLiteral("t1"), QStringLiteral("Pay rent")));
    ASSERT_EQ(service->pending().size(), 1);
    // Taken before the timer runs, because showing the reminder removes it from pending(). No body
    // was given, so the entry carries the service's own text.
    const PendingNotification entry = service->pending().constFirst();
    EXPECT_EQ(entry.id, notificationIdOf(QStringLiteral("t1")));
    EXPECT_EQ(entry.body, QStringLiteral("Tap to view task"));
    EXPECT_EQ(entry.payload, QStringLiteral("t1"));
    EXPECT_EQ(service->taskReminderKeys(), QSet<QString>{QStringLiteral("task:t1|2025-03-01T12:00:00.000Z")});
    EXPECT_EQ(reminderDedupKey(QStringLiteral("task"), QStringLiteral("t1"), kStart),
              *service->taskReminderKeys().begin());

    // A fire time of now shows on the next turn of the timer.
    time.timers.advance(0ms);
    ASSERT_EQ(backend->visible().size(), 1);
    const DesktopNotification shown = backend->visible().constFirst();
    EXPECT_EQ(shown.title, QStringLiteral("Pay rent"));
    EXPECT_FALSE(shown.urgent);
    EXPECT_EQ(shown.imagePath, QStringLiteral("/opt/korvella/logo.png"));
    // A button's argument is the action name, a bar and the task id, so the argument alone says
    // what to do to which task.
    EXPECT_EQ(shown.buttons, taskReminderButtons(QStringLiteral("t1")));
    ASSERT_EQ(shown.buttons.size(), 3);
    EXPECT_EQ(shown.buttons[0].label, QStringLiteral("✓ Complete"));
    EXPECT_EQ(shown.buttons[0].argument, QStringLiteral("COMPLETE_TASK|t1"));
    EXPECT_EQ(shown.buttons[1].argument, QStringLiteral("SNOOZE_15_MIN|t1"));
    EXPECT_EQ(shown.buttons[2].label, QStringLiteral("Snooze 1h"));
    EXPECT_TRUE(service->pending().isEmpty());
}

TEST_F(NotificationServiceTest, KindsCarryTheirPayloadsAndOnlyTaskRemindersHaveButtons) {
    runSync(service->scheduleHabitReminder(QStringLiteral("h1"), 7, at(1), QStringLiteral("Run")));
    runSync(service->scheduleEventReminder(QStringLiteral("In 10 min"), QStringLiteral("e1"), 8, at(1),
                                           QStringLiteral("Standup")));
    EXPECT_EQ(service->pendingWith(7)->payload, QStringLiteral("habit:h1"));
    EXPECT_EQ(service->pendingWith(7)->body, QStringLiteral("Time to check in"));
    EXPECT_EQ(service->pendingWith(8)->payload, QStringLiteral("event:e1"));
    // The same key gives the same id, so the second show replaces the first and the three visible
    // entries are the habit, the event and "Overdue 2". An alert shown directly is urgent, unlike
    // the scheduled task reminder in the test above.
    runSync(service->show(std::nullopt, QStringLiteral("overdue_alert"), std::nullopt, QStringLiteral("Overdue")));
    runSync(service->show(std::nullopt, QStringLiteral("overdue_alert"), std::nullopt, QStringLiteral("Overdue 2")));
    time.advance(1min);
    ASSERT_EQ(backend->visible().size(), 3);
    const DesktopNotification* alert = backend->visibleWith(notificationIdOf(QStringLiteral("overdue_alert")));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, QStringLiteral("Overdue 2"));
    EXPECT_TRUE(alert->urgent);
    // Covers the alert as well: its missing payload would count as a task for isTaskPayload, yet
    // it gets no buttons.
    for (const auto& shown : backend->visible()) {
        EXPECT_TRUE(shown.buttons.isEmpty()) << shown.title.toStdString();
    }
}

TEST_F(NotificationServiceTest, NoButtonsWithoutTheActionsCapability) {
    // Changed after SetUp has connected, so the capability has to count when a reminder is made or
    // shown, not just at connection time.
    backend->actions = false;
    remind(QStringLiteral("t1"), 0);
    time.timers.advance(0ms);
    ASSERT_EQ(backend->visible().size(), 1);
    EXPECT_TRUE(backend->visible().constFirst().buttons.isEmpty());
}

TEST_F(NotificationServiceTest, OneTimerWaitsAtMostAnHourAndFiresOnTime) {
    // The later one is added first, so the service has to wait for the nearest fire time, not the
    // first one given. Ninety minutes is longer than a single wait may be, so the timer must be
    // set again on the way.
    remind(QStringLiteral("late"), 180);
    remind(QStringLiteral("soon"), 90);
    ASSERT_TRUE(time.timers.nextDueIn());
    EXPECT_LE(*time.timers.nextDueIn(), 60min);

    time.advance(90min - 1s);
    EXPECT_TRUE(backend->shown.isEmpty());
    time.advance(1s);
    ASSERT_EQ(backend->shown.size(), 1);
    EXPECT_EQ(backend->shown[0].title, QStringLiteral("Title soon"));
    time.advance(90min);
    ASSERT_EQ(backend->shown.size(), 2);
    EXPECT_EQ(backend->shown[1].title, QStringLiteral("Title late"));
    // Nothing left: no timer keeps running.
    EXPECT_EQ(time.timers.activeCount(), 0u);
}

TEST_F(NotificationServiceTest, AWallClockJumpShowsWhatFellDue) {
    // Only t1 falls inside the 45-minute jump. t2 is left for the second jump, which takes the
    // wall clock to 45 + 300 = 345 minutes, past its 300.
    remind(QStringLiteral("t1"), 30);
    remind(QStringLiteral("t2"), 300);
    // Suspended: the wall clock moves, the timers do not.
    time.clock.advanceSeconds(45 * 60);
    EXPECT_TRUE(backend->shown.isEmpty());
    // Within this interval a timer wakes and compares fire times with the wall clock, which is how
    // the jump is noticed without a resume signal.
    time.timers.advance(NotificationService::wallClockCheck);
    ASSERT_EQ(backend->shown.size(), 1);
    EXPECT_EQ(backend->shown[0].title, QStringLiteral("Title t1"));

    // On resume the check runs at once.
    time.clock.advanceSeconds(5 * 3600);
    service->checkDue();
    EXPECT_EQ(backend->shown.size(), 2);
}

TEST_F(NotificationServiceTest, CancellingOneTaskTakesEveryOffsetAndGoesOnPastAFailure) {
    const QString task = QStringLiteral("t1");
    // Fire times lie 3000 - offset minutes from the start, from 2995 down to 120. Each has an id
    // made from task and offset, so the four can be pending side by side.
    for (const qint64 offset : {5, 15, 120, 2880}) {
        remind(task, 3000 - offset, notificationIdOf(taskReminderIdKey(task, offset)));
    }
    remind(task, 10);                  // snoozed: the id of the task alone
    remind(QStringLiteral("t2"), 20);  // another task
    remind(QStringLiteral("t10"), 20); // an id that starts the same
    remind(task, 0, notificationIdOf(QStringLiteral("t1_0")));
    time.timers.advance(0ms); // t1_0 is now on screen
    const int onScreen = notificationIdOf(QStringLiteral("t1_0"));
    ASSERT_NE(backend->visibleWith(onScreen), nullptr);
    // Makes one close fail while the rest must go on: the pending entries and the keys of t1 still
    // go, and the failure is only logged.
    backend->failCloseIds.insert(onScreen);

    test::ScopedLogCapture log;
    runSync(service->cancelTaskReminders(task));
    for (const auto& entry : service->pending()) {
        EXPECT_NE(entry.payload, task);
    }
    EXPECT_EQ(service->pending().size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("NotificationService: failed to cancel reminder: close refused")));
    for (const QString& key : service->taskReminderKeys()) {
        // The bar ends the task id in the prefix, so a key of t10 does not match.
        EXPECT_FALSE(key.startsWith(QStringLiteral("task:t1|"))) << key.toStdString();
    }
    EXPECT_EQ(service->taskReminderKeys().size(), 2);

    // The service still knows the refused notification as one of t1's, so a second cancel reaches
    // it once closing works again.
    backend->failCloseIds.clear();
    runSync(service->cancelTaskReminders(task));
    EXPECT_EQ(backend->visibleWith(onScreen), nullptr);
}

TEST_F(NotificationServiceTest, CancellingAllTaskRemindersKeepsOtherKindsAndWhatIsOnScreen) {
    remind(QStringLiteral("t1"), 0);
    time.timers.advance(0ms);
    remind(QStringLiteral("t2"), 20);
    runSync(service->scheduleHabitReminder(QStringLiteral("h1"), 7, at(30), QStringLiteral("Run")));
    runSync(service->scheduleEventReminder(QStringLiteral("b"), QStringLiteral("e1"), 8, at(30), QStringLiteral("E")));
    // Without a task id only reminders still pending are cancelled: t1, already shown, stays on
    // screen, whereas a cancel for one task also closes what is visible.
    runSync(service->cancelTaskReminders());
    EXPECT_EQ(pendingIds(), (QList<int>{7, 8}));
    EXPECT_TRUE(service->taskReminderKeys().isEmpty());
    EXPECT_EQ(backend->visible().size(), 1);

    runSync(service->cancelHabitReminders());
    EXPECT_EQ(pendingIds(), QList<int>{8});
    runSync(service->cancelEventReminders());
    EXPECT_TRUE(pendingIds().isEmpty());
}

TEST_F(NotificationServiceTest, ActivationsGoToTheTapOrTheActionHandler) {
    QList<NotificationResponse> taps;
    QList<NotificationResponse> actions;
    service->setTapHandler([&](const NotificationResponse& r) { taps.push_back(r); });
    service->setActionHandler([&](const NotificationResponse& r) { actions.push_back(r); });
    remind(QStringLiteral("t1"), 0);
    time.timers.advance(0ms);
    const int id = notificationIdOf(QStringLiteral("t1"));

    // No argument and an empty one both count as a click on the notification itself and go to the
    // tap handler. A button's argument goes to the action handler unchanged, next to the payload.
    backend->activate(id);
    backend->activate(id, QString());
    backend->activate(id, QStringLiteral("SNOOZE_15_MIN|t1"));
    ASSERT_EQ(taps.size(), 2);
    EXPECT_EQ(taps[0], (NotificationResponse{std::nullopt, QStringLiteral("t1")}));
    EXPECT_EQ(taps[1].payload, QStringLiteral("t1"));
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0], (NotificationResponse{QStringLiteral("SNOOZE_15_MIN|t1"), QStringLiteral("t1")}));

    // Closed by the desktop: a late activation no longer carries the payload.
    backend->dismiss(id);
    backend->activate(id);
    ASSERT_EQ(taps.size(), 3);
    // The tap handler is still called, so it has to cope with a response that names no task.
    EXPECT_EQ(taps[2].payload, std::nullopt);
}

TEST_F(NotificationServiceTest, ARealtimeReminderShowsAtOnceUnderItsKey) {
    ServiceReminderNotifier notifier(service);
    // Due in 20 minutes, so it gives the notifier a key to report without adding to the visible
    // ones.
    remind(QStringLiteral("t1"), 20);
    EXPECT_EQ(notifier.scheduledTaskReminderKeys(), service->taskReminderKeys());
    const QString key = reminderDedupKey(QStringLiteral("task"), QStringLiteral("t9"), kStart);
    // The whole key, not the task id, is hashed into the notification id, so showing the same key
    // again reaches the same notification.
    notifier.show(std::nullopt, key, QStringLiteral("t9"), QStringLiteral("Server says"));
    ASSERT_EQ(backend->visible().size(), 1);
    EXPECT_EQ(backend->visible().constFirst().id, notificationIdOf(key));
    EXPECT_TRUE(backend->visible().constFirst().urgent);
}

TEST_F(NotificationServiceTest, AFailedShowIsLoggedAndTheOthersStillShow) {
    remind(QStringLiteral("t1"), 5);
    // Both fall due at the same moment, so a pass that stopped when t1 is refused could lose t2.
    remind(QStringLiteral("t2"), 5);
    backend->failShowIds.insert(notificationIdOf(QStringLiteral("t1")));
    test::ScopedLogCapture log;
    time.advance(5min);
    ASSERT_EQ(backend->visible().size(), 1);
    EXPECT_EQ(backend->visible().constFirst().title, QStringLiteral("Title t2"));
    EXPECT_TRUE(log.containsPart(QStringLiteral("NotificationService: failed to show reminder \"Title t1\"")));
}

} // namespace
} // namespace korvella
