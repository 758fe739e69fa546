// The notes of a project's Notes tab, of an area's screen and of the Inbox: the group's rows, drops and taps,
// the screens' find and multi-select over them, and the counts that follow the note writes.
#include "features/notes/draggable_note_row.h"
#include "features/notes/note_drop_zone.h"
#include "features/notes/note_list_item.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_providers.h"
#include "features/notes/sort_notes_menu.h"
#include "features/projects/add_note_row.h"
#include "features/projects/area_screen.h"
#include "features/projects/content_tab_bar.h"
#include "features/projects/note_group_list.h"
#include "features/projects/project_notes_view.h"
#include "features/projects/project_screen.h"
#include "features/tasks/inbox_screen.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/task_view_options.h"
#include "shared/components/drag/drag_payload.h"
#include "shared/components/find/in_screen_find.h"
#include "shared/components/find/in_screen_find_bar.h"
#include "shared/components/find/in_screen_find_host.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/selection/selection_scaffold.h"
#include "shared/components/tabs/content_tab_switch.h"
#include "shared/utils/list_selection.h"
#include "support/note_places_rig.h"
#include "support/qt_printers.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::placeNote;

// p1 stores "notes" as its default tab, so a screen opened on it starts on the Notes page without
// a tab click. p2 stores no default tab and gets no note from `gardenNotes()`, which makes it the
// empty project of these tests.
QList<Project> placesProjects() {
    Json garden = test::projectJson("p1", "Garden", "a1");
    garden["default_tab"] = "notes";
    return {Project::fromJson(garden), test::makeProject("p2", "Kitchen", "a1")};
}

// The project nodes carry the same ids as `placesProjects()`, so the tree and the project list
// agree. Area a2 has no projects.
QList<AreaWithProjects> placesTree(const char* defaultTab = "notes") {
    Json home = test::areaTreeJson(
        "a1", "Home",
        Json::array({test::projectNodeJson("p1", "Garden", "a1"), test::projectNodeJson("p2", "Kitchen", "a1")}));
    home["default_tab"] = defaultTab;
    Json empty = test::areaTreeJson("a2", "Empty");
    empty["default_tab"] = defaultTab;
    return {AreaWithProjects::fromJson(home), AreaWithProjects::fromJson(empty)};
}

// Three notes of p1: by sort order b, c, a; last changed a, c, b; by title apples (b), Beans (a), carrots (c).
QList<Note> gardenNotes() {
    // The last two arguments are the sort order and the offset of the last change, larger being
    // more recent. The three orders differ, so a result shows which sort was used. "apples" before
    // "Beans" also needs a compare that ignores case: by character code the capital B would come
    // first.
    return {placeNote("a", "Beans", "p1", std::nullopt, 3, 2000), placeNote("b", "apples", "p1", std::nullopt, 1, 0),
            placeNote("c", "carrots", "p1", std::nullopt, 2, 1000)};
}

// "#" the header, "~" a drop zone, a note's id for its draggable row, "·" + id for its plain row (selecting).
QString describeNoteRows(const QVector<ListRowGroup::Row>& rows) {
    // Turns the rows into one line that a test case can spell out. A key such as "note:c" is cut
    // after its first colon, which leaves the id "c".
    QStringList out;
    for (const ListRowGroup::Row& row : rows) {
        switch (row.kind) {
        case NoteGroupList::header:
            out << QStringLiteral("#");
            break;
        case NoteGroupList::zone:
            out << QStringLiteral("~");
            break;
        case NoteGroupList::note:
            out << QStringLiteral("·") + row.key.section(QLatin1Char(':'), 1);
            break;
        // The draggable note row lands here, as the one note kind without a case of its own. Any
        // new row kind would also be printed by its bare key until it gets a case.
        default:
            out << row.key.section(QLatin1Char(':'), 1);
        }
    }
    return out.join(QLatin1Char(' '));
}

// Builds the find state by hand, so a group can be tested without a screen or a find bar. The
// matches come from the group's own `findItems`, so `current` counts through them in the order the
// group reports.
FindMarks placesFindMarks(const NoteGroupList& group, const QString& query, int current = 0) {
    return FindMarks(InScreenFindState{.isOpen = true, .query = query, .currentMatchIndex = current},
                     group.findItems(query));
}

// ---- the group's rows, as a table ---------------------------------------------------------------------------

