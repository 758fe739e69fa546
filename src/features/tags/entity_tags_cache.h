#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

namespace korvella {

using EntityTagMap = QMap<QString, QStringList>;

// The cache key of an entity's tags: kind, ":" and id ("task:t1").
inline QString entityTagKey(const QString& kind, const QString& id) {
    return kind + QLatin1Char(':') + id;
}

// The tag ids of each entity the client has seen, by entity key; starts empty.
class EntityTagsCache : public Notifier<EntityTagMap> {
public:
    EntityTagMap build(Ref&) override { return {}; }

    void setEntry(const QString& key, const QStringList& tagIds);
    void removeEntry(const QString& key);
};

inline const auto entityTagsCacheProvider =
    NotifierProvider<EntityTagsCache>(ProviderOptions{.name = "entityTagsCacheProvider"});

// The cached tag ids of (kind, id), or none when the cache has no entry.
inline const auto cachedEntityTagIdsProvider = Provider<QStringList>::family<std::pair<QString, QString>>(
    [](Ref& ref, const std::pair<QString, QString>& entity) {
        return ref.watch(entityTagsCacheProvider).value(entityTagKey(entity.first, entity.second));
    },
    {.autoDispose = true});

} // namespace korvella
