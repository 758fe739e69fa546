#include "shared/components/hooks/profile_hooks.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<ProfileHooks>> profileHooksProvider = Provider<std::shared_ptr<ProfileHooks>>(
    [](Ref&) { return std::make_shared<ProfileHooks>(); }, {.name = "profileHooksProvider"});

} // namespace korvella