struct NoteRowsCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    std::optional<NoteSortOption> sort; // none: the stored default
    bool selecting;
    // A null pointer means the group never gets find marks. A blank text does set marks, which is
    // how the table shows that blanks alone count as no find.
    const char* query; // nullptr: find closed
    const char* projectId;
    bool headerWhenEmpty;
    bool reorderable;
    // Written in the notation of `describeNoteRows`; an empty text means the group gives no rows
    // at all.
    const char* expected;
};

// Joins the notes fixture with gtest's parameter interface, so every row of the table runs with
// its own fixture.
class NoteGroupRows : public test::NotePlacesTest, public ::testing::WithParamInterface<NoteRowsCase> {};

TEST_P(NoteGroupRows, FollowTheSortTheSelectionAndTheFind) {
    const NoteRowsCase& c = GetParam();
    start(gardenNotes(), placesProjects(), placesTree());
    // One key serves as the list key and the sort key, so the stored sort and the selection below
    // both reach the group built from `spec`.
    const QString key = QStringLiteral("project_") + QString::fromLatin1(c.projectId);
    // The sort and the selection are stored before the group is built, so the group has to pick up
    // state that already exists and not only later changes.
    if (c.sort)
        setNoteSortOption(container(), key, *c.sort);
    if (c.selecting)
        container().read(listSelectionsProvider.notifier()).startSelection(key, QStringLiteral("note"), "b");
    settle();
    NoteGroupSpec spec;
    spec.listKey = key;
    spec.title = QStringLiteral("Notes");
    spec.sortKey = key;
    spec.headerWhenEmpty = c.headerWhenEmpty;
    spec.reorderable = c.reorderable;
    NoteGroupList group(container(), projectNotesProvider(QString::fromLatin1(c.projectId)), spec, window.get());
    // The marks can only be made once the group exists, because its `findItems` supplies the
    // matches.
    if (c.query)
        group.setFindMarks(placesFindMarks(group, QString::fromUtf8(c.query)));
    EXPECT_EQ(describeNoteRows(group.rows()), QString::fromUtf8(c.expected));
    // Find steps through the notes as drawn.
    QStringList drawn;
    for (const ListRowGroup::Row& row : group.rows())
        if (row.kind == NoteGroupList::note || row.kind == NoteGroupList::draggableNote)
            drawn << row.key.section(QLatin1Char(':'), 1);
    // An empty query still lists every note in `itemIds`. Comparing these with the drawn rows
    // catches a find that steps in another order than the screen shows.
    EXPECT_EQ(group.findItems(QString()).itemIds, drawn);
}

