// The days a task is given, over the table of user zones: the schedule panel's and the bulk bar's all-day dates
// show in the right derived list with the right due label before the server answers and while the write waits
// offline, and each change of the panel sends only what changed.
#include "core/network/transport_failure.h"
#include "core/time/zone_provider.h"
#include "data/repositories/due_date_wire.h"
#include "features/scheduling/schedule_dialog_state.h"
#include "features/tasks/due_labels.h"
#include "features/tasks/task_bulk_actions.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_planner.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "support/machine_zone.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"
#include "support/user_zones.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::FakeTransport;

// How the server takes the writes: each held until the test lets it through, or put into the offline queue.
enum class ZoneWrites { held, queued };

// One user zone and instant: the device clock there, a server that lists `tasks` and records each PUT body.
class ScheduleZoneRig {
public:
    // The members are built in declaration order, not in the order used here: the zone first, so
    // that the clock and everything after it already see the user's zone, then the clock, timers
    // and repository that the container points to. Keep that order when adding a member.
    explicit ScheduleZoneRig(const test::ZoneInstant& at, QList<Task> tasks)
        : m_zone(at.zone.id())
        , clock(at.utc()) {
        // Starts as an explicit array so that a rig without tasks answers [] and not null.
        Json list = Json::array();
        for (const Task& t : tasks)
            list.push_back(t.toJson());
        m_listed = list;
        // The handler keeps a pointer to this rig, so the rig must stay where it was built. It has
        // to be in place before the two loads below, which already go through it.
        rig.transport->setHandler([this](const HttpRequest& request) { return serve(this, request); });
        // Both lists are loaded up front, so the tests can read the derived lists and single tasks
        // synchronously right after a change.
        runSync(container.future(tasksProvider));
        runSync(container.future(completedTasksProvider));
    }

    Date today() const { return clock.today(); }
    // Reads the container's present copy, including a change whose answer is still held. The id
    // must belong to a known task, since the result is dereferenced unchecked.
    Task task(const QString& id) { return *container.read(taskByIdProvider(id)); }
    QStringList listed(const NotifierProvider<PickedTaskList>& list) { return test::taskIds(container.read(list)); }
    QStringList next7On(Date day) {
        const auto byDay = container.read(next7DaysTasksByDateProvider);
        return test::taskIds(byDay.value(day));
    }
    // The task must have a due date. The label is worked out against the manual clock and the
    // machine's zone, which the rig has set to the user's.
    QString label(const QString& id) {
        const Task t = task(id);
        return formatDueLabel(*t.dueDate(), t.hasDueTime(), clock, test::machineZone());
    }
    // Black is passed as the ordinary colour, so a match with kOverdueRed can only come from the
    // function having chosen the overdue colour.
    bool red(const QString& id) {
        const Task t = task(id);
        return dueChipColor(*t.dueDate(), t.hasDueTime(), Qt::black, clock, test::machineZone()) == kOverdueRed;
    }
    // Lets the held write through.
    void release() {
        // The fresh gate is put in place before the old one resolves, because resolving may run
        // the waiting writes at once and a write they start must be held again. Writes already
        // waiting share the old gate and go through together. With none waiting, this merely
        // renews the gate.
        auto gate = m_gate;
        m_gate = std::make_shared<test::PendingResult<void>>();
        gate->resolve();
    }

