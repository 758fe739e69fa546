#pragma once

#include "core/state/future_provider.h"

namespace korvella {

// Knowledge patches the assistant proposed and the user has not reviewed yet.
struct PatchStats {
    int pending = 0;
    friend bool operator==(const PatchStats&, const PatchStats&) = default;
};

// The patch figures; none pending until the assistant feature loads them.
extern const FutureProvider<PatchStats> patchStatsProvider;

} // namespace korvella