// With zones, n notes give n + 1 of them: "# ~ b ~ c ~ a ~" is the header, the zone above the
// first note, then one zone after each of the three. While a find is open all notes stay drawn and
// just the zone above the first remains. The closing lambda names each test after its case instead
// of its index.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteGroupRows,
    ::testing::Values(
        NoteRowsCase{"LastChangedFirstByDefault", std::nullopt, false, nullptr, "p1", true, true, "# a c b"},
        NoteRowsCase{"ByTitle", NoteSortOption::alphabetical, false, nullptr, "p1", true, true, "# b a c"},
        NoteRowsCase{"ManualGivesZoneAboveAndAfterEach", NoteSortOption::manual, false, nullptr, "p1", true, true,
                     "# ~ b ~ c ~ a ~"},
        NoteRowsCase{"SelectingPlainRowsNoZones", NoteSortOption::manual, true, nullptr, "p1", true, true,
                     "# ·b ·c ·a"},
        NoteRowsCase{"FindKeepsOnlyTheTopZone", NoteSortOption::manual, false, "an", "p1", true, true, "# ~ b c a"},
        NoteRowsCase{"ABlankQueryIsNoFind", NoteSortOption::manual, false, "  ", "p1", true, true, "# ~ b ~ c ~ a ~"},
        NoteRowsCase{"NotReorderableHasNoZones", NoteSortOption::manual, false, nullptr, "p1", true, false, "# b c a"},
        NoteRowsCase{"EmptyKeepsItsHeader", NoteSortOption::manual, false, nullptr, "p2", true, true, "#"},
        NoteRowsCase{"EmptyTakesNoRoom", std::nullopt, false, nullptr, "p2", false, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the drop rule ------------------------------------------------------------------------------------------

TEST(NoteDropTargetRule, MovesByTheSlotAndIgnoresItsOwnSlotsAndForeignNotes) {
    // Slots count the gaps between notes: slot 0 is above a, slot 4 below d. The answer is an
    // index in the list without the dragged note, so a move down loses one: b sits at index 1, and
    // slot 3 becomes target 2, giving a, c, b, d. A move up keeps its number: c on slot 1 gets
    // target 1.
    const QList<Note> notes{test::makeNote("a"), test::makeNote("b"), test::makeNote("c"), test::makeNote("d")};
    struct Case {
        const char* note;
        int slot;
        std::optional<qsizetype> target;
    };
    // A note at index i stays where it is on slots i and i + 1, so c at index 2 answers nothing
    // for 2 and 3. Slot 9 is clamped to 4 first and then loses one for the removed note, which
    // gives 3.
    const Case cases[] = {
        {"a", 4, 3},            // the first to the last slot: the end
        {"a", 0, std::nullopt}, // the slot above itself
        {"a", 1, std::nullopt}, // the slot below itself
        {"c", 2, std::nullopt},
        {"c", 3, std::nullopt},
        {"d", 0, 0},
        {"b", 3, 2},
        {"c", 1, 1},
        {"a", 9, 3},            // past the end: clamped
        {"x", 1, std::nullopt}, // not in the group
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteDropTarget(test::makeNote(QString::fromLatin1(c.note)), c.slot, notes), c.target)
            << c.note << " on " << c.slot;
    EXPECT_EQ(noteDropTarget(test::makeNote("a"), 0, {}), std::nullopt) << "an empty group takes nothing";
}

// ---- a project's Notes tab ----------------------------------------------------------------------------------

class ProjectNotesTab : public test::NotePlacesTest {
protected:
    // The view's second key is "project_" plus the id. The tests store sorts and read selections
    // under that same key, so the two have to be spelled alike. Call this before the helpers
    // below, which all read `view`.
    ProjectNotesView* open(const char* projectId = "p1") {
        view = show(new ProjectNotesView(container(), QString::fromLatin1(projectId),
                                         QStringLiteral("project_") + QString::fromLatin1(projectId)));
        view->setNavigator(&navigator);
        return view;
    }
    // Gives null for a key that the model does not hold, so callers assert on the result before
    // they use it.
    QWidget* rowOf(const QString& key) {
        const int row = view->model()->indexOfKey(key);
        return row < 0 ? nullptr : view->list()->widgetForRow(row);
    }
    // Bound to p1's header key; a test on another project looks its header up by its own key.
    CollapsibleSectionHeader* header() {
        return dynamic_cast<CollapsibleSectionHeader*>(rowOf(QStringLiteral("noteHeader:project_p1")));
    }
    // No id means the zone above the first note, an id the zone right below that note. The widget
    // is looked up on each call instead of being kept, because sorting, dropping and selecting
    // change the rows.
    NoteDropZone* zoneAfter(std::optional<QString> id) {
        return qobject_cast<NoteDropZone*>(rowOf(view->group()->zoneKey(id)));
    }
    QStringList rowKeys() {
        QStringList keys;
        for (const TaskListItem& item : view->model()->items())
            keys << item.key;
        return keys;
    }
    // Null until `open()` has run; gtest builds a new fixture for each test, so nothing carries
    // over.
    ProjectNotesView* view = nullptr;
};

TEST_F(ProjectNotesTab, WithoutNotesShowsTheHeaderAloneAndTheAddNoteRow) {
    start({}, placesProjects(), placesTree());
    open("p2");
    // The list ends with a gap row after the add row, so both are part of the expected keys even
    // without notes.
    EXPECT_EQ(rowKeys(), (QStringList{"noteHeader:project_p2", "addNote", "gap:end"}));
    auto* head = dynamic_cast<CollapsibleSectionHeader*>(rowOf(QStringLiteral("noteHeader:project_p2")));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->fields().title, QStringLiteral("Notes"));
    EXPECT_EQ(head->fields().count, std::nullopt) << "no count without notes";
    EXPECT_EQ(head->fields().trailing, nullptr) << "no sort menu without notes";
    EXPECT_TRUE(view->findItems(QStringLiteral("x")).itemIds.isEmpty());
}

TEST_F(ProjectNotesTab, TheHeaderCountsTheNotesAndItsMenuStoresTheSortOfTheScreenKey) {
    start(gardenNotes(), placesProjects(), placesTree());
    open();
    ASSERT_TRUE(header());
    EXPECT_EQ(header()->fields().count, 3);
    // The sort menu travels in the header's `trailing` field, which the test without notes expects
    // to be null.
    auto* menu = qobject_cast<SortNotesMenu*>(header()->fields().trailing);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->current(), NoteSortOption::dateModified);
    menu->open();
    settle();
    // The opened list is searched from the window down, not from the menu, so the test does not
    // depend on where the popup is attached.
    auto* list = window->findChild<SortNotesMenuList*>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->choose(NoteSortOption::alphabetical));
    settle();
    EXPECT_EQ(container().read(noteSortProvider(QStringLiteral("project_p1"))), NoteSortOption::alphabetical);
    // By title: apples (b), Beans (a), carrots (c).
    EXPECT_EQ(view->findItems(QString()).itemIds, (QStringList{"b", "a", "c"}));
    // Fetches the menu from the header again instead of using `menu`, so the check holds whether
    // the header keeps its widget or gets a new one after the sort.
    EXPECT_EQ(qobject_cast<SortNotesMenu*>(header()->fields().trailing)->current(), NoteSortOption::alphabetical);
}

