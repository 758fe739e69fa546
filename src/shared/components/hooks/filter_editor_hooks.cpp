#include "shared/components/hooks/filter_editor_hooks.h"

#include "core/state/provider_container.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<FilterEditorHooks>> filterEditorHooksProvider =
    Provider<std::shared_ptr<FilterEditorHooks>>([](Ref&) { return std::make_shared<FilterEditorHooks>(); },
                                                 {.name = "filterEditorHooksProvider"});

bool canShowFilterEditor(ProviderContainer& container) {
    const auto hooks = container.read(filterEditorHooksProvider);
    return hooks && hooks->showEditor;
}

} // namespace korvella
