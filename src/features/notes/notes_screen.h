#pragma once

#include "core/state/subscription.h"
#include "data/models/note.h"
#include "data/models/pinned_filter.h"
#include "features/notes/note_providers.h"
#include "features/notes/note_sort.h"
#include "shared/components/list/keyed_rows_model.h"
#include "shared/components/page_states/body_state_stack.h"
#include "shared/components/page_states/empty_state.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvella {

class NoteRowEntrances;
class NoteFilterTabs;
class PageHeader;
class ProviderContainer;
class PullToRefresh;
class RouteNavigator;
class SelectionScaffold;
class SortNotesMenu;
class VirtualListView;
struct SelectableRowState;

// "1 note", else "<n> notes" (so "0 notes").
QString notesCountSubtitle(qsizetype count);
// The empty state of a filter: its title by type, and for all only the subtitle "Create a note to get started".
EmptyState::Content notesEmptyStateContent(const NoteFilter& filter);
// What "Save as filter" proposes for a filter: notes only, active, no tags or priorities, and the area or the
// project of the tab (a custom filter's own criteria, or notes only when it has none).
FilterCriteria notesFilterCriteria(const NoteFilter& filter);
// The new saved filter the editor opens on: empty id and name, not default, sort order 0, made `now`.
PinnedFilter notesFilterDraft(const NoteFilter& filter, const DateTime& now);
// Whether the header offers "Save as filter" for a filter: neither all nor the Inbox (saved criteria cannot say
// "in no area and no project"), and only while the saved-filter editor exists.
bool notesScreenOffersSaveAsFilter(const NoteFilter& filter, bool editorAvailable);
// Where a note dropped on drop zone `zone` of a section goes: its final position, or none when nothing moves
// (the note is not in the section, or the zone is just above or below it).
std::optional<qsizetype> noteDropTarget(const QList<Note>& section, const QString& noteId, int zone);

// A placeholder note row while the notes load: three shimmering bars (the full width × 16, 200 × 12, 80 × 10).
class NoteRowSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit NoteRowSkeleton(QWidget* parent = nullptr);
};

// One row of the notes screen's list, named by `key` across rebuilds so a new list is applied as a diff: a note row
// by its note's id, every other row by a key holding a ':' ("page:header", "slot:tabs", "header:pinned",
// "zone:<section>:<id above>").
enum class NotesScreenRowKind {
    note,
    draggableNote,
    sectionHeader,
    zone,
    spacer,
    header, // the page header: title, count, "Save as filter", "Sort notes"
    slot,   // a persistent widget (the tabs, the daily note card, the add-note row)
    fill,   // the empty state, stretched to the rest of the viewport
};

// The two sections of notes.
enum class NotesScreenSection { pinned, other };

// What a row other than a note row or a zone shows. Shared, so the many note rows carry none of it.
struct NotesScreenRowLook {
    // section headers and the page header
    QString title;
    std::optional<char32_t> icon;
    qsizetype count = 0;
    bool saveAsFilter = false;
    NoteSortOption sort = NoteSortOption::dateModified;
    // slots and fills: made once, on first show (not compared)
    std::function<QWidget*()> make;

    bool sameContent(const NotesScreenRowLook& other) const {
        return title == other.title && icon == other.icon && count == other.count &&
               saveAsFilter == other.saveAsFilter && sort == other.sort;
    }
};

struct NotesScreenRow {
    NotesScreenRowKind kind = NotesScreenRowKind::spacer;
    NotesScreenSection section = NotesScreenSection::other; // note rows and zones
    int position = 0;                                       // note rows: in the whole list, for the entry delay
    int zoneIndex = 0;
    int height = 0; // spacers; a fill's least height
    QString key;
    std::optional<Note> note;
    std::shared_ptr<const NotesScreenRowLook> look;

    // The look, or an empty one.
    const NotesScreenRowLook& looks() const;
    int widgetKind() const { return int(kind); }
    bool persistent() const { return kind == NotesScreenRowKind::slot || kind == NotesScreenRowKind::fill; }
    bool fills() const { return kind == NotesScreenRowKind::fill; }
    std::optional<int> fixedHeight() const {
        return kind == NotesScreenRowKind::spacer ? std::optional<int>(height) : std::nullopt;
    }
    QWidget* makeWidget() const { return look && look->make ? look->make() : nullptr; }
    bool sameContent(const NotesScreenRow& other) const;
};

using NotesScreenModel = KeyedRowsModel<NotesScreenRow>;

// "/notes": every active note under one filter tab and one sort. The header with the count, "Save as filter" and
// "Sort notes"; the filter tabs; the daily note card; the add-note row; the pinned notes under "Pinned" and the
// others (under "Notes" when pinned ones show), or the empty state; 80 px at the end. One virtualised list, pulled
// down for the global refresh, in the selection scaffold of the list key "notes". Rows are dragged within their
// section on the All tab sorted by hand outside selection mode.
class NotesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 720;
    static constexpr int bottomSpace = 80;
    static constexpr int loadingRows = 5;
    using BodyState = PageBodyState;

    NotesScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~NotesScreen() override;

    BodyState bodyState() const { return m_stack->state(); }
    QWidget* bodyWidget() const;
    VirtualListView* list() const { return m_list; }
    NotesScreenModel* model() const { return m_model; }
    SelectionScaffold* scaffold() const { return m_scaffold; }
    // The rows' notes as shown, sorted: the pinned section and the other one.
    const QList<Note>& pinnedNotes() const { return m_pinned; }
    const QList<Note>& otherNotes() const { return m_others; }
    // Whether rows can be dragged now: the All tab, sorted by hand, outside selection mode.
    bool dragAllowed() const;

    // What the list's rows do, also for tests.
    void tapNote(const QString& noteId);
    // A note dropped on the zone named `zoneKey`: a reorder within the zone's section.
    void dropOnZone(const QString& zoneKey, const Note& note);
    // "Save as filter" and the tabs' "Filters".
    void saveAsFilter();
    void openFilters();

    // Builds the rows now instead of in the next turn of the event loop.
    void rebuildNow();

private:
    void scheduleRebuild();
    void rebuild();
    template <class P> void rebuildOn(const P& provider);
    void installDelegates();
    void applySelection(QWidget* row, bool draggable, const SelectableRowState& state);
    void showLoading();
    void showError(std::exception_ptr error);
    void appendSection(QVector<NotesScreenRow>& rows, NotesScreenSection section, const QList<Note>& notes, int offset,
                       bool draggable);
    QWidget* makeEmptyState();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    BodyStateStack* m_stack;
    VirtualListView* m_list;
    NotesScreenModel* m_model;
    PullToRefresh* m_pull;
    SelectionScaffold* m_scaffold;
    bool m_rebuildPending = false;
    QList<Note> m_pinned;
    QList<Note> m_others;
    // What the sections were sorted from, and how: an unchanged list is not sorted again.
    QList<Note> m_pinnedSource;
    QList<Note> m_othersSource;
    std::optional<NoteSortOption> m_sortedBy;
    NoteFilter m_filter;
    QPointer<EmptyState> m_empty;
    QHash<QWidget*, NotesScreenRow> m_rowItems; // what each note row widget is bound to
    std::shared_ptr<NoteRowEntrances> m_entrances;
    std::vector<Subscription> m_watches; // last: end before the children go
};

} // namespace korvella