TEST_F(ProjectNotesTab, ADropReordersThroughTheSlotRuleAndPostsTheIds) {
    start(gardenNotes(), placesProjects(), placesTree());
    // Zones exist only under the manual sort, so without this line `zoneAfter` would find nothing
    // to drop on.
    setNoteSortOption(container(), QStringLiteral("project_p1"), NoteSortOption::manual);
    open();
    ASSERT_EQ(view->findItems(QString()).itemIds, (QStringList{"b", "c", "a"}));
    // Counted after the setup, so that only the drops below can change the number.
    const qsizetype writes = rig->server.writes.size();
    // Its own slots change nothing.
    for (const std::optional<QString>& after : {std::optional<QString>(), std::optional<QString>("b")}) {
        // b is first at index 0, so the zone above it is slot 0 and the zone below it slot 1. Both
        // mean "stay here" and must not post a reorder.
        NoteDropZone* own = zoneAfter(after);
        ASSERT_TRUE(own);
        // Fires the zone's drop directly with the note as it is shown now; no mouse drag is
        // simulated.
        own->dropped(DragPayload::of(*shownNote("b")), QPoint());
        settle();
    }
    EXPECT_EQ(rig->server.writes.size(), writes);
    // A note of another project is not taken.
    ASSERT_TRUE(zoneAfter(std::nullopt));
    // z is not among the group's notes, so the slot rule has no index to move from and nothing is
    // posted.
    zoneAfter(std::nullopt)->dropped(DragPayload::of(placeNote("z", "Elsewhere", "p2", std::nullopt)), QPoint());
    settle();
    EXPECT_EQ(rig->server.writes.size(), writes);

    // The first dropped on the last slot goes to the end.
    ASSERT_TRUE(zoneAfter(QStringLiteral("a")));
    // The zone after a is slot 3. b leaves index 0, so the target is 3 - 1 = 2, the end of c, a,
    // b.
    zoneAfter(QStringLiteral("a"))->dropped(DragPayload::of(*shownNote("b")), QPoint());
    settle();
    EXPECT_EQ(lastReorder(), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(view->findItems(QString()).itemIds, (QStringList{"c", "a", "b"}));
    // b started with sort order 1. The new value shows that the shown note itself was renumbered,
    // not just drawn in another place.
    EXPECT_EQ(shownNote("b")->sortOrder(), 2000);
}

TEST_F(ProjectNotesTab, ARefusedReorderPutsTheOrderBackWithAnErrorToast) {
    start(gardenNotes(), placesProjects(), placesTree());
    setNoteSortOption(container(), QStringLiteral("project_p1"), NoteSortOption::manual);
    open();
    // Set after the view has opened, so the list is already in its stored order and the refused
    // write can only be the reorder.
    rig->server.outcome = test::NoteWriteOutcome::failure;
    ASSERT_TRUE(zoneAfter(std::nullopt));
    // a moves from index 2 to slot 0, a real move. A drop on its own slots would send no write,
    // and the order would stay the same without any rollback being tested.
    zoneAfter(std::nullopt)->dropped(DragPayload::of(*shownNote("a")), QPoint());
    settle();
    // The stored order b, c, a is back, so the view does not keep the order that the server
    // refused.
    EXPECT_EQ(view->findItems(QString()).itemIds, (QStringList{"b", "c", "a"}));
    EXPECT_TRUE(container().read(toastProvider).has_value());
}

TEST_F(ProjectNotesTab, ATapOpensTheDockedPanelElseTheNotesPage) {
    start(gardenNotes(), placesProjects(), placesTree());
    open();
    auto* row = qobject_cast<DraggableNoteRow*>(view->rowWidget(NoteGroupList::rowKey("c")));
    ASSERT_TRUE(row);
    dock(false);
    // `row()` is the note item inside the draggable wrapper; taps and long presses go to that
    // inner item.
    row->row()->open();
    EXPECT_EQ(navigator.went, (QStringList{"push /notes/c"}));
    // The same row widget is tapped again after docking, so the choice between panel and page has
    // to be made at the tap and not when the row is built.
    dock(true);
    row->row()->open();
    settle();
    EXPECT_EQ(container().read(detailPanelContentProvider), DetailPanelContent::note(QStringLiteral("c")));
    EXPECT_EQ(navigator.went.size(), 1) << "the docked panel, not the page";
}

TEST_F(ProjectNotesTab, ALongPressSelectsNotesWhoseRowsStopDraggingAndATapToggles) {
    start(gardenNotes(), placesProjects(), placesTree());
    setNoteSortOption(container(), QStringLiteral("project_p1"), NoteSortOption::manual);
    open();
    auto* row = qobject_cast<DraggableNoteRow*>(view->rowWidget(NoteGroupList::rowKey("c")));
    ASSERT_TRUE(row);
    // The long press starts the selection with c as its first member.
    row->row()->longPress();
    settle();
    // Kept as a reference and read only before the next tap changes the selection.
    const ListSelections& selections = container().read(listSelectionsProvider);
    ASSERT_TRUE(selections.contains(QStringLiteral("project_p1")));
    EXPECT_EQ(selections.value(QStringLiteral("project_p1")).itemKind, QStringLiteral("note"));
    // The sort is still manual, so it is the selection alone that takes the zones away.
    EXPECT_FALSE(view->group()->hasZones());
    // The rows change their widget type when selecting starts. This one is fetched after the
    // settle, and the earlier `row` pointer is no longer used.
    auto* plain = qobject_cast<NoteListItem*>(view->rowWidget(NoteGroupList::rowKey("a")));
    ASSERT_TRUE(plain) << "a plain row while selecting";
    EXPECT_TRUE(plain->options().selectionMode);
    // The same call that opened the note in the tap test now adds a to the selection. The empty
    // navigator below shows that it did not open the note as well.
    plain->open();
    settle();
    EXPECT_EQ(container().read(selectedIdsProvider(QStringLiteral("project_p1"))), (QStringList{"c", "a"}));
    EXPECT_TRUE(navigator.went.isEmpty());
}

TEST_F(ProjectNotesTab, TheAddNoteRowOpensQuickAddForANoteInTheProject) {
    QList<QuickAddPresets> opened;
    // The quick-add handler is replaced by one that records its presets, so no real quick add
    // opens. It captures the local `opened` by reference, so it may only run while this test body
    // does.
    start({}, placesProjects(), placesTree(), {},
          {quickAddHandlerProvider.overrideWithValue(
              QuickAddHandler([&opened](QWidget*, const QuickAddPresets& presets) { opened << presets; }))});
    open("p2");
    auto* add = qobject_cast<AddNoteRow*>(rowOf(QStringLiteral("addNote")));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->accessibleName(), QStringLiteral("Add note"));
    // A click and Enter on the focused row must do the same, which is why two equal entries are
    // expected.
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Return);
    // The presets are compared as a whole, so an additional field filled in by the row would fail
    // the test too.
    QuickAddPresets expected;
    expected.itemType = QuickAddItemType::note;
    expected.projectId = QStringLiteral("p2");
    EXPECT_EQ(opened, (QList<QuickAddPresets>{expected, expected}));
}

