#include "features/tags/entity_tags_cache.h"

namespace korvella {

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
