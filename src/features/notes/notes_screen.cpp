/*
 * Shows the notes page as one virtual list whose rows include the header, the filter tabs, the
 * daily card and the add button. Changes in the watched providers end in scheduleRebuild, which
 * merges them into one rebuild; that reads the providers again, sorts where needed and gives the
 * model a fresh set of keyed rows. The delegates turn rows into recycled widgets, and note rows
 * get their final binding through applySelection. Drops, taps and the filter editor act on
 * providers or start detached coroutines, and the screen follows through its watches.
 */
#include "features/notes/notes_screen.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "data/sync/sync_providers.h"
#include "features/notes/add_note_dialog.h"
#include "features/notes/daily_note_cards.h"
#include "features/notes/draggable_note_row.h"
#include "features/notes/note_bulk_actions.h"
#include "features/notes/note_drop_zone.h"
#include "features/notes/note_filter_tabs.h"
#include "features/notes/note_list_item.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_row_state.h"
#include "features/notes/notes_notifier.h"
#include "features/notes/sort_notes_menu.h"
#include "features/tasks/task_list_rows.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/hooks/filter_editor_hooks.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/rows/skeleton_bar.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/selection/selection_scaffold.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/list_selection.h"
#include "shared/utils/reorder_slots.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

namespace {

const QString kNotesListKey = QStringLiteral("notes");
const QString kNotesItemKind = QStringLiteral("note");
const QString kNotesScreenTag = QStringLiteral("[NotesScreen]");
constexpr char32_t kPinnedHeaderGlyph = 0xE4F4;
constexpr char32_t kSaveAsFilterGlyph = 0xEEE0;

// Centres its one child at no more than the screen's content width, with no side margin.
class NotesCentredColumn : public QWidget {
public:
    explicit NotesCentredColumn(QWidget* child, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_child(child) {
        child->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = std::min(width(), NotesScreen::maxContentWidth);
        // The column narrows with the window but stops growing at the cap. With a cap of 800, say,
        // a width of 1000 puts the child at x = 100, and a width of 600 gives it all 600 at x = 0.
        m_child->setGeometry((width() - w) / 2, 0, w, height());
    }

private:
    QWidget* m_child;
};

// The page header as a list row: "Notes", the count, "Save as filter" while offered and "Sort notes"; made again
// when what it shows changes.
class NotesHeaderRow : public QWidget {
public:
    // All that the header shows. setState compares it whole, so anything new on display belongs in
    // here, or a change to it would not redraw the header.
    struct State {
        qsizetype count = 0;
        bool saveAsFilter = false;
        NoteSortOption sort = NoteSortOption::dateModified;
        friend bool operator==(const State&, const State&) = default;
    };

