#include "features/tasks/task_refresh_registration.h"

#include "core/services/change_dispatch.h"
#include "core/state/provider_container.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/tasks_notifier.h"

namespace korvella {

void registerTaskListRefreshes(ChangeDispatch& dispatch) {
    // A few tasks named by the feed are asked for alone: a change elsewhere costs a record, not the whole list.
    dispatch.addRefresh(
        ChangeKind::tasks, tasksProvider, QStringLiteral("tasksProvider"),
        [](ProviderContainer& c) { return c.read(tasksProvider.notifier()).silentRefresh(); },
        [](ProviderContainer& c, const ChangedIds& ids) {
            return c.read(tasksProvider.notifier()).refreshChanged(ids.upserts, ids.deletes);
        });
    dispatch.addRefresh({ChangeKind::tasks}, completedTasksProvider, QStringLiteral("completedTasksProvider"),
                        [](ProviderContainer& c) { return c.read(completedTasksProvider.notifier()).silentRefresh(); });
    // The server's subtask counts go stale with the subtasks, wherever they were changed.
    dispatch.addInvalidation({ChangeKind::tasks}, parentTaskCountsProvider, QStringLiteral("parentTaskCountsProvider"));
}

} // namespace korvella
