#include "features/notes/note_mutations.h"

#include "core/services/service_providers.h"
#include "core/storage/storage_providers.h"
#include "core/time/clock.h"
#include "data/writes/optimistic_write.h"
#include "features/tasks/task_providers.h"

#include <QUuid>

namespace korvella {

QCoro::Task<std::optional<Note>> NoteMutations::createNote(CreateNoteRequest request) {
    auto self = std::static_pointer_cast<NoteMutations>(shared_from_this());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const DateTime at = ref().read(taskClockProvider)->nowUtc();
    Note::Fields f;
    f.id = id;
    f.title = request.title().value_or(QString());
    f.content = request.content();
    f.contentDelta = request.contentDelta();
    f.areaId = request.areaId();
    f.projectId = request.projectId();
    f.isPinned = request.isPinned();
    f.googleEventId = request.googleEventId();
    f.createdAt = at;
    f.updatedAt = at;
    const Note local(std::move(f));
    auto run = runOptimisticWrite<Note>({
        .commit = [repository = ref().read(noteRepositoryProvider), sent = request.copyWith({.id = id}),
                   token = requestToken()] { return repository->createNote(sent, token); },
        .onQueued = [local] { return local; },
        .alive = [self] { return self->mounted(); },
    });
    Note created = co_await run;
    co_return created;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<NoteRepository>> noteRepositoryProvider =
    Provider<std::shared_ptr<NoteRepository>>([](Ref& ref) {
        return std::make_shared<NoteRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                ref.watch(connectivityServiceProvider));
    });

extern const NotifierProvider<NoteMutations> noteMutationsProvider =
    NotifierProvider<NoteMutations>(ProviderOptions{.name = "noteMutations"});

} // namespace korvella
