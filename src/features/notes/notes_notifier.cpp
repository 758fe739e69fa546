/*
 * Loads the notes through the repository and seeds the entity tag cache from each read. The first
 * load runs through build, later ones through silentRefresh and fetch, and both take a tags mark
 * before reading and pass it on when the result is in. The two providers at the end create the
 * repository and the notifier.
 */
#include "features/notes/notes_notifier.h"

#include "core/services/service_providers.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"
#include "features/projects/cached_list_notifier_impl.h"
#include "features/tags/entity_tags_cache.h"

#include <QScopeGuard>

namespace korvella {

template class CachedListNotifier<Note>;

QCoro::Task<QList<Note>> NotesNotifier::build(Ref& ref) {
    // Keeps the notifier alive while the coroutine is suspended, since its members are used after
    // the await.
    auto keep = shared_from_this();
    // Watched, so a replaced repository builds the list again; fetch runs outside a build and only
    // reads it.
    auto repository = ref.watch(noteRepositoryProvider);
    ProviderContainer& container = ref.container();
    // Must come before the read starts: a mark taken after the await would describe the tag cache
    // as it is then, not as it was when the request went out.
    const quint64 tagsSince = entityTagsMark(container);
    auto reading = repository->readAllNotes(ref.cancelToken());
    CachedListRead<Note> read = co_await reading;
    if (mounted())
        seedEntityTags(container, QStringLiteral("note"), read.items, tagsSince, read.fromServer);
    co_return listedIn(container, std::move(read.items));
}

QCoro::Task<bool> NotesNotifier::silentRefresh() {
    if (m_refreshing)
        co_return false;
    auto keep = shared_from_this();
    m_refreshing = true;
    // Clears the flag on each way out, an exception included; otherwise later refreshes would be
    // refused for good. Locals are destroyed in reverse order, so this runs while keep still holds
    // the notifier.
    const auto clearFlag = qScopeGuard([this] { m_refreshing = false; });
    auto refreshing = CachedListNotifier<Note>::silentRefresh();
    const bool refreshed = co_await refreshing;
    co_return refreshed;
}

std::optional<Note> NotesNotifier::noteById(const QString& noteId) const {
    for (const Note& note : currentList())
        if (note.id() == noteId)
            return note;
    return std::nullopt;
}

QCoro::Task<CachedListRead<Note>> NotesNotifier::fetch(std::shared_ptr<CancelToken> cancel) {
    auto repository = ref().read(noteRepositoryProvider);
    const quint64 tagsSince = entityTagsMark(ref().container());
    auto reading = repository->readAllNotes(std::move(cancel));
    CachedListRead<Note> read = co_await reading;
    if (mounted())
        seedEntityTags(ref().container(), QStringLiteral("note"), read.items, tagsSince, read.fromServer);
    co_return read;
}

QList<Note> NotesNotifier::withoutTaken(QList<Note> items, const QSet<QString>& taken) const {
    items.removeIf([&taken](const Note& note) { return taken.contains(note.id()); });
    return items;
}

QList<Note> loadedNotesOf(const AsyncValue<QList<Note>>& value) {
    if (value.isLoading() || value.hasError())
        return {};
    const QList<Note>* notes = value.valuePtr();
    return notes ? *notes : QList<Note>{};
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<NoteRepository>> noteRepositoryProvider =
    Provider<std::shared_ptr<NoteRepository>>([](Ref& ref) {
        return std::make_shared<NoteRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                ref.watch(connectivityServiceProvider));
    });

extern const AsyncNotifierProvider<NotesNotifier> notesProvider =
    AsyncNotifierProvider<NotesNotifier>(ProviderOptions{.name = "notesProvider"});

} // namespace korvella
