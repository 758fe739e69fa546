#include "features/tags/entity_tags_cache.h"

#include <limits>
#include <optional>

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

void EntityTagsCache::markPending(const QString& key) {
    (void)state();
    m_writtenAt.insert(key, std::numeric_limits<quint64>::max());
}

void EntityTagsCache::markConfirmed(const QString& key) {
    (void)state();
    m_writtenAt.insert(key, ++m_clock);
}

void EntityTagsCache::adoptListed(const QList<std::pair<QString, QStringList>>& entries, quint64 since,
                                  bool fromServer) {
    if (m_resetAt > since)
        return;
    // The map is copied only when an entry changes: a read that brings nothing new costs look-ups alone.
    std::optional<EntityTagMap> next;
    for (const auto& [key, ids] : entries) {
        if (m_writtenAt.value(key, 0) > since)
            continue;
        const EntityTagMap& current = next ? *next : state();
        const auto it = current.find(key);
        if (it != current.end() && (!fromServer || *it == ids))
            continue;
        if (!next)
            next = state();
        next->insert(key, ids);
    }
    if (next)
        setState(std::move(*next));
}

quint64 entityTagsMark(ProviderContainer& container) {
    return container.read(entityTagsCacheProvider.notifier()).mark();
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

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<EntityTagsCache> entityTagsCacheProvider =
    NotifierProvider<EntityTagsCache>(ProviderOptions{.name = "entityTagsCacheProvider"});

extern const ProviderFamily<Provider<QStringList>, std::pair<QString, QString>> cachedEntityTagIdsProvider =
    Provider<QStringList>::family<std::pair<QString, QString>>(
        [](Ref& ref, const std::pair<QString, QString>& entity) {
            return ref.watch(entityTagsCacheProvider).value(entityTagKey(entity.first, entity.second));
        },
        {.autoDispose = true});

} // namespace korvella
