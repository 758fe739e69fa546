/*
 * Holds the sidebar's collapsed flag: it starts as expanded, takes the stored preference once the
 * build is over, and writes each toggle back to the store.
 */
#include "app/shell/panel_flags.h"

#include "core/storage/preferences_store.h"
#include "features/onboarding/onboarding_controller.h"

namespace korvella {

bool SidebarCollapsedNotifier::build(Ref& ref) {
    afterBuild<SidebarCollapsedNotifier>(ref, [](SidebarCollapsedNotifier& self) { self.load(); });
    return false;
}

void SidebarCollapsedNotifier::load() {
    if (!mounted())
        return;
    auto* store = ref().container().read(appPreferencesProvider);
    if (!store)
        return;
    try {
        // A preference that was never stored counts as expanded.
        const bool stored = store->getBool(QString::fromLatin1(preferenceKey)).value_or(false);
        if (stored != state())
            setState(stored);
    } catch (const std::exception&) {
        // A failed read changes nothing.
    }
}

bool SidebarCollapsedNotifier::toggle() {
    const bool next = !state();
    setState(next);
    auto* store = ref().container().read(appPreferencesProvider);
    // The new state shows before it is written; when the store reports a failed write, load()
    // brings back the value it still holds.
    if (store && !store->setBool(QString::fromLatin1(preferenceKey), next))
        load();
    return next;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<SidebarCollapsedNotifier> sidebarStateProvider =
    NotifierProvider<SidebarCollapsedNotifier>();

} // namespace korvella
