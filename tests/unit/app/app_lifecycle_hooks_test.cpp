/*
 * Checks how the app reacts to the lifecycle, in two halves that meet at the resumed state. The
 * first test feeds a resume straight into the observer, whose hooks make the day-dependent
 * providers read the clock again. The second drives the source that produces such states, using a
 * real widget, a wall clock and manual timers, and records what it emits. Time moves when a test
 * moves it, so a change of date or a machine sleep is just a difference between two hand-set
 * clocks. In the second test the steps build on one another, since each begins with the window
 * state the previous one left.
 */
#include "app/app_root.h"
#include "core/services/app_lifecycle.h"
#include "core/services/realtime_service.h"
#include "core/services/sync_service.h"
#include "core/time/zone_provider.h"
#include "data/sync/app_lifecycle_observer.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_providers.h"
#include "support/manual_time.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The root view's resume steps, with the clock set back across midnight while the window was away (a wrong clock
// corrected): Today's date and list follow the clock at once. Signed out, the resume does nothing else.
TEST(AppLifecycleDayHooks, AResumeTakesTodayFromTheClockAgain) {
    // The zone decides the result. 00:10 on 10 March in New York is 04:10 UTC, and the later 23:50
    // on 9 March is 03:50 UTC on the 10th, so counted in UTC the date would not change at all.
    ScopedLocalZone zone{QByteArrayLiteral("America/New_York")};
    ManualClock clock{DateTime::local(2026, 3, 10, 0, 10)};
    ManualTimers timers;
    test::TaskRepositoryRig rig;
    Json list = Json::array();
    // Due dates are given as midnight UTC. On the 10th this task is a day overdue and still
    // belongs to Today; on the 9th it is due that same day.
    list.push_back(
        test::makeTask(QStringLiteral("ninth"), 0).copyWith({.dueDate = DateTime::utc(2026, 3, 9)}).toJson());
    list.push_back(
        test::makeTask(QStringLiteral("tenth"), 1).copyWith({.dueDate = DateTime::utc(2026, 3, 10)}).toJson());
    rig.transport->script({test::FakeTransport::answer(200, Json{{"tasks", list}})});
    ProviderContainer container{
        authStateProvider.overrideWith([] { return std::make_shared<test::FixedSession>(QString()); }),
        taskRepositoryProvider.overrideWithValue(rig.repository), taskClockProvider.overrideWithValue(&clock),
        taskTimersProvider.overrideWithValue(&timers)};
    // The subscription is held to the end of the test, so Today's list is being listened to while
    // the date changes.
    auto keep = container.listen(todayTasksProvider, [](const QList<Task>&) {});
    // Waits for the scripted answer to load before the lists are read; otherwise the check below
    // could run on tasks that have not arrived.
    runSync(container.future(tasksProvider));
    container.flush();
    ASSERT_EQ(test::taskIds(container.read(todayTasksProvider)), (QStringList{"ninth", "tenth"}));

    AppLifecycleHooks hooks;
    // The hooks must be added before the observer is built, because the observer takes them over
    // by move.
    addDayLifecycleHooks(hooks);
    SyncService sync;
    RealtimeService realtime;
    AppLifecycleObserver observer(container, sync, realtime, std::move(hooks));
    // Twenty minutes back, across midnight. The manual timers are never advanced in this test, so
    // a new date cannot come from a midnight timer and has to come from the resume.
    clock.set(DateTime::local(2026, 3, 9, 23, 50));
    observer.didChangeAppLifecycleState(AppLifecycleState::resumed);
    container.flush();
    EXPECT_EQ(container.read(todayAnchorProvider).toString(), QStringLiteral("2026-03-09"));
    EXPECT_EQ(test::taskIds(container.read(todayTasksProvider)), QStringList{"ninth"});
    // The task due on the 10th has not vanished with the change of date: seen from the 9th it is
    // due tomorrow.
    EXPECT_EQ(test::taskIds(container.read(tomorrowTasksProvider)), QStringList{"tenth"});
}

