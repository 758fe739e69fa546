#pragma once

#include "core/state/provider.h"
#include "core/time/date.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace korvella {

class ProviderContainer;

// What quick add creates.
enum class QuickAddItemType { task, note };

// What a list hands to the quick-add modal: the fields a new item starts with (absent ones stay empty).
struct QuickAddPresets {
    std::optional<QString> areaId;
    std::optional<Date> date;
    std::optional<QString> projectId;
    std::optional<QString> sectionId; // used only when a task is created
    QuickAddItemType itemType = QuickAddItemType::task;
    // With `date`: the time of day the due date starts at, in minutes after midnight (a timeline slot). Absent:
    // the date alone.
    std::optional<int> minuteOfDay;
    friend bool operator==(const QuickAddPresets&, const QuickAddPresets&) = default;
};

using QuickAddHandler = std::function<void(QWidget* context, const QuickAddPresets& presets)>;

// The logging stand-in for the quick-add modal: logs once per handler that it is not available yet.
QuickAddHandler quickAddStandIn();

// The handler the composition function binds for its container; empty until then.
extern const Provider<std::shared_ptr<QuickAddHandler>> quickAddBindingProvider;

// What opens the quick-add modal: the bound handler, else the stand-in; tests override it.
extern const Provider<QuickAddHandler> quickAddHandlerProvider;

// Opens the quick-add modal of `container` over `context`'s window.
void openQuickAdd(ProviderContainer& container, QWidget* context, const QuickAddPresets& presets);

} // namespace korvella
