#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/provider_container.h"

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
    // The entry's write was queued offline: until it is sent, no list read replaces the entry (a cached or
    // not yet updated list still holds the old set).
    void markPending(const QString& key);
    // The entry's write reached the server: lists read from now on hold it, and may replace the entry.
    void markConfirmed(const QString& key);

    // A point in the cache's history for a load to start from.
    quint64 mark() const;
    // Puts the server's answer in unless the entry was written, or the cache reset (a sign-out), after `since`;
    // false when it was left out.
    bool adoptLoaded(const QString& key, const QStringList& tagIds, quint64 since);
    // The tag sets a list read brought, each (key, tag ids), put in with one change. An entry written here after
    // `since` (or whose write waits offline) is kept, and nothing goes in when the cache reset after `since`.
    // `fromServer` false (a cached copy): only entries the cache does not hold yet are filled.
    void adoptListed(const QList<std::pair<QString, QStringList>>& entries, quint64 since, bool fromServer);
    // Whether the cache started afresh after `since`.
    bool resetSince(quint64 since) const { return m_resetAt > since; }

private:
    // Counts every write and reset and never goes back, so a mark taken before a reset stays older than it.
    quint64 m_clock = 0;
    quint64 m_resetAt = 0;
    QHash<QString, quint64> m_writtenAt;
};

extern const NotifierProvider<EntityTagsCache> entityTagsCacheProvider;

// The cache's mark in `container`, taken as a list read begins.
quint64 entityTagsMark(ProviderContainer& container);

// Seeds the cache from the `tagIds` of the records a list read brought (kind "task" or "note"); a record without
// a tag list leaves its entry alone. `since` is the cache's mark taken when the read began.
template <class R>
void seedEntityTags(EntityTagsCache& cache, const QString& kind, const QList<R>& records, quint64 since,
                    bool fromServer) {
    QList<std::pair<QString, QStringList>> entries;
    entries.reserve(records.size());
    for (const R& record : records)
        if (const auto& ids = record.tagIds())
            entries.append({entityTagKey(kind, record.id()), QStringList(*ids)});
    if (!entries.isEmpty())
        cache.adoptListed(entries, since, fromServer);
}

template <class R>
void seedEntityTags(ProviderContainer& container, const QString& kind, const QList<R>& records, quint64 since,
                    bool fromServer) {
    seedEntityTags(container.read(entityTagsCacheProvider.notifier()), kind, records, since, fromServer);
}

// The cached tag ids of (kind, id), or none when the cache has no entry.
extern const ProviderFamily<Provider<QStringList>, std::pair<QString, QString>> cachedEntityTagIdsProvider;

} // namespace korvella
