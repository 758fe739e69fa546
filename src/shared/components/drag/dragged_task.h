#pragma once

#include "core/state/provider.h"
#include "data/models/task.h"

#include <optional>

namespace korvella {

// The task being dragged from a task row, or none. Only the draggable row writes it; drop zones between rows
// watch it to open up while a task is on the move.
inline const auto draggedTaskProvider = StateProvider<std::optional<Task>>([](Ref&) { return std::optional<Task>{}; },
                                                                           ProviderOptions{.name = "draggedTask"});

} // namespace korvella
