#pragma once

#include "core/services/service_providers.h"
#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "core/storage/storage_providers.h"
#include "data/models/tag.h"
#include "data/repositories/tag_repository.h"
#include "data/session/session_providers.h"
#include "features/tags/entity_tags_cache.h"

#include <QCoroTask>
#include <QList>
#include <QSet>

#include <memory>

namespace korvella {

// The tag repository over the main client, the entity cache and the connectivity service.
inline const auto tagRepositoryProvider = Provider<std::shared_ptr<TagRepository>>([](Ref& ref) {
    return std::make_shared<TagRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                           ref.watch(connectivityServiceProvider));
});

// Every tag of the user, in the order the server sent them; a tag created here goes at the end.
class TagsNotifier : public AsyncNotifier<QList<Tag>> {
public:
    QCoro::Task<QList<Tag>> build(Ref& ref) override;

    // Loads again without a loading state: an equal list notifies nobody. False when the read failed
    // (logged, the state left as it was); never throws.
    QCoro::Task<bool> silentRefresh();
    // Adds the tag at the end (to an empty list while none is loaded). A tag whose id is listed already is
    // left out: a refresh that landed while its create was on the way brought it.
    void appendTag(const Tag& tag);

    // The tags loaded, or none while loading or failed.
    QList<Tag> currentList() const;

private:
    std::shared_ptr<TagRepository> m_repository;
};

inline const auto tagsProvider = AsyncNotifierProvider<TagsNotifier>(ProviderOptions{.name = "tagsProvider"});

// The tags of `ids` that the list holds, in the list's order; ids of no known tag are left out.
QList<Tag> tagsOfIds(const QList<Tag>& tags, const QStringList& ids);

// A task's tags as records, in the tags list's order; empty while the tags are not loaded.
inline const auto entityTagsFromCacheProvider = Provider<QList<Tag>>::family<QString>(
    [](Ref& ref, const QString& taskId) {
        const QStringList ids = ref.watch(cachedEntityTagIdsProvider({QStringLiteral("task"), taskId}));
        if (ids.isEmpty())
            return QList<Tag>{};
        const QList<Tag>* tags = ref.watch(tagsProvider).valuePtr();
        return tags ? tagsOfIds(*tags, ids) : QList<Tag>{};
    },
    {.autoDispose = true});

} // namespace korvella
