#include "features/favorites/favorite_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<QList<ResolvedFavorite>> resolvedFavoritesProvider =
    Provider<QList<ResolvedFavorite>>([](Ref&) { return QList<ResolvedFavorite>{}; });

} // namespace korvella
