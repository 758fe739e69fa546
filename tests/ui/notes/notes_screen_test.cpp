#include "features/notes/draggable_note_row.h"
#include "features/notes/note_filter_tabs.h"
#include "features/notes/note_list_item.h"
#include "features/notes/notes_screen.h"
#include "features/notes/sort_notes_menu.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/hooks/filter_editor_hooks.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/selection/selection_scaffold.h"
#include "shared/utils/list_selection.h"
#include "support/qt_printers.h"
#include "ui/notes/note_view_rig.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;
using test::makeNote;

// The id goes through Latin-1 and the title through UTF-8, so only the title may hold characters
// outside Latin-1. Fields left out of `patch` keep what makeNote gives them.
Note screenNote(const char* id, const char* title, Note::Patch patch = {}) {
    Note n = makeNote(QString::fromLatin1(id), QString::fromUtf8(title));
    return n.copyWith(std::move(patch));
}

// Home (a1, #6B9DAE) with Work (p1, no colour) and Garden (p2, #8CA381); Studio (a2, #C4A484) with Print (p3).
QList<AreaWithProjects> screenAreas() {
    Json home = test::areaTreeJson("a1", "Home", Json::array());
    home["color"] = "#6B9DAE";
    // The colour is an explicit JSON null, so the tab for Work has to fall back to the colour of
    // its area.
    Json work = test::projectNodeJson("p1", "Work", "a1");
    work["color"] = nullptr;
    Json garden = test::projectNodeJson("p2", "Garden", "a1");
    garden["color"] = "#8CA381";
    // The projects go in after their colours are set because the array takes copies; a later
    // change to `work` or `garden` would not reach the tree.
    home["projects"] = Json::array({work, garden});
    Json studio = test::areaTreeJson("a2", "Studio", Json::array({test::projectNodeJson("p3", "Print", "a2")}));
    studio["color"] = "#C4A484";
    return {AreaWithProjects::fromJson(home), AreaWithProjects::fromJson(studio)};
}

// Search text and criteria stay at their defaults, so comparing a whole filter with the result
// also proves that a tab left no search text behind.
NoteFilter filterOfType(NoteFilterType type, std::optional<QString> id = std::nullopt,
                        std::optional<QString> name = std::nullopt) {
    NoteFilter f;
    f.type = type;
    f.id = std::move(id);
    f.name = std::move(name);
    return f;
}

// A saved-filter editor that answers what the test set and remembers what it was opened on.
struct FakeFilterEditor {
    // One entry per opening, in order. An empty entry means that the editor was opened without a
    // draft.
    QList<std::optional<PinnedFilter>> opened;
    // Left empty, it stands for an editor that was dismissed without saving.
    std::optional<PinnedFilter> answer;
    // Criteria applied without saving a filter. The hook that hands them out empties this field.
    std::optional<FilterCriteria> applied;
};

// The editor pointer and the draft are parameters, so the coroutine frame holds its own copies and
// does not depend on the lambda that started it. Nothing is awaited, so the answer is ready as
// soon as the coroutine has run.
QCoro::Task<std::optional<PinnedFilter>> answerAsFakeEditor(FakeFilterEditor* editor,
                                                            std::optional<PinnedFilter> draft) {
    editor->opened << draft;
    co_return editor->answer;
}

// Two calls with the same title give equal criteria, which lets the tests compare a stored filter
// with a freshly built one.
FilterCriteria criteriaNaming(const char* title) {
    FilterCriteria::Fields f;
    f.entityTypes = {QStringLiteral("note")};
    f.titleContains = QString::fromLatin1(title);
    return FilterCriteria(std::move(f));
}