// ---- the project screen over its notes ----------------------------------------------------------------------

class ProjectScreenNotes : public test::NotePlacesTest {
protected:
    // The screen takes the focus itself here, and a second settle follows so that tests start from
    // a finished layout.
    ProjectScreen* open() {
        screen = show(new ProjectScreen(container(), &navigator, QStringLiteral("p1")));
        screen->setFocus();
        settle();
        return screen;
    }
    // Reads the label with its count, such as "Notes (3)", so the tests check what the user sees.
    QString notesTabLabel() { return screen->tabBar()->tabSwitch()->labelOf(ContentTab::notes); }
    ProjectScreen* screen = nullptr;
};

TEST_F(ProjectScreenNotes, FindMarksTheMatchingNotesAndCountsThem) {
    start(gardenNotes(), placesProjects(), placesTree(),
          {test::makeTask("t1").copyWith({.projectId = QStringLiteral("p1")})});
    open();
    // Nothing has switched tabs; the page is visible because of p1's stored default tab.
    ASSERT_TRUE(screen->notesPage()->isVisible());
    screen->find()->open();
    settle();
    QTest::keyClicks(screen->find()->bar()->field(), QStringLiteral("ca"));
    settle();
    // "carrots" by its title; a query matches a note's content too.
    EXPECT_EQ(container().read(inScreenFindProvider(QStringLiteral("project_p1"))).matchCount, 1);
    // The tint belongs to the selectable wrapper around the row, not to the row, hence the step up
    // to the parent.
    auto* wrapper =
        qobject_cast<SelectableListItem*>(screen->notesView()->rowWidget(NoteGroupList::rowKey("c"))->parentWidget());
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->tint(), findMarkTint(FindMark::current));
    auto* row = qobject_cast<DraggableNoteRow*>(screen->notesView()->rowWidget(NoteGroupList::rowKey("c")));
    // The row gets the query too, apart from the tint on its wrapper, so both have to be set and
    // both cleared again.
    EXPECT_EQ(row->row()->options().searchQuery, QStringLiteral("ca"));
    auto* other =
        qobject_cast<SelectableListItem*>(screen->notesView()->rowWidget(NoteGroupList::rowKey("a"))->parentWidget());
    EXPECT_EQ(other->tint(), std::nullopt);

    // `wrapper` and `row` are read again after the close, so the test relies on the rows being
    // updated in place and not rebuilt.
    screen->find()->close();
    settle();
    EXPECT_EQ(wrapper->tint(), std::nullopt);
    EXPECT_EQ(row->row()->options().searchQuery, QString());
}

