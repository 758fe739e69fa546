#include "app/app_start.h"
#include "support/run_sync.h"
#include "core/services/change_dispatch.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"

#include "support/task_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;

TEST(StartUpWiring, ATasksChangeFromTheSyncFeedRefreshesTheTaskList) {
    registerListRefreshes();
    registerListRefreshes();  // a second start-up step calling it again changes nothing
    ChangeDispatch& dispatch = ChangeDispatch::shared();
    EXPECT_TRUE(dispatch.hasRefresh(QStringLiteral("tasksProvider")));
    EXPECT_TRUE(dispatch.hasRefresh(QStringLiteral("completedTasksProvider")));

    test::TaskRepositoryRig rig;
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ProviderContainer container{taskRepositoryProvider.overrideWithValue(rig.repository), taskClockProvider.overrideWithValue(&clock)};
    rig.transport->script({FakeTransport::answer(200, test::taskListJson({"a"}))});
    runSync(container.future(tasksProvider));
    ASSERT_EQ(test::taskIds(container.read(tasksProvider.notifier()).currentList()), QStringList{"a"});

    rig.transport->script({FakeTransport::answer(200, test::taskListJson({"a", "b"}))});
    const int before = rig.transport->countFor(QStringLiteral("/tasks"));
    runSync(dispatch.dispatch(container, {QStringLiteral("task")}));
    EXPECT_GT(rig.transport->countFor(QStringLiteral("/tasks")), before);
    EXPECT_EQ(test::taskIds(container.read(tasksProvider.notifier()).currentList()), (QStringList{"a", "b"}));

    // Leave the process-wide table as other tests expect it.
    dispatch.unregister(QStringLiteral("tasksProvider"));
    dispatch.unregister(QStringLiteral("completedTasksProvider"));
}

} // namespace
} // namespace korvella
