#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/favorite.h"
#include "data/models/pinned_filter.h"
#include "data/models/resolved_favorite.h"
#include "features/filters/filter_providers.h"

#include <QList>
#include <QString>

namespace korvella {

// The favorites in display order; empty until the favorites feature resolves them.
extern const Provider<QList<ResolvedFavorite>> resolvedFavoritesProvider;

} // namespace korvella
