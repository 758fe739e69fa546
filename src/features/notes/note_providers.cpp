#include "features/notes/note_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

namespace {

template <class Key> QHash<QString, int> notesTallyBy(const QList<Note>& notes, Key key) {
    QHash<QString, int> counts;
    for (const Note& note : notes) {
        const std::optional<QString>& id = (note.*key)();
        if (id && !id->isEmpty())
            ++counts[*id];
    }
    return counts;
}

} // namespace

extern const Provider<QList<Note>> activeNotesProvider = Provider<QList<Note>>([](Ref&) { return QList<Note>{}; });

extern const Provider<qsizetype> notesCountProvider =
    Provider<qsizetype>([](Ref& ref) { return ref.watch(activeNotesProvider).size(); }, {.autoDispose = true});

extern const Provider<QHash<QString, int>> projectNoteCountsProvider = Provider<QHash<QString, int>>(
    [](Ref& ref) { return notesTallyBy(ref.watch(activeNotesProvider), &Note::projectId); }, {.autoDispose = true});

extern const Provider<QHash<QString, int>> areaNoteCountsProvider = Provider<QHash<QString, int>>(
    [](Ref& ref) { return notesTallyBy(ref.watch(activeNotesProvider), &Note::areaId); }, {.autoDispose = true});

} // namespace korvella
