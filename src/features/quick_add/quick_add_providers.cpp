#include "features/quick_add/quick_add_providers.h"

#include "core/state/provider_container.h"
#include "core/time/zone_provider.h"
#include "features/tasks/task_providers.h"

namespace korvella {

void requestQuickAdd(ProviderContainer& container) {
    auto& trigger = container.read(quickAddTaskTriggerProvider.notifier());
    trigger.setState(trigger.state() + 1);
}

std::function<QuickAddParseResult(const QString& text)> quickAddParserFor(ProviderContainer& container) {
    const Clock* clock = container.read(taskClockProvider);
    // Local values show their wall time through the process's zone, so the parse reads its phrases there too.
    return [clock](const QString& text) { return parseQuickAdd(text, clock->nowLocal(), *ZoneProvider::current()); };
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const StateProvider<int> quickAddTaskTriggerProvider =
    StateProvider<int>([](Ref&) { return 0; }, {.name = "quickAddTaskTriggerProvider"});

extern const NotifierProvider<BoolStateNotifier> quickAddModalVisibilityProvider =
    NotifierProvider<BoolStateNotifier>(ProviderOptions{.name = "quickAddModalVisibilityProvider"});

} // namespace korvella
