/*
 * Checks how task reminders are worked out, planned and acted on. The first tests hand task lists
 * to taskReminderCandidates, which turns due times and offsets into fire times, earliest first and
 * cut to a limit when one is given. The fixture then runs the sync pass and the planner used at a
 * write against a real NotificationService and reads its pending list back. The remaining tests
 * follow a pressed button or a click from its action id to a snooze or a page. A test on the
 * fixture has to call start first, since the service and the container exist only after it.
 */
#include "core/platform/fake_notification_backend.h"
#include "core/services/notification_service.h"
#include "core/services/service_providers.h"
#include "core/time/zone_provider.h"
#include "features/notifications/notification_actions.h"
#include "features/tasks/task_reminder_pass.h"
#include "features/tasks/task_reminder_planner.h"
#include "support/log_capture.h"
#include "support/manual_time.h"
#include "support/run_sync.h"
#include "support/task_view_rig.h"
#include "support/user_zones.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace korvella {
namespace {

using namespace std::chrono_literals;

const DateTime kNow = DateTime::utc(2026, 3, 9, 12);

// A negative dueInMinutes puts the due time in the past. Offsets are minutes before the due time,
// and an empty list passed here counts as not given, so the defaults apply; remindersAsRead builds
// a task whose list is given and empty.
Task reminderTask(const QString& id, std::optional<std::int64_t> dueInMinutes, QList<qint64> offsets = {},
                  bool hasTime = true, bool done = false) {
    Task::Fields f = test::makeTask(id).fields();
    if (dueInMinutes) {
        f.dueDate = kNow.addSeconds(*dueInMinutes * 60);
    }
    f.hasDueTime = hasTime;
    f.reminderOffsets = std::move(offsets);
    if (done) {
        f.completedAt = kNow;
    }
    return Task(std::move(f));
}

// (task id, offset) of candidates in order.
QStringList candidateNames(const QList<Task>& tasks, const std::vector<TaskReminderCandidate>& candidates) {
    QStringList out;
    for (const auto& c : candidates) {
        // taskIndex points into the list the candidates were made from, so tasks must be that same
        // list in the same order.
        out << tasks[c.taskIndex].id() + QLatin1Char('_') + QString::number(c.offsetMinutes);
    }
    return out;
}

TEST(TaskReminderCandidates, OpenTimedTasksStrictlyInTheFutureEarliestFirst) {
    // With defaults {0, 10}, now_0 fires at minute 15, defaults_10 at 20, defaults_0 at 30, own_60
    // at 60 and own_15 at 105. The all-day, done and undated tasks hold an offset and still give
    // nothing.
    const QList<Task> tasks{
        reminderTask(QStringLiteral("own"), 120, {15, 60}),
        reminderTask(QStringLiteral("defaults"), 30),
        reminderTask(QStringLiteral("allDay"), 600, {0}, false),
        reminderTask(QStringLiteral("done"), 600, {0}, true, true),
        reminderTask(QStringLiteral("undated"), std::nullopt, {0}),
        reminderTask(QStringLiteral("now"), 15, {15, 0}), // fires at now: left out; at due: kept
        reminderTask(QStringLiteral("past"), -5, {0}),
    };
    EXPECT_EQ(candidateNames(tasks, taskReminderCandidates(tasks, {0, 10}, kNow)),
              (QStringList{"now_0", "defaults_10", "defaults_0", "own_60", "own_15"}));
    // No default offsets: a task without its own gets none.
    EXPECT_EQ(candidateNames(tasks, taskReminderCandidates(tasks, {}, kNow)),
              (QStringList{"now_0", "own_60", "own_15"}));
}

// A task as the server or the cache hands it over, its "reminder_offsets" member as given.
Task remindersAsRead(const QString& id, DateTime due, const Json& offsets) {
    // copyWith overwrites the due time of reminderTask. The offsets go in through the JSON because
    // it can hold either an empty array or null, a difference a plain QList argument can't carry.
    Json json = reminderTask(id, 0).copyWith({.dueDate = due}).toJson();
    json["reminder_offsets"] = offsets;
    return Task::fromJson(json);
}

// Every reminder switched off is an empty list: no reminder at all, not the defaults; a null or missing list takes
// the defaults. Fire times are the due instant less the offsets, in every user zone and at every moment of its day.
TEST(TaskReminderCandidates, AnEmptyListIsNoRemindersAndNoneIsTheDefaults) {
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        SCOPED_TRACE(at.describe());
        ScopedLocalZone zone{at.zone.id()};
        const DateTime due = at.utc();
        // Two days ahead of the due time, so that even the offset of 1440 minutes, a whole day,
        // still fires after now.
        const DateTime now = due.addSeconds(-2 * 86400);
        Json missing = reminderTask(QStringLiteral("missing"), 0).copyWith({.dueDate = due}).toJson();
        missing.erase("reminder_offsets");
        const QList<Task> tasks{
            remindersAsRead(QStringLiteral("off"), due, Json::array()),
            remindersAsRead(QStringLiteral("null"), due, Json(nullptr)),
            Task::fromJson(missing),
            remindersAsRead(QStringLiteral("own"), due, Json::array({1440, 30})),
        };
        const auto candidates = taskReminderCandidates(tasks, {0, 60}, now);
        QStringList names = candidateNames(tasks, candidates);
        names.sort(); // equal fire times come in no set order
        EXPECT_EQ(names, (QStringList{"missing_0", "missing_60", "null_0", "null_60", "own_1440", "own_30"}));
        // The local zone must not matter: an offset of 60 means 3600 real seconds before the due
        // instant, even if the local clock jumps in between.
        for (const auto& c : candidates)
            EXPECT_EQ(c.fireTime, due.addSeconds(-c.offsetMinutes * 60).toUtc()) << c.offsetMinutes;
    }
}