TEST_F(ProjectScreenNotes, ANoteSelectionGetsTheNoteActionsOverTheNotes) {
    start(gardenNotes(), placesProjects(), placesTree(),
          {test::makeTask("t1").copyWith({.projectId = QStringLiteral("p1")}),
           test::makeTask("t2").copyWith({.projectId = QStringLiteral("p1")})});
    open();
    // Without a selection the scaffold offers the project's tasks, even though the Notes page is
    // the one showing.
    EXPECT_EQ(screen->scaffold()->allIds(), (QStringList{"t1", "t2"}));
    // Tasks and notes of a screen share the selection key "project_p1". The kind "note" is what
    // switches the bar's actions and the ids for selecting everything.
    container()
        .read(listSelectionsProvider.notifier())
        .startSelection(QStringLiteral("project_p1"), QStringLiteral("note"), QStringLiteral("a"));
    settle();
    ASSERT_TRUE(screen->scaffold()->bar());
    QStringList labels;
    // The action buttons are found by the prefix of their object name, and their tooltips are
    // compared in the order in which the bar holds them.
    for (QWidget* w : screen->scaffold()->bar()->findChildren<QWidget*>())
        if (w->objectName().startsWith(QLatin1String("bulkAction")))
            labels << w->toolTip();
    EXPECT_EQ(labels, (QStringList{"Toggle pin", "Move", "Archive", "Delete"}));
    // The notes as drawn under the default sort, the last changed first: a, c, b.
    EXPECT_EQ(screen->scaffold()->allIds(), (QStringList{"a", "c", "b"}));
    container().read(listSelectionsProvider.notifier()).clearSelection(QStringLiteral("project_p1"));
    settle();
    EXPECT_EQ(screen->scaffold()->allIds(), (QStringList{"t1", "t2"}));
}

