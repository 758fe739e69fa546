#pragma once

#include "core/state/provider.h"
#include "data/models/pinned_filter.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace korvella {

class ProviderContainer;

// What lists borrow from the saved-filter feature. Each container has one set: the filters feature fills it
// from the composition function, tests put fakes in. While `showEditor` is empty the lists leave out their
// "Filters" and "Save as filter" controls.
struct FilterEditorHooks {
    // Opens the saved-filter editor sheet over `context`'s window, on `draft` when given (a new filter to save),
    // else on a blank filter; completes with the filter the user saved, or none when the sheet was dismissed.
    std::function<QCoro::Task<std::optional<PinnedFilter>>(ProviderContainer&, QWidget* context,
                                                           std::optional<PinnedFilter> draft)>
        showEditor;
    // The criteria the editor applied without saving them, taken once: it clears them. None when there are none.
    std::function<std::optional<FilterCriteria>(ProviderContainer&)> takeAppliedCriteria;
    // A short text naming what `criteria` match; empty lets the list use its own fallback.
    std::function<QString(const FilterCriteria&)> describeCriteria;
};

extern const Provider<std::shared_ptr<FilterEditorHooks>> filterEditorHooksProvider;

// True when the container's hooks can open the editor.
bool canShowFilterEditor(ProviderContainer& container);

} // namespace korvella
