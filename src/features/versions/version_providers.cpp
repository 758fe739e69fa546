/*
 * Supplies version lists and single versions from the task and note repositories as provider
 * families, each entry identified by a key. A provider's lambda runs synchronously: it watches the
 * repository, takes the cancel token and hands both to a small coroutine that awaits the request.
 * The key types' hashes and texts are defined here too.
 */
#include "features/versions/version_providers.h"

#include "data/repositories/note_repository.h"
#include "data/repositories/task_repository.h"
#include "features/notes/notes_notifier.h"
#include "features/tasks/task_providers.h"

#include <QHash>

#include <memory>

namespace korvella {

QString VersionHistoryKey::toString() const {
    // The qualification is needed because inside this member the plain name toString would find
    // the member itself and hide the free function for the entity type.
    return QLatin1Char('(') + korvella::toString(entityType) + QStringLiteral(", ") + entityId + QLatin1Char(')');
}

// Hashes the same two fields that the defaulted equality compares, so equal keys get equal hashes.
// A field added to the key belongs here too.
std::size_t qHash(const VersionHistoryKey& key, std::size_t seed) noexcept {
    return qHashMulti(seed, static_cast<int>(key.entityType), key.entityId);
}

QString VersionDetailKey::toString() const {
    return QLatin1Char('(') + entityId + QStringLiteral(", ") + versionId + QLatin1Char(')');
}

std::size_t qHash(const VersionDetailKey& key, std::size_t seed) noexcept {
    // The combination depends on the order, so the ids in (t1, v1) and (v1, t1) are hashed
    // differently.
    return qHashMulti(seed, key.entityId, key.versionId);
}

namespace {

// Everything is taken by value: the coroutine frame then owns the repository, id and token while
// the request is suspended. A reference to the provider's key could dangle by that time.
QCoro::Task<QList<EntityVersion>> fetchTaskVersionList(std::shared_ptr<TaskRepository> repository, QString taskId,
                                                       std::shared_ptr<CancelToken> cancel) {
    co_return co_await repository->getTaskVersions(std::move(taskId), std::move(cancel));
}

QCoro::Task<QList<EntityVersion>> fetchNoteVersionList(std::shared_ptr<NoteRepository> repository, QString noteId,
                                                       std::shared_ptr<CancelToken> cancel) {
    co_return co_await repository->getNoteVersions(std::move(noteId), std::move(cancel));
}

// The whole key is copied into the frame for the same reason, and both ids are read from that
// copy.
QCoro::Task<TaskVersionDetail> fetchTaskVersionDetail(std::shared_ptr<TaskRepository> repository, VersionDetailKey key,
                                                      std::shared_ptr<CancelToken> cancel) {
    co_return co_await repository->getTaskVersion(key.entityId, key.versionId, std::move(cancel));
}

QCoro::Task<NoteVersionDetail> fetchNoteVersionDetail(std::shared_ptr<NoteRepository> repository, VersionDetailKey key,
                                                      std::shared_ptr<CancelToken> cancel) {
    co_return co_await repository->getNoteVersion(key.entityId, key.versionId, std::move(cancel));
}

} // namespace

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const ProviderFamily<FutureProvider<QList<EntityVersion>>, VersionHistoryKey> versionHistoryProvider =
    FutureProvider<QList<EntityVersion>>::family<VersionHistoryKey>(
        [](Ref& ref, const VersionHistoryKey& key) -> QCoro::Task<QList<EntityVersion>> {
            // One family serves both kinds because the lists have the same type. Anything other
            // than a task goes to the note repository.
            if (key.entityType == VersionEntityType::task)
                return fetchTaskVersionList(ref.watch(taskRepositoryProvider), key.entityId, ref.cancelToken());
            return fetchNoteVersionList(ref.watch(noteRepositoryProvider), key.entityId, ref.cancelToken());
        },
        {.autoDispose = true, .name = "versionHistoryProvider"});

// This key carries no entity type, since tasks and notes have separate families with different
// result types. The caller chooses the kind by choosing the family.
extern const ProviderFamily<FutureProvider<TaskVersionDetail>, VersionDetailKey> taskVersionDetailProvider =
    FutureProvider<TaskVersionDetail>::family<VersionDetailKey>(
        [](Ref& ref, const VersionDetailKey& key) {
            return fetchTaskVersionDetail(ref.watch(taskRepositoryProvider), key, ref.cancelToken());
        },
        {.autoDispose = true, .name = "taskVersionDetailProvider"});

extern const ProviderFamily<FutureProvider<NoteVersionDetail>, VersionDetailKey> noteVersionDetailProvider =
    FutureProvider<NoteVersionDetail>::family<VersionDetailKey>(
        [](Ref& ref, const VersionDetailKey& key) {
            // The lambda is not a coroutine, so ref is used only during this call and is not held
            // across an await.
            return fetchNoteVersionDetail(ref.watch(noteRepositoryProvider), key, ref.cancelToken());
        },
        {.autoDispose = true, .name = "noteVersionDetailProvider"});

} // namespace korvella