// Adds the screen and ways to look into it. start() has to come first in a test, since the other
// helpers reach into the container it creates; the helpers that read rows, tabs or texts also need
// open(), because they go through `screen`.
class NotesScreens : public test::NoteViewTest {
protected:
    // The screen is deleted while the container it reads still exists; the base class members that
    // own the window and the container are destroyed only after this. A test that deletes the
    // screen itself must set the pointer to null, or it would be deleted twice.
    void TearDown() override {
        delete screen;
        test::NoteViewTest::TearDown();
    }
    // Overwrites `screen` without deleting an earlier one, so a test that opens the screen
    // repeatedly deletes the old one first.
    NotesScreen* open() {
        screen = new NotesScreen(container(), &navigator, window.get());
        screen->setGeometry(window->rect());
        screen->show();
        settle();
        return screen;
    }
    // Fills the editor hook with `editor` (the tabs and the header then offer it).
    void offerEditor(FakeFilterEditor& editor) {
        // The hooks keep only the address of `editor`, so the test's object must still exist
        // whenever one of them is called.
        FilterEditorHooks hooks;
        hooks.showEditor = [fake = &editor](ProviderContainer&, QWidget*, std::optional<PinnedFilter> draft) {
            return answerAsFakeEditor(fake, std::move(draft));
        };
        hooks.takeAppliedCriteria = [fake = &editor](ProviderContainer&) {
            // Copied out before the reset, so a second call gets nothing. The test of the Filters
            // tab relies on this to see that the criteria were really taken.
            std::optional<FilterCriteria> taken = fake->applied;
            fake->applied.reset();
            return taken;
        };
        // Gives the custom tab a predictable label: criteria naming "plan" become "Title has
        // plan".
        hooks.describeCriteria = [](const FilterCriteria& c) {
            return QStringLiteral("Title has ") + c.titleContains().value_or(QString());
        };
        *container().read(filterEditorHooksProvider) = std::move(hooks);
    }
    // Replaces the whole filter, its search text included, rather than merging into the current
    // one.
    void setFilter(const NoteFilter& filter) {
        container().read(noteFilterProvider.notifier()).setState(filter);
        settle();
    }
    // Stores the sort under the key "notes", the same key the sort menu test reads back. It needs
    // only the container, so it may run before open().
    void setSort(NoteSortOption option) {
        setNoteSortOption(container(), QStringLiteral("notes"), option);
        settle();
    }
    // The rows' keys, a note row's as "note:<id>".
    static QString shownKey(const NotesScreenRow& row) {
        // Plain and draggable note rows get the same prefix, so an expected list reads the same
        // whether or not dragging is on. A note with id "a" becomes "note:a", while a header keeps
        // its own key, such as "header:notes".
        const bool noteRow = row.kind == NotesScreenRowKind::note || row.kind == NotesScreenRowKind::draggableNote;
        return noteRow ? QStringLiteral("note:") + row.key : row.key;
    }
    // Takes the rows from the model, not from widgets, so rows scrolled out of view are included.
    QStringList keys() const {
        QStringList out;
        for (const NotesScreenRow& row : screen->model()->items())
            out << shownKey(row);
        return out;
    }
    // The keys of the note, header and zone rows only.
    QStringList listKeys() const {
        QStringList out;
        for (const NotesScreenRow& row : screen->model()->items())
            if (row.kind == NotesScreenRowKind::note || row.kind == NotesScreenRowKind::draggableNote ||
                row.kind == NotesScreenRowKind::sectionHeader || row.kind == NotesScreenRowKind::zone)
                out << shownKey(row);
        return out;
    }
    // The widget of the row `key` names ("note:<id>" for a note row).
    QWidget* rowWidget(QString key) {
        // The model knows note rows by their bare id, so the prefix that shownKey() adds is cut
        // off again: "note:a" is looked up as "a".
        if (key.startsWith(QLatin1String("note:")))
            key = key.mid(5);
        const int row = screen->model()->indexOfKey(key);
        if (row < 0)
            return nullptr;
        // The list makes widgets only for rows on screen. Without scrolling there and settling, a
        // row far down would have no widget to return.
        screen->list()->ensureVisible(row);
        settle();
        return screen->list()->widgetForRow(row);
    }
    // Unwraps the row: the selection item holds either the note row itself or, when dragging is
    // allowed, a drag wrapper around it. Gives null when the key has no row or the row is not a
    // note. The row may be recycled after a change to the list, so fetch it again then.
    NoteListItem* noteRow(const char* id) {
        auto* selectable = qobject_cast<SelectableListItem*>(rowWidget(QStringLiteral("note:") + QLatin1String(id)));
        if (!selectable)
            return nullptr;
        if (auto* draggable = qobject_cast<DraggableNoteRow*>(selectable->row()))
            return draggable->row();
        return qobject_cast<NoteListItem*>(selectable->row());
    }
    NoteFilterTabs* tabs() const { return screen->findChild<NoteFilterTabs*>(); }
    // Found by object name. Null is a meaningful result here: it shows that the header does not
    // offer the button.
    IconButton* saveAsFilterButton() const {
        return screen->findChild<IconButton*>(QStringLiteral("saveAsFilterButton"));
    }
    QString subtitle() const {
        auto* label = screen->findChild<QLabel*>(QStringLiteral("pageSubtitle"));
        return label ? label->text() : QString();
    }
    // The body of each reorder request as compact JSON, in the order sent, for example
    // ["b","c","d","a"]. The number of entries is the number of requests, so an empty list proves
    // that nothing was posted. The data is dereferenced unchecked, so a reorder request has to
    // carry a body.
    QStringList reorderPosts() {
        QStringList out;
        for (const HttpRequest& w : rig->server.writes)
            if (w.pathPart() == QLatin1String("/notes/reorder"))
                out << QString::fromStdString((*w.data)["note_ids"].dump());
        return out;
    }

    NotesScreen* screen = nullptr;
};

// ---- What the screen shows for its filter ----------------------------------------------------------------

TEST(NotesScreenTexts, TheCountAndTheEmptyStateOfEachFilter) {
    // One is the only count here with the singular, and 10000 shows that no thousands separator is
    // put in.
    const struct {
        qsizetype count;
        const char* subtitle;
    } counts[] = {{0, "0 notes"}, {1, "1 note"}, {2, "2 notes"}, {10000, "10000 notes"}};
    for (const auto& c : counts)
        EXPECT_EQ(notesCountSubtitle(c.count), QString::fromLatin1(c.subtitle)) << c.count;

    // A place filter with a name uses it in the title; without one the title falls back to "this
    // area" or "this project". Only the unfiltered list has a second line.
    const struct {
        NoteFilter filter;
        const char* title;
        std::optional<QString> subtitle;
    } empties[] = {
        {filterOfType(NoteFilterType::all), "No notes yet", QStringLiteral("Create a note to get started")},
        {filterOfType(NoteFilterType::inbox), "No notes in Inbox", std::nullopt},
        {filterOfType(NoteFilterType::area, QStringLiteral("a1"), QStringLiteral("Home")), "No notes in Home",
         std::nullopt},
        {filterOfType(NoteFilterType::area, QStringLiteral("a1")), "No notes in this area", std::nullopt},
        {filterOfType(NoteFilterType::project, QStringLiteral("p1"), QStringLiteral("Work")), "No notes in Work",
         std::nullopt},
        {filterOfType(NoteFilterType::project, QStringLiteral("p1")), "No notes in this project", std::nullopt},
        {filterOfType(NoteFilterType::custom), "No notes match this filter", std::nullopt},
    };
    for (const auto& e : empties) {
        const EmptyState::Content content = notesEmptyStateContent(e.filter);
        EXPECT_EQ(content.title, QString::fromLatin1(e.title));
        EXPECT_EQ(content.subtitle, e.subtitle) << e.title;
    }
}

