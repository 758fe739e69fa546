#include "shared/components/hooks/quick_add_hook.h"

#include "core/log/log.h"
#include "core/state/provider_container.h"

#include <memory>

namespace korvella {

QuickAddHandler quickAddStandIn() {
    auto logged = std::make_shared<bool>(false);
    return [logged](QWidget*, const QuickAddPresets&) {
        if (!*logged)
            logLine(QStringLiteral("openQuickAdd: quick add is not available yet"));
        *logged = true;
    };
}

void openQuickAdd(ProviderContainer& container, QWidget* context, const QuickAddPresets& presets) {
    const QuickAddHandler& handler = container.read(quickAddHandlerProvider);
    if (handler)
        handler(context, presets);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<QuickAddHandler>> quickAddBindingProvider =
    Provider<std::shared_ptr<QuickAddHandler>>([](Ref&) { return std::make_shared<QuickAddHandler>(); });

extern const Provider<QuickAddHandler> quickAddHandlerProvider = Provider<QuickAddHandler>([](Ref& ref) {
    const std::shared_ptr<QuickAddHandler> bound = ref.watch(quickAddBindingProvider);
    return bound && *bound ? *bound : quickAddStandIn();
});

} // namespace korvella
