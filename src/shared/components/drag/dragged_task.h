#pragma once

#include "core/state/provider.h"
#include "data/models/task.h"

#include <optional>

namespace korvella {

// The task being dragged from a task row, or none. Only the draggable row writes it; drop zones between rows
// watch it to open up while a task is on the move.
extern const StateProvider<std::optional<Task>> draggedTaskProvider;

} // namespace korvella