    // Looked at when a PUT arrives, so a test can switch it after construction. GETs are answered
    // at once in either mode.
    ZoneWrites writes = ZoneWrites::held;
    QList<Json> bodies; // each PUT body, without its version

private:
    // A static coroutine with its arguments by value: the request is copied into the coroutine's
    // frame and outlives the wait on the gate, which a reference to the handler's argument need
    // not do.
    static QCoro::Task<HttpResponse> serve(ScheduleZoneRig* self, HttpRequest request) {
        if (request.method == QLatin1String("GET")) {
            // Tested before the plain path and with the query included, since a request for
            // completed tasks under /tasks would otherwise be given the open ones.
            if (request.pathWithQuery().contains(QStringLiteral("completed")))
                co_return FakeTransport::answer(200, Json{{"tasks", Json::array()}, {"total", 0}});
            if (request.pathPart() == QLatin1String("/tasks"))
                co_return FakeTransport::answer(200, Json{{"tasks", self->m_listed}});
            // Other GETs find nothing, so the tasks are the only data the tests take from the
            // server.
            co_return FakeTransport::answer(404);
        }
        // A PUT without data counts as an empty object, because erasing a key from a null Json
        // throws.
        Json body = request.data ? *request.data : Json::object();
        // The version grows with each answered write; leaving it out lets the tests compare bodies
        // by the changed fields alone.
        body.erase("expected_version");
        // Recorded before the wait or the throw, so a test sees the body while the write is still
        // in flight or queued.
        self->bodies.append(body);
        // The failure carries the marker that tells the app the write was queued. No gate is
        // involved, so such a write ends without release().
        if (self->writes == ZoneWrites::queued)
            throw TransportFailure(request, TransportFailureKind::connectionError, OfflineQueuedMarker::text(),
                                   std::nullopt, OfflineQueuedMarker{});
        // An own reference to the gate: release() replaces m_gate while this coroutine is still
        // waiting on the old one.
        const auto gate = self->m_gate;
        co_await gate->wait();
        // The stored copy takes the change, as the server does.
        const QString id = request.pathPart().section(QLatin1Char('/'), 2, 2);
        // The answer is built on the container's copy of the task. For "/tasks/t" the sections are
        // "", "tasks" and "t", so section 2 is the id. In a merge patch a null removes the key,
        // which is how "duration_minutes":null clears the duration.
        Json stored = self->task(id).toJson();
        stored.merge_patch(body);
        stored["version"] = stored.value("version", 1) + 1;
        co_return FakeTransport::answer(200, stored);
    }

    // Declared ahead of the public members so that it is set before the clock is built and is the
    // last to be destroyed.
    ScopedLocalZone m_zone;

public:
    ManualClock clock;
    ManualTimers timers;
    test::TaskRepositoryRig rig;
    // Holds pointers to the clock and timers and uses the rig's repository, so it is declared
    // after them and destroyed before them.
    ProviderContainer container{taskRepositoryProvider.overrideWithValue(rig.repository),
                                taskClockProvider.overrideWithValue(&clock),
                                taskTimersProvider.overrideWithValue(&timers)};

private:
    // The list as the constructor got it. PUTs don't change it, so fetching the list again would
    // bring back the tasks as they were at the start.
    Json m_listed;
    std::shared_ptr<test::PendingResult<void>> m_gate = std::make_shared<test::PendingResult<void>>();
};

// For an untimed task, due is the UTC midnight of its day; for a timed one it is the exact
// instant.
Task zoneTask(const char* id, std::optional<DateTime> due, bool timed = false) {
    return test::makeTask(QString::fromLatin1(id)).copyWith({.dueDate = due, .hasDueTime = timed});
}

QString isoOf(const DateTime& value) {
    return value.toIso8601();
}

// Each test runs once for every instant in the table of user zones, with a rig of its own.
class ScheduleZones : public ::testing::TestWithParam<test::ZoneInstant> {
protected:
    // Opens the panel on the task as it is now, makes the change and writes each result as the row does; the writes
    // stay in flight until the rig lets them through.
    std::vector<QCoro::Task<>> change(ScheduleZoneRig& r, const QString& id,
                                      const std::function<ScheduleDialogState::Reports(ScheduleDialogState&)>& edit) {
        // Loaded anew on each call, so the panel compares the edit with the task's present values,
        // including earlier changes.
        ScheduleDialogState state =
            ScheduleDialogState::load(scheduleRequestFor(r.task(id), {}), *r.container.read(timezoneServiceProvider));
        // A QCoro task runs on the spot until it first has to wait, so the local change is already
        // visible when this returns. The task is read again for each report, so a later report
        // builds on the earlier one.
        std::vector<QCoro::Task<>> running;
        for (const ScheduleResult& result : edit(state))
            running.push_back(
                r.container.read(taskMutationsProvider.notifier()).applyScheduleResult(r.task(id), result));
        return running;
    }
    static void finish(ScheduleZoneRig& r, std::vector<QCoro::Task<>> running) {
        // Must come before the waiting: a held write cannot end until its gate is resolved.
        r.release();
        for (auto& t : running)
            runSync(std::move(t));
    }
};

