/*
 * Invalidates one entity's link providers and the graph, which has no key and so goes stale as a
 * whole.
 */
#include "features/tasks/task_link_refresh.h"

#include "core/state/provider_container.h"
#include "features/connections/link_providers.h"

namespace korvella {

void invalidateEntityLinkProviders(ProviderContainer& container, const QString& kind, const QString& id) {
    // Kind and id form the key together, so equal ids of different kinds stay apart.
    const EntityKey entity{kind, id};
    container.invalidate(entityLinksProvider(entity));
    container.invalidate(entitySuggestionsProvider(entity));
    container.invalidate(entityBacklinksProvider(entity));
    container.invalidate(suggestionsCountProvider(entity));
    container.invalidate(graphDataProvider);
}

} // namespace korvella
