/*
 * Sends the user's changes to the knowledge base through the repository and then brings the cached
 * lists, summary and statistics into line with the result. Each operation is a coroutine that
 * holds a shared pointer to its own notifier across the waits and checks mounted() before it
 * touches other providers afterwards. For reviews, pins and deletions, a failure that means
 * "queued offline" counts as success and the local state is updated as if the server had agreed;
 * other failures are rethrown to the caller.
 */
#include "features/knowledge/knowledge_mutations.h"

#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/knowledge/knowledge_providers.h"

#include <exception>
#include <memory>

namespace korvella {
namespace {

const QString kKnowledgeMutationsSource = QStringLiteral("[KnowledgeMutations]");

// The notifier of `provider`, built first so its operations have a repository to read.
template <class N, class P> std::shared_ptr<N> knowledgeNotifier(ProviderContainer& container, const P& provider) {
    (void)container.read(provider);
    // The shared pointer keeps the notifier alive while the caller uses it. The cast is unchecked,
    // so N must be the notifier type that belongs to the provider.
    return std::static_pointer_cast<N>(container.read(provider.notifier()).shared_from_this());
}

// Rethrows the stored exception to learn its type, so the pointer must not be null; callers test
// it first. Anything but an ApiError counts as a real failure.
bool isQueuedOffline(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.isOfflineQueued();
    } catch (...) {
        return false;
    }
}

// What a pin change queued offline will make of the entry once the server takes it.
KnowledgeEntity withPinned(const KnowledgeEntity& entity, bool pinned) {
    KnowledgeEntity::Fields fields = entity.fields();
    fields.isPinned = pinned;
    fields.pinnedAt = pinned ? std::optional<DateTime>(Clock::system().nowUtc()) : std::nullopt;
    return KnowledgeEntity(std::move(fields));
}

} // namespace

// An approval stores the entity the server returned. With no entity, an approved "delete" patch
// removes its target, and other approvals leave the entity list alone. A rejection only takes the
// patch off the pending list.
QCoro::Task<std::optional<KnowledgeEntity>> KnowledgeMutations::reviewPatch(QString patchId, ReviewAction action) {
    auto keep = shared_from_this();
    ProviderContainer& container = ref().container();
    auto repository = container.read(knowledgeRepositoryProvider);
    // Looked up before the request, since the pending list may change during the wait and the
    // patch is still needed to recognise an approved deletion.
    const std::optional<KnowledgePatch> patch =
        knowledgeNotifier<PendingPatchesNotifier>(container, pendingPatchesProvider)->findPatch(patchId);
    std::optional<KnowledgeEntity> answer;
    std::exception_ptr failure;
    try {
        auto sending = repository->reviewPatch(patchId, action, requestToken());
        answer = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isQueuedOffline(failure)) {
        logError(kKnowledgeMutationsSource, QStringLiteral("Failed to review patch"), failure);
        std::rethrow_exception(failure);
    }
    if (!mounted())
        co_return answer;
    knowledgeNotifier<PendingPatchesNotifier>(container, pendingPatchesProvider)->removePatch(patchId);
    if (action == ReviewAction::approve) {
        auto entities = knowledgeNotifier<KnowledgeEntitiesNotifier>(container, knowledgeEntitiesProvider);
        if (answer)
            entities->putEntity(*answer);
        else if (patch && patch->operation().toLower() == QLatin1String("delete") && patch->entityId())
            entities->removeEntity(*patch->entityId());
    }
    container.invalidate(patchStatsProvider);
    co_return answer;
}

