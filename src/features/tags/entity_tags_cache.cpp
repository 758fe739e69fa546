#include "features/tags/entity_tags_cache.h"

#include "core/network/user_scoped_providers.h"

namespace korvella {
namespace {

// In the file that fills the cache, so every binary that fills it also clears it at sign-out.
[[maybe_unused]] const bool entityTagsRegistered = [] {
    registerUserScopedProvider(4, QStringLiteral("entityTagsCacheProvider"),
                               [](ProviderContainer& container) { container.invalidate(entityTagsCacheProvider); });
    return true;
}();

} // namespace

void EntityTagsCache::setEntry(const QString& key, const QStringList& tagIds) {
    EntityTagMap next = state();
    next.insert(key, tagIds);
    setState(std::move(next));
}

void EntityTagsCache::removeEntry(const QString& key) {
    if (!state().contains(key))
        return;
    EntityTagMap next = state();
    next.remove(key);
    setState(std::move(next));
}

} // namespace korvella
