#include "features/tasks/task_refresh_registration.h"

#include "core/services/change_dispatch.h"
#include "core/state/provider_container.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/tasks_notifier.h"

namespace korvella {

void registerTaskListRefreshes(ChangeDispatch& dispatch) {
    dispatch.addRefresh({ChangeKind::tasks}, tasksProvider, QStringLiteral("tasksProvider"),
                        [](ProviderContainer& c) { return c.read(tasksProvider.notifier()).silentRefresh(); });
    dispatch.addRefresh({ChangeKind::tasks}, completedTasksProvider, QStringLiteral("completedTasksProvider"),
                        [](ProviderContainer& c) { return c.read(completedTasksProvider.notifier()).silentRefresh(); });
    // The server's subtask counts go stale with the subtasks, wherever they were changed.
    dispatch.addInvalidation({ChangeKind::tasks}, parentTaskCountsProvider, QStringLiteral("parentTaskCountsProvider"));
}

} // namespace korvella
