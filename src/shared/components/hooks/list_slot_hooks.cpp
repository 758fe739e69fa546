#include "shared/components/hooks/list_slot_hooks.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<ListSlotHooks>> listSlotHooksProvider = Provider<std::shared_ptr<ListSlotHooks>>(
    [](Ref&) { return std::make_shared<ListSlotHooks>(); }, {.name = "listSlotHooksProvider"});

} // namespace korvella
