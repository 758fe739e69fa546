/*
 * Sends link creations, deletions and relationship feedback to the repository and brings the
 * cached connection lists in line with the result. A creation shows a temporary row at once and
 * takes it out again on failure, while a deletion or feedback touches the lists only after the
 * answer. Accepted writes end in invalidateLinkEnds, which marks what depends on either item as
 * stale. The notifier's coroutines hold a shared pointer to it across their suspensions, and
 * mounted() is consulted before the container is used after a wait.
 */
#include "features/connections/link_mutations.h"

#include "core/network/app_failure.h"
#include "core/state/provider_container.h"
#include "data/writes/optimistic_write.h"
#include "features/connections/link_providers.h"

namespace korvella {

namespace {

// The member's notifier only while a screen holds it: a list nobody shows gets no optimistic row.
EntityLinksNotifier* aliveLinks(ProviderContainer& container, const QString& kind, const QString& id) {
    // The exists test comes first, so read is reached only for a member the container already
    // holds. The pointer is borrowed: callers look it up afresh at each step instead of keeping it
    // across a suspension.
    const auto member = entityLinksProvider(EntityKey{kind, id});
    if (!container.exists(member))
        return nullptr;
    return &container.read(member.notifier());
}

// A free coroutine with by-value parameters, so its own frame owns the repository, request and
// token while it is suspended. Were the commit lambda itself the coroutine, its captures would
// live in the lambda object and could be gone on resumption.
QCoro::Task<std::optional<EntityLink>> commitCreateLink(std::shared_ptr<LinkRepository> repository,
                                                        CreateLinkRequest request,
                                                        std::shared_ptr<CancelToken> cancel) {
    auto creating = repository->createLink(std::move(request), std::move(cancel));
    // Wrapped in an optional so that a sent write has the same result type as a queued one, which
    // yields none.
    co_return std::optional<EntityLink>(co_await creating);
}

} // namespace

// The cast shares ownership with the pointer that already owns the notifier. The object must
// therefore be held by a shared_ptr, or shared_from_this throws.
std::shared_ptr<LinkMutations> LinkMutations::keepAlive() {
    return std::static_pointer_cast<LinkMutations>(shared_from_this());
}

// The row describes the target, because it is shown in the source's list. Its link type "related"
// matches no relationship wire word, so relationshipKindOf shows it as linked unless the request's
// relation type parses.
LinkedEntity LinkMutations::optimisticRow(const CreateLinkRequest& request, const QString& title, const QString& id) {
    return LinkedEntity({.id = id,
                         .entityType = request.targetType(),
                         .entityId = request.targetId(),
                         .canonicalId = std::nullopt,
                         .stackCount = 1,
                         .title = title,
                         .linkType = QStringLiteral("related"),
                         .contextSnippet = std::nullopt,
                         .isCompleted = false,
                         .sourceKind = QStringLiteral("manual"),
                         .relationType = request.relationType(),
                         .weight = 0.0,
                         .relationshipState = QStringLiteral("established"),
                         .feedbackVerdict = std::nullopt,
                         .explanation = std::nullopt});
}

QCoro::Task<std::optional<EntityLink>> LinkMutations::createLinkOptimistic(CreateLinkRequest request, QString title) {
    auto self = keepAlive();
    // One clock reading names the row for the whole write: a reading of 1700 gives
    // "optimistic-1700", and rollback finds the row by the id that apply inserted.
    const QString optimisticId =
        QStringLiteral("optimistic-") + QString::number(ref().read(linkClockProvider)->nowMicroseconds());
    // The repository and token are fetched before anything suspends, so the commit step needs
    // neither ref() nor a mounted notifier.
    std::shared_ptr<LinkRepository> repository = ref().read(linkRepositoryProvider);
    std::shared_ptr<CancelToken> cancel = requestToken();

    OptimisticWrite<std::optional<EntityLink>> write;
    write.alive = [self] { return self->mounted(); };
    write.apply = [self, request, title, optimisticId] {
        if (EntityLinksNotifier* links = aliveLinks(self->ref().container(), request.sourceType(), request.sourceId()))
            links->prependLocal(optimisticRow(request, title, optimisticId));
    };
    write.commit = [repository, request, cancel] { return commitCreateLink(repository, request, cancel); };
    // The returned link is not inserted by hand; invalidating the source's list lets the server's
    // row take the place of the temporary one.
    write.onSuccess = [self, request](const std::optional<EntityLink>&) {
        self->invalidateLinkEnds(request.sourceType(), request.sourceId(), request.targetType(), request.targetId());
    };
    write.onQueued = [] { return std::optional<EntityLink>(); };
    // The lists are looked up again here, since one that was on screen during apply may have been
    // closed while the request ran.
    write.rollback = [self, request, optimisticId] {
        ProviderContainer& container = self->ref().container();
        if (EntityLinksNotifier* links = aliveLinks(container, request.sourceType(), request.sourceId()))
            links->removeLocal(optimisticId);
        if (EntityLinksNotifier* links = aliveLinks(container, request.targetType(), request.targetId()))
            links->removeLocal(optimisticId);
    };
    auto writing = runOptimisticWrite(std::move(write));
    co_return co_await writing;
}

QCoro::Task<ConnectionWriteOutcome> LinkMutations::deleteLink(QString linkId, QString kindA, QString idA, QString kindB,
                                                              QString idB) {
    auto self = keepAlive();
    std::shared_ptr<LinkRepository> repository = ref().read(linkRepositoryProvider);
    // Both the call and the wait sit inside the try, so a failure from either reaches the same
    // handler. The handler must stay free of co_await, which C++ forbids in a catch block;
    // co_return is allowed there.
    try {
        auto deleting = repository->deleteLink(linkId, requestToken());
        co_await deleting;
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        if (!isOfflineQueuedError(failure) || !self->mounted())
            throw;
        // The queue sends it later: the link goes from both lists now, as it will on the server.
        ProviderContainer& container = ref().container();
        if (EntityLinksNotifier* links = aliveLinks(container, kindA, idA))
            links->removeLocal(linkId);
        if (EntityLinksNotifier* links = aliveLinks(container, kindB, idB))
            links->removeLocal(linkId);
        // Nothing is invalidated on this path: the server still has the link until the queue is
        // sent, so a reload now could bring the row back.
        co_return ConnectionWriteOutcome::queued;
    }
    // The server has already accepted the deletion, so the outcome is sent even when no mounted
    // notifier is left to refresh the lists.
    if (!self->mounted())
        co_return ConnectionWriteOutcome::sent;
    invalidateLinkEnds(kindA, idA, kindB, idB);
    co_return ConnectionWriteOutcome::sent;
}

QCoro::Task<RelationshipFeedbackResult> LinkMutations::sendFeedback(QString linkId, QString sourceKind,
                                                                    QString sourceId, QString targetKind,
                                                                    QString targetId, RelationshipVerdict verdict) {
    auto self = keepAlive();
    std::shared_ptr<LinkRepository> repository = ref().read(linkRepositoryProvider);
    auto sending = repository->relationshipFeedback(linkId, verdict, requestToken());
    // There is no handler here, so a failure leaves through this line and the invalidation below
    // is skipped. On success the result is returned whether or not the notifier is still mounted.
    RelationshipFeedbackResult result = co_await sending;
    if (self->mounted())
        invalidateLinkEnds(sourceKind, sourceId, targetKind, targetId);
    co_return result;
}

// A link can show among one item's links and the other's backlinks, so each end gets all four
// invalidations: for a task and a note that makes eight members, plus the graph. Swapping the ends
// changes only the order, which is why deleteLink can pass its two items either way round.
void LinkMutations::invalidateLinkEnds(const QString& sourceKind, const QString& sourceId, const QString& targetKind,
                                       const QString& targetId) {
    ProviderContainer& container = ref().container();
    const EntityKey source{sourceKind, sourceId};
    const EntityKey target{targetKind, targetId};
    container.invalidate(entitySuggestionsProvider(source));
    container.invalidate(entitySuggestionsProvider(target));
    container.invalidate(suggestionsCountProvider(source));
    container.invalidate(suggestionsCountProvider(target));
    container.invalidate(entityLinksProvider(source));
    container.invalidate(entityLinksProvider(target));
    container.invalidate(entityBacklinksProvider(source));
    container.invalidate(entityBacklinksProvider(target));
    container.invalidate(graphDataProvider);
}

// Not a coroutine itself: it hands on sendFeedback's task. The fields are copied into that
// coroutine's by-value parameters, so `target` may end with this call.
QCoro::Task<RelationshipFeedbackResult> sendFeedbackFor(LinkMutations& mutations, FeedbackTarget target,
                                                        RelationshipVerdict verdict) {
    return mutations.sendFeedback(target.linkId, target.sourceType, target.sourceId, target.targetType, target.targetId,
                                  verdict);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<const Clock*> linkClockProvider = Provider<const Clock*>([](Ref&) { return &Clock::system(); });

extern const NotifierProvider<LinkMutations> linkMutationsProvider =
    NotifierProvider<LinkMutations>(ProviderOptions{.name = "linkMutations"});

} // namespace korvella
