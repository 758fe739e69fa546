#include "features/tags/tag_mutations.h"

#include "core/async/cancelled_error.h"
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

void TagMutationsNotifier::noteNewTask(const QString& taskId) {
    const QString key = entityTagKey(QStringLiteral("task"), taskId);
    if (!ref().read(entityTagsCacheProvider).contains(key))
        ref().read(entityTagsCacheProvider.notifier()).setEntry(key, {});
}

QCoro::Task<QStringList> TagMutationsNotifier::loadTaskTagIds(std::shared_ptr<TagMutationsNotifier> self,
                                                              QString taskId) {
    const QString key = entityTagKey(QStringLiteral("task"), taskId);
    const quint64 since = self->ref().read(entityTagsCacheProvider.notifier()).mark();
    auto repository = self->ref().read(tagRepositoryProvider);
    auto loading = repository->getTaskTagIds(taskId, self->requestToken());
    QStringList loaded = co_await loading;
    if (!self->mounted())
        throw CancelledError();
    auto& cache = self->ref().read(entityTagsCacheProvider.notifier());
    if (cache.adoptLoaded(key, loaded, since))
        co_return loaded;
    // The user's providers were reset meanwhile: the answer belongs to the session that asked.
    if (cache.resetSince(since))
        throw CancelledError("the tag cache was reset while loading");
    // Written here while the load was on its way: that entry is the task's tags now.
    co_return cache.state().value(key, loaded);
}

QCoro::Task<QStringList> TagMutationsNotifier::ensureTaskTagIdsLoaded(QString taskId) {
    auto self = std::static_pointer_cast<TagMutationsNotifier>(shared_from_this());
    const QString key = entityTagKey(QStringLiteral("task"), taskId);
    {
        const EntityTagMap& known = ref().read(entityTagsCacheProvider);
        if (const auto it = known.constFind(key); it != known.cend())
            co_return *it;
    }
    std::shared_ptr<SingleFlight<QStringList>>& slot = m_tagLoads[taskId];
    if (!slot)
        slot = std::make_shared<SingleFlight<QStringList>>();
    const auto flight = slot;
    auto joined = flight->run([self, taskId] { return loadTaskTagIds(self, taskId); });
    QStringList ids = co_await joined;
    if (!self->mounted())
        throw CancelledError();
    if (!flight->inFlight() && self->m_tagLoads.value(taskId) == flight)
        self->m_tagLoads.remove(taskId);
    co_return ids;
}

QCoro::Task<> TagMutationsNotifier::setTaskTags(QString taskId, QStringList tagIds) {
    auto self = std::static_pointer_cast<TagMutationsNotifier>(shared_from_this());
    const QString key = entityTagKey(QStringLiteral("task"), taskId);
    if (!ref().read(entityTagsCacheProvider).contains(key)) {
        auto loading = ensureTaskTagIdsLoaded(taskId);
        QStringList held = co_await loading;
        if (!self->mounted())
            throw CancelledError();
        for (const QString& id : std::as_const(tagIds))
            held = withTagSelected(std::move(held), id);
        tagIds = std::move(held);
    }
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

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<const Clock*> tagClockProvider = Provider<const Clock*>([](Ref&) { return &Clock::system(); });

extern const NotifierProvider<TagMutationsNotifier> tagMutationsProvider =
    NotifierProvider<TagMutationsNotifier>(ProviderOptions{.name = "tagMutations"});

} // namespace korvella
