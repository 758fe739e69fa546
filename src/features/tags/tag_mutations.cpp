#include "features/tags/tag_mutations.h"

#include <optional>

#include "features/tags/entity_tags_cache.h"
#include "shared/utils/optimistic_mutation.h"

namespace korvella {
QCoro::Task<> TagMutationsNotifier::setTaskTags(QString taskId, QStringList tagIds) {
    auto self = shared_from_this();
    const QString key = entityTagKey(QStringLiteral("task"), taskId);
    const EntityTagMap& before = m_container.read(entityTagsCacheProvider);
    std::optional<QStringList> previous;
    if (const auto it = before.constFind(key); it != before.cend())
        previous = *it;
    auto repository = m_container.read(tagRepositoryProvider);
    ProviderContainer* c = &m_container;
    // Named locals: GCC 12 may destroy a temporary awaited in place twice.
    OptimisticMutation<void> steps{
        .apply = [c, key, tagIds] { c->read(entityTagsCacheProvider.notifier()).setEntry(key, tagIds); },
        .commit = [repository, taskId, tagIds] { return repository->setTaskTags(taskId, tagIds); },
        .rollback =
            [c, key, previous] {
                auto& cache = c->read(entityTagsCacheProvider.notifier());
                if (previous)
                    cache.setEntry(key, *previous);
                else
                    cache.removeEntry(key);
            },
    };
    auto run = runOptimisticMutation<void>(std::move(steps));
    co_await run;
}

} // namespace korvella
