#include "features/tags/tag_mutations.h"

#include "data/writes/optimistic_write.h"
#include "features/tags/entity_tags_cache.h"

#include <optional>

namespace korvella {

QCoro::Task<> TagMutationsNotifier::setTaskTags(QString taskId, QStringList tagIds) {
    auto self = std::static_pointer_cast<TagMutationsNotifier>(shared_from_this());
    const QString key = entityTagKey(QStringLiteral("task"), taskId);
    std::optional<QStringList> previous;
    {
        const EntityTagMap& before = ref().read(entityTagsCacheProvider);
        if (const auto it = before.constFind(key); it != before.cend())
            previous = *it;
    }
    auto repository = ref().read(tagRepositoryProvider);
    auto run = runOptimisticWrite<void>({
        .apply = [self, key, tagIds] { self->ref().read(entityTagsCacheProvider.notifier()).setEntry(key, tagIds); },
        .commit = [repository, taskId, tagIds,
                   token = requestToken()] { return repository->setTaskTags(taskId, tagIds, token); },
        .rollback =
            [self, key, previous] {
                auto& cache = self->ref().read(entityTagsCacheProvider.notifier());
                if (previous)
                    cache.setEntry(key, *previous);
                else
                    cache.removeEntry(key);
            },
        // Asked after the server answered: a write whose container went meanwhile touches nothing.
        .alive = [self] { return self->mounted(); },
    });
    co_await run;
}

} // namespace korvella
