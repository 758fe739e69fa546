#include "features/scheduling/scheduling_views.h"

#include "core/state/provider_container.h"
#include "features/scheduling/jump_to_day.h"
#include "features/scheduling/schedule_dialog.h"
#include "features/tasks/task_providers.h"
#include "shared/components/hooks/scheduling_hooks.h"

namespace korvella {

void installSchedulingViews(SchedulingHooks& hooks, ProviderContainer& container) {
    // The hooks belong to `container`, so it outlives them; what the views need is read when they open.
    ProviderContainer* c = &container;
    hooks.showScheduleDialog = [c](QWidget* context, ScheduleDialogRequest request, ScheduleChanged onChanged) {
        return runScheduleDialog(context, std::move(request), ScheduleDialogEnvironment::of(*c), std::move(onChanged));
    };
    hooks.jumpToDayButton = [c](std::optional<Date> day, JumpToDayChosen onChosen, QWidget* parent) -> QWidget* {
        return new JumpToDayButton(day, std::move(onChosen), *c->read(taskClockProvider), parent);
    };
}

} // namespace korvella
