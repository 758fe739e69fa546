#include "features/tags/tag_mutations.h"

#include "data/writes/optimistic_write.h"
#include "features/tags/entity_tags_cache.h"

#include <QUuid>

#include <optional>

namespace korvella {

Tag draftTag(const QString& name, const DateTime& now) {
    Tag::Fields f;
    f.name = name;
    f.createdAt = now;
    f.updatedAt = now;
    return Tag(std::move(f));
}

QStringList withTagSelected(QStringList ids, const QString& id) {
    if (!ids.contains(id))
        ids.append(id);
    return ids;
}

QCoro::Task<Tag> TagMutationsNotifier::createTag(CreateTagRequest request) {
    auto self = std::static_pointer_cast<TagMutationsNotifier>(shared_from_this());
    const QString id =
        request.id() && !request.id()->isEmpty() ? *request.id() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const CreateTagRequest sent = request.copyWith({.id = id});
    const DateTime at = ref().read(tagClockProvider)->nowUtc();
    Tag::Fields f;
    f.id = id;
    f.name = sent.name();
    f.color = sent.color();
    f.icon = sent.icon();
    f.createdAt = at;
    f.updatedAt = at;
    const Tag asSent(std::move(f));
    auto repository = ref().read(tagRepositoryProvider);
    auto queued = std::make_shared<bool>(false);
    auto run = runOptimisticWrite<Tag>({
        .commit = [repository, sent, token = requestToken()] { return repository->createTag(sent, token); },
        .onSuccess = [self](const Tag& created) { self->ref().read(tagsProvider.notifier()).appendTag(created); },
        .onQueued =
            [self, asSent, queued] {
                *queued = true;
                self->ref().read(tagsProvider.notifier()).appendTag(asSent);
                return asSent;
            },
        .alive = [self] { return self->mounted(); },
    });
    Tag created = co_await run;
    if (*queued) {
        auto remembering = repository->rememberTag(created);
        co_await remembering;
    }
    co_return created;
}

QCoro::Task<Tag> TagMutationsNotifier::resolveTag(Tag tag) {
    auto self = std::static_pointer_cast<TagMutationsNotifier>(shared_from_this());
    if (!tag.id().isEmpty())
        co_return tag;
    auto create = createTag(CreateTagRequest({.name = tag.name()}));
    Tag created = co_await create;
    co_return created;
}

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
