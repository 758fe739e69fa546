#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/gamification.h"
#include "data/repositories/gamification_repository.h"

#include <memory>

namespace korvella {

extern const Provider<std::shared_ptr<GamificationRepository>> gamificationRepositoryProvider;

// The user's Orvane standing from the server, fetched on first watch and whenever it is invalidated while watched
// (every award of a task or goal completion, sign-out); disposed once nothing watches it. Nothing else refreshes
// it: no sync, no realtime event, no undo of a completion.
extern const FutureProvider<GamificationProgress> gamificationProgressProvider;

} // namespace korvella
