#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/tag.h"
#include "features/tags/entity_tags_cache.h"

#include <QList>
#include <QSet>

namespace korvella {

// Every tag of the user in display order; an empty list until the tags feature loads them itself.
inline const auto tagsProvider =
    FutureProvider<QList<Tag>>([](Ref&) -> QCoro::Task<QList<Tag>> { co_return QList<Tag>{}; });

// A task's tags as records, in the tags list's order; empty while the tags are not loaded.
inline const auto entityTagsFromCacheProvider = Provider<QList<Tag>>::family<QString>(
    [](Ref& ref, const QString& taskId) {
        const QStringList ids = ref.watch(cachedEntityTagIdsProvider({QStringLiteral("task"), taskId}));
        QList<Tag> out;
        if (ids.isEmpty())
            return out;
        const QList<Tag>* tags = ref.watch(tagsProvider).valuePtr();
        if (!tags)
            return out;
        const QSet<QString> wanted(ids.begin(), ids.end());
        for (const Tag& tag : *tags)
            if (wanted.contains(tag.id()))
                out << tag;
        return out;
    },
    {.autoDispose = true});

} // namespace korvella