TEST_P(ScheduleZones, AnAllDayDayChosenInThePanelShowsOnThatDayBeforeTheAnswer) {
    const test::ZoneInstant& at = GetParam();
    ScheduleZoneRig r(at, {zoneTask("t", DateTime::utc(2020, 1, 1))});
    const Date today = r.today();
    ASSERT_EQ(today, Date::fromYmd(at.year, at.month, at.day)) << "the device clock shows the instant's local date";
    const QString t = QStringLiteral("t");
    ASSERT_EQ(r.listed(overdueTasksProvider), QStringList{t});

    // "Today": out of Overdue, into Today, not red, before the server answers.
    auto running = change(r, t, [&](ScheduleDialogState& s) { return s.pickQuickDate(QuickDate::today, r.clock); });
    // The gate is still closed here, so these values come from the local change and not from an
    // answer.
    EXPECT_EQ(r.listed(todayTasksProvider), QStringList{t});
    EXPECT_TRUE(r.listed(overdueTasksProvider).isEmpty());
    EXPECT_EQ(r.label(t), "Today");
    EXPECT_FALSE(r.red(t));
    ASSERT_EQ(r.bodies.size(), 1);
    // The date goes out together with has_due_time, although that was false already.
    EXPECT_EQ(r.bodies[0].dump(),
              Json({{"due_date", isoOf(allDayDueDate(today)).toStdString()}, {"has_due_time", false}}).dump());
    finish(r, std::move(running));
    // The answer must leave the task on the same day, not move it by the zone's offset.
    EXPECT_EQ(r.task(t).dueDate(), allDayDueDate(today));
    EXPECT_EQ(r.listed(todayTasksProvider), QStringList{t});

    // "Tomorrow".
    running = change(r, t, [&](ScheduleDialogState& s) { return s.pickQuickDate(QuickDate::tomorrow, r.clock); });
    EXPECT_EQ(r.listed(tomorrowTasksProvider), QStringList{t});
    EXPECT_TRUE(r.listed(todayTasksProvider).isEmpty());
    EXPECT_EQ(r.label(t), "Tomorrow");
    finish(r, std::move(running));

    // A day of the calendar three days on: Next 7 Days under that day.
    const Date third = today.addDays(3);
    running = change(r, t, [&](ScheduleDialogState& s) { return s.pickDay(third); });
    EXPECT_EQ(r.next7On(third), QStringList{t});
    EXPECT_TRUE(r.listed(tomorrowTasksProvider).isEmpty());
    EXPECT_EQ(r.label(t), "In 3 days");
    finish(r, std::move(running));
    ASSERT_EQ(r.bodies.size(), 3);
    EXPECT_EQ(r.bodies[2]["due_date"], isoOf(allDayDueDate(third)).toStdString());

    // The same day again writes nothing.
    running = change(r, t, [&](ScheduleDialogState& s) { return s.pickDay(third); });
    finish(r, std::move(running));
    EXPECT_EQ(r.bodies.size(), 3);
}