    NotesHeaderRow(std::function<void()> onSave, std::function<void(NoteSortOption)> onSort, QWidget* parent)
        : QWidget(parent)
        , m_onSave(std::move(onSave))
        , m_onSort(std::move(onSort)) {
        setObjectName(QStringLiteral("notesHeaderRow"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setState(const State& state) {
        // The test for a header matters on the first call, where a state equal to the default one
        // must still build something.
        if (m_header && state == m_state)
            return;
        m_state = state;
        auto* actions = new QWidget;
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        if (state.saveAsFilter) {
            auto* save = new IconButton(kSaveAsFilterGlyph, 20, {36, 36}, QStringLiteral("Save as filter"), m_onSave);
            save->setObjectName(QStringLiteral("saveAsFilterButton"));
            save->setToolTip(QStringLiteral("Save as filter"));
            row->addWidget(save);
        }
        row->addWidget(new SortNotesMenu(state.sort, m_onSort));
        PageHeader::Fields f;
        f.title = QStringLiteral("Notes");
        f.subtitle = notesCountSubtitle(state.count);
        f.action = actions;
        f.insets = QMargins(20, 12, 20, 6);
        auto* fresh = new PageHeader(std::move(f), this);
        // The old header lives on until the event loop deletes it, so a handler of its buttons
        // that is still running keeps its object. The new one is created later and lies on top
        // meanwhile.
        if (m_header)
            m_header->deleteLater();
        m_header = fresh;
        // At least 1 is asked for, as a row that has no room yet can be 0 wide.
        m_header->setGeometry(0, 0, width(), m_header->heightForWidth(std::max(width(), 1)));
        // A child created after its parent became visible stays hidden until it is shown
        // explicitly.
        m_header->show();
        updateGeometry();
    }
    PageHeader* header() const { return m_header; }

    // The fixed sizes stand in until the first setState has made a header to measure.
    QSize sizeHint() const override { return m_header ? m_header->sizeHint() : QSize(200, 80); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_header ? m_header->heightForWidth(width) : 80; }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (m_header)
            m_header->setGeometry(0, 0, width(), height());
    }

private:
    std::function<void()> m_onSave;
    std::function<void(NoteSortOption)> m_onSort;
    State m_state;
    PageHeader* m_header = nullptr;
};

// The ids of `first`, then those of `second`.
QStringList notesIdsOf(const QList<Note>& first, const QList<Note>& second) {
    QStringList ids;
    ids.reserve(first.size() + second.size());
    for (const Note& n : first)
        ids << n.id();
    for (const Note& n : second)
        ids << n.id();
    return ids;
}

// Returns shared ownership, not a reference, so a detached reorder keeps the notifier alive until
// it ends. shared_from_this yields a base type, hence the cast.
std::shared_ptr<NoteMutations> notesScreenMutations(ProviderContainer& container) {
    return std::static_pointer_cast<NoteMutations>(container.read(noteMutationsProvider.notifier()).shared_from_this());
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references to the screen's lists could change or dangle while it is suspended.
QCoro::Task<> runNotesReorder(std::shared_ptr<NoteMutations> mutations, Note note, qsizetype target,
                              QList<Note> displayed) {
    auto reordering = noteReorder(*mutations, std::move(note), target, std::move(displayed));
    co_await reordering;
}

// Runs detached, so the screen comes as a QPointer that turns null if it is closed, and the hooks
// are held by shared ownership. The container is a plain pointer and must outlive the editor.
QCoro::Task<> runNotesSaveAsFilter(QPointer<NotesScreen> screen, ProviderContainer* container,
                                   std::shared_ptr<FilterEditorHooks> hooks, PinnedFilter draft) {
    // The editor saves the filter itself; its answer is not used here.
    auto editing = hooks->showEditor(*container, screen, std::move(draft));
    co_await editing;
}

// The editor can end in three ways: a saved filter, criteria applied without saving, or nothing.
// The first two become the screen's custom filter, and the last leaves the current filter as it
// is.
QCoro::Task<> runNotesFilters(QPointer<NotesScreen> screen, ProviderContainer* container,
                              std::shared_ptr<FilterEditorHooks> hooks) {
    auto editing = hooks->showEditor(*container, screen, std::nullopt);
    const std::optional<PinnedFilter> saved = co_await editing;
    // The screen may have been closed while the editor was open; its filter is then left alone.
    if (!screen)
        co_return;
    std::optional<FilterCriteria> criteria;
    std::optional<QString> name;
    if (saved) {
        // A saved filter wins and brings its name; criteria that were only applied are asked for
        // when nothing was saved, and stay nameless.
        criteria = saved->criteria();
        name = saved->name();
    } else if (hooks->takeAppliedCriteria) {
        criteria = hooks->takeAppliedCriteria(*container);
    }
    if (!criteria)
        co_return;
    NoteFilter filter;
    filter.type = NoteFilterType::custom;
    filter.criteria = std::move(criteria);
    filter.name = std::move(name);
    // The filter starts from a new NoteFilter, so an area or project id and the search text of the
    // previous one do not carry over.
    container->read(noteFilterProvider.notifier()).setState(filter);
}

} // namespace

// ---- What the screen shows -------------------------------------------------------------------------------

QString notesCountSubtitle(qsizetype count) {
    // Only exactly 1 is singular: 0 gives "0 notes".
    return count == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(count);
}

EmptyState::Content notesEmptyStateContent(const NoteFilter& filter) {
    EmptyState::Content c;
    // A missing name and an empty one are treated alike: an area named "Work" gives "No notes in
    // Work", one without a name gives "No notes in this area".
    const auto named = [&filter](const char* fallback) {
        const QString name = filter.name.value_or(QString());
        return QStringLiteral("No notes in ") + (name.isEmpty() ? QString::fromLatin1(fallback) : name);
    };
    switch (filter.type) {
    case NoteFilterType::all:
        c.title = QStringLiteral("No notes yet");
        c.subtitle = QStringLiteral("Create a note to get started");
        break;
    case NoteFilterType::inbox:
        c.title = QStringLiteral("No notes in Inbox");
        break;
    case NoteFilterType::area:
        c.title = named("this area");
        break;
    case NoteFilterType::project:
        c.title = named("this project");
        break;
    case NoteFilterType::custom:
        c.title = QStringLiteral("No notes match this filter");
        break;
    }
    return c;
}

// Translates the current tab into criteria for the editor. Except for a custom filter that has its
// own, the result asks for active notes and narrows them by area or project only when the filter
// holds an id.
FilterCriteria notesFilterCriteria(const NoteFilter& filter) {
    FilterCriteria::Fields f;
    f.entityTypes = {QStringLiteral("note")};
    f.completionStatus = CompletionStatus::active;
    switch (filter.type) {
    case NoteFilterType::area:
        if (filter.id)
            f.areaIds = {*filter.id};
        break;
    case NoteFilterType::project:
        if (filter.id)
            f.projectIds = {*filter.id};
        break;
    case NoteFilterType::custom:
        // Saved criteria are returned whole, without the note type and active status set above. A
        // custom filter without criteria falls through to those defaults.
        if (filter.criteria)
            return *filter.criteria;
        break;
    case NoteFilterType::all:
    case NoteFilterType::inbox:
        break;
    }
    return FilterCriteria(std::move(f));
}

// Makes the unsaved filter the editor opens with. The time is passed in, so creation and update
// carry the same instant.
PinnedFilter notesFilterDraft(const NoteFilter& filter, const DateTime& now) {
    PinnedFilter::Fields f;
    f.id = QString();
    f.name = QString();
    f.isDefault = false;
    f.criteria = notesFilterCriteria(filter);
    f.sortOrder = 0;
    f.createdAt = now;
    f.updatedAt = now;
    return PinnedFilter(std::move(f));
}

// notesFilterCriteria gives all and inbox the same criteria, with no area or project, so a draft
// from the Inbox would lose what sets that tab apart. Area, project and custom filters are offered
// as long as an editor exists.
bool notesScreenOffersSaveAsFilter(const NoteFilter& filter, bool editorAvailable) {
    return editorAvailable && filter.type != NoteFilterType::all && filter.type != NoteFilterType::inbox;
}

// Turns a drop zone into a target index within the note's own section. A section of 3 notes has
// the zones 0 to 3, zone 0 above the first note and zone 3 below the last, while the note's
// current index runs from 0 to 2.
std::optional<qsizetype> noteDropTarget(const QList<Note>& section, const QString& noteId, int zone) {
    const auto it =
        std::find_if(section.cbegin(), section.cend(), [&noteId](const Note& n) { return n.id() == noteId; });
    // A note from another section never lands here.
    if (it == section.cend())
        return std::nullopt;
    return slotTargetIndex(zone, qsizetype(it - section.cbegin()), section.size());
}

// Rows without a look share one empty look, so callers can read its fields without a null check.
const NotesScreenRowLook& NotesScreenRow::looks() const {
    static const NotesScreenRowLook none;
    return look ? *look : none;
}

// Decides whether a row needs binding again. Each rebuild allocates new looks, so differing
// pointers are not enough and the contents are compared; equal pointers spare that step.
bool NotesScreenRow::sameContent(const NotesScreenRow& other) const {
    // Positions and zone indexes follow from the order; they are read from the rows when needed, so a removal does
    // not bind every row below it again.
    return kind == other.kind && key == other.key && note == other.note && section == other.section &&
           height == other.height && (look == other.look || looks().sameContent(other.looks()));
}

// ---- NoteRowSkeleton -------------------------------------------------------------------------------------

NoteRowSkeleton::NoteRowSkeleton(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("noteRowSkeleton"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(0);
    column->addWidget(new SkeletonBar({.height = 16, .radius = 4, .phase = 0}));
    column->addSpacing(8);
    // The alignment keeps the layout from stretching the short bars across the whole column.
    column->addWidget(new SkeletonBar({.width = 200, .height = 12, .radius = 4, .phase = 0.2}), 0, Qt::AlignLeading);
    column->addSpacing(6);
    column->addWidget(new SkeletonBar({.width = 80, .height = 10, .radius = 4, .phase = 0.4}), 0, Qt::AlignLeading);
}

// ---- NotesScreen -----------------------------------------------------------------------------------------

NotesScreen::NotesScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_stack(new BodyStateStack)
    , m_list(new VirtualListView)
    , m_model(new NotesScreenModel(this))
    , m_entrances(std::make_shared<NoteRowEntrances>()) {
    setObjectName(QStringLiteral("notesScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The nesting from the outside in is centred column, selection scaffold, body stack, list. The
    // scaffold therefore also surrounds the loading and error bodies.
    m_scaffold = new SelectionScaffold(container, kNotesListKey, buildNoteBulkActions(container, this, kNotesListKey),
                                       {}, m_stack);
    outer->addWidget(new NotesCentredColumn(m_scaffold));

    // The model gets its view and delegates before the list gets the model, so the list has a way
    // to create each kind of row once it starts asking.
    m_model->setView(m_list);
    installDelegates();
    m_list->setModel(m_model);
    m_list->setAccessibleName(QStringLiteral("Notes"));
    m_stack->setDataWidget(m_list);
    // While this screen is the one shown last, the main frame's page keys scroll its list.
    container.read(activeScrollControllerProvider)->track(m_list, this);
    // A pull runs the global refresh, not just a reload of the notes.
    m_pull = new PullToRefresh(
        m_list, [this] { detach(m_container.read(globalRefreshProvider)(), kNotesScreenTag); }, this);

    rebuildOn(notesProvider);
    rebuildOn(filteredPinnedNotesProvider);
    rebuildOn(filteredUnpinnedNotesProvider);
    rebuildOn(noteFilterProvider);
    rebuildOn(noteSortProvider(kNotesListKey));
    // Selecting matters to the rows themselves: it switches dragging off, which changes the kind
    // of the note rows and removes the drop zones.
    rebuildOn(isSelectingProvider(kNotesListKey));
    // The first body is built at once, without waiting for the timer.
    rebuild();
}

NotesScreen::~NotesScreen() {
    // Ends the listening before the other members and the child widgets are destroyed, so a
    // provider change during teardown finds no listener.
    m_watches.clear();
}

// The changed value is ignored on purpose, as rebuild reads all its providers itself. The guarded
// pointer covers a notification that arrives when the screen is gone.
template <class P> void NotesScreen::rebuildOn(const P& provider) {
    QPointer<NotesScreen> self(this);
    m_watches.push_back(m_container.listen(provider, [self](const auto&) {
        if (self)
            self->scheduleRebuild();
    }));
}

QWidget* NotesScreen::bodyWidget() const {
    return m_stack->currentWidget();
}

// Dragging needs all three conditions. Under another sort a dropped note would jump back to where
// its key puts it, other tabs show only part of the notes, and in selection mode the rows serve
// the selection.
bool NotesScreen::dragAllowed() const {
    return m_container.read(noteFilterProvider).type == NoteFilterType::all &&
           m_container.read(noteSortProvider(kNotesListKey)) == NoteSortOption::manual &&
           !m_container.read(isSelectingProvider(kNotesListKey));
}

void NotesScreen::installDelegates() {
    QPointer<NotesScreen> self(this);
    ProviderContainer& container = m_container;
    // Note rows sit in a SelectableListItem, which hands them the selection state; the rest comes from the row
    // item at each bind.
    const auto makeRow = [self, &container](bool draggable, QWidget* parent) -> QWidget* {
        // The flag fixes the widget's type for its whole life. Plain and draggable notes are
        // separate row kinds with separate delegates, so applySelection can rely on the same flag
        // for its cast.
        QWidget* inner = draggable ? static_cast<QWidget*>(new DraggableNoteRow(container))
                                   : static_cast<QWidget*>(new NoteListItem(container));
        return new SelectableListItem(
            container, inner,
            [self, inner, draggable](const SelectableRowState& state) {
                if (self)
                    self->applySelection(inner, draggable, state);
            },
            parent);
    };
    const auto bindRow = [self](QWidget* w, const NotesScreenRow& item) {
        if (!self || !item.note)
            return;
        auto* selectable = static_cast<SelectableListItem*>(w);
        // Must precede setItem: applySelection looks the row up here by its inner widget and
        // returns without binding when it finds nothing. On a recycled widget the insert replaces
        // the previous note.
        self->m_rowItems.insert(selectable->row(), item);
        // setItem hands the row its selection state, which binds it through applySelection.
        selectable->setItem(kNotesListKey, item.note->id(), kNotesItemKind);
    };
    m_model->setDelegate(int(NotesScreenRowKind::note),
                         {.create = [makeRow](QWidget* parent) { return makeRow(false, parent); }, .bind = bindRow});
    m_model->setDelegate(int(NotesScreenRowKind::draggableNote),
                         {.create = [makeRow](QWidget* parent) { return makeRow(true, parent); }, .bind = bindRow});
    m_model->setDelegate(
        int(NotesScreenRowKind::sectionHeader),
        {.create = [](QWidget* parent) -> QWidget* { return new CollapsibleSectionHeader({}, parent); },
         .bind =
             [](QWidget* w, const NotesScreenRow& item) {
                 CollapsibleSectionHeader::Fields f;
                 f.title = item.looks().title;
                 f.icon = item.looks().icon;
                 static_cast<CollapsibleSectionHeader*>(w)->setFields(std::move(f));
             }});
    m_model->setDelegate(
        int(NotesScreenRowKind::zone),
        {.create = [&container](QWidget* parent) -> QWidget* { return new NoteDropZone(container, 0, {}, parent); },
         .bind =
             [self](QWidget* w, const NotesScreenRow& item) {
                 auto* zone = static_cast<NoteDropZone*>(w);
                 // The index and handler given at creation are placeholders; each bind sets both
                 // for the zone the widget now stands for.
                 zone->setIndex(item.zoneIndex);
                 // The index is read again at the drop: rows above may have come or gone.
                 zone->setOnDrop([self, key = item.key](const Note& note, int) {
                     if (self)
                         self->dropOnZone(key, note);
                 });
             }});
    m_model->setDelegate(int(NotesScreenRowKind::spacer), {.create = [](QWidget* parent) -> QWidget* {
                                                               auto* w = new QWidget(parent);
                                                               // The gap at the end of the list takes no clicks
                                                               // itself and lets them through to what lies beneath.
                                                               w->setAttribute(Qt::WA_TransparentForMouseEvents);
                                                               return w;
                                                           },
                                                           .bind = {}});
    m_model->setDelegate(
        int(NotesScreenRowKind::header),
        {.create = [self, &container](QWidget* parent) -> QWidget* {
             // The callbacks are given once at creation and do not depend on the row's content, so
             // a bind only passes the state.
             return new NotesHeaderRow(
                 [self] {
                     if (self)
                         self->saveAsFilter();
                 },
                 [&container](NoteSortOption option) { setNoteSortOption(container, kNotesListKey, option); }, parent);
         },
         .bind =
             [](QWidget* w, const NotesScreenRow& item) {
                 static_cast<NotesHeaderRow*>(w)->setState({.count = item.looks().count,
                                                            .saveAsFilter = item.looks().saveAsFilter,
                                                            .sort = item.looks().sort});
             }});
}

// Binds a note row from two sources: the item kept at the last bind, and the selection state
// handed over by the SelectableListItem. It replaces the full set of options each time, so nothing
// of a recycled row's former note remains.
void NotesScreen::applySelection(QWidget* row, bool draggable, const SelectableRowState& state) {
    const auto it = m_rowItems.constFind(row);
    if (it == m_rowItems.constEnd() || !it->note)
        return;
    const NotesScreenRow& item = *it;
    QPointer<NotesScreen> self(this);
    NoteListItemOptions options;
    // The position counts through both sections, so the delays run on from the pinned notes into
    // the others.
    options.entryDelay = noteRowEntryDelay(item.position);
    options.animateEntrance = true;
    // One record shared by all rows, which is how a recycled widget knows that a note's entrance
    // has already been played.
    options.entrances = m_entrances;
    options.selectionMode = state.selectionMode;
    options.selected = state.selected;
    options.navigator = m_navigator;
    // The selection's toggle while selecting; else the detail panel when docked, or the note's page.
    options.onTap = state.onTap ? state.onTap : [self, id = item.note->id()] {
        if (self)
            self->tapNote(id);
    };
    // Outside selection mode a long press starts it with this note; inside it a long press does nothing.
    options.onLongPress = state.onLongPress ? state.onLongPress : [] {};
    // The casts are unchecked and hold because makeRow created the widget with the same flag.
    if (draggable)
        static_cast<DraggableNoteRow*>(row)->bind(*item.note, std::move(options));
    else
        static_cast<NoteListItem*>(row)->bind(*item.note, std::move(options));
}

void NotesScreen::tapNote(const QString& noteId) {
    // Selection is checked again at the tap, so a row still carrying the plain handler toggles the
    // note instead of opening it.
    if (m_container.read(isSelectingProvider(kNotesListKey))) {
        m_container.read(listSelectionsProvider.notifier()).toggleSelection(kNotesListKey, noteId);
        return;
    }
    // A docked panel takes the note in place; otherwise its page is pushed, and without a
    // navigator the tap does nothing.
    if (isDetailPanelDocked(m_container))
        DetailPanel::openNote(m_container, noteId);
    else if (m_navigator)
        m_navigator->push(notePath(noteId));
}

void NotesScreen::dropOnZone(const QString& zoneKey, const Note& note) {
    // The zone is found by key because its index may have changed since the widget was bound. If
    // the key leads to no row or to one of another kind, the drop is dropped.
    const NotesScreenRow* zone = m_model->itemAt(m_model->indexOfKey(zoneKey));
    if (!zone || zone->kind != NotesScreenRowKind::zone)
        return;
    // These are the sorted lists on display, the same order the zone indexes count in. noteReorder
    // gets that very section too, so target and list agree.
    const QList<Note>& section = zone->section == NotesScreenSection::pinned ? m_pinned : m_others;
    const std::optional<qsizetype> target = noteDropTarget(section, note.id(), zone->zoneIndex);
    if (!target)
        return;
    // The note as the section shows it (the dragged copy may be older).
    const auto at =
        std::find_if(section.cbegin(), section.cend(), [&note](const Note& n) { return n.id() == note.id(); });
    // The iterator can be dereferenced without a check: noteDropTarget gave a target only because
    // this section holds the note's id.
    detach(runNotesReorder(notesScreenMutations(m_container), *at, *target, section), kNotesScreenTag);
}

void NotesScreen::saveAsFilter() {
    const std::shared_ptr<FilterEditorHooks> hooks = m_container.read(filterEditorHooksProvider);
    if (!hooks || !hooks->showEditor)
        return;
    // Copied before the editor opens, so a tab change meanwhile does not alter the draft.
    const NoteFilter filter = m_container.read(noteFilterProvider);
    const PinnedFilter draft = notesFilterDraft(filter, m_container.read(noteClockProvider)->nowUtc());
    detach(runNotesSaveAsFilter(QPointer<NotesScreen>(this), &m_container, hooks, draft), kNotesScreenTag);
}

void NotesScreen::openFilters() {
    const std::shared_ptr<FilterEditorHooks> hooks = m_container.read(filterEditorHooksProvider);
    if (!hooks || !hooks->showEditor)
        return;
    detach(runNotesFilters(QPointer<NotesScreen>(this), &m_container, hooks), kNotesScreenTag);
}

// Several providers can change from one cause: new notes may alter the pinned and the unpinned
// list as well, giving three calls here. The first sets the flag and the timer, the others return,
// and one rebuild follows.
void NotesScreen::scheduleRebuild() {
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // With the screen as context object, Qt discards the timer call if the screen is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuild();
    });
}

// Rebuilds without waiting for the event loop. This clears the pending flag, so a timer already
// set finds nothing left to do.
void NotesScreen::rebuildNow() {
    rebuild();
}

void NotesScreen::showLoading() {
    m_stack->showLoading([] {
        return new LoadingPlaceholder(
            QStringLiteral("Notes"), [](int) -> QWidget* { return new NoteRowSkeleton; }, loadingRows);
    });
}

void NotesScreen::showError(std::exception_ptr error) {
    ProviderContainer* container = &m_container;
    // Retrying only invalidates the provider; the watch on it then brings the loading state and
    // the result to the screen. The container is captured, not the screen.
    const auto retry = [container] { container->invalidate(notesProvider); };
    m_stack->showError(error, retry);
}

QWidget* NotesScreen::makeEmptyState() {
    auto* empty = new EmptyState(notesEmptyStateContent(m_filter));
    empty->setObjectName(QStringLiteral("notesEmptyState"));
    // Remembered so that rebuild can change the text in place while the same empty row stays in
    // the list.
    m_empty = empty;
    return empty;
}

// Adds a section's notes and, when draggable, a zone before the first note and after each one. The
// notes A and B become zone 0, A, zone 1, B, zone 2; an empty section adds nothing.
void NotesScreen::appendSection(QVector<NotesScreenRow>& rows, NotesScreenSection section, const QList<Note>& notes,
                                int offset, bool draggable) {
    const auto zone = [&section](const QString& after, int index) {
        NotesScreenRow z;
        z.kind = NotesScreenRowKind::zone;
        // A zone is keyed by the note above it, not by its index, so it keeps its identity when
        // rows above come or go. The section is part of the key because the first zone of both
        // sections has no note above it.
        z.key =
            (section == NotesScreenSection::pinned ? QStringLiteral("zone:pinned:") : QStringLiteral("zone:other:")) +
            after;
        z.section = section;
        z.zoneIndex = index;
        return z;
    };
    if (draggable && !notes.isEmpty())
        rows.append(zone(QString(), 0));
    for (int i = 0; i < notes.size(); ++i) {
        const Note& n = notes[i];
        NotesScreenRow row;
        row.kind = draggable ? NotesScreenRowKind::draggableNote : NotesScreenRowKind::note;
        // The note's own id, shared rather than copied into a new text: ids never hold the ':' of the other keys.
        row.key = n.id();
        row.note = n;
        row.section = section;
        // With 2 pinned notes, the first of the others gets position 2.
        row.position = offset + i;
        rows.append(std::move(row));
        if (draggable)
            rows.append(zone(n.id(), i + 1));
    }
}

// Works in a fixed order: settle the error and loading bodies, refresh the sorted lists, describe
// the page as rows, then hand them to the model. It reads everything anew, so it may run at any
// time after construction.
void NotesScreen::rebuild() {
    // Cleared first, so that a change arriving during the rebuild schedules another one.
    m_rebuildPending = false;
    const auto& state = m_container.read(notesProvider);
    // An error counts only once loading has stopped, so a retry does not keep showing the old
    // error.
    if (state.hasError() && !state.isLoading()) {
        showError(state.error());
        return;
    }
    // Covers the first load and a retry after it failed, as long as no list is held.
    if (!state.hasValue()) {
        showLoading();
        return;
    }
    // Kept as a member because makeEmptyState reads it later, when the list creates the row.
    m_filter = m_container.read(noteFilterProvider);
    const NoteSortOption sort = m_container.read(noteSortProvider(kNotesListKey));
    const QList<Note>& pinned = m_container.read(filteredPinnedNotesProvider);
    const QList<Note>& others = m_container.read(filteredUnpinnedNotesProvider);
    // A rebuild for another reason (the selection, the filter's tabs) finds the same lists: nothing to sort again.
    const bool sameLists = m_sortedBy && pinned.isSharedWith(m_pinnedSource) && others.isSharedWith(m_othersSource);
    if (!sameLists) {
        // The ids follow the providers' order, not the sorted one, so a change of sort alone
        // leaves the scaffold untouched.
        QStringList ids = notesIdsOf(pinned, others);
        if (ids != m_scaffold->allIds())
            m_scaffold->setAllIds(std::move(ids));
    }
    // Sorting is repeated for new lists or a new option only; a selection change reuses the sorted
    // copies.
    if (!sameLists || m_sortedBy != sort) {
        m_pinned = sortNotes(pinned, sort);
        m_others = sortNotes(others, sort);
        // These copies share their data with the providers' lists, which is what isSharedWith
        // compares. Holding them also keeps that memory in use, so a different list cannot turn up
        // at the same address and pass for the old one.
        m_pinnedSource = pinned;
        m_othersSource = others;
        m_sortedBy = sort;
    }
    const qsizetype count = m_pinned.size() + m_others.size();
    const bool draggable = dragAllowed();
    QPointer<NotesScreen> self(this);

    QVector<NotesScreenRow> rows;
    rows.reserve(6 + (draggable ? 2 : 1) * count + 2);
    NotesScreenRow header;
    header.kind = NotesScreenRowKind::header;
    header.key = QStringLiteral("page:header");
    // A fresh look on each rebuild is cheap: sameContent compares the contents, so an unchanged
    // header is not bound again.
    header.look = std::make_shared<const NotesScreenRowLook>(
        NotesScreenRowLook{.count = count,
                           .saveAsFilter = notesScreenOffersSaveAsFilter(m_filter, canShowFilterEditor(m_container)),
                           .sort = sort});
    rows.append(std::move(header));
    // Slot rows bring their own factory, as installDelegates registers no delegate for their kind.
    // The fixed keys identify the tabs, daily card and add button from one rebuild to the next.
    const auto slot = [&rows](const QString& key, std::function<QWidget*()> make) {
        NotesScreenRow s;
        s.kind = NotesScreenRowKind::slot;
        s.key = QStringLiteral("slot:") + key;
        s.look = std::make_shared<const NotesScreenRowLook>(NotesScreenRowLook{.make = std::move(make)});
        rows.append(std::move(s));
    };
    // The factories run later, so they capture these and the guarded pointer instead of the bare
    // screen.
    ProviderContainer& container = m_container;
    RouteNavigator* navigator = m_navigator;
    slot(QStringLiteral("tabs"), [self, &container]() -> QWidget* {
        return new NoteFilterTabs(container, [self] {
            if (self)
                self->openFilters();
        });
    });
    slot(QStringLiteral("daily"),
         [&container, navigator]() -> QWidget* { return new ListSlotFrame(new DailyNoteCard(container, navigator)); });
    slot(QStringLiteral("add"),
         [&container, navigator]() -> QWidget* { return new AddNoteButton(container, navigator); });

    if (count > 0) {
        if (!m_pinned.isEmpty()) {
            NotesScreenRow h;
            h.kind = NotesScreenRowKind::sectionHeader;
            h.key = QStringLiteral("header:pinned");
            h.look = std::make_shared<const NotesScreenRowLook>(
                NotesScreenRowLook{.title = QStringLiteral("Pinned"), .icon = kPinnedHeaderGlyph});
            rows.append(std::move(h));
            appendSection(rows, NotesScreenSection::pinned, m_pinned, 0, draggable);
        }
        if (!m_others.isEmpty()) {
            // The unpinned notes get a heading only to set them apart from pinned ones above;
            // alone they follow the add button directly.
            if (!m_pinned.isEmpty()) {
                NotesScreenRow h;
                h.kind = NotesScreenRowKind::sectionHeader;
                h.key = QStringLiteral("header:notes");
                h.look =
                    std::make_shared<const NotesScreenRowLook>(NotesScreenRowLook{.title = QStringLiteral("Notes")});
                rows.append(std::move(h));
            }
            // The offset continues the positions after the pinned notes.
            appendSection(rows, NotesScreenSection::other, m_others, int(m_pinned.size()), draggable);
        }
    } else {
        NotesScreenRow fill;
        fill.kind = NotesScreenRowKind::fill;
        fill.key = QStringLiteral("page:empty");
        fill.height = 240;
        fill.look = std::make_shared<const NotesScreenRowLook>(
            NotesScreenRowLook{.make = [self]() -> QWidget* { return self ? self->makeEmptyState() : nullptr; }});
        rows.append(std::move(fill));
        // Going from one empty tab to another keeps the row's key, so the widget may stay; its
        // text is therefore updated here, for instance from "No notes yet" to "No notes in Inbox".
        if (m_empty)
            m_empty->setContent(notesEmptyStateContent(m_filter));
    }
    NotesScreenRow spacer;
    spacer.kind = NotesScreenRowKind::spacer;
    spacer.key = QStringLiteral("page:end");
    spacer.height = bottomSpace;
    rows.append(std::move(spacer));

    // The rows are in place before the list is shown, so leaving the loading or error body does
    // not reveal outdated content.
    m_model->setItems(std::move(rows));
    if (m_stack->state() != BodyState::data)
        m_stack->showData();
}

} // namespace korvella