TEST_F(ProjectScreenNotes, TheNotesCountFollowsCreateMoveArchiveAndADeleteWaitingForItsUndo) {
    start(gardenNotes(), placesProjects(), placesTree(),
          {test::makeTask("t1").copyWith({.projectId = QStringLiteral("p1")})});
    open();
    // The count runs 3, 4 after the create, 3 after the move, 2 after the archive, 1 while the
    // delete waits and 2 after its undo. Each step builds on the one before, so their order
    // matters.
    EXPECT_EQ(notesTabLabel(), QStringLiteral("Notes (3)"));
    CreateNoteRequest created({.title = QStringLiteral("Seeds"), .projectId = QStringLiteral("p1")});
    runSync(rig->mutations().createNote(created));
    settle();
    EXPECT_EQ(notesTabLabel(), QStringLiteral("Notes (4)"));
    // Moving a to the area takes it out of the project and adds it to the area's own count, so
    // both counts are checked.
    runSync(rig->mutations().moveToArea(*shownNote("a"), QStringLiteral("a1")));
    settle();
    EXPECT_EQ(notesTabLabel(), QStringLiteral("Notes (3)"));
    EXPECT_EQ(container().read(areaNoteCountsProvider).value(QStringLiteral("a1")), 1);
    runSync(rig->mutations().archiveNote(QStringLiteral("b")));
    settle();
    EXPECT_EQ(notesTabLabel(), QStringLiteral("Notes (2)"));
    // The note leaves the list and the count at once, while the delete can still be undone.
    ASSERT_TRUE(rig->mutations().deleteNoteWithUndo(QStringLiteral("c")));
    settle();
    EXPECT_EQ(notesTabLabel(), QStringLiteral("Notes (1)"));
    // Only the newly created note is left: a moved, b is archived and c waits for its undo.
    EXPECT_EQ(screen->notesView()->findItems(QString()).itemIds.size(), 1);
    EXPECT_TRUE(rig->mutations().undoDelete(QStringLiteral("c")));
    settle();
    EXPECT_EQ(notesTabLabel(), QStringLiteral("Notes (2)"));
}

// ---- an area's notes ----------------------------------------------------------------------------------------

class AreaScreenNotes : public test::NotePlacesTest {
protected:
    // The screen stores its state under "area_" plus the id, the key that the tests use for its
    // sort and its find.
    AreaScreen* open(const char* areaId = "a1") {
        screen = show(new AreaScreen(container(), &navigator, QString::fromLatin1(areaId)));
        settle();
        return screen;
    }
    // Keeps the rows of kind `external`, which is how the note group's rows sit in the screen's
    // task list model; task and project rows are skipped.
    QStringList noteRowKeys() {
        QStringList keys;
        for (const TaskListItem& item : screen->model()->items())
            if (item.kind == TaskListRowKind::external)
                keys << item.key;
        return keys;
    }
    AreaScreen* screen = nullptr;
};

TEST_F(AreaScreenNotes, AllNotesListsTheAreasNotesInTheirOwnOrderWithoutZones) {
    // n2 changed later but has the larger sort order, 5 against 1. Seeing it first therefore shows
    // that the last change decides and the sort order does not. The note filed in p1 must not
    // appear among the area's own.
    start({placeNote("n1", "Older", std::nullopt, "a1", 1, 0), placeNote("n2", "Newer", std::nullopt, "a1", 5, 1000),
           placeNote("elsewhere", "Project note", "p1", std::nullopt, 9)},
          placesProjects(), placesTree());
    // Even a manual task sort gives the area no reorder.
    setTaskSort(container(), QStringLiteral("area_a1"), TaskSortOption::manual);
    open();
    EXPECT_EQ(noteRowKeys(), (QStringList{"noteHeader:area_a1", "note:n2", "note:n1"}));
    const int at = screen->model()->indexOfKey(QStringLiteral("noteHeader:area_a1"));
    auto* head = dynamic_cast<CollapsibleSectionHeader*>(screen->list()->widgetForRow(at));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->fields().title, QStringLiteral("All Notes"));
    EXPECT_EQ(head->fields().count, 2);
    EXPECT_EQ(head->fields().trailing, nullptr) << "the area's notes keep their order: no sort menu";
    // `itemIds` lists both notes as drawn, `matchIds` only the hits: "new" is in "Newer" and not
    // in "Older".
    EXPECT_EQ(screen->collectAreaFindItems(QStringLiteral("new")),
              (FindItems{.itemIds = {"n2", "n1"}, .matchIds = {"n2"}}));
}

TEST_F(AreaScreenNotes, AnAreaWithProjectsButNoNotesShowsTheHeaderWithoutCount) {
    start({}, placesProjects(), placesTree());
    open();
    // The area keeps its header without any notes, unlike the Inbox, whose group disappears with
    // its last note.
    EXPECT_EQ(noteRowKeys(), (QStringList{"noteHeader:area_a1"}));
    const int at = screen->model()->indexOfKey(QStringLiteral("noteHeader:area_a1"));
    auto* head = dynamic_cast<CollapsibleSectionHeader*>(screen->list()->widgetForRow(at));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->fields().count, std::nullopt);
}