TEST_P(ScheduleZones, EachChangeOfThePanelSendsOnlyWhatChanged) {
    ScheduleZoneRig r(GetParam(), {zoneTask("t", std::nullopt)});
    const Date day = r.today().addDays(1);
    const QString t = QStringLiteral("t");
    // The given hour on that day's wall clock in the user's zone, as UTC text. In a zone two hours
    // ahead of UTC, wallOf(9) is 07:00 UTC.
    const auto wallOf = [&](int hour) {
        return isoOf(userZoneToUtc(DateTime::local(day.year(), day.month(), day.day(), hour), test::machineZone()));
    };
    // Kept open across the changes, as the popover is: each report is compared with the task as it is then.
    ScheduleDialogState state = ScheduleDialogState::load(scheduleRequestFor(r.task(t), {}), test::machineZone());
    // Finishes the writes of one change before the next begins, so each report meets a task the
    // server has already confirmed.
    const auto write = [&](const ScheduleDialogState::Reports& reports) {
        std::vector<QCoro::Task<>> running;
        for (const ScheduleResult& result : reports)
            running.push_back(
                r.container.read(taskMutationsProvider.notifier()).applyScheduleResult(r.task(t), result));
        finish(r, std::move(running));
    };
    // Seven changes give six bodies. The first time picked brings the reminder 15 passed with it;
    // noon is passed 15 too but sends no reminders, since the task has its own by then. Going back
    // to all day clears the duration and the reminders, which need a time.
    write(state.pickQuickDate(QuickDate::tomorrow, r.clock));
    write(state.pickTimePreset(TimePreset::morning, {15}));
    write(state.toggleReminder(60));
    write(state.pickDurationPreset(DurationPreset::thirtyMin));
    write(state.pickTimePreset(TimePreset::noon, {15}));
    write(state.setRepeatEnabled(false));                // nothing of the date, time, duration or reminders changed
    write(state.pickTimePreset(TimePreset::none, {15})); // "All day" again
    const QStringList sent = [&] {
        QStringList out;
        for (const Json& body : r.bodies)
            out << QString::fromStdString(body.dump());
        return out;
    }();
    const QString allDay = isoOf(allDayDueDate(day));
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(sent, (QStringList{
                        R"({"due_date":")" + allDay + R"(","has_due_time":false})",
                        R"({"due_date":")" + wallOf(9) + R"(","has_due_time":true,"reminder_offsets":[15]})",
                        R"({"reminder_offsets":[15,60]})",
                        R"({"duration_minutes":30})",
                        R"({"due_date":")" + wallOf(12) + R"(","has_due_time":true})",
                        R"({"due_date":")" + allDay +
                            R"(","has_due_time":false,"duration_minutes":null,"reminder_offsets":[]})",
                    }));
    EXPECT_EQ(r.task(t).dueDate(), allDayDueDate(day));
    EXPECT_EQ(r.listed(tomorrowTasksProvider), QStringList{t});
}

TEST_P(ScheduleZones, ATimedTaskOnTheDefaultRemindersShowsThemAndCanSwitchThemOff) {
    const test::ZoneInstant& at = GetParam();
    const QDateTime wall(QDate(at.year, at.month, at.day).addDays(1), QTime(9, 0), at.zone.zone());
    // QDateTime counts milliseconds and DateTime microseconds, hence the factor 1000.
    const DateTime nine = DateTime::fromMicrosecondsSinceEpoch(wall.toMSecsSinceEpoch() * 1000, true);
    ScheduleZoneRig r(at, {zoneTask("t", nine, true)});
    r.writes = ZoneWrites::queued;
    const QString t = QStringLiteral("t");
    // Offsets that were not given mean the defaults apply; a given but empty list means no
    // reminders. The test depends on this difference.
    ASSERT_FALSE(r.task(t).reminderOffsets().isGiven());
    const QList<qint64> defaults = r.container.read(taskReminderSettingsProvider).defaultOffsets;
    // Without defaults the loop below would switch nothing off, and the last body would still be
    // that of the duration.
    ASSERT_FALSE(defaults.isEmpty());
    ScheduleDialogState state = ScheduleDialogState::load(scheduleRequestFor(r.task(t), {}),
                                                          *r.container.read(timezoneServiceProvider), defaults);
    EXPECT_EQ(state.reminderOffsets, defaults) << "the panel shows the reminders the task will get";
    // Queued writes don't wait on the gate, so each can be run to its end without release().
    const auto write = [&](const ScheduleDialogState::Reports& reports) {
        for (const ScheduleResult& result : reports)
            runSync(r.container.read(taskMutationsProvider.notifier()).applyScheduleResult(r.task(t), result));
    };
    // A change of the duration alone leaves the reminders to the defaults.
    write(state.pickDurationPreset(DurationPreset::thirtyMin));
    ASSERT_EQ(r.bodies.size(), 1);
    EXPECT_EQ(r.bodies[0].dump(), R"({"duration_minutes":30})");
    EXPECT_FALSE(r.task(t).reminderOffsets().isGiven());
    // Switching each one off sends the empty list, and the copy kept while it waits offline plans none.
    for (qint64 offset : defaults)
        write(state.toggleReminder(offset));
    ASSERT_FALSE(r.bodies.isEmpty());
    // Only the last body is compared: with two defaults, the first toggle still leaves the other
    // offset, and the second leaves [].
    EXPECT_EQ(r.bodies.back().dump(), R"({"reminder_offsets":[]})");
    EXPECT_TRUE(r.task(t).reminderOffsets().isGiven());
    // The given empty list wins over the defaults, so none come back.
    EXPECT_TRUE(r.task(t).reminderOffsets().orDefaults(defaults).isEmpty());
}

