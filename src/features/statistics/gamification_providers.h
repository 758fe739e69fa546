#pragma once

#include "core/state/future_provider.h"

#include <QtGlobal>

namespace korvella {

// The user's experience points from the server: 0 until the statistics screens read them. Completions that carry
// an award invalidate it, so it loads again.
extern const FutureProvider<qint64> gamificationProgressProvider;

} // namespace korvella
