/*
 * Derives the note lists, counts and sort choices that screens read from the loaded notes and the
 * stored list preferences. Data flows one way: the loaded notes lose their archived ones in
 * `activeNotesProvider`, and the inbox, project, area and count providers narrow or tally that
 * result. The notes screen picks one of these lists by the current filter, then splits it into
 * pinned and unpinned. Sort options take a separate path: the setter writes them to the
 * preferences under a prefixed key, and the providers at the end read them back by the same key.
 */
#include "features/notes/note_providers.h"

#include "core/state/provider_container.h"
#include "data/preferences/list_preferences.h"
#include "features/filters/filter_providers.h"
#include "features/tasks/task_list_sources.h"

#include <algorithm>

namespace korvella {
namespace {

// Put before the screen key on writing and cut off again on reading, so both sides must use this
// one constant.
const QString kNoteSortPrefix = QStringLiteral("note_sort_");

// An absent id and an empty one both count as "not set". Callers test this before dereferencing
// the optional.
bool noteFieldSet(const std::optional<QString>& field) {
    return field && !field->isEmpty();
}

// Neither the daily note nor the scratch pad: the notes the notes screen lists.
bool isOrdinaryNote(const Note& note) {
    return !note.isDailyNote() && !note.isScratchPad();
}

// Keeps the input order, so a list that is already sorted stays sorted after filtering.
template <class Keep> QList<Note> notesWhere(const QList<Note>& notes, Keep keep) {
    QList<Note> out;
    for (const Note& note : notes)
        if (keep(note))
            out.append(note);
    return out;
}

// Most recently modified first, no further key.
QList<Note> newestModifiedFirst(QList<Note> notes) {
    // The comparison is true when `b` is the earlier instant: with `a` at 10:00 and `b` at 09:00,
    // `a` goes first. Being stable, the sort leaves notes with equal times in their incoming
    // order.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return b.updatedAt().compareInstant(a.updatedAt()) < 0; });
    return notes;
}

} // namespace

QString notesScreenSortKey() {
    return QStringLiteral("notes");
}

QString inboxNotesSortKey() {
    return QStringLiteral("inbox");
}

// The prefix keeps project keys apart from the fixed ones: a project with the id "inbox" gets
// "project_inbox", not the inbox's key.
QString projectNotesSortKey(const QString& projectId) {
    return QStringLiteral("project_") + projectId;
}

void setNoteSortOption(ProviderContainer& container, const QString& screenKey, NoteSortOption option) {
    container.read(listPreferencesProvider.notifier()).set(kNoteSortPrefix + screenKey, noteSortOptionName(option));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<QList<Note>> activeNotesProvider = Provider<QList<Note>>([](Ref& ref) {
    const QList<Note> notes = loadedNotesOf(ref.watch(notesProvider));
    const QSet<QString>& archivedProjects = ref.watch(archivedProjectIdsProvider);
    return notesWhere(notes, [&archivedProjects](const Note& note) {
        // A note goes when it is archived itself or when its project is. Its area is not looked
        // at. The set check stands first because the id is dereferenced after it.
        return !note.archivedAt() && !(noteFieldSet(note.projectId()) && archivedProjects.contains(*note.projectId()));
    });
});

// Both ids must be unset: a note with only an area is no longer in the inbox. The order is that of
// the active notes, with no sorting here.
extern const Provider<QList<Note>> inboxNotesProvider = Provider<QList<Note>>([](Ref& ref) {
    return notesWhere(ref.watch(activeNotesProvider), [](const Note& note) {
        return !noteFieldSet(note.areaId()) && !noteFieldSet(note.projectId()) && isOrdinaryNote(note);
    });
});

extern const ProviderFamily<Provider<QList<Note>>, QString> projectNotesProvider =
    Provider<QList<Note>>::family<QString>(
        [](Ref& ref, const QString& projectId) {
            return newestModifiedFirst(notesWhere(ref.watch(activeNotesProvider), [&projectId](const Note& note) {
                // Compares an optional with a plain id, so a note without a project matches no id,
                // not even an empty one.
                return note.projectId() == projectId;
            }));
        },
        {.autoDispose = true});

extern const ProviderFamily<Provider<QList<Note>>, QString> areaNotesProvider = Provider<QList<Note>>::family<QString>(
    [](Ref& ref, const QString& areaId) {
        return newestModifiedFirst(notesWhere(ref.watch(activeNotesProvider),
                                              [&areaId](const Note& note) { return note.areaId() == areaId; }));
    },
    {.autoDispose = true});

extern const StateProvider<NoteFilter> noteFilterProvider =
    StateProvider<NoteFilter>([](Ref&) { return NoteFilter{}; }, ProviderOptions{.name = "noteFilterProvider"});

extern const Provider<QList<Note>> filteredNotesForScreenProvider = Provider<QList<Note>>([](Ref& ref) {
    const NoteFilter filter = ref.watch(noteFilterProvider);
    // Only the list of the chosen branch is watched in a run. The area and project branches keep
    // daily notes and scratch pads that carry the id, while `all` leaves the switch and drops them
    // below.
    switch (filter.type) {
    case NoteFilterType::all:
        break;
    case NoteFilterType::inbox:
        return ref.watch(inboxNotesProvider);
    case NoteFilterType::area:
        return ref.watch(areaNotesProvider(filter.id.value_or(QString())));
    case NoteFilterType::project:
        return ref.watch(projectNotesProvider(filter.id.value_or(QString())));
    case NoteFilterType::custom:
        return ref.watch(filterResultsNotesProvider(filter.criteria.value_or(FilterCriteria())));
    }
    return notesWhere(ref.watch(activeNotesProvider), isOrdinaryNote);
});

extern const Provider<QList<Note>> filteredPinnedNotesProvider = Provider<QList<Note>>([](Ref& ref) {
    return notesWhere(ref.watch(filteredNotesForScreenProvider), [](const Note& note) { return note.isPinned(); });
});

// The exact complement of the pinned list: a note of the filtered list is in one of the two, never
// in both.
extern const Provider<QList<Note>> filteredUnpinnedNotesProvider = Provider<QList<Note>>([](Ref& ref) {
    return notesWhere(ref.watch(filteredNotesForScreenProvider), [](const Note& note) { return !note.isPinned(); });
});

extern const Provider<NoteCounts> noteCountsProvider = Provider<NoteCounts>([](Ref& ref) {
    NoteCounts counts;
    const QList<Note>& notes = ref.watch(activeNotesProvider);
    counts.total = notes.size();
    // A note with a project and an area counts under both, one with neither only in the total.
    // Three notes, one in project P, one in P and area A, one loose, give total 3, P 2, A 1. An id
    // without active notes gets no entry.
    for (const Note& note : notes) {
        if (noteFieldSet(note.projectId()))
            ++counts.byProject[*note.projectId()];
        if (noteFieldSet(note.areaId()))
            ++counts.byArea[*note.areaId()];
    }
    return counts;
});

extern const Provider<qsizetype> notesCountProvider =
    Provider<qsizetype>([](Ref& ref) { return ref.watch(noteCountsProvider).total; });

extern const Provider<QHash<QString, int>> projectNoteCountsProvider =
    Provider<QHash<QString, int>>([](Ref& ref) { return ref.watch(noteCountsProvider).byProject; });

extern const Provider<QHash<QString, int>> areaNoteCountsProvider =
    Provider<QHash<QString, int>>([](Ref& ref) { return ref.watch(noteCountsProvider).byArea; });

extern const Provider<QMap<QString, NoteSortOption>> noteSortPreferencesProvider =
    Provider<QMap<QString, NoteSortOption>>([](Ref& ref) {
        QMap<QString, NoteSortOption> out;
        const auto& prefs = ref.watch(listPreferencesProvider);
        // Entries of other preferences, values that are not strings and unknown option names are
        // skipped, so their screens get the default below. "note_sort_project_42" is stored here
        // as "project_42".
        for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
            if (it.key().startsWith(kNoteSortPrefix) && std::holds_alternative<QString>(*it))
                if (auto option = noteSortOptionFromName(std::get<QString>(*it)))
                    out.insert(it.key().mid(kNoteSortPrefix.size()), *option);
        return out;
    });

extern const ProviderFamily<Provider<NoteSortOption>, QString> noteSortProvider =
    Provider<NoteSortOption>::family<QString>(
        [](Ref& ref, const QString& screenKey) {
            return ref.watch(noteSortPreferencesProvider).value(screenKey, NoteSortOption::dateModified);
        },
        {.autoDispose = true});

extern const ProviderFamily<Provider<QList<Note>>, QString> sortedProjectNotesProvider =
    Provider<QList<Note>>::family<QString>(
        [](Ref& ref, const QString& projectId) {
            // The key comes from the same function that callers of `setNoteSortOption` need for a
            // project; a key built differently would leave this list on the default.
            return sortNotes(ref.watch(projectNotesProvider(projectId)),
                             ref.watch(noteSortProvider(projectNotesSortKey(projectId))));
        },
        {.autoDispose = true});

// Passes the area's notes on as they are, newest modified first; no stored sort option applies.
extern const ProviderFamily<Provider<QList<Note>>, QString> areaFindNotesProvider =
    Provider<QList<Note>>::family<QString>(
        [](Ref& ref, const QString& areaId) { return ref.watch(areaNotesProvider(areaId)); }, {.autoDispose = true});

} // namespace korvella