// Two conditions must hold together: the filter is a place or custom, and an editor exists. The
// second column is therefore false throughout.
TEST(NotesScreenTexts, SaveAsFilterIsOfferedNeitherOnAllNorOnTheInboxNorWithoutTheEditor) {
    const struct {
        NoteFilterType type;
        bool withEditor;
        bool withoutEditor;
    } cases[] = {
        {NoteFilterType::all, false, false},   {NoteFilterType::inbox, false, false},
        {NoteFilterType::area, true, false},   {NoteFilterType::project, true, false},
        {NoteFilterType::custom, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notesScreenOffersSaveAsFilter(filterOfType(c.type), true), c.withEditor) << int(c.type);
        EXPECT_EQ(notesScreenOffersSaveAsFilter(filterOfType(c.type), false), c.withoutEditor) << int(c.type);
    }
}

TEST(NotesScreenTexts, SaveAsFilterCriteriaNameNotesAndTheTabsPlace) {
    // A custom filter that has criteria must hand back exactly these, whereas one without falls
    // through to the plain note criteria, as the table's last case shows.
    const FilterCriteria own = criteriaNaming("plan");
    NoteFilter custom = filterOfType(NoteFilterType::custom);
    custom.criteria = own;
    const struct {
        const char* what;
        NoteFilter filter;
        QStringList areaIds;
        QStringList projectIds;
    } cases[] = {
        {"all", filterOfType(NoteFilterType::all), {}, {}},
        {"inbox", filterOfType(NoteFilterType::inbox), {}, {}},
        {"area", filterOfType(NoteFilterType::area, QStringLiteral("a1")), {QStringLiteral("a1")}, {}},
        {"area without id", filterOfType(NoteFilterType::area), {}, {}},
        {"project", filterOfType(NoteFilterType::project, QStringLiteral("p1")), {}, {QStringLiteral("p1")}},
        {"custom without criteria", filterOfType(NoteFilterType::custom), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The type and the completion status are the same for the cases in this table; only the
        // place lists differ, and an area filter without an id leaves them empty.
        const FilterCriteria criteria = notesFilterCriteria(c.filter);
        EXPECT_EQ(criteria.entityTypes(), QStringList{QStringLiteral("note")});
        EXPECT_EQ(criteria.completionStatus(), CompletionStatus::active);
        EXPECT_TRUE(criteria.tagIds().isEmpty());
        EXPECT_TRUE(criteria.priorities().isEmpty());
        EXPECT_EQ(criteria.areaIds(), c.areaIds);
        EXPECT_EQ(criteria.projectIds(), c.projectIds);
    }
    EXPECT_EQ(notesFilterCriteria(custom), own);

    // The time is passed in rather than read from a clock, so both timestamps of the draft can be
    // compared exactly.
    const DateTime now = DateTime::utc(2026, 3, 9, 12);
    const PinnedFilter draft = notesFilterDraft(filterOfType(NoteFilterType::area, QStringLiteral("a1")), now);
    EXPECT_TRUE(draft.id().isEmpty());
    EXPECT_TRUE(draft.name().isEmpty());
    EXPECT_FALSE(draft.isDefault());
    EXPECT_EQ(draft.sortOrder(), 0);
    EXPECT_EQ(draft.createdAt(), now);
    EXPECT_EQ(draft.updatedAt(), now);
}

// Zones are the gaps between notes: zone 0 lies above the first and zone 4 below the last of four.
// Taking the note out moves everything below it up by one, so a zone beneath the old place gives
// the zone number minus one, and a zone above it gives the number itself. "a" on zone 4 lands at 3
// and "c" on zone 1 lands at 1. The two zones that touch the note would leave it where it is, so
// they give no target.
TEST(NotesScreenTexts, ADropLandsAtTheZoneAboveOrBelowItsOldPlace) {
    const QList<Note> four = {makeNote(QStringLiteral("a")), makeNote(QStringLiteral("b")),
                              makeNote(QStringLiteral("c")), makeNote(QStringLiteral("d"))};
    const struct {
        const char* note;
        int zone;
        std::optional<qsizetype> target;
    } cases[] = {
        {"a", 4, 3},
        {"a", 0, std::nullopt},
        {"a", 1, std::nullopt},
        {"a", 2, 1},
        {"d", 0, 0},
        {"d", 3, std::nullopt},
        {"d", 4, std::nullopt},
        {"c", 1, 1},
        {"x", 2, std::nullopt}, // not in this section
    };
    for (const auto& c : cases)
        EXPECT_EQ(noteDropTarget(four, QString::fromLatin1(c.note), c.zone), c.target) << c.note << " on " << c.zone;
}

// ---- The tabs --------------------------------------------------------------------------------------------

TEST(NoteFilterTabList, TabsForThePlacesThatHoldNotes) {
    NoteFilterTabsInput input;
    input.inboxCount = 2;
    input.areas = screenAreas();
    // Only Studio is counted as an area. Home is missing from the map and Print is present with
    // zero, so both ways of holding no notes are covered.
    input.areaCounts = {{QStringLiteral("a2"), 3}};
    input.projectCounts = {{QStringLiteral("p1"), 4}, {QStringLiteral("p2"), 1}, {QStringLiteral("p3"), 0}};
    const QList<NoteFilterTab> tabs = noteFilterTabs(input);
    // Each tab is flattened into one string, label, count, colour and weight, so that a single
    // comparison also checks the order. Work becomes "Work (4) #6B9DAE".
    QStringList seen;
    for (const NoteFilterTab& t : tabs)
        seen << t.label + (t.count ? QStringLiteral(" (%1)").arg(*t.count) : QString()) +
                    (t.color ? QStringLiteral(" ") + *t.color : QString()) +
                    (t.bold ? QStringLiteral(" bold") : QString());
    // Home has no tab of its own (no note filed in the area itself) while its projects have; Work takes Home's
    // colour; Print holds none.
    EXPECT_EQ(seen,
              (QStringList{"All", "Inbox (2)", "Work (4) #6B9DAE", "Garden (1) #8CA381", "Studio (3) #C4A484 bold"}));
    // No filter was set in the input, so the default one marks the first tab as selected.
    EXPECT_TRUE(tabs[0].selected);
    EXPECT_EQ(tabs[1].icon, char32_t(0xF126));
    for (const NoteFilterTab& t : tabs)
        ASSERT_TRUE(t.target && t.target->search.isEmpty()) << t.label.toStdString();
    // The order checked above gives the indexes: 2 is Work and 4 is Studio. The target carries the
    // name as well as the id, which is where the empty state gets its title from.
    EXPECT_EQ(tabs[2].target, filterOfType(NoteFilterType::project, QStringLiteral("p1"), QStringLiteral("Work")));
    EXPECT_EQ(tabs[4].target, filterOfType(NoteFilterType::area, QStringLiteral("a2"), QStringLiteral("Studio")));
}

// The custom tab takes its label from the first of these that exists: the summary of the criteria,
// the filter's name, the word "Custom". The Inbox tab needs at least one note, and the Filters tab
// depends on its flag alone.
TEST(NoteFilterTabList, TheInboxCustomAndFiltersTabsComeAndGo) {
    NoteFilter custom = filterOfType(NoteFilterType::custom, std::nullopt, QStringLiteral("Saved one"));
    const struct {
        const char* what;
        NoteFilter filter;
        qsizetype inbox;
        QString customLabel;
        bool showFilters;
        QStringList labels;
    } cases[] = {
        {"nothing in the Inbox", filterOfType(NoteFilterType::all), 0, {}, false, {"All"}},
        {"the editor exists", filterOfType(NoteFilterType::all), 1, {}, true, {"All", "Inbox", "Filters"}},
        {"custom with a summary",
         custom,
         0,
         QStringLiteral("Title has plan"),
         true,
         {"All", "Title has plan", "Filters"}},
        {"custom without a summary", custom, 0, {}, false, {"All", "Saved one"}},
        {"custom without anything", filterOfType(NoteFilterType::custom), 0, {}, false, {"All", "Custom"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NoteFilterTabsInput input;
        input.filter = c.filter;
        input.inboxCount = c.inbox;
        input.customLabel = c.customLabel;
        input.showFilters = c.showFilters;
        QStringList labels;
        for (const NoteFilterTab& t : noteFilterTabs(input))
            labels << t.label;
        EXPECT_EQ(labels, c.labels);
    }
}

// The project count alone is not enough for a tab, because projects are reached through the area
// tree. The one tab left is the one for all notes.
TEST(NoteFilterTabList, NoAreaOrProjectTabsWhileTheAreasAreMissing) {
    NoteFilterTabsInput input;
    input.projectCounts = {{QStringLiteral("p1"), 4}};
    EXPECT_EQ(noteFilterTabs(input).size(), 1);
}

TEST_F(NotesScreens, TabsWriteTheirFilterWithAnEmptySearch) {
    start({screenNote("a", "Inbox note"), screenNote("w", "Work note", {.projectId = QStringLiteral("p1")})},
          screenAreas());
    open();
    // Starts with a search text in place, otherwise the comparisons below could not tell a tab
    // that clears the search from one that ignores it.
    NoteFilter searching = filterOfType(NoteFilterType::all);
    searching.search = QStringLiteral("old text");
    setFilter(searching);
    ASSERT_TRUE(tabs());
    NoteFilterChip* work = tabs()->chip(NoteFilterTabKind::project, QStringLiteral("Work"));
    ASSERT_TRUE(work);
    work->tap();
    settle();
    EXPECT_EQ(container().read(noteFilterProvider),
              filterOfType(NoteFilterType::project, QStringLiteral("p1"), QStringLiteral("Work")));
    // Only one of the two notes is filed in p1, so the list itself must have followed the filter.
    EXPECT_EQ(screen->otherNotes().size(), 1);
    EXPECT_TRUE(tabs()->showsActiveDot());
    // The chip is looked up anew after each filter change instead of being kept, since the tabs
    // may have been built again.
    tabs()->chip(NoteFilterTabKind::inbox)->tap();
    settle();
    EXPECT_EQ(container().read(noteFilterProvider), filterOfType(NoteFilterType::inbox));
    tabs()->chip(NoteFilterTabKind::all)->tap();
    settle();
    EXPECT_EQ(container().read(noteFilterProvider), NoteFilter{});
    EXPECT_FALSE(tabs()->showsActiveDot());
}

TEST_F(NotesScreens, TheCustomTabClosesToAllAndItsLabelDoesNothing) {
    start({screenNote("a", "Plan")});
    FakeFilterEditor editor;
    offerEditor(editor);
    NoteFilter custom = filterOfType(NoteFilterType::custom);
    // The filter has no name, so the label checked below can only come from describeCriteria,
    // through the hook that offerEditor() installs.
    custom.criteria = criteriaNaming("plan");
    open();
    setFilter(custom);
    NoteFilterChip* chip = tabs()->chip(NoteFilterTabKind::custom);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), QStringLiteral("Title has plan"));
    EXPECT_TRUE(chip->tab().selected);
    // A tap on the label of the selected custom tab must leave the filter as it is, criteria
    // included; only its close button goes back to all notes.
    chip->tap();
    settle();
    EXPECT_EQ(container().read(noteFilterProvider), custom);
    tabs()->chip(NoteFilterTabKind::custom)->tapClose();
    settle();
    EXPECT_EQ(container().read(noteFilterProvider), NoteFilter{});
    EXPECT_FALSE(tabs()->chip(NoteFilterTabKind::custom));
}

TEST_F(NotesScreens, FiltersOpensTheEditorAndTakesItsAnswer) {
    start({screenNote("a", "Plan")});
    FakeFilterEditor editor;
    offerEditor(editor);
    open();
    ASSERT_TRUE(tabs()->chip(NoteFilterTabKind::filters));

    // Dismissed with nothing applied: the filter stays.
    tabs()->chip(NoteFilterTabKind::filters)->tap();
    settle();
    ASSERT_EQ(editor.opened.size(), 1);
    // The Filters tab opens the editor without a draft, in contrast to "Save as filter", which
    // passes one.
    EXPECT_FALSE(editor.opened.first());
    EXPECT_EQ(container().read(noteFilterProvider), NoteFilter{});

    // Dismissed after applying criteria: those, taken once.
    editor.applied = criteriaNaming("draft");
    // The editor still answers with nothing, so the new criteria can only come from
    // takeAppliedCriteria.
    tabs()->chip(NoteFilterTabKind::filters)->tap();
    settle();
    EXPECT_EQ(container().read(noteFilterProvider).type, NoteFilterType::custom);
    EXPECT_EQ(container().read(noteFilterProvider).criteria, criteriaNaming("draft"));
    EXPECT_FALSE(editor.applied);

    // A saved filter: its criteria.
    PinnedFilter::Fields saved;
    saved.id = QStringLiteral("f1");
    saved.name = QStringLiteral("Plans");
    saved.criteria = criteriaNaming("plan");
    // From here on the editor returns a saved filter. The applied criteria were used up in the
    // step before, so they cannot be the source of the result.
    editor.answer = PinnedFilter(saved);
    tabs()->chip(NoteFilterTabKind::filters)->tap();
    settle();
    EXPECT_EQ(container().read(noteFilterProvider).criteria, criteriaNaming("plan"));
    EXPECT_TRUE(container().read(noteFilterProvider).search.isEmpty());
}

// ---- The header ------------------------------------------------------------------------------------------

TEST_F(NotesScreens, WithNoNotesTheCountIsZeroAndTheEmptyStateInvitesANote) {
    start({});
    open();
    // An empty list counts as loaded data, not as a loading or error state, so the page keeps its
    // header and tabs around the empty state.
    EXPECT_EQ(screen->bodyState(), NotesScreen::BodyState::data);
    EXPECT_EQ(subtitle(), QStringLiteral("0 notes"));
    EXPECT_FALSE(saveAsFilterButton());
    auto* empty = screen->findChild<EmptyState*>(QStringLiteral("notesEmptyState"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->content().title, QStringLiteral("No notes yet"));
    EXPECT_EQ(empty->content().subtitle, QStringLiteral("Create a note to get started"));
    // Compares the full row list, because the fixed slots must stay although there is no note row.
    EXPECT_EQ(keys(), (QStringList{"page:header", "slot:tabs", "slot:daily", "slot:add", "page:empty", "page:end"}));
    // p9 is in no area tree, so the title must come from the name the filter carries. The same
    // `empty` pointer is read again, which means that the widget has to be updated in place.
    setFilter(filterOfType(NoteFilterType::project, QStringLiteral("p9"), QStringLiteral("Garden")));
    EXPECT_EQ(empty->content().title, QStringLiteral("No notes in Garden"));
    EXPECT_FALSE(empty->content().subtitle);
}

TEST_F(NotesScreens, SaveAsFilterShowsOnAPlaceTabAndOpensTheEditorOnItsCriteria) {
    start({screenNote("a", "Inbox note"), screenNote("h", "Home note", {.areaId = QStringLiteral("a1")})},
          screenAreas());
    FakeFilterEditor editor;
    offerEditor(editor);
    open();
    const struct {
        NoteFilter filter;
        bool shown;
    } cases[] = {
        {filterOfType(NoteFilterType::all), false},
        {filterOfType(NoteFilterType::inbox), false},
        {filterOfType(NoteFilterType::area, QStringLiteral("a1"), QStringLiteral("Home")), true},
    };
    // The order of the cases matters: the last one leaves the area filter set, and the steps after
    // the loop need its button and its criteria.
    for (const auto& c : cases) {
        setFilter(c.filter);
        EXPECT_EQ(saveAsFilterButton() != nullptr, c.shown) << int(c.filter.type);
    }
    EXPECT_EQ(saveAsFilterButton()->toolTip(), QStringLiteral("Save as filter"));
    screen->saveAsFilter();
    settle();
    ASSERT_EQ(editor.opened.size(), 1);
    ASSERT_TRUE(editor.opened.first());
    EXPECT_EQ(editor.opened.first()->criteria().areaIds(), QStringList{QStringLiteral("a1")});
    // The rig's clock is manual and does not move between saving and this check, so the times can
    // be equal to the tick.
    EXPECT_EQ(editor.opened.first()->createdAt(), rig->clock.nowUtc());
    // The fake editor gave no answer, and a dismissed draft must leave the user on the area tab.
    EXPECT_EQ(container().read(noteFilterProvider).type, NoteFilterType::area);
}

TEST_F(NotesScreens, TheSortMenuStoresTheChoiceAndSortsBothSections) {
    // Both sections are given in reverse alphabetical order, so a sort that skipped one of them
    // would show.
    start({screenNote("b", "Beta"), screenNote("a", "Alpha"), screenNote("pb", "Pinned beta", {.isPinned = true}),
           screenNote("pa", "Pinned alpha", {.isPinned = true})});
    open();
    auto* menu = screen->findChild<SortNotesMenu*>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->current(), NoteSortOption::dateModified);
    // The menu is tinted while a sort other than the manual one is set; the end of this test
    // checks the opposite for manual order.
    EXPECT_TRUE(menu->tinted());
    menu->open();
    settle();
    auto* list = topContent<SortNotesMenuList>();
    ASSERT_TRUE(list);
    // choose() reports whether it found the option, so a missing entry fails here and not later as
    // a wrong order.
    ASSERT_TRUE(list->choose(NoteSortOption::alphabetical));
    settle();
    EXPECT_EQ(container().read(noteSortProvider(QStringLiteral("notes"))), NoteSortOption::alphabetical);
    EXPECT_EQ(test::noteIdsOf(screen->pinnedNotes()), (QStringList{"pa", "pb"}));
    EXPECT_EQ(test::noteIdsOf(screen->otherNotes()), (QStringList{"a", "b"}));
    // Searched for again, because a header built anew would have replaced the first menu.
    EXPECT_EQ(screen->findChild<SortNotesMenu*>()->current(), NoteSortOption::alphabetical);
    setSort(NoteSortOption::manual);
    // The header may have been built again: the menu shown is the one that counts, not one waiting to be deleted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<SortNotesMenu*> menus = screen->findChildren<SortNotesMenu*>();
    ASSERT_FALSE(menus.isEmpty());
    for (SortNotesMenu* shown : menus)
        EXPECT_FALSE(shown->tinted());
}

TEST(SortNotesMenuEntries, EveryOptionInGroupsWithTheCurrentOneChecked) {
    QStringList lines;
    // An entry without an option is a separator and is written as "|". The star marks the current
    // option, so the comparison also proves that no other entry is marked.
    for (const SortNotesMenuEntry& e : sortNotesMenuEntries(NoteSortOption::alphabeticalDesc))
        lines << (e.option ? noteSortOptionName(*e.option) + (e.current ? QStringLiteral(" *") : QString())
                           : QStringLiteral("|"));
    EXPECT_EQ(lines, (QStringList{"manual", "|", "dateModified", "dateModifiedAsc", "|", "alphabetical",
                                  "alphabeticalDesc *", "|", "dateCreated", "dateCreatedAsc"}));
}

// ---- The sections and their rows -------------------------------------------------------------------------

TEST_F(NotesScreens, PinnedNotesComeFirstUnderTheirHeaderAndTheOthersUnderNotes) {
    start({screenNote("a", "First"), screenNote("p", "Pinned", {.isPinned = true}), screenNote("b", "Second")});
    open();
    EXPECT_EQ(subtitle(), QStringLiteral("3 notes"));
    EXPECT_EQ(listKeys(), (QStringList{"header:pinned", "note:p", "header:notes", "note:a", "note:b"}));
    // Without pinned notes the others have no header.
    container().read(notesProvider.notifier()).replaceNote(screenNote("p", "Pinned"));
    settle();
    // Unpinning also moves the note: "p" now stands between "a" and "b", as in the list given to
    // start().
    EXPECT_EQ(listKeys(), (QStringList{"note:a", "note:p", "note:b"}));
}

// The delay is 50 ms times the row's position among all notes, and pinned notes count too. "n0" is
// third and waits 100 ms, "n3" is sixth and waits 250 ms; "n4" would get 300 ms but is held at 250
// ms.
TEST_F(NotesScreens, EntryDelaysCountTheWholeListAndStopAt250Ms) {
    QList<Note> notes = {screenNote("p1", "Pinned one", {.isPinned = true}),
                         screenNote("p2", "Pinned two", {.isPinned = true})};
    const char* ids[] = {"n0", "n1", "n2", "n3", "n4"};
    for (const char* id : ids)
        notes << screenNote(id, id);
    start(notes);
    setSort(NoteSortOption::alphabetical);
    open();
    const struct {
        const char* id;
        std::chrono::milliseconds delay;
    } cases[] = {{"p1", 0ms}, {"p2", 50ms}, {"n0", 100ms}, {"n2", 200ms}, {"n3", 250ms}, {"n4", 250ms}};
    for (const auto& c : cases) {
        NoteListItem* row = noteRow(c.id);
        ASSERT_TRUE(row) << c.id;
        EXPECT_EQ(row->options().entryDelay, c.delay) << c.id;
        EXPECT_TRUE(row->options().searchQuery.isEmpty());
    }
}

TEST_F(NotesScreens, DragOnlyOnAllSortedByHandOutsideSelection) {
    start({screenNote("a", "A"), screenNote("b", "B")}, screenAreas());
    open();
    const struct {
        const char* what;
        NoteFilter filter;
        NoteSortOption sort;
        bool selecting;
        bool drag;
    } cases[] = {
        {"all by hand", filterOfType(NoteFilterType::all), NoteSortOption::manual, false, true},
        {"all by date", filterOfType(NoteFilterType::all), NoteSortOption::dateModified, false, false},
        {"inbox by hand", filterOfType(NoteFilterType::inbox), NoteSortOption::manual, false, false},
        {"all by hand, selecting", filterOfType(NoteFilterType::all), NoteSortOption::manual, true, false},
    };
    // The cases share one screen, so each sets the filter, sort and selection afresh instead of
    // relying on what the case before left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setFilter(c.filter);
        setSort(c.sort);
        auto& selections = container().read(listSelectionsProvider.notifier());
        if (c.selecting)
            selections.startSelection(QStringLiteral("notes"), QStringLiteral("note"), QStringLiteral("a"));
        else
            selections.clearSelection(QStringLiteral("notes"));
        settle();
        EXPECT_EQ(screen->dragAllowed(), c.drag);
        // The zone above the first note is enough to tell whether drop zones exist, as its key has
        // no note id and does not depend on the order.
        EXPECT_EQ(listKeys().contains(QStringLiteral("zone:other:")), c.drag);
        // Uses rowWidget() and not noteRow(), because noteRow() would strip the very wrapper this
        // check looks for.
        auto* selectable = qobject_cast<SelectableListItem*>(rowWidget(QStringLiteral("note:a")));
        ASSERT_TRUE(selectable);
        EXPECT_EQ(qobject_cast<DraggableNoteRow*>(selectable->row()) != nullptr, c.drag);
    }
}

