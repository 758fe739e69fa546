#pragma once

#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "data/models/note.h"
#include "data/models/pinned_filter.h"
#include "features/notes/note_sort.h"
#include "features/notes/notes_notifier.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace korvella {

class ProviderContainer;

// Every list here is derived from notesProvider and is empty while that loads or failed; "order kept" is the
// server's order. A list or count whose content did not change notifies nobody.

// The notes that are neither archived nor in an archived project; daily notes and the scratch pad stay in.
extern const Provider<QList<Note>> activeNotesProvider;
// Active notes with neither area nor project that are neither a daily note nor the scratch pad; order kept.
extern const Provider<QList<Note>> inboxNotesProvider;
// The active notes of a project (by projectId) or an area (by areaId), most recently modified first.
extern const ProviderFamily<Provider<QList<Note>>, QString> projectNotesProvider;
extern const ProviderFamily<Provider<QList<Note>>, QString> areaNotesProvider;

// The notes screen's tab.
enum class NoteFilterType { all, inbox, area, project, custom };

struct NoteFilter {
    NoteFilterType type = NoteFilterType::all;
    std::optional<QString> id;              // the area's or project's id; set for the types area and project
    std::optional<QString> name;            // the area's, project's or saved filter's name, for display
    std::optional<FilterCriteria> criteria; // the saved filter's, for the type custom
    QString search;                         // cleared on every tab change; no list here applies it
    friend bool operator==(const NoteFilter&, const NoteFilter&) = default;
};

// The notes screen's filter; the screen replaces it whole. Starts at the type all.
extern const StateProvider<NoteFilter> noteFilterProvider;
// The notes screen's list for its filter: all → the active notes that are neither a daily note nor the scratch
// pad; inbox, area and project → those lists; custom → filterResultsNotesProvider of the criteria (the empty
// criteria when the filter has none).
extern const Provider<QList<Note>> filteredNotesForScreenProvider;
// That list's pinned and unpinned notes; order kept.
extern const Provider<QList<Note>> filteredPinnedNotesProvider;
extern const Provider<QList<Note>> filteredUnpinnedNotesProvider;

// The active notes counted in one pass: all of them (daily notes and the scratch pad included), per project id
// and per area id (notes without one are not counted; ids without notes have no entry).
struct NoteCounts {
    qsizetype total = 0;
    QHash<QString, int> byProject;
    QHash<QString, int> byArea;
    friend bool operator==(const NoteCounts&, const NoteCounts&) = default;
};
extern const Provider<NoteCounts> noteCountsProvider;
// The Notes destination's count.
extern const Provider<qsizetype> notesCountProvider;
extern const Provider<QHash<QString, int>> projectNoteCountsProvider;
extern const Provider<QHash<QString, int>> areaNoteCountsProvider;

// The screen keys whose note sort is stored: the notes screen, the Inbox's notes and a project's notes
// ("project_" + id, as projectListKey).
QString notesScreenSortKey();
QString inboxNotesSortKey();
QString projectNotesSortKey(const QString& projectId);

// Screen key → stored option, from the list preferences "note_sort_<key>" (a value that names no option is
// skipped).
extern const Provider<QMap<QString, NoteSortOption>> noteSortPreferencesProvider;
// The stored option of a screen key, else dateModified.
extern const ProviderFamily<Provider<NoteSortOption>, QString> noteSortProvider;
// Stores the choice of a screen key (through ListPreferences: at once, then to the server).
void setNoteSortOption(ProviderContainer& container, const QString& screenKey, NoteSortOption option);

// A project's notes sorted by the option stored for its screen key; the project screen's find steps through it.
extern const ProviderFamily<Provider<QList<Note>>, QString> sortedProjectNotesProvider;
// An area's notes exactly as areaNotesProvider gives them; the area screen's find steps through it.
extern const ProviderFamily<Provider<QList<Note>>, QString> areaFindNotesProvider;

} // namespace korvella