TEST_F(AreaScreenNotes, FindRevealsAndTintsTheCurrentNote) {
    start({placeNote("n1", "Plums", std::nullopt, "a1", 1), placeNote("n2", "Pears", std::nullopt, "a1", 2)},
          placesProjects(), placesTree());
    open();
    screen->find()->open();
    settle();
    QTest::keyClicks(screen->find()->bar()->field(), QStringLiteral("p"));
    settle();
    // A small p matches the capital in both titles, so case is ignored. Neither project's name
    // contains a p, so the count is that of the notes.
    EXPECT_EQ(container().read(inScreenFindProvider(QStringLiteral("area_a1"))).matchCount, 2);
    const int at = screen->model()->indexOfKey(QStringLiteral("note:n2"));
    auto* wrapper = qobject_cast<SelectableListItem*>(screen->list()->widgetForRow(at));
    ASSERT_TRUE(wrapper);
    // Compared with the tint of the current match, not just with "some tint", because the other
    // note matches as well.
    EXPECT_EQ(wrapper->tint(), findMarkTint(FindMark::current));
}

// ---- the Inbox's notes --------------------------------------------------------------------------------------

class InboxNotes : public test::NotePlacesTest {
protected:
    InboxScreen* open() {
        // The Inbox takes its notes through this hook, so it is set before the screen is built.
        container().read(listSlotHooksProvider)->inboxNotes = &makeInboxNoteGroup;
        screen = show(new InboxScreen(container(), &navigator));
        settle();
        return screen;
    }
    QStringList noteRowKeys() {
        QStringList keys;
        for (const TaskListItem& item : screen->model()->items())
            if (item.kind == TaskListRowKind::external)
                keys << item.key;
        return keys;
    }
    InboxScreen* screen = nullptr;
};

// `member` is the name of the JSON flag to switch on. A daily note also gets its date, so the two
// kinds differ in more than the flag.
Note inboxSpecialNote(const char* id, const char* member) {
    Json json = test::noteJson(QString::fromLatin1(id), QStringLiteral("Special"));
    json[member] = true;
    if (QLatin1String(member) == QLatin1String("is_daily_note"))
        json["daily_note_date"] = "2026-03-09";
    return Note::fromJson(json);
}

TEST_F(InboxNotes, ShowsTheInboxNotesOnlyNotDailyNotesOrTheScratchPad) {
    start({placeNote("i1", "Loose thought", std::nullopt, std::nullopt, 2),
           placeNote("i2", "Another", std::nullopt, std::nullopt, 1), inboxSpecialNote("d1", "is_daily_note"),
           inboxSpecialNote("s1", "is_scratch_pad"), placeNote("p", "Filed", "p1", std::nullopt)},
          placesProjects(), placesTree());
    open();
    EXPECT_EQ(noteRowKeys(), (QStringList{"noteHeader:inbox", "note:i1", "note:i2"}));
    // There are no tasks here, so the subtitle counts just the two Inbox notes and leaves out the
    // daily note, the scratch pad and the filed note.
    EXPECT_EQ(screen->header().subtitle, QStringLiteral("2 items"));

    // Sorted by hand: the zones come, and a drop reorders the Inbox's notes.
    setNoteSortOption(container(), inboxNotesSortKey(), NoteSortOption::manual);
    settle();
    EXPECT_EQ(noteRowKeys(), (QStringList{"noteHeader:inbox", "noteZone:inbox:", "note:i1", "noteZone:inbox:i1",
                                          "note:i2", "noteZone:inbox:i2"}));
}

TEST_F(InboxNotes, TakesNoRoomWithoutNotesAndANoteSelectionGetsTheNoteActions) {
    start({placeNote("i1", "Loose thought", std::nullopt, std::nullopt)}, placesProjects(), placesTree(),
          {test::makeTask("t1")});
    open();
    container()
        .read(listSelectionsProvider.notifier())
        .startSelection(QStringLiteral("inbox"), QStringLiteral("note"), QStringLiteral("i1"));
    settle();
    ASSERT_TRUE(screen->scaffold()->bar());
    // While notes are being selected the task t1 is left out of the ids; it comes back once the
    // selection is cleared.
    EXPECT_EQ(screen->scaffold()->allIds(), (QStringList{"i1"}));
    container().read(listSelectionsProvider.notifier()).clearSelection(QStringLiteral("inbox"));
    settle();
    EXPECT_EQ(screen->scaffold()->allIds(), (QStringList{"t1"}));

    // Filing the note in a project takes the last one out of the Inbox, and the header has to go
    // with it.
    runSync(rig->mutations().moveToProject(*shownNote("i1"), QStringLiteral("p1")));
    settle();
    EXPECT_TRUE(noteRowKeys().isEmpty()) << "no header without notes";
}

} // namespace
} // namespace korvella