TEST(TaskReminderCandidates, KeepsTheSixtyEarliest) {
    QList<Task> tasks;
    // Listed latest first, so the cut has to sort.
    for (int i = 61; i >= 1; --i) {
        // Each task fires at its own due time, i minutes from now. The cut must drop t61, which
        // stands first in the list; cutting before sorting would drop t1 instead.
        tasks.push_back(reminderTask(QStringLiteral("t%1").arg(i), i, {0}));
    }
    const auto kept = taskReminderCandidates(tasks, {}, kNow, TaskReminderPass::maxReminders);
    ASSERT_EQ(kept.size(), 60u);
    EXPECT_EQ(tasks[kept.front().taskIndex].id(), QStringLiteral("t1"));
    EXPECT_EQ(tasks[kept.back().taskIndex].id(), QStringLiteral("t60"));
}

// The real task lists over a scripted server, and the notification service over the fake desktop server, on one
// manual clock (the rig's follows it).
class TaskRemindersTest : public ::testing::Test {
protected:
    // The service is built and initialised before the rig, because the rig's container receives it
    // as an override.
    void start(QList<Task> tasks) {
        backend = std::make_shared<FakeNotificationBackend>();
        NotificationService::Options options;
        options.backend = backend;
        options.clock = &time.clock;
        options.timers = &time.timers;
        service = std::make_shared<NotificationService>(std::move(options));
        runSync(service->initialize());
        // The settings override reads the fixture's field when the provider is evaluated, so a
        // test that changes settings later must also invalidate taskReminderSettingsProvider.
        rig = std::make_unique<test::TaskViewRig>(
            std::move(tasks), QList<Task>{}, kNow,
            std::vector<ProviderOverride>{
                notificationServiceProvider.overrideWithValue(service),
                taskReminderSettingsProvider.overrideWith([this](Ref&) { return settings; }),
            });
    }

