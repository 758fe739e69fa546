#pragma once

#include "app/shell/nav_destinations.h"
#include "core/state/provider.h"

#include <array>
#include <optional>

namespace korvella {

class ProviderContainer;

// The figure beside each count kind's row: present only when it is at least 1.
struct NavCounts {
    std::array<std::optional<int>, 7> byKind{};
    std::optional<int> of(NavCountKind kind) const { return byKind[static_cast<int>(kind)]; }
    friend bool operator==(const NavCounts&, const NavCounts&) = default;
};

// The counts of the destination rows: the task lists, the Inbox's notes, the active notes and people.
extern const Provider<NavCounts> navCountsProvider;

// The count shown beside a destination, or nothing for the kind none or a value below 1.
std::optional<int> navCountFor(const NavCounts& counts, NavDestinationId destination);

// What a tap on a bottom-bar item does: flip the scratch pad or the assistant panel, or go to the
// destination's route unless it is already the location.
void openDestination(ProviderContainer& container, NavDestinationId destination);

} // namespace korvella
