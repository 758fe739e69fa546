#pragma once

#include "core/state/provider.h"
#include "core/time/date.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace korvella {

class ProviderContainer;

// What a list hands to the quick-add modal: the fields a new item starts with (absent ones stay empty).
struct QuickAddPresets {
    std::optional<QString> areaId;
    std::optional<Date> date;
    std::optional<QString> projectId;
    friend bool operator==(const QuickAddPresets&, const QuickAddPresets&) = default;
};

using QuickAddHandler = std::function<void(QWidget* context, const QuickAddPresets& presets)>;

// The logging stand-in for the quick-add modal: logs once per handler that it is not available yet.
QuickAddHandler quickAddStandIn();

// What opens the quick-add modal; the quick-add feature overrides it (the composition function binds it).
inline const auto quickAddHandlerProvider = Provider<QuickAddHandler>([](Ref&) { return quickAddStandIn(); });

// Opens the quick-add modal of `container` over `context`'s window.
void openQuickAdd(ProviderContainer& container, QWidget* context, const QuickAddPresets& presets);

} // namespace korvella
