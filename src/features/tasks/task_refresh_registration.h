#pragma once

namespace korvella {

// Tells the change dispatch how to refresh the two task lists ("tasksProvider",
// "completedTasksProvider"); start-up calls it once.
void registerTaskListRefreshes();

} // namespace korvella
