#include "features/notes/note_row_state.h"

#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const StateProvider<std::optional<Note>> draggedNoteProvider = StateProvider<std::optional<Note>>(
    [](Ref&) { return std::optional<Note>{}; }, ProviderOptions{.name = "draggedNote"});

extern const ProviderFamily<Provider<QList<Tag>>, QString> noteTagsFromCacheProvider =
    Provider<QList<Tag>>::family<QString>(
        [](Ref& ref, const QString& noteId) {
            const QStringList ids = ref.watch(cachedEntityTagIdsProvider({QStringLiteral("note"), noteId}));
            // A note without tags never asks for the tag list.
            if (ids.isEmpty())
                return QList<Tag>{};
            const QList<Tag>* tags = ref.watch(tagsProvider).valuePtr();
            return tags ? tagsOfIds(*tags, ids) : QList<Tag>{};
        },
        {.autoDispose = true});

} // namespace korvella