TEST_F(NotesScreens, AFirstNoteDroppedOnTheLastZoneBecomesTheLast) {
    start({screenNote("a", "A", {.sortOrder = 0}), screenNote("b", "B", {.sortOrder = 1000}),
           screenNote("c", "C", {.sortOrder = 2000}), screenNote("d", "D", {.sortOrder = 3000})});
    setSort(NoteSortOption::manual);
    open();
    // One zone lies above the first note and one below each note, named after the note it follows.
    // Four notes therefore give five zones.
    EXPECT_EQ(listKeys(), (QStringList{"zone:other:", "note:a", "zone:other:a", "note:b", "zone:other:b", "note:c",
                                       "zone:other:c", "note:d", "zone:other:d"}));
    // A copy taken before any drop. The drops below pass this note itself, as a drag would deliver
    // it.
    const Note a = *rig->shownNote("a");
    // The zones just above and just below the note change nothing.
    screen->dropOnZone(QStringLiteral("zone:other:"), a);
    screen->dropOnZone(QStringLiteral("zone:other:a"), a);
    settle();
    EXPECT_TRUE(reorderPosts().isEmpty());
    screen->dropOnZone(QStringLiteral("zone:other:d"), a);
    settle();
    // One request with the ids of the whole section in their new order. "a" goes from index 0 to
    // zone 4, which is index 3 once it has been taken out.
    EXPECT_EQ(reorderPosts(), QStringList{R"(["b","c","d","a"])"});
    EXPECT_EQ(test::noteIdsOf(screen->otherNotes()), (QStringList{"b", "c", "d", "a"}));
}

