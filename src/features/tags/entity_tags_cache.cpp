#include "features/tags/entity_tags_cache.h"

namespace korvella {

EntityTagMap EntityTagsCache::build(Ref&) {
    m_writtenAt.clear();
    m_resetAt = ++m_clock;
    return {};
}

void EntityTagsCache::setEntry(const QString& key, const QStringList& tagIds) {
    EntityTagMap next = state(); // builds first, so the stamp below outlives that build's reset
    m_writtenAt.insert(key, ++m_clock);
    next.insert(key, tagIds);
    setState(std::move(next));
}

void EntityTagsCache::removeEntry(const QString& key) {
    const bool present = state().contains(key);
    m_writtenAt.insert(key, ++m_clock);
    if (!present)
        return;
    EntityTagMap next = state();
    next.remove(key);
    setState(std::move(next));
}

quint64 EntityTagsCache::mark() const {
    (void)state();
    return m_clock;
}

bool EntityTagsCache::adoptLoaded(const QString& key, const QStringList& tagIds, quint64 since) {
    EntityTagMap next = state();
    if (m_resetAt > since || m_writtenAt.value(key, 0) > since)
        return false;
    next.insert(key, tagIds);
    setState(std::move(next));
    return true;
}

} // namespace korvella
