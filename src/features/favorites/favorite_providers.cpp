#include "features/favorites/favorite_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<QList<ResolvedFavorite>> resolvedFavoritesProvider =
    Provider<QList<ResolvedFavorite>>([](Ref&) { return QList<ResolvedFavorite>{}; });

extern const FutureProvider<QList<PinnedFilter>> pinnedFiltersProvider = FutureProvider<QList<PinnedFilter>>(
    [](Ref&) -> QCoro::Task<QList<PinnedFilter>> { co_return QList<PinnedFilter>{}; });

} // namespace korvella