TEST_F(NotesScreens, APinnedNoteNeverLandsAmongTheOthers) {
    start({screenNote("p", "Pinned", {.isPinned = true}), screenNote("a", "A", {.sortOrder = 0}),
           screenNote("b", "B", {.sortOrder = 1000})});
    setSort(NoteSortOption::manual);
    open();
    EXPECT_EQ(listKeys(), (QStringList{"header:pinned", "zone:pinned:", "note:p", "zone:pinned:p", "header:notes",
                                       "zone:other:", "note:a", "zone:other:a", "note:b", "zone:other:b"}));
    // Tries both directions across the border, pinned into the others and the other way round.
    // Either one must be ignored without a request, since a drop changes the order within a
    // section and not the pinned flag.
    screen->dropOnZone(QStringLiteral("zone:other:"), *rig->shownNote("p"));
    screen->dropOnZone(QStringLiteral("zone:pinned:"), *rig->shownNote("b"));
    settle();
    EXPECT_TRUE(reorderPosts().isEmpty());
    EXPECT_EQ(test::noteIdsOf(screen->pinnedNotes()), QStringList{"p"});
}

TEST_F(NotesScreens, ATapOpensTheNoteThePanelOrTogglesTheSelection) {
    start({screenNote("a", "A"), screenNote("b", "B")});
    open();
    // What a tap does depends on state: with no docked panel it pushes a route, with a docked
    // panel it fills the panel, and during selection it toggles the note.
    noteRow("a")->open();
    EXPECT_EQ(navigator.went, QStringList{"push /notes/a"});

    container().read(detailPanelDockedProvider.notifier()).setState(true);
    settle();
    noteRow("b")->open();
    EXPECT_EQ(container().read(detailPanelContentProvider), DetailPanelContent::note(QStringLiteral("b")));
    // Still the one route from the first tap, so the panel took the place of the navigation and
    // did not come on top of it.
    EXPECT_EQ(navigator.went.size(), 1);

    noteRow("a")->longPress();
    settle();
    EXPECT_TRUE(container().read(isSelectingProvider(QStringLiteral("notes"))));
    // The panel is still docked here, so this also shows that selection comes before the panel.
    noteRow("b")->open();
    settle();
    EXPECT_TRUE(container().read(isItemSelectedProvider({QStringLiteral("notes"), QStringLiteral("b")})));
    EXPECT_EQ(screen->scaffold()->allIds(), (QStringList{"a", "b"}));
}

