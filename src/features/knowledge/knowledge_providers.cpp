/*
 * Loads the knowledge entries, pending patches, profile summary and patch count through one
 * repository and holds them as async states. The builds watch the repository, so a new one makes
 * them fetch again. A refresh goes through the shared refresh helper, while a silent refresh
 * fetches first and publishes only when the result matters. Local edits copy the current list,
 * change the copy and publish it as a data state, so listeners receive a new list and the
 * published one is not altered.
 */
#include "features/knowledge/knowledge_providers.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "core/state/refresh_async_state.h"
#include "data/session/session_providers.h"

#include <exception>

namespace korvella {
namespace {

using EntitiesValue = AsyncValue<QList<KnowledgeEntity>>;
using PatchesValue = AsyncValue<QList<KnowledgePatch>>;
using SummaryValue = AsyncValue<ProfileSummaryResponse>;

// Publishes only a changed value; an equal one still ends an error state, since the server answered.
template <class N, class Fetch> QCoro::Task<> silentlyRefreshKnowledgeState(N& notifier, Fetch fetch, QString source) {
    using Value = std::remove_cvref_t<decltype(notifier.state())>;
    // Filled inside the try block and read after it. Both handlers leave the coroutine, so it
    // holds a value from there on.
    std::optional<typename Value::ValueType> fetched;
    try {
        // The local shared pointer keeps this repository alive while the fetch is suspended, even
        // if the provider replaces it meanwhile.
        auto repository = notifier.ref().read(knowledgeRepositoryProvider);
        auto loading = fetch(*repository, notifier.requestToken());
        fetched.emplace(co_await loading);
    } catch (const CancelledError&) {
        co_return;
    } catch (const std::exception& error) {
        logLine(source + QStringLiteral(" Silent refresh failed: ") + errorText(error));
        co_return;
    }
    // The notifier may have been unmounted during the wait, and its state must not be touched
    // then.
    if (!notifier.mounted())
        co_return;
    // Read after the wait, so the answer is compared with the state as it is now, including edits
    // made during the fetch.
    const Value& current = notifier.state();
    const auto* value = current.valuePtr();
    // With [a, b] held and [a, b] fetched nothing is published, unless the state has an error:
    // then the same list goes out as data to clear it. Without a held value the answer is
    // published too.
    if (value && *value == *fetched && !current.hasError())
        co_return;
    notifier.setState(Value::data(std::move(*fetched)));
}

} // namespace

QCoro::Task<QList<KnowledgeEntity>> KnowledgeEntitiesNotifier::build(Ref& ref) {
    // The ref is used for the repository and the token before the first suspension; after it only
    // locals are touched.
    auto repository = ref.watch(knowledgeRepositoryProvider);
    auto loading = repository->getEntities(ref.cancelToken());
    QList<KnowledgeEntity> entities = co_await loading;
    co_return entities;
}

QCoro::Task<> KnowledgeEntitiesNotifier::refresh() {
    // Holds the notifier in the coroutine frame, since the helper works on a reference to it
    // across the wait and the last outside owner may let go.
    auto keep = shared_from_this();
    if (!mounted())
        co_return;
    co_await refreshAsyncState(*this, knowledgeRepositoryProvider,
                               [](KnowledgeRepository& repository, std::shared_ptr<CancelToken> cancel) {
                                   return repository.getEntities(std::move(cancel));
                               });
}

QCoro::Task<> KnowledgeEntitiesNotifier::silentRefresh() {
    auto keep = shared_from_this();
    if (!mounted())
        co_return;
    // Makes the same repository call as refresh; the difference lies in how the answer is
    // published and a failure handled.
    co_await silentlyRefreshKnowledgeState(
        *this,
        [](KnowledgeRepository& repository, std::shared_ptr<CancelToken> cancel) {
            return repository.getEntities(std::move(cancel));
        },
        QStringLiteral("[KnowledgeEntitiesNotifier]"));
}

// Returns a copy the edits below can change freely. An unmounted notifier or a state without a
// value gives an empty list.
QList<KnowledgeEntity> KnowledgeEntitiesNotifier::currentList() const {
    if (!mounted())
        return {};
    const QList<KnowledgeEntity>* list = state().valuePtr();
    return list ? *list : QList<KnowledgeEntity>{};
}

// Appends without looking for the id, so a second entry of the same id is possible; putEntity is
// the one that checks.
void KnowledgeEntitiesNotifier::addEntity(const KnowledgeEntity& entity) {
    QList<KnowledgeEntity> list = currentList();
    list.append(entity);
    setState(EntitiesValue::data(std::move(list)));
}

void KnowledgeEntitiesNotifier::replaceEntity(const KnowledgeEntity& entity) {
    QList<KnowledgeEntity> list = currentList();
    // Runs on past a match, so duplicates of the id are replaced as well. The state is published
    // even when nothing matched.
    for (KnowledgeEntity& item : list)
        if (item.id() == entity.id())
            item = entity;
    setState(EntitiesValue::data(std::move(list)));
}

// With [a, b], putting a changed b gives [a, b] with b in its old place, and putting c gives [a,
// b, c].
void KnowledgeEntitiesNotifier::putEntity(const KnowledgeEntity& entity) {
    const QList<KnowledgeEntity> list = currentList();
    const bool listed =
        std::any_of(list.begin(), list.end(), [&](const KnowledgeEntity& item) { return item.id() == entity.id(); });
    if (listed)
        replaceEntity(entity);
    else
        addEntity(entity);
}

void KnowledgeEntitiesNotifier::removeEntity(const QString& entityId) {
    QList<KnowledgeEntity> list = currentList();
    // Removes each entry of this id; an id that is not listed leaves the entries as they were but
    // still publishes.
    list.removeIf([&](const KnowledgeEntity& item) { return item.id() == entityId; });
    setState(EntitiesValue::data(std::move(list)));
}

QCoro::Task<QList<KnowledgePatch>> PendingPatchesNotifier::build(Ref& ref) {
    auto repository = ref.watch(knowledgeRepositoryProvider);
    auto loading = repository->getPatches(ref.cancelToken());
    QList<KnowledgePatch> patches = co_await loading;
    co_return patches;
}

QCoro::Task<> PendingPatchesNotifier::refresh() {
    auto keep = shared_from_this();
    if (!mounted())
        co_return;
    co_await refreshAsyncState(*this, knowledgeRepositoryProvider,
                               [](KnowledgeRepository& repository, std::shared_ptr<CancelToken> cancel) {
                                   return repository.getPatches(std::move(cancel));
                               });
}

void PendingPatchesNotifier::removePatch(const QString& patchId) {
    // Starts from an empty list when there is no value, so the outcome is a data state even if the
    // state before was loading or an error.
    const QList<KnowledgePatch>* current = mounted() ? state().valuePtr() : nullptr;
    QList<KnowledgePatch> list = current ? *current : QList<KnowledgePatch>{};
    list.removeIf([&](const KnowledgePatch& patch) { return patch.id() == patchId; });
    setState(PatchesValue::data(std::move(list)));
}

// Returns a copy of the first match, which stays usable after the list changes. Anyone who needs
// the patch's contents has to ask before calling removePatch.
std::optional<KnowledgePatch> PendingPatchesNotifier::findPatch(const QString& patchId) const {
    const QList<KnowledgePatch>* current = mounted() ? state().valuePtr() : nullptr;
    if (!current)
        return std::nullopt;
    for (const KnowledgePatch& patch : *current)
        if (patch.id() == patchId)
            return patch;
    return std::nullopt;
}

QCoro::Task<ProfileSummaryResponse> ProfileSummaryNotifier::build(Ref& ref) {
    auto repository = ref.watch(knowledgeRepositoryProvider);
    auto loading = repository->getProfileSummary(ref.cancelToken());
    ProfileSummaryResponse summary = co_await loading;
    co_return summary;
}

QCoro::Task<> ProfileSummaryNotifier::refresh() {
    auto keep = shared_from_this();
    if (!mounted())
        co_return;
    co_await refreshAsyncState(*this, knowledgeRepositoryProvider,
                               [](KnowledgeRepository& repository, std::shared_ptr<CancelToken> cancel) {
                                   return repository.getProfileSummary(std::move(cancel));
                               });
}

QCoro::Task<> ProfileSummaryNotifier::silentRefresh() {
    auto keep = shared_from_this();
    if (!mounted())
        co_return;
    co_await silentlyRefreshKnowledgeState(
        *this,
        [](KnowledgeRepository& repository, std::shared_ptr<CancelToken> cancel) {
            return repository.getProfileSummary(std::move(cancel));
        },
        QStringLiteral("[ProfileSummaryNotifier]"));
}

// Reads 0 while no value is held, so a count that has not loaded looks the same as no pending
// patches.
qint64 pendingPatchCount(const AsyncValue<PatchStatsResponse>& stats) {
    const PatchStatsResponse* value = stats.valuePtr();
    return value ? value->pendingCount() : 0;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Disposed once nothing uses it; the notifiers below keep it in use by watching it in their
// builds.
extern const Provider<std::shared_ptr<KnowledgeRepository>> knowledgeRepositoryProvider =
    Provider<std::shared_ptr<KnowledgeRepository>>(
        [](Ref& ref) { return std::make_shared<KnowledgeRepository>(ref.watch(apiClientProvider)); },
        {.autoDispose = true, .name = "knowledgeRepositoryProvider"});

extern const AsyncNotifierProvider<KnowledgeEntitiesNotifier> knowledgeEntitiesProvider =
    AsyncNotifierProvider<KnowledgeEntitiesNotifier>(ProviderOptions{.name = "knowledgeEntitiesProvider"});

extern const AsyncNotifierProvider<PendingPatchesNotifier> pendingPatchesProvider =
    AsyncNotifierProvider<PendingPatchesNotifier>(ProviderOptions{.name = "pendingPatchesProvider"});

extern const AsyncNotifierProvider<ProfileSummaryNotifier> profileSummaryProvider =
    AsyncNotifierProvider<ProfileSummaryNotifier>(ProviderOptions{.name = "profileSummaryProvider"});

// The lambda captures nothing, so its coroutine depends on no closure that could be gone after the
// wait.
extern const FutureProvider<PatchStatsResponse> patchStatsProvider = FutureProvider<PatchStatsResponse>(
    [](Ref& ref) -> QCoro::Task<PatchStatsResponse> {
        auto repository = ref.watch(knowledgeRepositoryProvider);
        auto loading = repository->getPatchStats(ref.cancelToken());
        PatchStatsResponse stats = co_await loading;
        co_return stats;
    },
    {.autoDispose = true, .name = "patchStatsProvider"});

} // namespace korvella