TEST_P(ScheduleZones, AQueuedDateKeepsItsDayWhileItWaitsOffline) {
    ScheduleZoneRig r(GetParam(), {zoneTask("t", DateTime::utc(2020, 1, 1)), zoneTask("u", std::nullopt)});
    r.writes = ZoneWrites::queued;
    const Date today = r.today();
    for (auto& running : change(r, QStringLiteral("t"),
                                [&](ScheduleDialogState& s) { return s.pickQuickDate(QuickDate::today, r.clock); }))
        runSync(std::move(running));
    for (auto& running :
         change(r, QStringLiteral("u"), [&](ScheduleDialogState& s) { return s.pickDay(today.addDays(7)); }))
        runSync(std::move(running));
    // The transport has thrown by now, yet the change stays in the local lists and is not rolled
    // back.
    EXPECT_EQ(r.listed(todayTasksProvider), QStringList{"t"});
    EXPECT_TRUE(r.listed(overdueTasksProvider).isEmpty());
    EXPECT_EQ(r.label(QStringLiteral("t")), "Today");
    EXPECT_FALSE(r.red(QStringLiteral("t")));
    // The seventh day after today still belongs to Next 7 Days: from 9 March that is 16 March.
    EXPECT_EQ(r.next7On(today.addDays(7)), QStringList{"u"});
    EXPECT_EQ(r.task(QStringLiteral("u")).dueDate(), allDayDueDate(today.addDays(7)));
    // A later report of the same day is not queued a second time.
    for (auto& running : change(r, QStringLiteral("t"),
                                [&](ScheduleDialogState& s) { return s.pickQuickDate(QuickDate::today, r.clock); }))
        runSync(std::move(running));
    // One body for each of the two tasks. The panel loads the waiting copy, which already has
    // today's date, so the repeat adds no third.
    EXPECT_EQ(r.bodies.size(), 2);
}

TEST_P(ScheduleZones, TheBulkDateLandsOnTheChosenDayForAllDayAndTimedTasks) {
    const test::ZoneInstant& at = GetParam();
    // 07:45 on the zone's clock, the day before the instant's.
    const QDateTime wall(QDate(at.year, at.month, at.day).addDays(-1), QTime(7, 45), at.zone.zone());
    const DateTime earlyYesterday = DateTime::fromMicrosecondsSinceEpoch(wall.toMSecsSinceEpoch() * 1000, true);
    ScheduleZoneRig r(at, {zoneTask("all", DateTime::utc(2020, 1, 1)), zoneTask("none", std::nullopt),
                           zoneTask("timed", earlyYesterday, true)});
    const Date today = r.today();
    // Started but not awaited, so the checks up to release() see the local change while the writes
    // are held.
    auto bulk = r.container.read(taskBulkActionsProvider.notifier())
                    .setDueDate({QStringLiteral("all"), QStringLiteral("none"), QStringLiteral("timed")}, today);
    EXPECT_EQ(r.listed(todayTasksProvider), (QStringList{"all", "none", "timed"}));
    EXPECT_TRUE(r.listed(overdueTasksProvider).isEmpty());
    for (const char* id : {"all", "none"}) {
        EXPECT_EQ(r.label(QString::fromLatin1(id)), "Today") << id;
        EXPECT_FALSE(r.red(QString::fromLatin1(id))) << id;
    }
    // The timed task takes the new day but keeps its wall time of 7:45.
    EXPECT_EQ(r.label(QStringLiteral("timed")), "Today 7:45AM");
    // One release is enough only while the writes are all waiting on the same gate; one started
    // later would be held by the fresh gate.
    r.release();
    runSync(std::move(bulk));
    EXPECT_EQ(r.task(QStringLiteral("all")).dueDate(), allDayDueDate(today));
    EXPECT_EQ(r.task(QStringLiteral("none")).dueDate(), allDayDueDate(today));
    EXPECT_EQ(r.listed(todayTasksProvider), (QStringList{"all", "none", "timed"}));
}

// Test names may hold only letters, digits and underscores, which zone ids such as
// America/Los_Angeles break, so the index names the case.
INSTANTIATE_TEST_SUITE_P(UserZones, ScheduleZones, ::testing::ValuesIn(test::userZoneInstants()),
                         [](const auto& info) { return "at" + std::to_string(info.index); });

} // namespace
} // namespace korvella