    ProviderContainer& container() { return rig->container; }
    // The task state's clock follows the service's.
    void advance(std::chrono::milliseconds step) {
        // The service's time moves first, as the rig's clock is set from it. Whatever runs inside
        // time.advance still sees the rig's old time.
        time.advance(step);
        rig->clock.set(time.clock.nowUtc());
    }

    // Gives each pending entry as payload@minutes, counted from kNow even after the clock was
    // advanced. The division drops part minutes: 90 seconds after kNow shows as 1.
    QStringList pendingKeys() const {
        QStringList out;
        for (const auto& entry : service->pending()) {
            out << entry.payload.value_or(QString()) + QLatin1Char('@') +
                       QString::number((entry.fireTime.microsecondsSinceEpoch() - kNow.microsecondsSinceEpoch()) /
                                       60'000'000);
        }
        return out;
    }

    // Declared first so that it is destroyed last, since the service was given pointers to this
    // clock and these timers. The rig goes first, before the service its container uses.
    test::ManualTime time{kNow};
    TaskReminderSettings settings{true, {0}};
    std::shared_ptr<FakeNotificationBackend> backend;
    std::shared_ptr<NotificationService> service;
    std::unique_ptr<test::TaskViewRig> rig;
};

TEST_F(TaskRemindersTest, ThePassLaysEverythingOutAgainWithFullTexts) {
    start({reminderTask(QStringLiteral("a"), 20, {15, 5, 30}), reminderTask(QStringLiteral("b"), 90)});
    // Left from before: a stale plan and a snooze of a.
    runSync(service->scheduleTaskReminder(std::nullopt, kNow.addSeconds(600), QStringLiteral("gone"),
                                          QStringLiteral("Gone"), 42));
    // This snooze fires at minute 5, the same as a's reminder of 15 minutes before, and would also
    // read a@5. Only the lookup by id further down tells the two apart.
    runSync(service->scheduleTaskReminder(std::nullopt, kNow.addSeconds(300), QStringLiteral("a"),
                                          QStringLiteral("Task a")));
    runSync(service->scheduleHabitReminder(QStringLiteral("h"), 7, kNow.addSeconds(60), QStringLiteral("Habit")));

    runSync(container().read(taskReminderPassProvider)->run());
    // a is due at 20, so offset 15 fires at 5 and offset 5 at 15, while offset 30 would lie ten
    // minutes back and is skipped. b takes the default 0 and fires at 90.
    EXPECT_EQ(pendingKeys(), (QStringList{"habit:h@1", "a@5", "a@15", "b@90"}));
    const auto* early = service->pendingWith(notificationIdOf(QStringLiteral("a_15")));
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->body, QStringLiteral("Due in 15 minutes"));
    // A snooze is filed under the bare task id, a planned reminder under the id with its offset.
    EXPECT_EQ(service->pendingWith(notificationIdOf(QStringLiteral("a"))), nullptr);
    EXPECT_EQ(service->taskReminderKeys().size(), 3);
    // b is due 90 minutes after 12:00, hence 13:30. The habit reminder has no key here, so four
    // pending entries give three keys.
    EXPECT_TRUE(service->taskReminderKeys().contains(QStringLiteral("task:b|2026-03-09T13:30:00.000Z")));
}

// With reminders off the pass must do more than plan nothing: the entry its first run laid out has
// to go, and its key with it.
TEST_F(TaskRemindersTest, RemindersOffCancelsAllTaskReminders) {
    start({reminderTask(QStringLiteral("a"), 20)});
    runSync(container().read(taskReminderPassProvider)->run());
    ASSERT_EQ(service->pending().size(), 1);
    settings.enabled = false;
    container().invalidate(taskReminderSettingsProvider);
    runSync(container().read(taskReminderPassProvider)->run());
    EXPECT_TRUE(service->pending().isEmpty());
    EXPECT_TRUE(service->taskReminderKeys().isEmpty());
}