TEST_F(NotesScreens, TheSelectionListsPinnedIdsFirstInTheirOwnOrder) {
    start({screenNote("b", "B"), screenNote("p", "P", {.isPinned = true}), screenNote("a", "A")});
    setSort(NoteSortOption::alphabetical);
    open();
    // The list shows "a" before "b" under the alphabetical sort, but the ids keep the order in
    // which the notes were loaded within their section. Code that needs the visible order must not
    // take it from here.
    EXPECT_EQ(screen->scaffold()->allIds(), (QStringList{"p", "b", "a"}));
}

// ---- Loading, failure, a long list -----------------------------------------------------------------------

TEST_F(NotesScreens, LoadingShowsFiveNoteSkeletonsThenTheNotes) {
    start({screenNote("a", "A")}, {}, {}, {}, false);
    // Has to be set before open(): start() was told not to load, so the screen's first read sends
    // the request, and that request must find the lists held.
    rig->server.holdLists = true;
    open();
    ASSERT_EQ(screen->bodyState(), NotesScreen::BodyState::loading);
    auto* loading = qobject_cast<LoadingPlaceholder*>(screen->bodyWidget());
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->findChildren<NoteRowSkeleton*>().size(), NotesScreen::loadingRows);
    EXPECT_EQ(loading->accessibleName(), QStringLiteral("Loading Notes"));
    // Releases the held response, so the same request completes and the placeholder gives way to
    // the notes.
    rig->server.listsHeld.resolve();
    settle();
    EXPECT_EQ(screen->bodyState(), NotesScreen::BodyState::data);
    EXPECT_TRUE(listKeys().contains(QStringLiteral("note:a")));
}

