#include "app/app_root.h"
#include "core/services/realtime_service.h"
#include "core/services/sync_service.h"
#include "core/time/zone_provider.h"
#include "data/sync/app_lifecycle_observer.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_providers.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The root view's resume steps, with the clock set back across midnight while the window was away (a wrong clock
// corrected): Today's date and list follow the clock at once. Signed out, the resume does nothing else.
TEST(AppLifecycleDayHooks, AResumeTakesTodayFromTheClockAgain) {
    ScopedLocalZone zone{QByteArrayLiteral("America/New_York")};
    ManualClock clock{DateTime::local(2026, 3, 10, 0, 10)};
    ManualTimers timers;
    test::TaskRepositoryRig rig;
    Json list = Json::array();
    list.push_back(
        test::makeTask(QStringLiteral("ninth"), 0).copyWith({.dueDate = DateTime::utc(2026, 3, 9)}).toJson());
    list.push_back(
        test::makeTask(QStringLiteral("tenth"), 1).copyWith({.dueDate = DateTime::utc(2026, 3, 10)}).toJson());
    rig.transport->script({test::FakeTransport::answer(200, Json{{"tasks", list}})});
    ProviderContainer container{
        authStateProvider.overrideWith([] { return std::make_shared<test::FixedSession>(QString()); }),
        taskRepositoryProvider.overrideWithValue(rig.repository), taskClockProvider.overrideWithValue(&clock),
        taskTimersProvider.overrideWithValue(&timers)};
    auto keep = container.listen(todayTasksProvider, [](const QList<Task>&) {});
    runSync(container.future(tasksProvider));
    container.flush();
    ASSERT_EQ(test::taskIds(container.read(todayTasksProvider)), (QStringList{"ninth", "tenth"}));

    AppLifecycleHooks hooks;
    addDayLifecycleHooks(hooks);
    SyncService sync;
    RealtimeService realtime;
    AppLifecycleObserver observer(container, sync, realtime, std::move(hooks));
    clock.set(DateTime::local(2026, 3, 9, 23, 50));
    observer.didChangeAppLifecycleState(AppLifecycleState::resumed);
    container.flush();
    EXPECT_EQ(container.read(todayAnchorProvider).toString(), QStringLiteral("2026-03-09"));
    EXPECT_EQ(test::taskIds(container.read(todayTasksProvider)), QStringList{"ninth"});
    EXPECT_EQ(test::taskIds(container.read(tomorrowTasksProvider)), QStringList{"tenth"});
}

} // namespace
} // namespace korvella