TEST_F(TaskRemindersTest, PlanningAtAWriteKeepsAFireTimeOfNowAndSkipsThePast) {
    start({});
    auto planner = container().read(taskReminderPlannerProvider);
    // Due at 20, these offsets fire at 20, 5, -10, -40 and 0. The planner keeps the one at 0,
    // whereas taskReminderCandidates leaves out a fire time equal to now.
    runSync(planner->scheduleReminders(reminderTask(QStringLiteral("w"), 20, {0, 15, 30, 60, 20}), {}, true));
    EXPECT_EQ(pendingKeys(), (QStringList{"w@0", "w@5", "w@20"}));
    EXPECT_EQ(service->pendingWith(notificationIdOf(QStringLiteral("w_20")))->body,
              QStringLiteral("Due in 20 minutes"));

    // Each case lacks one thing a reminder needs: the setting, a time of day, or an offset from
    // the task or the defaults.
    const struct {
        const char* name;
        Task task;
        QList<qint64> defaults;
        bool enabled;
    } nothing[] = {
        {"off", reminderTask(QStringLiteral("x"), 90), {0}, false},
        {"all day", reminderTask(QStringLiteral("x"), 90, {0}, false), {0}, true},
        {"no offsets anywhere", reminderTask(QStringLiteral("x"), 90), {}, true},
    };
    for (const auto& c : nothing) {
        runSync(planner->scheduleReminders(c.task, c.defaults, c.enabled));
        EXPECT_EQ(service->pending().size(), 3) << c.name;
    }
    // Minute 1500 less 1440 is minute 60. An offset of one day is worded as a day, not in minutes.
    runSync(planner->scheduleReminders(reminderTask(QStringLiteral("x"), 1500), {1440}, true));
    EXPECT_EQ(service->pendingWith(notificationIdOf(QStringLiteral("x_1440")))->body, QStringLiteral("Due tomorrow"));

    // Cancelling takes only the task id and has to find w's reminders at each of their three
    // offsets.
    runSync(planner->cancelReminders(QStringLiteral("w")));
    EXPECT_EQ(pendingKeys(), QStringList{"x@60"});
}

// Reminders switched off (the server's answer to the write holds an empty list) plan nothing, at the write and at
// the sync, through the task list and its cache; a task whose list is null gets the defaults.
TEST_F(TaskRemindersTest, RemindersSwitchedOffStayOffAtTheWriteAndAtTheSync) {
    const Task off = remindersAsRead(QStringLiteral("off"), kNow.addSeconds(3600), Json::array());
    const Task defaults = remindersAsRead(QStringLiteral("defaults"), kNow.addSeconds(3600), Json(nullptr));
    ASSERT_TRUE(off.reminderOffsets().isGiven());
    ASSERT_FALSE(defaults.reminderOffsets().isGiven());
    start({off, defaults});
    auto planner = container().read(taskReminderPlannerProvider);
    // The default 0 is passed on purpose: were the empty list taken for a missing one, a reminder
    // at minute 60 would appear.
    runSync(planner->scheduleReminders(off, {0}, true));
    EXPECT_TRUE(service->pending().isEmpty()) << "at the write";
    runSync(container().read(taskReminderPassProvider)->run());
    EXPECT_EQ(pendingKeys(), QStringList{"defaults@60"}) << "at the sync";
}

