#include "shared/components/drag/dragged_task.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const StateProvider<std::optional<Task>> draggedTaskProvider = StateProvider<std::optional<Task>>(
    [](Ref&) { return std::optional<Task>{}; }, ProviderOptions{.name = "draggedTask"});

} // namespace korvella
