#pragma once

namespace korvella {

class ChangeDispatch;

// Tells a change dispatch how to refresh the two task lists (tasksProvider,
// completedTasksProvider) and mark the subtask counts stale when tasks change; the app's composition calls it.
void registerTaskListRefreshes(ChangeDispatch& dispatch);

} // namespace korvella
