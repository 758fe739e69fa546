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
