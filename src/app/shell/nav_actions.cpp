/*
 * Gathers the figures shown beside navigation rows and carries out a tap on a destination. The
 * provider collects the counts by kind, navCountFor picks one through the destination's table
 * entry, and openDestination toggles a panel or moves the router.
 */
#include "app/shell/nav_actions.h"

#include "app/app_router.h"
#include "app/shell/panel_flags.h"
#include "core/state/provider_container.h"
#include "features/notes/note_providers.h"
#include "features/notes/scratch_pad_providers.h"
#include "features/people/people_providers.h"
#include "features/tasks/task_lists.h"

namespace korvella {

namespace {

// A count of 3 stays 3, while 0 becomes nothing, so the row shows no figure.
std::optional<int> positive(qsizetype value) {
    return value >= 1 ? std::optional<int>(int(value)) : std::nullopt;
}

} // namespace

// Watching the sources ties the result to them. The enum value is the array index, so a new kind
// needs a larger array in NavCounts; the slot for none stays empty.
const Provider<NavCounts> navCountsProvider([](Ref& ref) {
    NavCounts counts;
    counts.byKind[static_cast<int>(NavCountKind::inbox)] = positive(ref.watch(inboxCountProvider));
    counts.byKind[static_cast<int>(NavCountKind::today)] = positive(ref.watch(todayCountProvider));
    counts.byKind[static_cast<int>(NavCountKind::tomorrow)] = positive(ref.watch(tomorrowCountProvider));
    counts.byKind[static_cast<int>(NavCountKind::next7Days)] = positive(ref.watch(next7DaysCountProvider));
    counts.byKind[static_cast<int>(NavCountKind::notes)] = positive(ref.watch(notesCountProvider));
    counts.byKind[static_cast<int>(NavCountKind::people)] = positive(ref.watch(peopleCountProvider));
    return counts;
});

std::optional<int> navCountFor(const NavCounts& counts, NavDestinationId destination) {
    const NavCountKind kind = navDestinations::of(destination).countKind;
    if (kind == NavCountKind::none)
        return std::nullopt;
    // NavCounts is a plain struct that can be filled without positive(), so the lower limit is
    // applied here too.
    const auto value = counts.of(kind);
    return value && *value >= 1 ? value : std::nullopt;
}

void openDestination(ProviderContainer& container, NavDestinationId destination) {
    if (destination == NavDestinationId::scratchPad) {
        container.read(scratchPadVisibilityProvider.notifier()).toggle();
        return;
    }
    if (destination == NavDestinationId::aiChat) {
        container.read(aiPanelProvider.notifier()).toggle();
        return;
    }
    const char* route = navDestinations::of(destination).route;
    if (!route)
        return;
    AppRouter& router = *container.read(appRouterProvider);
    const QString location = QString::fromLatin1(route);
    // Only the exact location counts: from "/notes/5" a tap on Notes still goes to "/notes".
    if (router.location() == location)
        return;
    router.go(location);
}

} // namespace korvella
