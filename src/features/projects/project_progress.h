#pragma once

#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "data/repositories/task_repository.h"

#include <QHash>
#include <QString>

namespace korvella {

// Project id → the number of its open top-level tasks, counted over the last loaded active list. Projects
// without open tasks have no entry; a task edit that moves nothing between projects notifies nobody.
extern const Provider<QHash<QString, int>> projectTaskCountsProvider;

// Project id → the number of its completed top-level tasks among the loaded pages of the completed list.
extern const Provider<QHash<QString, int>> completedProjectTallyProvider;

// Project id → (completed, total) counted locally: total is open plus completed.
extern const Provider<QHash<QString, TaskCounts>> projectTaskProgressProvider;

// The (completed, total) a project shows: the server's counts once they arrived, the local tally meanwhile
// (or when they cannot be read). The local completed count only covers the completed pages loaded so far, so
// it is no more than a stand-in.
extern const ProviderFamily<Provider<TaskCounts>, QString> shownProjectProgressProvider;

} // namespace korvella