TEST(NotificationActionIds, SplitOnTheFirstBar) {
    // What stands before the first bar is the action, and the rest is its target, further bars
    // included. Without a bar the payload is the target. A bar with nothing after it gives an
    // empty target, and the payload is not used instead.
    const struct {
        std::optional<QString> action;
        std::optional<QString> payload;
        NotificationAction split;
    } cases[] = {
        {QStringLiteral("COMPLETE_TASK|a|b"),
         QStringLiteral("p"),
         {QStringLiteral("COMPLETE_TASK"), QStringLiteral("a|b")}},
        {QStringLiteral("SNOOZE_15_MIN"),
         QStringLiteral("t1"),
         {QStringLiteral("SNOOZE_15_MIN"), QStringLiteral("t1")}},
        {QStringLiteral("SNOOZE_30_MIN|t1"), std::nullopt, {QStringLiteral("SNOOZE_30_MIN"), QStringLiteral("t1")}},
        {QStringLiteral("SNOOZE_1_HOUR|"), QStringLiteral("t1"), {QStringLiteral("SNOOZE_1_HOUR"), QString()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitNotificationAction({c.action, c.payload}), c.split) << c.action->toStdString();
    }
}

TEST(NotificationRoutes, FollowThePayloadKind) {
    const struct {
        const char* payload;
        // An event opens the calendar without its id. Another prefix is cut off and the rest taken
        // as a task id, as in note:x2, but with nothing before the colon the payload stays whole.
        const char* route;
    } cases[] = {
        {"habit:h1", "/habits/h1"}, {"event:e9", "/calendar"}, {"t1", "/tasks/t1"},
        {"note:x2", "/tasks/x2"},   {":x", "/tasks/:x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notificationRoute(QString::fromUtf8(c.payload)), QString::fromUtf8(c.route)) << c.payload;
    }
}

TEST_F(TaskRemindersTest, ButtonsSnoozeAndClicksOpenWhatTheyAreAbout) {
    Task::Fields f = reminderTask(QStringLiteral("s"), 5, {0}).fields();
    f.description = QStringLiteral("Bring the **blue** folder and [notes](https://example.com)");
    start({Task(std::move(f)), reminderTask(QStringLiteral("plain"), 5, {0})});
    QStringList went;
    int raised = 0;
    // The callbacks capture by reference, so went and raised are declared first and outlive
    // actions.
    NotificationActions actions(container(), service,
                                {[&](const QString& location) { went << location; }, [&] { ++raised; }});
    runSync(container().read(taskReminderPassProvider)->run());
    advance(5min);
    ASSERT_EQ(backend->visible().size(), 2);
    const int shownId = notificationIdOf(QStringLiteral("s_0"));

    backend->activate(shownId, QStringLiteral("SNOOZE_15_MIN|s"));
    // The button was pressed at 12:05, so the snooze fires at 12:20. Its text is the description
    // without the markup, and the notification that was showing closes.
    const auto* snoozed = service->pendingWith(notificationIdOf(QStringLiteral("s")));
    ASSERT_NE(snoozed, nullptr);
    EXPECT_EQ(snoozed->fireTime, time.clock.nowUtc().addSeconds(15 * 60));
    EXPECT_EQ(snoozed->body, QStringLiteral("Bring the blue folder and notes"));
    EXPECT_EQ(backend->visibleWith(shownId), nullptr);

    backend->activate(notificationIdOf(QStringLiteral("plain_0")), QStringLiteral("SNOOZE_1_HOUR|plain"));
    EXPECT_EQ(service->pendingWith(notificationIdOf(QStringLiteral("plain")))->body,
              QStringLiteral("Tap to view task"));

    test::ScopedLogCapture log;
    runSync(actions.onAction({QStringLiteral("SNOOZE_15_MIN|missing"), std::nullopt}));
    EXPECT_TRUE(log.contains(QStringLiteral("NotificationHandler: snooze skipped — task missing no longer exists")));
    EXPECT_EQ(service->pending().size(), 2);

    runSync(service->show(std::nullopt, QStringLiteral("k"), QStringLiteral("habit:h1"), QStringLiteral("H")));
    backend->activate(notificationIdOf(QStringLiteral("k")));
    // An activation with no action and one with an empty action both count as a plain click.
    backend->activate(notificationIdOf(QStringLiteral("k")), QString());
    EXPECT_EQ(went, (QStringList{"/habits/h1", "/habits/h1"}));
    EXPECT_EQ(raised, 2);
}

} // namespace
} // namespace korvella