// The source over a real window: showing, minimising, hiding and restoring it report the lifecycle; the focus moving
// to another application does not; a wake is seen from the wall clock running ahead of the monotonic one, or from
// logind's signal, once however both report it.
TEST(AppLifecycleWindowSource, FollowsTheWindowAndTheMachine) {
    test::ManualTime time{DateTime::utc(2026, 3, 10, 9)};
    AppLifecycleSource::Parts parts;
    parts.clock = &time.clock;
    parts.timers = &time.timers;
    // The monotonic time is read from the manual timers, apart from the wall clock. Advancing
    // time.clock alone therefore opens the gap that a sleeping machine would leave.
    parts.monotonicMilliseconds = [&time] { return static_cast<std::int64_t>(time.timers.now().count()); };
    // With no usable bus the real logind cannot disturb the test; its signal is imitated below by
    // invoking the slot by name.
    parts.sleepBus = QDBusConnection(QStringLiteral("korvella-lifecycle-no-bus")); // never connected
    AppLifecycleSource source(parts);
    QStringList seen;
    QObject::connect(&source, &AppLifecycleSource::stateChanged, [&seen](AppLifecycleState state) {
        seen << (state == AppLifecycleState::resumed ? QStringLiteral("resumed") : QStringLiteral("paused"));
    });
    QWidget window;
    window.resize(300, 200);
    source.followWindow(&window);
    // Clears the record, acts, lets Qt deliver the window events and then compares the whole list,
    // so an extra or repeated report fails as surely as a missing one.
    auto step = [&](const char* what, const std::function<void()>& act, QStringList expected) {
        SCOPED_TRACE(what);
        seen.clear();
        act();
        QCoreApplication::processEvents();
        EXPECT_EQ(seen, expected);
    };
    // The source already counts as resumed at the start, so the first show is no change and
    // reports nothing.
    step("the first show", [&] { window.show(); }, {});
    step("focus elsewhere and back",
         [&] {
             emit qApp->applicationStateChanged(Qt::ApplicationInactive);
             emit qApp->applicationStateChanged(Qt::ApplicationActive);
         },
         {});
    step("minimised", [&] { window.showMinimized(); }, {"paused"});
    step("restored", [&] { window.showNormal(); }, {"resumed"});
    step("hidden to the tray", [&] { window.hide(); }, {"paused"});
    step("a wake while hidden",
         [&] {
             // The wall clock gains an hour while the timers move on by one check interval, which
             // reads as a wake. The window is still hidden, so it must not be reported as resumed.
             time.clock.advanceSeconds(3600);
             time.advance(AppLifecycleSource::wakeCheck);
         },
         {});
    step("shown from the tray", [&] { window.show(); }, {"resumed"});
    // Five minutes through time.advance give the wall clock no lead over the monotonic one, so the
    // checks that fall due find no wake.
    step("time going by", [&] { time.advance(std::chrono::minutes(5)); }, {});
    step("the machine slept an hour",
         [&] {
             // Same jump as in the hidden case, but the window is showing, so the wake is
             // reported. No pause comes first, since the sleep is noticed only afterwards.
             time.clock.advanceSeconds(3600);
             time.advance(AppLifecycleSource::wakeCheck);
         },
         {"resumed"});
    step("logind: to sleep and back",
         [&] {
             QMetaObject::invokeMethod(&source, "onPrepareForSleep", Q_ARG(bool, true));
             time.clock.advanceSeconds(3600);
             QMetaObject::invokeMethod(&source, "onPrepareForSleep", Q_ARG(bool, false));
             time.advance(AppLifecycleSource::wakeCheck); // the clock check after logind's wake sees nothing more
         },
         {"paused", "resumed"});
    step("logind's wake after the clock saw it",
         [&] {
             // The reverse order of the step before: the clock check notices the hour first and
             // reports the resume, and the signal's late false must not add a second one.
             QMetaObject::invokeMethod(&source, "onPrepareForSleep", Q_ARG(bool, true));
             time.clock.advanceSeconds(3600);
             time.advance(AppLifecycleSource::wakeCheck);
             QMetaObject::invokeMethod(&source, "onPrepareForSleep", Q_ARG(bool, false));
         },
         {"paused", "resumed"});
}

} // namespace
} // namespace korvella
