/*
 * Runs the tag writes as coroutines that keep the tag list and the entity-tag cache in step with
 * the repository. Tasks and notes share one path: setEntityTags loads an unknown set first, writes
 * the cache, then commits or rolls back. Loads for one item join a SingleFlight in m_tagLoads,
 * under the same key as the cache entry. Coroutines here hold a shared_ptr to the notifier across
 * their awaits, and those that go back to its state afterwards check mounted() first.
 */
#include "features/tags/tag_mutations.h"

#include "core/async/cancelled_error.h"
#include "data/writes/optimistic_write.h"
#include "features/tags/entity_tags_cache.h"

#include <optional>

namespace korvella {

// The id stays unset, which is how resolveTag tells a draft from a stored tag.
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

QCoro::Task<Tag> TagMutationsNotifier::createTag(CreateTagRequest request, std::shared_ptr<CreateAttempt> attempt) {
    auto self = std::static_pointer_cast<TagMutationsNotifier>(shared_from_this());
    CreateSend send = CreateSend::begin(attempt);
    // An id that is present but empty counts as missing, and the attempt's id is used instead.
    const QString id = request.id() && !request.id()->isEmpty() ? *request.id() : send.id;
    const CreateTagRequest sent = request.copyWith({.id = id});
    // Takes the final body, id included, and has to run before the idempotency key is copied into
    // the commit lambda below.
    send.keyFor(sent.toJson());
    const DateTime at = ref().read(tagClockProvider)->nowUtc();
    Tag::Fields f;
    f.id = id;
    f.name = sent.name();
    f.color = sent.color();
    f.icon = sent.icon();
    f.createdAt = at;
    f.updatedAt = at;
    // Built before sending, because a queued create has no server answer to return and this tag
    // takes its place.
    const Tag asSent(std::move(f));
    auto repository = ref().read(tagRepositoryProvider);
    // Shared, since the callback that sets it is moved into the write while this coroutine reads
    // it after the await.
    auto queued = std::make_shared<bool>(false);
    OptimisticWrite<Tag> steps{
        .onSuccess = [self](const Tag& created) { self->ref().read(tagsProvider.notifier()).appendTag(created); },
        .onQueued =
            [self, asSent, queued] {
                *queued = true;
                self->ref().read(tagsProvider.notifier()).appendTag(asSent);
                return asSent;
            },
        .alive = [self] { return self->mounted(); },
    };
    // Tags are matched by their key alone: the server may answer with a tag of its own for the name.
    steps = withCreateSend<Tag>(
        std::move(steps), send,
        [repository, sent, key = send.idempotencyKey, token = requestToken()] {
            return repository->createTag(sent, token, key);
        },
        nullptr);
    auto run = runOptimisticWrite<Tag>(std::move(steps));
    Tag created = co_await run;
    // Only a queued create needs this step; the tag it remembers is the one built above, not an
    // answer from the server.
    if (*queued) {
        auto remembering = repository->rememberTag(created);
        co_await remembering;
    }
    co_return created;
}

QCoro::Task<Tag> TagMutationsNotifier::resolveTag(Tag tag) {
    auto self = std::static_pointer_cast<TagMutationsNotifier>(shared_from_this());
    // A tag with an id comes back without a request. For a draft only the name is sent on.
    if (!tag.id().isEmpty())
        co_return tag;
    auto create = createTag(CreateTagRequest({.name = tag.name()}));
    Tag created = co_await create;
    co_return created;
}

void TagMutationsNotifier::noteNewTask(const QString& taskId) {
    const QString key = entityTagKey(QStringLiteral("task"), taskId);
    // An entry that is already there may hold tags chosen in the meantime, so it is not
    // overwritten with the empty set.
    if (!ref().read(entityTagsCacheProvider).contains(key))
        ref().read(entityTagsCacheProvider.notifier()).setEntry(key, {});
}

QCoro::Task<QStringList> TagMutationsNotifier::loadTagIds(std::shared_ptr<TagMutationsNotifier> self, QString kind,
                                                          QString id) {
    const QString key = entityTagKey(kind, id);
    // Taken before the request goes out: later writes and resets are judged against this mark, and
    // one taken after the await would miss those made during the load.
    const quint64 since = self->ref().read(entityTagsCacheProvider.notifier()).mark();
    auto repository = self->ref().read(tagRepositoryProvider);
    auto loading = kind == QLatin1String("note") ? repository->getNoteTagIds(id, self->requestToken())
                                                 : repository->getTaskTagIds(id, self->requestToken());
    QStringList loaded = co_await loading;
    if (!self->mounted())
        throw CancelledError();
    auto& cache = self->ref().read(entityTagsCacheProvider.notifier());
    // If the load answers [a] but [a, b] was written here meanwhile, the loaded list is not
    // adopted and the caller gets [a, b].
    if (cache.adoptLoaded(key, loaded, since))
        co_return loaded;
    // The user's providers were reset meanwhile: the answer belongs to the session that asked.
    if (cache.resetSince(since))
        throw CancelledError("the tag cache was reset while loading");
    // Written here while the load was on its way: that entry is the item's tags now.
    co_return cache.state().value(key, loaded);
}

QCoro::Task<QStringList> TagMutationsNotifier::ensureTaskTagIdsLoaded(QString taskId) {
    return ensureTagIdsLoaded(QStringLiteral("task"), std::move(taskId));
}

QCoro::Task<QStringList> TagMutationsNotifier::ensureNoteTagIdsLoaded(QString noteId) {
    return ensureTagIdsLoaded(QStringLiteral("note"), std::move(noteId));
}

QCoro::Task<QStringList> TagMutationsNotifier::ensureTagIdsLoaded(QString kind, QString id) {
    auto self = std::static_pointer_cast<TagMutationsNotifier>(shared_from_this());
    const QString key = entityTagKey(kind, id);
    {
        // An empty list is a known entry too, which noteNewTask relies on. The block keeps the
        // reference to the map from living on into the await below.
        const EntityTagMap& known = ref().read(entityTagsCacheProvider);
        if (const auto it = known.constFind(key); it != known.cend())
            co_return *it;
    }
    std::shared_ptr<SingleFlight<QStringList>>& slot = m_tagLoads[key];
    if (!slot)
        slot = std::make_shared<SingleFlight<QStringList>>();
    // `slot` refers into the hash and may dangle once another call changes it during the await, so
    // the flight is held by its own pointer.
    const auto flight = slot;
    auto joined = flight->run([self, kind, id] { return loadTagIds(self, kind, id); });
    QStringList ids = co_await joined;
    if (!self->mounted())
        throw CancelledError();
    // Several callers may resume here from one flight. The first removes it; a later one must not
    // remove a newer flight stored under the same key. A failed load throws before this point, and
    // its flight stays in the slot.
    if (!flight->inFlight() && self->m_tagLoads.value(key) == flight)
        self->m_tagLoads.remove(key);
    co_return ids;
}

QCoro::Task<> TagMutationsNotifier::setTaskTags(QString taskId, QStringList tagIds) {
    return setEntityTags(QStringLiteral("task"), std::move(taskId), std::move(tagIds));
}

QCoro::Task<> TagMutationsNotifier::setNoteTags(QString noteId, QStringList tagIds) {
    return setEntityTags(QStringLiteral("note"), std::move(noteId), std::move(tagIds));
}

QCoro::Task<> TagMutationsNotifier::setEntityTags(QString kind, QString id, QStringList tagIds) {
    auto self = std::static_pointer_cast<TagMutationsNotifier>(shared_from_this());
    const QString key = entityTagKey(kind, id);
    // With an entry in the cache, `tagIds` replaces the set as given. Without one it is merged: if
    // the server holds [a, b] and the caller passes [c], [a, b, c] is written.
    if (!ref().read(entityTagsCacheProvider).contains(key)) {
        auto loading = ensureTagIdsLoaded(kind, id);
        QStringList held = co_await loading;
        if (!self->mounted())
            throw CancelledError();
        for (const QString& tagId : std::as_const(tagIds))
            held = withTagSelected(std::move(held), tagId);
        tagIds = std::move(held);
    }
    // Read after the load, so a rollback returns to the loaded set. The optional keeps "no entry"
    // apart from "an empty entry".
    std::optional<QStringList> previous;
    {
        const EntityTagMap& before = ref().read(entityTagsCacheProvider);
        if (const auto it = before.constFind(key); it != before.cend())
            previous = *it;
    }
    auto repository = ref().read(tagRepositoryProvider);
    const bool note = kind == QLatin1String("note");
    auto run = runOptimisticWrite<void>({
        .apply = [self, key, tagIds] { self->ref().read(entityTagsCacheProvider.notifier()).setEntry(key, tagIds); },
        .commit =
            [repository, note, id, tagIds, token = requestToken()] {
                return note ? repository->setNoteTags(id, tagIds, token) : repository->setTaskTags(id, tagIds, token);
            },
        .onSuccess = [self, key] { self->ref().read(entityTagsCacheProvider.notifier()).markConfirmed(key); },
        // The list reads still hold the old set until the queue has sent this one.
        .onQueued = [self, key] { self->ref().read(entityTagsCacheProvider.notifier()).markPending(key); },
        .rollback =
            [self, key, previous] {
                // An item without an entry must go back to having none: an empty list would count
                // as known and keep its tags from being loaded later.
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
