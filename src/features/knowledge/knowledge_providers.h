#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "data/models/knowledge.h"
#include "data/repositories/knowledge_repository.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

// The knowledge repository over the main client; rebuilt when the client changes, which loads the lists again.
extern const Provider<std::shared_ptr<KnowledgeRepository>> knowledgeRepositoryProvider;

// What the assistant knows about the user, in the server's order. A loading or error state keeps the list the
// state before it carried.
class KnowledgeEntitiesNotifier : public AsyncNotifier<QList<KnowledgeEntity>> {
public:
    QCoro::Task<QList<KnowledgeEntity>> build(Ref& ref) override;

    // Loading, then the server's list or the error; never throws.
    QCoro::Task<> refresh();
    // Fetches without a loading state. An equal list leaves a data or loading state alone (nobody rebuilds) and
    // ends an error state; a failure is logged and keeps the state. Never throws.
    QCoro::Task<> silentRefresh();

    // The edits start from the current list (none: an empty one) and leave a data state.
    void addEntity(const KnowledgeEntity& entity);
    // Every entry of the entity's id replaced in place; nothing added when none matches.
    void replaceEntity(const KnowledgeEntity& entity);
    // Replaced where the list holds its id, else appended.
    void putEntity(const KnowledgeEntity& entity);
    void removeEntity(const QString& entityId);

    // The current list, or an empty one.
    QList<KnowledgeEntity> currentList() const;
};

// The patches waiting for review.
class PendingPatchesNotifier : public AsyncNotifier<QList<KnowledgePatch>> {
public:
    QCoro::Task<QList<KnowledgePatch>> build(Ref& ref) override;

    QCoro::Task<> refresh();
    void removePatch(const QString& patchId);
    // The patch of this id in the current list, if any.
    std::optional<KnowledgePatch> findPatch(const QString& patchId) const;
};

// The prose summary and the core facts (the pinned entries).
class ProfileSummaryNotifier : public AsyncNotifier<ProfileSummaryResponse> {
public:
    QCoro::Task<ProfileSummaryResponse> build(Ref& ref) override;

    // Fetches the summary again ("Regenerate summary"); sends nothing else.
    QCoro::Task<> refresh();
    // As the entries' silent refresh.
    QCoro::Task<> silentRefresh();
};

// User-scoped and kept alive until sign-out.
extern const AsyncNotifierProvider<KnowledgeEntitiesNotifier> knowledgeEntitiesProvider;
extern const AsyncNotifierProvider<PendingPatchesNotifier> pendingPatchesProvider;
extern const AsyncNotifierProvider<ProfileSummaryNotifier> profileSummaryProvider;

// How many patches wait for review, fetched once per life of the provider; the knowledge writes invalidate it.
extern const FutureProvider<PatchStatsResponse> patchStatsProvider;

// `pendingCount` of the current value, 0 without one.
qint64 pendingPatchCount(const AsyncValue<PatchStatsResponse>& stats);

} // namespace korvella