TEST_F(NotesScreens, AFailedLoadShowsTheErrorWhoseRetryLoadsAgain) {
    start({screenNote("a", "A")});
    // The first load in start() has to succeed, so failure is switched on only afterwards.
    // Invalidating the provider makes the screen load again and meet the failure.
    rig->server.failLists = true;
    container().invalidate(notesProvider);
    open();
    settle();
    ASSERT_EQ(screen->bodyState(), NotesScreen::BodyState::error);
    auto* error = qobject_cast<ErrorStateView*>(screen->bodyWidget());
    ASSERT_TRUE(error);
    // Switched off before the click, since the retry sends its request at once and would otherwise
    // fail again.
    rig->server.failLists = false;
    auto* retry = error->findChild<QWidget*>(QStringLiteral("retry"));
    // A mouse click needs a visible button, so visibility is checked here to make a hidden one
    // fail clearly.
    ASSERT_TRUE(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->bodyState(), NotesScreen::BodyState::data);
    EXPECT_TRUE(listKeys().contains(QStringLiteral("note:a")));
}

// A note taken out and brought back by Undo takes its full height again, whichever recycled row shows it: its
// preview (the second line) and its meta line lie inside the row, in a list sorted by hand (drag wrappers) and not.
TEST_F(NotesScreens, ANoteBackFromUndoTakesItsFullHeight) {
    const QString preview = QStringLiteral("The second line, which shows under the title");
    // Charlie has no content and so a lower row than the others. A recycled row that kept its
    // height would show up as a mismatch. The cases use only notes with a preview, which the check
    // of the second line depends on.
    const QList<Note> notes{screenNote("a", "Alpha", {.content = preview, .sortOrder = 0}),
                            screenNote("b", "Bravo", {.content = preview, .sortOrder = 1}),
                            screenNote("c", "Charlie", {.sortOrder = 2}),
                            screenNote("d", "Delta", {.content = preview, .sortOrder = 3})};
    const struct {
        const char* what;
        NoteSortOption sort;
        const char* id;
    } cases[] = {
        {"by hand, the second", NoteSortOption::manual, "b"},
        {"by hand, the last", NoteSortOption::manual, "d"},
        {"by name, the first", NoteSortOption::alphabetical, "a"},
        {"by name, the second", NoteSortOption::alphabetical, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(notes);
        setSort(c.sort);
        open();
        // Time moves only when the test advances it, so the entry animation has to be run to its
        // end before the height is measured.
        advance(1000);
        settle();
        NoteListItem* row = noteRow(c.id);
        ASSERT_TRUE(row);
        // The reference height, taken before the note is deleted. It is computed from the row's
        // current width, which stays the same because the window is not resized.
        const int full = row->heightForWidth(row->width());
        row->deleteNote();
        // Deleting asks first, so the note goes only when the dialog's "delete" choice is made.
        auto* dialog = topContent<ChoiceDialog>();
        ASSERT_TRUE(dialog);
        dialog->choose(QStringLiteral("delete"));
        settle();
        advance(400);
        settle();
        ASSERT_EQ(rig->shownIds().size(), 3);
        ASSERT_TRUE(toast());
        // Runs the toast's action directly, the way its Undo button would, while the toast is
        // still the current one.
        toast()->action().callback()();
        settle();
        advance(1000);
        settle();
        // The old pointer may belong to a widget that is gone or now shows another note, so the
        // row is fetched again before it is measured.
        row = noteRow(c.id);
        ASSERT_TRUE(row);
        // The outer widget the list lays out, with the selection item and perhaps the drag wrapper
        // between it and the note row. Both are measured, as a row of the right height could still
        // be cut off by a list row that stayed too low.
        QWidget* listRow = screen->list()->widgetForRow(screen->model()->indexOfKey(QString::fromLatin1(c.id)));
        ASSERT_TRUE(listRow);
        EXPECT_EQ(row->height(), full);
        EXPECT_EQ(listRow->height(), full) << "the list gives the row its full height";
        ASSERT_TRUE(row->showsPreview());
        // Maps the preview into the row's own coordinates, because its position relative to its
        // direct parent would not show whether it sticks out of the row.
        const QRect second(row->previewView()->mapTo(row, QPoint(0, 0)), row->previewView()->size());
        EXPECT_TRUE(row->rect().contains(second)) << second.bottom() << " in " << row->height();
        const QRect inList(row->mapTo(listRow, QPoint(0, 0)), row->size());
        EXPECT_TRUE(listRow->rect().contains(inList)) << inList.bottom() << " in " << listRow->height();
        // The next start() replaces the container before the window, so a screen left in the old
        // window would outlive the container it reads. The pointer is cleared because TearDown()
        // deletes it too.
        delete screen;
        screen = nullptr;
    }
}

TEST_F(NotesScreens, ALongListMakesWidgetsOnlyForTheRowsOnScreenAndAppliesChangesAsDiffs) {
    QList<Note> notes;
    // Ids are padded to four digits, so 1 becomes "n0001", the note edited below.
    for (int i = 0; i < 2000; ++i)
        notes << screenNote(QStringLiteral("n%1").arg(i, 4, 10, QLatin1Char('0')).toLatin1().constData(), "Note",
                            {.sortOrder = i});
    start(notes);
    setSort(NoteSortOption::manual);
    setSort(NoteSortOption::alphabetical);
    open();
    EXPECT_EQ(screen->otherNotes().size(), 2000);
    // The bound is loose on purpose of the check: far fewer widgets than the 2000 rows, without
    // fixing how many fit in the window.
    EXPECT_LT(screen->list()->rowWidgetCount(), 60);
    // The spies are made after open(), so the reset or inserts of the first fill are not counted.
    QSignalSpy resets(screen->model(), &VirtualListModel::modelReset);
    QSignalSpy removed(screen->model(), &VirtualListModel::rowsRemoved);
    QSignalSpy changed(screen->model(), &VirtualListModel::rowsChanged);
    // Only the content changes, while title and sort order stay, so the note keeps its place. The
    // model should then report one changed row, with nothing removed and no reset, which would
    // throw away the scroll position and the row widgets.
    container()
        .read(notesProvider.notifier())
        .replaceNote(rig->shownNote("n0001")->copyWith({.content = QStringLiteral("edited")}));
    settle();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace korvella
