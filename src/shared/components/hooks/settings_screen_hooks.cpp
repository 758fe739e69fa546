#include "shared/components/hooks/settings_screen_hooks.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<SettingsScreenHooks>> settingsScreenHooksProvider =
    Provider<std::shared_ptr<SettingsScreenHooks>>([](Ref&) { return std::make_shared<SettingsScreenHooks>(); },
                                                   {.name = "settingsScreenHooksProvider"});

} // namespace korvella
