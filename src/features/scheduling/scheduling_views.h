#pragma once

namespace korvella {

class ProviderContainer;
struct SchedulingHooks;

// Puts this feature's views into the scheduling hooks of `container`: the schedule popover behind
// `showScheduleDialog` and the "Jump to a day" button. The Move-to picker is left as it is.
void installSchedulingViews(SchedulingHooks& hooks, ProviderContainer& container);

} // namespace korvella
