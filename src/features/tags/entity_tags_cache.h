#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QHash>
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

// The tag ids of each entity the client has seen, by entity key; starts empty. An entry is there once the
// entity's tags were loaded from the server or written here; an entity without one has tags nobody read yet.
class EntityTagsCache : public Notifier<EntityTagMap> {
public:
    EntityTagMap build(Ref&) override;

    // A local write: a load that started before it does not replace it.
    void setEntry(const QString& key, const QStringList& tagIds);
    void removeEntry(const QString& key);

    // A point in the cache's history for a load to start from.
    quint64 mark() const;
    // Puts the server's answer in unless the entry was written, or the cache reset (a sign-out), after `since`;
    // false when it was left out.
    bool adoptLoaded(const QString& key, const QStringList& tagIds, quint64 since);
    // Whether the cache started afresh after `since`.
    bool resetSince(quint64 since) const { return m_resetAt > since; }

private:
    // Counts every write and reset and never goes back, so a mark taken before a reset stays older than it.
    quint64 m_clock = 0;
    quint64 m_resetAt = 0;
    QHash<QString, quint64> m_writtenAt;
};

extern const NotifierProvider<EntityTagsCache> entityTagsCacheProvider;

// The cached tag ids of (kind, id), or none when the cache has no entry.
extern const ProviderFamily<Provider<QStringList>, std::pair<QString, QString>> cachedEntityTagIdsProvider;

} // namespace korvella