// The direction comes from the entity passed in, not from the cached list: a pinned one is
// unpinned and the other way round. The parameter is taken by value so that it lives in the
// coroutine's frame across the waits.
QCoro::Task<KnowledgeEntity> KnowledgeMutations::togglePin(KnowledgeEntity entity) {
    auto keep = shared_from_this();
    ProviderContainer& container = ref().container();
    auto repository = container.read(knowledgeRepositoryProvider);
    std::optional<KnowledgeEntity> answer;
    std::exception_ptr failure;
    try {
        auto sending = entity.isPinned() ? repository->unpinEntity(entity.id(), requestToken())
                                         : repository->pinEntity(entity.id(), requestToken());
        answer = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!isQueuedOffline(failure)) {
            logError(kKnowledgeMutationsSource, QStringLiteral("Failed to toggle pin"), failure);
            std::rethrow_exception(failure);
        }
        // Offline there is no entity to return, so one is made with the flag flipped; from here
        // on, answer always holds a value.
        answer = withPinned(entity, !entity.isPinned());
    }
    if (!mounted())
        co_return *answer;
    knowledgeNotifier<KnowledgeEntitiesNotifier>(container, knowledgeEntitiesProvider)->replaceEntity(*answer);
    auto summary = knowledgeNotifier<ProfileSummaryNotifier>(container, profileSummaryProvider);
    auto reloading = summary->refresh();
    co_await reloading;
    co_return *answer;
}

// Removes the entry from the list before asking the server, so it disappears at once. A deletion
// queued offline leaves it removed; a real failure starts a reload and reaches the caller.
QCoro::Task<> KnowledgeMutations::deleteEntity(QString entityId) {
    auto keep = shared_from_this();
    ProviderContainer& container = ref().container();
    auto repository = container.read(knowledgeRepositoryProvider);
    knowledgeNotifier<KnowledgeEntitiesNotifier>(container, knowledgeEntitiesProvider)->removeEntity(entityId);
    std::exception_ptr failure;
    try {
        auto sending = repository->deleteEntity(entityId, requestToken());
        co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || isQueuedOffline(failure))
        co_return;
    if (mounted()) {
        // The server's list brings the entry back if it still has it.
        auto entities = knowledgeNotifier<KnowledgeEntitiesNotifier>(container, knowledgeEntitiesProvider);
        // Not awaited, so the caller gets the failure without waiting for the list.
        entities->refresh();
    }
    std::rethrow_exception(failure);
}

// Changes nothing locally until the server has confirmed, then reloads entities, patches and
// summary one after another. If the notifier is disposed during a reload, the remaining steps are
// skipped, but the caller still gets the number of deleted entries.
QCoro::Task<qint64> KnowledgeMutations::clearAll() {
    auto keep = shared_from_this();
    ProviderContainer& container = ref().container();
    auto repository = container.read(knowledgeRepositoryProvider);
    qint64 deleted = 0;
    try {
        auto sending = repository->clearAll(requestToken());
        deleted = co_await sending;
    } catch (const std::exception& error) {
        logError(kKnowledgeMutationsSource, QStringLiteral("Failed to clear knowledge"), error);
        throw;
    }
    if (!mounted())
        co_return deleted;
    auto entities = knowledgeNotifier<KnowledgeEntitiesNotifier>(container, knowledgeEntitiesProvider);
    auto entitiesLoading = entities->refresh();
    co_await entitiesLoading;
    if (!mounted())
        co_return deleted;
    auto patches = knowledgeNotifier<PendingPatchesNotifier>(container, pendingPatchesProvider);
    auto patchesLoading = patches->refresh();
    co_await patchesLoading;
    if (!mounted())
        co_return deleted;
    auto summary = knowledgeNotifier<ProfileSummaryNotifier>(container, profileSummaryProvider);
    auto summaryLoading = summary->refresh();
    co_await summaryLoading;
    if (mounted())
        container.invalidate(patchStatsProvider);
    co_return deleted;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Kept while the app runs, like the other writers: a view reads it once and listens to nothing, and a disposal
// would cancel the write it just started.
extern const NotifierProvider<KnowledgeMutations> knowledgeMutationsProvider =
    NotifierProvider<KnowledgeMutations>(ProviderOptions{.name = "knowledgeMutationsProvider"});

} // namespace korvella
