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
extern const Provider<std::shared_ptr<TagRepository>> tagRepositoryProvider;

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

extern const AsyncNotifierProvider<TagsNotifier> tagsProvider;

// The tags of `ids` that the list holds, in the list's order; ids of no known tag are left out.
QList<Tag> tagsOfIds(const QList<Tag>& tags, const QStringList& ids);

// A task's tags as records, in the tags list's order; empty while the tags are not loaded.
extern const ProviderFamily<Provider<QList<Tag>>, QString> entityTagsFromCacheProvider;

} // namespace korvella
