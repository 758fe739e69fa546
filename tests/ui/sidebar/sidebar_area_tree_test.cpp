/*
 * Drives the sidebar's tree of areas, projects and sub-projects as real widgets in a shown window,
 * with fake repositories, scripted dialogs and hand-driven timers behind it. Each fixture test
 * starts with make(), which builds the container, the window and the tree. Gestures then go in as
 * Qt events or drag sessions, and their results are read from the rows, from the providers and
 * from the requests the fakes recorded. settle() has to run between a gesture and a check of
 * anything that travels through the event loop or a provider flush.
 */
#include "app/shell/sidebar_areas_section.h"
#include "app/shell/sidebar_project_rows.h"
#include "app/shell/sidebar_row_actions.h"
#include "core/time/zone_provider.h"
#include "features/favorites/favorite_providers.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/projects/project_mutations.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_providers.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/overlay/toast_layer.h"
#include "shared/components/overlay/toast_view.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/sidebar/reorder_drop_slot.h"
#include "shared/components/sidebar/sidebar_add_button.h"
#include "shared/components/sidebar/sidebar_area_row.h"
#include "shared/components/sidebar/sidebar_project_trailing.h"
#include "support/favorite_fixtures.h"
#include "support/note_fixtures.h"
#include "support/project_fixtures.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "support/task_view_rig.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeAreaRepository;
using test::FakeProjectRepository;
using test::WriteOutcome;

// A sub-project names its parent and leaves the area empty, so it belongs to an area only through
// that parent: s1 reaches a1 by way of p1.
Json treeSub(const char* id, const char* name, const char* parent) {
    return test::projectJson(id, name, std::nullopt, parent);
}

// Work: p1 (with s1, s2), p2, p3; Home: p4; Empty: none.
QList<AreaWithProjects> treeFixture() {
    // This order is the starting point of the reorder, rollback and undo checks, which spell out
    // the ids again. Changing a row here means changing those lists and the slot counts too.
    return {
        test::makeAreaTree("a1", "Work",
                           {test::projectNodeJson("p1", "Launch", "a1",
                                                  {treeSub("s1", "Research", "p1"), treeSub("s2", "Build", "p1")}),
                            test::projectNodeJson("p2", "Hiring", "a1"), test::projectNodeJson("p3", "Budget", "a1")}),
        test::makeAreaTree("a2", "Home", {test::projectNodeJson("p4", "Garden", "a2")}),
        test::makeAreaTree("a3", "Empty")};
}

QList<Project> flatFixture() {
    // The same six projects as in treeFixture(), without the nesting. The two must be kept in
    // step, because make() loads both and the tests delete, edit and restore one record across
    // both lists.
    return {test::makeProject("p1", "Launch", "a1"),
            test::makeProject("s1", "Research", std::nullopt, "p1"),
            test::makeProject("s2", "Build", std::nullopt, "p1"),
            test::makeProject("p2", "Hiring", "a1"),
            test::makeProject("p3", "Budget", "a1"),
            test::makeProject("p4", "Garden", "a2")};
}

Task treeTask(const char* id, std::optional<const char*> projectId, std::optional<const char*> areaId) {
    // The place is set through JSON so that both keys are always written, with an explicit null
    // for a missing one. Whatever place makeTask() gave the task is overwritten.
    Json json = test::makeTask(QString::fromLatin1(id)).toJson();
    json["project_id"] = projectId ? Json(*projectId) : Json(nullptr);
    json["area_id"] = areaId ? Json(*areaId) : Json(nullptr);
    return Task::fromJson(json);
}

// Scripted answers of the four dialogs, and what each was asked.
struct ScriptedDialogs {
    // An answer left at nullopt stands for a dialog that was dismissed. It stays set until a test
    // changes it, so opening the same dialog twice gives the same answer twice.
    std::optional<AreaDialogResult> area;
    std::optional<ProjectDialogResult> project;
    std::optional<EditProjectResult> editProject;
    // One line for each dialog opened, in order, such as "edit area a1 Work". make() does not
    // clear it.
    QStringList asked;

    // The hooks capture this, so the struct has to stay alive and in place as long as a container
    // holds them. The answers are read when a dialog is opened, not when the hooks are made, which
    // lets a test set them after make().
    SidebarRowDialogs hooks() {
        SidebarRowDialogs d;
        d.createArea = [this](QWidget*, SidebarRowDialogs::AreaDone done) {
            asked << QStringLiteral("create area");
            // Answering inside the call means no dialog widget appears: the flow goes on as if the
            // user had replied at once.
            done(area);
        };
        d.editArea = [this](QWidget*, const QString& id, const QString& name, const QString&, const QString&,
                            SidebarRowDialogs::AreaDone done) {
            asked << QStringLiteral("edit area ") + id + QStringLiteral(" ") + name;
            done(area);
        };
        d.createProject = [this](QWidget*, const QString& kind, const QString& parent,
                                 SidebarRowDialogs::ProjectDone done) {
            // The parent arrives as a name and not as an id, so the log reads "create project in
            // area Work".
            asked << QStringLiteral("create project in ") + kind + QStringLiteral(" ") + parent;
            done(project);
        };
        d.editProject = [this](QWidget*, const QString& id, const QString& name, const QString& color,
                               SidebarRowDialogs::EditProjectDone done) {
            asked << QStringLiteral("edit project ") + id + QStringLiteral(" ") + name + QStringLiteral(" ") + color;
            done(editProject);
        };
        return d;
    }
};

class SidebarTree : public ::testing::Test {
protected:
    // Can be called several times in one test, and the table-driven tests do so to give each case
    // fresh repositories and a fresh tree. The dialogs, the manual timers and the note server
    // belong to the fixture and keep their state from one call to the next.
    void make(QList<Task> active = {}) {
        window.reset(); // the old views go before their container
        // The navigator outlives the rebuilt window, so its record is emptied here. Otherwise a
        // later case would see the visits of an earlier one.
        navigator.went.clear();
        areas = std::make_shared<FakeAreaRepository>(treeFixture());
        projects = std::make_shared<FakeProjectRepository>(flatFixture());
        // s1 starts out as a favourite, so its menu offers the removal while the other rows offer
        // the adding.
        favorites = std::make_shared<test::FakeFavoriteRepository>(
            QList<Favorite>{test::makeFavorite(FavoriteType::project, QStringLiteral("s1"))});
        // The overrides take the repositories by their interface types. The fixture keeps the
        // fakes under their own types, which is how a test scripts an outcome or reads the
        // recorded writes.
        std::vector<ProviderOverride> more{
            favoriteRepositoryProvider.overrideWithValue(std::static_pointer_cast<FavoriteRepository>(favorites)),
            areaRepositoryProvider.overrideWithValue(std::static_pointer_cast<AreaRepository>(areas)),
            projectRepositoryProvider.overrideWithValue(std::static_pointer_cast<ProjectRepository>(projects)),
            projectTimersProvider.overrideWithValue(&projectTimers),
            sidebarRowDialogsProvider.overrideWithValue(dialogs.hooks()),
            noteRepositoryProvider.overrideWithValue(noteRepo.repository),
            noteTimersProvider.overrideWithValue(&noteTimers)};
        rig = std::make_unique<test::TaskViewRig>(std::move(active), QList<Task>{}, DateTime::utc(2026, 3, 9, 12),
                                                  std::move(more));
        // The callback ignores the values: the subscription is held so that the flat project list
        // has a listener for the whole test. Its first load is then awaited, so the list is filled
        // before any widget exists.
        projectsSub = container().listen(projectsProvider, [](const auto&) {});
        runSync(container().future(projectsProvider));
        window = std::make_unique<QWidget>();
        // The scope is put on the window before the tree is built beneath it, so it is already
        // there when the tree's widgets are constructed.
        setProviderScope(window.get(), container());
        // The window is the parent and therefore the owner. The body pointer is valid only until
        // the next make() resets the window.
        body = new SidebarAreasBody(container(), &navigator, window.get());
        // Drags and drops are aimed at the global centres of rows and slots, so the tree needs a
        // fixed size and a shown window before any position means something.
        body->setGeometry(0, 0, 300, 760);
        window->resize(300, 800);
        window->show();
        settle();
    }
    void settle() {
        // An event can change a provider, and the flush that follows can post new events to the
        // widgets, so one pass of each is not enough. Six rounds is a fixed number, not a wait
        // until nothing is left to do.
        for (int i = 0; i < 6; ++i) {
            QApplication::processEvents();
            container().flush();
        }
        // Widgets handed to deleteLater() are destroyed here, since processEvents() outside a
        // running event loop leaves them waiting. A row pointer taken before settle() may
        // therefore be dead after it, so fetch rows again through list() once the tree may have
        // changed.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ProviderContainer& container() { return rig->container; }
    SidebarAreaList* list() { return body->list(); }
    // Reads the provider, not the widgets. While the list is loading or has failed it comes out
    // empty, so a comparison fails instead of crashing.
    QStringList areaOrder() { return test::recordIds(container().read(areasWithProjectsProvider).valueOr({})); }
    // Without parentId this gives the area's top-level projects, with it the sub-projects of that
    // one project: treeOrder("a1", "p1") is s1, s2 at the start. An unknown area or parent gives
    // an empty list, the same as one that has no children.
    QStringList treeOrder(const char* areaId, const char* parentId = nullptr) {
        for (const AreaWithProjects& a : container().read(areasWithProjectsProvider).valueOr({})) {
            if (a.id() != QLatin1String(areaId))
                continue;
            if (!parentId)
                return test::recordIds(a.projects());
            for (const ProjectWithSubprojects& p : a.projects())
                if (p.id() == QLatin1String(parentId))
                    return test::recordIds(p.subprojects());
        }
        return {};
    }
    // Global coordinates, because that is what the drag session takes for moves and drops.
    static QPoint centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

    // Presses the row's drag handle and moves once (the row lifts itself), then drops on `slot`.
    // Hovers the row and lifts it by its handle: the drag that starts, if any.
    DragSession* liftRow(QWidget* row, QWidget* handle) {
        // The enter event is sent by hand because the handle lets the pointer through until its
        // row is hovered. Without it the press below would not reach the handle, which is what the
        // expectation after settle() guards.
        QEnterEvent enter(QPointF(100, 10), QPointF(100, 10), row->mapToGlobal(QPointF(100, 10)));
        QApplication::sendEvent(row, &enter);
        settle();
        EXPECT_FALSE(handle->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the handle takes the pointer";
        const QPoint at = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        // A move changes no button, hence NoButton, but it reports the left one as still held.
        // That is what makes it a drag and not a plain hover. One pixel is enough to lift the row.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(1, 1)), handle->mapToGlobal(QPointF(at + QPoint(1, 1))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        // Null when no drag began, so callers have to check it before use.
        return DragController::of(row)->active();
    }
    // The slot must really be a ReorderDropSlot, as the cast below is unchecked. The slot is
    // expected to light up even when the drop will change nothing, as for the slot next to the row
    // itself. A failed ASSERT here ends only this helper, and the calling test goes on.
    void dragRowTo(QWidget* row, QWidget* handle, QWidget* slot) {
        DragSession* drag = liftRow(row, handle);
        ASSERT_TRUE(drag);
        drag->moveTo(centre(slot));
        EXPECT_TRUE(static_cast<ReorderDropSlot*>(slot)->hovering());
        // The drop is given to the session directly; no mouse release is sent to the handle.
        drag->dropAt(centre(slot));
        settle();
    }
    Overlay* topOverlay() { return OverlayHost::of(window.get())->topOverlay(); }
    void rightClick(QWidget* row) {
        QTest::mousePress(row, Qt::RightButton, {}, QPoint(80, row->height() / 2));
        settle();
    }
    // Picks an entry by its value, such as "delete", and not by the label shown. The menu must
    // already be open on top.
    void chooseInMenu(const QString& value) {
        Overlay* menu = topOverlay();
        ASSERT_TRUE(menu);
        // The menu may be the overlay's content itself or sit somewhere inside it. findChild()
        // looks only at descendants, so the content is tried separately.
        auto* body = menu->content()->findChild<ContextMenu*>();
        if (!body)
            body = qobject_cast<ContextMenu*>(menu->content());
        ASSERT_TRUE(body);
        body->choose(value);
        settle();
    }
    // For the delete confirmation, which is a real ChoiceDialog in an overlay, unlike the four
    // dialogs that ScriptedDialogs answers.
    void answerDialog(const QString& value) {
        Overlay* dialog = topOverlay();
        ASSERT_TRUE(dialog);
        auto* choice = dialog->content()->findChild<ChoiceDialog*>();
        if (!choice)
            choice = qobject_cast<ChoiceDialog*>(dialog->content());
        ASSERT_TRUE(choice);
        choice->choose(value);
        settle();
    }
    // The toast as the provider holds it, whether or not a toast layer is attached to draw it.
    std::optional<Toast> toast() { return container().read(toastProvider); }

    // Members are destroyed from the bottom up: first the window with its widgets, then the
    // navigator it points to, the subscription, the rig with the container, and last the fakes and
    // timers that the container was given. A new member has to be placed so that everything using
    // it goes first.
    ScopedLocalZone zone{QByteArrayLiteral("UTC")};
    ManualTimers projectTimers;
    // The notes a test drags: the stand-in's, read by the real repository.
    test::NoteRepositoryRig noteRepo;
    // Built on noteRepo, so it has to be declared after it.
    test::NoteServerStandIn noteServer{noteRepo};
    ManualTimers noteTimers;
    ScriptedDialogs dialogs;
    std::shared_ptr<FakeAreaRepository> areas;
    std::shared_ptr<FakeProjectRepository> projects;
    std::shared_ptr<test::FakeFavoriteRepository> favorites;
    std::unique_ptr<test::TaskViewRig> rig;
    Subscription projectsSub;
    test::RecordingNavigator navigator;
    std::unique_ptr<QWidget> window;
    // Not owned: it is a child of the window.
    SidebarAreasBody* body = nullptr;
};

// An id without an entry counts as 0. In the second case p1 gives 3, p2 gives 0 and s1 gives 2,
// while s2 and p3 are absent, so the sum is 5.
TEST(SidebarAreaCount, SumsProjectsAndTheirDirectSubprojects) {
    const AreaWithProjects work = treeFixture()[0];
    const struct {
        QHash<QString, int> counts;
        int open;
    } cases[] = {
        {{}, 0},
        {{{"p1", 3}, {"p2", 0}, {"s1", 2}}, 5},
        {{{"p3", 1}, {"elsewhere", 9}}, 1}, // a project of no row of the area adds nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(sidebarAreaOpenCount(work, c.counts), c.open);
}

// The label is built from the name, the selection and the count in that order, joined by commas. A
// part that does not apply is left out, so a count of 0 is not read aloud.
TEST(SidebarProjectRowLabel, NamesSelectionAndTasks) {
    SidebarProjectRow::State state;
    state.project.name = QStringLiteral("Launch");
    const struct {
        bool selected;
        int count;
        const char* label;
    } cases[] = {{false, 0, "Launch"},
                 {true, 0, "Launch, Selected"},
                 {false, 1, "Launch, 1 tasks"},
                 {true, 12, "Launch, Selected, 12 tasks"}};
    for (const auto& c : cases) {
        state.selected = c.selected;
        state.openCount = c.count;
        EXPECT_EQ(SidebarProjectRow::accessibleLabel(state), QString::fromLatin1(c.label));
    }
}

TEST_F(SidebarTree, ShowsAreasWithProjectsAndSubprojectsBetweenSlots) {
    // t1 and t2 are in p1 and t3 is in its sub-project s1, so Work should show 3. t4 has no
    // project.
    make({treeTask("t1", "p1", "a1"), treeTask("t2", "p1", "a1"), treeTask("t3", "s1", std::nullopt),
          treeTask("t4", std::nullopt, "a1")});
    ASSERT_EQ(body->shows(), SidebarAreasBody::Shows::list);
    EXPECT_EQ(list()->areaNames(), (QStringList{"Work", "Home", "Empty"}));
    // Slots stand before, between and after the rows, so n rows have n + 1 slots: 3 areas give 4,
    // Work's 3 projects give 4, and p1's 2 sub-projects give 3. The empty area is the exception,
    // with none instead of one.
    EXPECT_EQ(list()->areaSlots().size(), 4);
    EXPECT_EQ(list()->projectSlots(QStringLiteral("a1")).size(), 4);
    EXPECT_EQ(list()->subprojectSlots(QStringLiteral("p1")).size(), 3);
    EXPECT_TRUE(list()->projectSlots(QStringLiteral("a3")).isEmpty()) << "an area without projects has no slots";
    EXPECT_FALSE(list()->areaRow(QStringLiteral("a3"))->showsChevron());
    EXPECT_TRUE(list()->areaRow(QStringLiteral("a1"))->showsChevron());
    // The task filed in the area itself is not counted.
    EXPECT_EQ(list()->areaRow(QStringLiteral("a1"))->state().openCount, 3);
    // A project's own row counts only the tasks filed directly in it. The task in s1 is added to
    // the area's sum but not to p1's.
    EXPECT_EQ(list()->projectRow(QStringLiteral("p1"))->state().openCount, 2);
    EXPECT_TRUE(list()->projectRow(QStringLiteral("p1"))->chevron());
    EXPECT_FALSE(list()->projectRow(QStringLiteral("p2"))->chevron());
    EXPECT_EQ(list()->projectRow(QStringLiteral("s1"))->leftInset(), 44);
    EXPECT_FALSE(list()->projectRow(QStringLiteral("p2"))->trailing()->showsCount()) << "no count for 0";

    // Collapsing a project hides its sub-projects; collapsing an area hides its projects.
    QWidget* chevron = list()->projectRow(QStringLiteral("p1"))->chevron();
    QTest::mouseClick(chevron, Qt::LeftButton, {}, chevron->rect().center());
    settle();
    // Collapsing takes the rows and their slots out of the list instead of hiding them, so the
    // lookup gives null.
    EXPECT_FALSE(list()->projectRow(QStringLiteral("s1")));
    EXPECT_TRUE(list()->subprojectSlots(QStringLiteral("p1")).isEmpty());
    // Looked up only now, after settle(), since the collapse above may have rebuilt the list.
    QWidget* areaChevron = list()->areaRow(QStringLiteral("a1"))->chevron();
    QTest::mouseClick(areaChevron, Qt::LeftButton, {}, areaChevron->rect().center());
    settle();
    EXPECT_FALSE(list()->projectRow(QStringLiteral("p2")));
    EXPECT_TRUE(list()->projectSlots(QStringLiteral("a1")).isEmpty());
    EXPECT_TRUE(navigator.went.isEmpty()) << "the chevrons do not navigate";
}

TEST_F(SidebarTree, TheSelectedRowFollowsTheExactLocation) {
    make();
    // The path must match as a whole: a trailing slash or a longer id, as in /projects/p2x,
    // selects nothing. A location outside the tree clears the selection.
    const struct {
        const char* location;
        const char* selected; // the one selected row, or none
    } cases[] = {{"/projects/p2", "p2"},     {"/projects/s1", "s1"}, {"/projects/p2/", nullptr},
                 {"/projects/p2x", nullptr}, {"/areas/a2", "a2"},    {"/tasks/today", nullptr}};
    for (const auto& c : cases) {
        // No settle() follows, so the selection has to be up to date when setLocation() returns.
        body->setLocation(QString::fromLatin1(c.location));
        // Every row is asked, not only the expected one, so a selection left over from the case
        // before fails the comparison as well.
        QStringList selected;
        for (const char* id : {"a1", "a2", "a3"})
            if (list()->areaRow(QString::fromLatin1(id))->state().selected)
                selected << QString::fromLatin1(id);
        for (const char* id : {"p1", "s1", "s2", "p2", "p3", "p4"})
            if (list()->projectRow(QString::fromLatin1(id))->state().selected)
                selected << QString::fromLatin1(id);
        EXPECT_EQ(selected, c.selected ? QStringList{QString::fromLatin1(c.selected)} : QStringList()) << c.location;
    }
    QTest::mouseClick(list()->projectRow(QStringLiteral("p4")), Qt::LeftButton, {}, QPoint(120, 15));
    // The click is the only entry, which also shows that none of the setLocation() calls above
    // navigated.
    EXPECT_EQ(navigator.went, QStringList{"/projects/p4"});
}

TEST_F(SidebarTree, RowsReorderInsideTheirOwnListAtEachLevel) {
    struct Case {
        const char* what;
        const char* kind; // "area", "project", "sub"
        const char* moved;
        // A slot is a gap counted while the moved row is still in its place. With a1, a2, a3, slot
        // 3 is the end. The gaps on both sides of a row leave it where it is: p2 has index 1, so
        // slots 1 and 2 change nothing.
        int slot;
        QStringList order; // of the level afterwards
        // Empty when the drop changes nothing: an unchanged order must not be sent. Otherwise it
        // is a single request with all the ids of that level in their new order.
        QStringList sent;
    };
    const Case cases[] = {
        {"the first area to the end", "area", "a1", 3, {"a2", "a3", "a1"}, {"REORDER a2,a3,a1"}},
        {"an area onto the slot below itself", "area", "a1", 1, {"a1", "a2", "a3"}, {}},
        {"the first project to the end", "project", "p1", 3, {"p2", "p3", "p1"}, {"REORDER p2,p3,p1"}},
        {"a project onto the slot above itself", "project", "p2", 1, {"p1", "p2", "p3"}, {}},
        {"the last project to the top", "project", "p3", 0, {"p3", "p1", "p2"}, {"REORDER p3,p1,p2"}},
        {"a sub-project down", "sub", "s1", 2, {"s2", "s1"}, {"REORDER s2,s1"}},
    };
    for (const Case& c : cases) {
        make();
        // The fakes do not reorder what they list: the lists keep the order the drop gave them.
        areas->failLoads = true;
        // Set after make(), so the first load has already succeeded and only the reloads after a
        // drop fail.
        projects->failLoads = true;
        const QString kind = QString::fromLatin1(c.kind);
        const QString moved = QString::fromLatin1(c.moved);
        if (kind == QLatin1String("area")) {
            SidebarAreaRow* row = list()->areaRow(moved);
            // The row is found by its id but the slot by its index, so the slot numbers in the
            // table depend on the fixture's order.
            dragRowTo(row, row->dragHandle(), list()->areaSlots()[c.slot]);
            EXPECT_EQ(areaOrder(), c.order) << c.what;
            EXPECT_EQ(areas->writes, c.sent) << c.what;
        } else {
            SidebarProjectRow* row = list()->projectRow(moved);
            const bool sub = kind == QLatin1String("sub");
            QWidget* slot = sub ? list()->subprojectSlots(QStringLiteral("p1"))[c.slot]
                                : list()->projectSlots(QStringLiteral("a1"))[c.slot];
            dragRowTo(row, row->dragHandle(), slot);
            // For a sub-project the order is read inside p1, for a project at the top level of
            // Work. The table compares only the level the row was moved in.
            EXPECT_EQ(treeOrder("a1", sub ? "p1" : nullptr), c.order) << c.what;
            EXPECT_EQ(projects->writes, c.sent) << c.what;
        }
        // A reorder that succeeds is silent, and so is one that changes nothing.
        EXPECT_FALSE(toast()) << c.what;
    }
}

TEST_F(SidebarTree, ItemsOfAnotherListAreNotTakenBySlots) {
    make();
    // A project of Home over Work's slots, a top-level project over sub-project slots, a sub-project over project
    // slots: none lights, a drop sends nothing.
    const struct {
        const char* what;
        // Each payload says which list its item comes from: a project by its area, a sub-project
        // by its parent project. A slot has to compare that with its own list.
        DragPayload payload;
        // The slots are looked up once and used in all rounds of the loop. This works because a
        // refused drop leaves the lists as they are.
        QWidget* slot;
    } cases[] = {
        {"a project of another area",
         DragPayload::of(ProjectDragData{QStringLiteral("p4"), QStringLiteral("Garden"), QStringLiteral("a2"), {}}),
         list()->projectSlots(QStringLiteral("a1"))[0]},
        {"a project onto sub-project slots",
         DragPayload::of(ProjectDragData{QStringLiteral("p2"), QStringLiteral("Hiring"), QStringLiteral("a1"), {}}),
         list()->subprojectSlots(QStringLiteral("p1"))[0]},
        {"a sub-project onto project slots",
         DragPayload::of(
             SubprojectDragData{QStringLiteral("s1"), QStringLiteral("Research"), {}, QStringLiteral("p1")}),
         list()->projectSlots(QStringLiteral("a1"))[0]},
    };
    for (const auto& c : cases) {
        // The session is started straight on the controller, with a payload chosen by the test, so
        // no row has to be lifted. It begins over the add button, away from the slots.
        DragSession* drag = DragController::of(window.get())
                                ->start(window.get(), c.payload, QPixmap(8, 8), centre(list()->addAreaButton()));
        drag->moveTo(centre(c.slot));
        EXPECT_FALSE(static_cast<ReorderDropSlot*>(c.slot)->hovering()) << c.what;
        drag->dropAt(centre(c.slot));
        settle();
    }
    // Moved by hand onto another area's slot: the rule finds no such project there.
    list()->dropProject(QStringLiteral("a1"),
                        ProjectDragData{QStringLiteral("p4"), QStringLiteral("Garden"), QStringLiteral("a1"), {}}, 0);
    settle();
    // The last payload gives a1 as the area of p4, although p4 is in a2. Its area matches the
    // target list, so only the search for the id among Work's projects can turn it down.
    EXPECT_TRUE(projects->writes.isEmpty());
    EXPECT_EQ(treeOrder("a1"), (QStringList{"p1", "p2", "p3"}));
}

TEST_F(SidebarTree, AFailedReorderPutsTheTreeBackAndSaysSo) {
    make();
    areas->outcome = WriteOutcome::failure;
    // The failure is scripted on both repositories because areas and projects are reordered
    // through different ones.
    projects->outcome = WriteOutcome::failure;
    areas->failLoads = true;
    // With the reloads failing as well, the old order cannot come back from the server. It has to
    // be restored from what the tree held before the drop.
    projects->failLoads = true;
    SidebarAreaRow* area = list()->areaRow(QStringLiteral("a1"));
    dragRowTo(area, area->dragHandle(), list()->areaSlots()[3]);
    EXPECT_EQ(areaOrder(), (QStringList{"a1", "a2", "a3"}));
    // The provider and the drawn rows are compared separately, so a rollback that never reaches
    // the widgets is noticed too.
    EXPECT_EQ(list()->areaNames(), (QStringList{"Work", "Home", "Empty"}));
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->tone(), ToastTone::error);

    SidebarProjectRow* project = list()->projectRow(QStringLiteral("p1"));
    dragRowTo(project, project->dragHandle(), list()->projectSlots(QStringLiteral("a1"))[3]);
    // The request did go out, so the order checked next is the result of a rollback and not of a
    // drop that was ignored.
    EXPECT_EQ(projects->writes, QStringList{"REORDER p2,p3,p1"});
    EXPECT_EQ(treeOrder("a1"), (QStringList{"p1", "p2", "p3"})) << "the tree shows the order from before the drop";
    SidebarProjectRow* sub = list()->projectRow(QStringLiteral("s2"));
    // s2 into slot 0 would give s2, s1. The expected s1, s2 therefore shows the rollback at the
    // sub-project level.
    dragRowTo(sub, sub->dragHandle(), list()->subprojectSlots(QStringLiteral("p1"))[0]);
    EXPECT_EQ(treeOrder("a1", "p1"), (QStringList{"s1", "s2"}));
}

TEST_F(SidebarTree, TheDragChipHoldsItsHandleUnderThePointerSoItStaysInTheWindow) {
    make();
    SidebarAreaRow* area = list()->areaRow(QStringLiteral("a1"));
    SidebarProjectRow* project = list()->projectRow(QStringLiteral("p1"));
    const std::pair<QWidget*, QWidget*> rows[] = {{area, area->dragHandle()}, {project, project->dragHandle()}};
    for (const auto& [row, handle] : rows) {
        DragSession* drag = liftRow(row, handle);
        ASSERT_TRUE(drag);
        // The hot spot is the point of the chip that stays under the pointer, measured from the
        // chip's left edge.
        EXPECT_EQ(drag->hotSpot().x(), kSidebarDragChipHandleX) << "held near its left edge, not by its middle";
        // The handles are near the window's left edge. Held by its middle, the chip would stick
        // out to the left by up to half its width when the pointer is back over the handle.
        drag->moveTo(handle->mapToGlobal(handle->rect().center()));
        EXPECT_GE(drag->x() + 2, 0) << "the card (inside its 2 px margin) stays inside the window";
        // Ends the drag without a drop, so the order is untouched and the next row can be lifted
        // on its own.
        drag->cancel();
        settle();
    }
}

TEST_F(SidebarTree, ATaskDroppedOnARowMovesThere) {
    // t1 is in a project, while t2 is filed in the area itself and has no project.
    make({treeTask("t1", "p2", "a1"), treeTask("t2", std::nullopt, "a1")});
    // The result separates three cases: a project id, nullopt for a task without a project, and
    // "missing" for a task that is not in the list at all.
    auto taskProject = [this](const char* id) -> std::optional<QString> {
        for (const Task& t : container().read(tasksProvider).valueOr({}))
            if (t.id() == QLatin1String(id))
                return t.projectId();
        return QStringLiteral("missing");
    };
    // Returns whether a drop target was under the pointer just before the drop. A row that refuses
    // the item does not count as hovered, so false means it was refused.
    auto dragTask = [this](const char* id, QWidget* onto) {
        std::optional<Task> task;
        // The task is taken from the provider for every drag, so a second drag of t1 carries the
        // project that the first one gave it.
        for (const Task& t : container().read(tasksProvider).valueOr({}))
            if (t.id() == QLatin1String(id))
                task = t;
        EXPECT_TRUE(task) << id;
        if (!task)
            return false;
        DragSession* drag =
            DragController::of(window.get())
                ->start(window.get(), DragPayload::of(*task), QPixmap(8, 8), centre(list()->addAreaButton()));
        drag->moveTo(centre(onto));
        // Read before dropAt(), because the drop ends the session.
        auto* target = dynamic_cast<DropTarget*>(drag->hoveredWidget());
        drag->dropAt(centre(onto));
        settle();
        return target != nullptr;
    };
    EXPECT_FALSE(dragTask("t1", list()->projectRow(QStringLiteral("p2")))) << "its own project refuses it";
    EXPECT_EQ(taskProject("t1"), QStringLiteral("p2"));
    EXPECT_TRUE(dragTask("t1", list()->projectRow(QStringLiteral("s1"))));
    EXPECT_EQ(taskProject("t1"), QStringLiteral("s1"));
    EXPECT_FALSE(dragTask("t2", list()->areaRow(QStringLiteral("a1")))) << "already filed in the area";
    EXPECT_TRUE(dragTask("t2", list()->projectRow(QStringLiteral("p4"))));
    EXPECT_EQ(taskProject("t2"), QStringLiteral("p4"));
    bool sentMove = false;
    // Only checks that some request other than a GET was sent. Where the tasks ended up is checked
    // above, through the provider.
    for (const HttpRequest& r : rig->rig.transport->sent)
        sentMove = sentMove || r.method != QLatin1String("GET");
    EXPECT_TRUE(sentMove);
}

Json treeNote(const char* id, std::optional<const char*> projectId, std::optional<const char*> areaId) {
    Json note = test::noteJson(QString::fromLatin1(id), QStringLiteral("Note ") + QString::fromLatin1(id));
    // Both keys are written, null included, so a note has exactly the place the test gives it.
    note["project_id"] = projectId ? Json(*projectId) : Json(nullptr);
    note["area_id"] = areaId ? Json(*areaId) : Json(nullptr);
    return note;
}

TEST_F(SidebarTree, ANoteDroppedOnARowMovesThereAndTheCountsFollow) {
    noteServer.notes = Json::array({treeNote("n1", "p2", std::nullopt), treeNote("n2", std::nullopt, "a1")});
    make();
    // Keeps the notes provider listened to until the end of the test. It is a local, so it is
    // released before the fixture's container goes.
    const Subscription notesSub = container().listen(notesProvider, [](const auto&) {});
    runSync(container().future(notesProvider));
    // Writes the place as "project|area" with a blank for a missing part: "s1|" is in project s1
    // with no area, "|a2" is in area a2 with no project. One comparison thus covers both fields.
    const auto place = [this](const char* id) {
        const std::optional<Note> note = container().read(notesProvider.notifier()).noteById(QString::fromLatin1(id));
        EXPECT_TRUE(note) << id;
        return note ? note->projectId().value_or(QString()) + QLatin1Char('|') + note->areaId().value_or(QString())
                    : QString();
    };
    // Works like the drag of a task above: true means that a drop target was under the pointer. It
    // is also false when the note is not found, a case in which nothing is dragged.
    const auto dragNote = [this](const char* id, QWidget* onto) {
        const std::optional<Note> note = container().read(notesProvider.notifier()).noteById(QString::fromLatin1(id));
        if (!note)
            return false;
        DragSession* drag =
            DragController::of(window.get())
                ->start(window.get(), DragPayload::of(*note), QPixmap(8, 8), centre(list()->addAreaButton()));
        drag->moveTo(centre(onto));
        auto* target = dynamic_cast<DropTarget*>(drag->hoveredWidget());
        drag->dropAt(centre(onto));
        settle();
        return target != nullptr;
    };
    // An id that is not in the map reads as 0, so a project that lost its last note needs no
    // special case.
    const auto projectCount = [this](const char* id) {
        return container().read(projectNoteCountsProvider).value(QString::fromLatin1(id));
    };
    EXPECT_FALSE(dragNote("n1", list()->projectRow(QStringLiteral("p2")))) << "its own project refuses it";
    EXPECT_EQ(place("n1"), QStringLiteral("p2|"));
    EXPECT_FALSE(dragNote("n2", list()->areaRow(QStringLiteral("a1")))) << "already filed in the area";

    // Onto a sub-project's row: the project set, the area cleared (at once and on the server).
    EXPECT_TRUE(dragNote("n2", list()->projectRow(QStringLiteral("s1"))));
    EXPECT_EQ(place("n2"), QStringLiteral("s1|"));
    EXPECT_EQ(projectCount("s1"), 1);
    EXPECT_EQ(container().read(areaNoteCountsProvider).value(QStringLiteral("a1")), 0);
    // Guards the last() calls below, which must not be made on an empty list.
    ASSERT_FALSE(noteServer.writes.isEmpty());
    EXPECT_EQ(noteServer.writeLines().last(), QStringLiteral("PUT /notes/n2"));
    EXPECT_EQ((*noteServer.writes.last().data)["project_id"], "s1");

    // Onto an area's header, from a project of another area: the area set, the project cleared.
    EXPECT_TRUE(dragNote("n1", list()->areaRow(QStringLiteral("a2"))));
    EXPECT_EQ(place("n1"), QStringLiteral("|a2"));
    // n1 was p2's only note, so the count falls from 1 to 0 while a2 rises to 1. n2 had already
    // left the areas for s1.
    EXPECT_EQ(projectCount("p2"), 0);
    EXPECT_EQ(container().read(areaNoteCountsProvider).value(QStringLiteral("a2")), 1);

    // A refused move puts the note back and says so.
    noteServer.outcome = test::NoteWriteOutcome::failure;
    // Still true, because the row accepts the drop. The refusal comes from the server afterwards,
    // and n1 goes back to where the previous step put it, in a2.
    EXPECT_TRUE(dragNote("n1", list()->projectRow(QStringLiteral("p4"))));
    EXPECT_EQ(place("n1"), QStringLiteral("|a2"));
    EXPECT_TRUE(toast().has_value());
}

TEST_F(SidebarTree, MenusOfferEditAndDeleteAndDismissingChangesNothing) {
    // Tries two ways of backing out: closing the menu without a choice, and choosing Delete but
    // cancelling the confirmation.
    make();
    rightClick(list()->areaRow(QStringLiteral("a1")));
    Overlay* menu = topOverlay();
    ASSERT_TRUE(menu);
    auto* entries = menu->content()->findChild<ContextMenu*>();
    if (!entries)
        entries = qobject_cast<ContextMenu*>(menu->content());
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->labels(), (QStringList{"Add to favorites", "Edit", "Delete"})) << "no Archive in the sidebar";
    menu->dismiss();
    settle();
    rightClick(list()->projectRow(QStringLiteral("s1")));
    chooseInMenu(QStringLiteral("delete"));
    answerDialog(QStringLiteral("cancel"));
    EXPECT_EQ(treeOrder("a1", "p1"), (QStringList{"s1", "s2"}));
    EXPECT_TRUE(projects->writes.isEmpty());
    EXPECT_FALSE(toast());
}

// Each row's menu starts with the favourite entry of its record, which toggles it.
TEST_F(SidebarTree, TheFavoriteEntryAddsOrRemovesTheRowsRecord) {
    // The expected label and call follow from the fixture, where s1 alone is a favourite. The call
    // shows that the record's kind is sent along with its id, and that a sub-project goes as a
    // project.
    const struct {
        const char* row;
        bool area;
        const char* label;
        const char* call;
    } cases[] = {
        {"a1", true, "Add to favorites", "add area:a1"},
        {"p1", false, "Add to favorites", "add project:p1"},
        {"s1", false, "Remove from favorites", "remove project:s1"},
    };
    for (const auto& c : cases) {
        make();
        const QString id = QString::fromLatin1(c.row);
        // The favourites must be loaded before the menu opens, since its first label depends on
        // whether the record is among them.
        runSync(container().future(favoritesProvider));
        rightClick(c.area ? static_cast<QWidget*>(list()->areaRow(id)) : list()->projectRow(id));
        Overlay* menu = topOverlay();
        ASSERT_TRUE(menu) << c.row;
        auto* entries = menu->content()->findChild<ContextMenu*>();
        if (!entries)
            entries = qobject_cast<ContextMenu*>(menu->content());
        ASSERT_TRUE(entries) << c.row;
        EXPECT_EQ(entries->labels(), (QStringList{c.label, "Edit", "Delete"})) << c.row;
        chooseInMenu(QStringLiteral("toggle_favorite"));
        // make() creates a new fake for each case, so the list holds only this case's call.
        EXPECT_EQ(favorites->calls, QStringList{c.call}) << c.row;
        // The state is checked as well as the call: it must be true after an "add" and false after
        // a "remove".
        EXPECT_EQ(
            container().read(isFavoritedProvider(FavoriteKey{id, c.area ? FavoriteType::area : FavoriteType::project})),
            QString::fromLatin1(c.call).startsWith(QLatin1String("add")))
            << c.row;
    }
}

TEST_F(SidebarTree, DeletesLeaveAtOnceAndUndoBringsTheWholeRecordBackWithoutADelete) {
    struct Case {
        const char* what;
        const char* row;
        const char* title;
        const char* text;
        const char* toast;
    };
    const Case cases[] = {
        {"area", "a1", "Delete Area?", "This will permanently delete this area and all its projects.",
         "Area \"Work\" deleted"},
        {"project", "p1", "Delete Project?", "This will permanently delete this project and all its sub-projects.",
         "Project \"Launch\" deleted"},
        {"sub-project", "s2", "Delete Project?", "This will permanently delete this project.",
         "Subproject \"Build\" deleted"},
    };
    for (const Case& c : cases) {
        make();
        const QString id = QString::fromLatin1(c.row);
        // In the fixture only area ids begin with "a", so the first letter tells which kind of row
        // and lookup to use.
        const bool isArea = id.startsWith(QLatin1Char('a'));
        // A project is deleted while its own page is open. This is what gives meaning to the later
        // check that the navigator went nowhere.
        body->setLocation(isArea ? QString() : QStringLiteral("/projects/") + id);
        // The cast gives both branches of the conditional one pointer type, as the two row classes
        // differ.
        QWidget* row = isArea ? static_cast<QWidget*>(list()->areaRow(id)) : list()->projectRow(id);
        rightClick(row);
        chooseInMenu(QStringLiteral("delete"));
        Overlay* dialog = topOverlay();
        ASSERT_TRUE(dialog) << c.what;
        auto* choice = dialog->content()->findChild<ChoiceDialog*>();
        if (!choice)
            choice = qobject_cast<ChoiceDialog*>(dialog->content());
        ASSERT_TRUE(choice) << c.what;
        EXPECT_EQ(choice->title(), QString::fromUtf8(c.title)) << c.what;
        EXPECT_EQ(choice->text(), QString::fromUtf8(c.text)) << c.what;
        answerDialog(QStringLiteral("delete"));
        // The row has to go as soon as the choice is made, while the request is still held back
        // for Undo.
        EXPECT_TRUE(isArea ? !list()->areaRow(id) : !list()->projectRow(id)) << "gone at once: " << c.what;
        ASSERT_TRUE(toast()) << c.what;
        EXPECT_EQ(toast()->message(), QString::fromUtf8(c.toast)) << c.what;
        EXPECT_EQ(toast()->action().kind(), ToastAction::Kind::undo) << c.what;
        EXPECT_TRUE(navigator.went.isEmpty()) << "the sidebar's delete does not leave the page: " << c.what;
        // callback() returns the function and the second pair of parentheses runs it. This is Undo
        // without a button; the next test presses the real one.
        toast()->action().callback()();
        settle();
        // The delete waits on this clock. If Undo had left it armed, the request would be sent as
        // the time runs on and would show up in the writes checked below.
        projectTimers.advance(std::chrono::milliseconds(5000));
        settle();
        EXPECT_EQ(treeOrder("a1"), (QStringList{"p1", "p2", "p3"})) << c.what;
        EXPECT_EQ(treeOrder("a1", "p1"), (QStringList{"s1", "s2"})) << c.what;
        EXPECT_EQ(areaOrder(), (QStringList{"a1", "a2", "a3"})) << c.what;
        EXPECT_TRUE(areas->writes.isEmpty()) << c.what;
        EXPECT_TRUE(projects->writes.isEmpty()) << "no DELETE: " << c.what;
    }
}

// What reaches the lists while a delete can still be undone: the server still holds the record.
enum class TreeLanding { silentRefresh, invalidation };

// The record stays gone whatever lands in the window, and the toast's own Undo button, pressed while the toast
// still shows it (its clock a little behind the delete's, as a toast comes up after the delete began), puts
// it back once, in its place, with nothing sent.
TEST_F(SidebarTree, WhatLandsInTheUndoWindowNeitherBringsTheRecordBackNorLosesItOnUndo) {
    struct Case {
        const char* what;
        const char* row;
        TreeLanding landing;
    };
    const Case cases[] = {
        {"area, refreshed", "a1", TreeLanding::silentRefresh},
        {"project, refreshed", "p1", TreeLanding::silentRefresh},
        {"sub-project, refreshed", "s2", TreeLanding::silentRefresh},
        {"area, invalidated", "a1", TreeLanding::invalidation},
        {"project, invalidated", "p1", TreeLanding::invalidation},
        {"sub-project, invalidated", "s2", TreeLanding::invalidation},
    };
    // The scheduler is one instance for the whole process, so the test switches it back to its
    // normal clock at the end. Two clocks are moved by hand here: this one for the toast, and
    // projectTimers for the delete.
    FrameScheduler::instance().setManualTime(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        ToastLayer* layer = OverlayHost::of(window.get())->toastLayer();
        // Without an attached layer the toast exists only in the provider, and there would be no
        // Undo button to click.
        layer->attach(container());
        // The flat list as it was before the delete. Comparing whole lists later shows a record
        // that came back twice or in another position, which a search for its id would not.
        const QStringList flatBefore = test::recordIds(container().read(projectsProvider).valueOr({}));
        const QString id = QString::fromLatin1(c.row);
        const bool isArea = id.startsWith(QLatin1Char('a'));
        rightClick(isArea ? static_cast<QWidget*>(list()->areaRow(id)) : list()->projectRow(id));
        chooseInMenu(QStringLiteral("delete"));
        answerDialog(QStringLiteral("delete"));
        ASSERT_TRUE(layer->current());
        QWidget* undo = layer->current()->actionButton();
        ASSERT_TRUE(undo);

        if (c.landing == TreeLanding::silentRefresh) {
            // The fake still lists the record, as no DELETE has been sent. The refresh succeeds
            // and brings it in again, so the pending delete has to keep it out of the result.
            EXPECT_TRUE(runSync(container().read(areasWithProjectsProvider.notifier()).silentRefresh()));
            EXPECT_TRUE(runSync(container().read(projectsProvider.notifier()).silentRefresh()));
            settle();
            EXPECT_TRUE(isArea ? !list()->areaRow(id) : !list()->projectRow(id)) << "not back before Undo";
            EXPECT_FALSE(test::recordIds(container().read(projectsProvider).valueOr({})).contains(id));
        } else {
            // Both lists wait for their next build when Undo comes.
            container().invalidate(areasWithProjectsProvider);
            // There is no settle() on this path, so Undo arrives while both lists are marked stale
            // and have not been built again.
            container().invalidate(projectsProvider);
        }
        // The toast is brought to 100 ms before its end while the delete's clock runs the full
        // duration. The button can still be pressed at that point, so the delete must not have
        // been sent yet.
        FrameScheduler::instance().advance(Toast::defaultDuration - std::chrono::milliseconds(100));
        projectTimers.advance(Toast::defaultDuration);
        ASSERT_FALSE(layer->current()->isDismissing());
        QTest::mouseClick(undo, Qt::LeftButton, {}, undo->rect().center());
        // Checked before settle(): Undo has to restore the lists during the click itself, not with
        // a later reload.
        EXPECT_EQ(areaOrder(), (QStringList{"a1", "a2", "a3"})) << "back at once";
        EXPECT_EQ(treeOrder("a1"), (QStringList{"p1", "p2", "p3"}));
        EXPECT_EQ(treeOrder("a1", "p1"), (QStringList{"s1", "s2"}));
        EXPECT_EQ(test::recordIds(container().read(projectsProvider).valueOr({})), flatBefore) << "once, in place";
        settle();
        // Runs both clocks far past the end of the window, so a delete or a dismissal still
        // waiting would take effect before the final checks.
        projectTimers.advance(std::chrono::seconds(10));
        FrameScheduler::instance().advance(std::chrono::seconds(1));
        settle();
        EXPECT_TRUE(isArea ? list()->areaRow(id) != nullptr : list()->projectRow(id) != nullptr) << "its row is back";
        EXPECT_EQ(treeOrder("a1"), (QStringList{"p1", "p2", "p3"}));
        EXPECT_EQ(treeOrder("a1", "p1"), (QStringList{"s1", "s2"}));
        EXPECT_EQ(test::recordIds(container().read(projectsProvider).valueOr({})), flatBefore);
        EXPECT_TRUE(areas->writes.isEmpty());
        EXPECT_TRUE(projects->writes.isEmpty()) << "no DELETE";
    }
    FrameScheduler::instance().setManualTime(false);
}

// Another toast coming up while the delete's Undo counts down (a restore's or a create's answer landing late) leaves
// that Undo on screen: pressed, it brings the record back and nothing is sent.
TEST_F(SidebarTree, AnotherToastInTheUndoWindowLeavesTheUndoToPress) {
    struct Case {
        const char* what;
        const char* row;
        const char* other;
        // Chooses which kind of toast follows: one with a View action for something created, or a
        // plain message.
        bool withView;
    };
    const Case cases[] = {
        {"project, then a restore's toast", "p1", "Restored Launch", false},
        {"area, then a create's toast", "a1", "Project \"New\" added to Work", true},
    };
    FrameScheduler::instance().setManualTime(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        ToastLayer* layer = OverlayHost::of(window.get())->toastLayer();
        layer->attach(container());
        const QString id = QString::fromLatin1(c.row);
        const bool isArea = id.startsWith(QLatin1Char('a'));
        rightClick(isArea ? static_cast<QWidget*>(list()->areaRow(id)) : list()->projectRow(id));
        chooseInMenu(QStringLiteral("delete"));
        answerDialog(QStringLiteral("delete"));
        ASSERT_TRUE(layer->current());
        // A QPointer turns null when its widget is destroyed. That makes the check further down a
        // real test that the button survived, where a plain pointer would dangle.
        QPointer<QWidget> undo = layer->current()->actionButton();
        ASSERT_TRUE(undo);

        // Both clocks advance by the same steps here, 1000 ms before the other toast and 500 ms
        // after it, so Undo is pressed 1.5 seconds into the window.
        FrameScheduler::instance().advance(std::chrono::milliseconds(1000));
        projectTimers.advance(std::chrono::milliseconds(1000));
        if (c.withView)
            showCreatedToast(container(), QString::fromUtf8(c.other), [] {});
        else
            showToast(container(), QString::fromUtf8(c.other));
        settle();
        FrameScheduler::instance().advance(std::chrono::milliseconds(500));
        projectTimers.advance(std::chrono::milliseconds(500));
        ASSERT_TRUE(undo) << "the Undo is still on screen";
        QTest::mouseClick(undo, Qt::LeftButton, {}, undo->rect().center());
        settle();
        projectTimers.advance(std::chrono::seconds(10));
        FrameScheduler::instance().advance(std::chrono::seconds(1));
        settle();
        EXPECT_TRUE(isArea ? list()->areaRow(id) != nullptr : list()->projectRow(id) != nullptr) << "its row is back";
        // Once Undo is used and its toast has gone, the second one is showing. It was kept
        // waiting, neither dropped nor put in place of the first.
        ASSERT_TRUE(layer->current());
        EXPECT_EQ(layer->current()->content().message, QString::fromUtf8(c.other)) << "the other toast follows";
        EXPECT_TRUE(areas->writes.isEmpty());
        EXPECT_TRUE(projects->writes.isEmpty()) << "no DELETE";
    }
    FrameScheduler::instance().setManualTime(false);
}

// Records every focus the controls under `scope` take with a keyboard reason (which shows their ring).
class KeyboardFocusLog final : public QObject {
public:
    // The scope is not owned and has to outlive the log.
    explicit KeyboardFocusLog(QWidget* scope)
        : m_scope(scope) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The type is tested first because the cast to QFocusEvent holds only for focus events.
        // isAncestorOf() is false for the scope itself, so only widgets beneath it are logged.
        if (event->type() == QEvent::FocusIn && widget && m_scope->isAncestorOf(widget) &&
            isKeyboardFocusReason(static_cast<QFocusEvent*>(event)->reason()))
            rings << watched->objectName();
        // Never consumes an event. The filter sits on the whole application, so returning true
        // would keep events from their receivers.
        return false;
    }
    // The object names of the controls, in the order they took the focus. One without a name adds
    // an empty string, so the list is still not empty.
    QStringList rings;

private:
    QWidget* m_scope;
};

// A row removed after its dialog gave it the focus back: no other control takes the focus as if Tab was pressed.
TEST_F(SidebarTree, ARowGoneAfterItsDialogLeavesNoFocusRingBehind) {
    make();
    rightClick(list()->projectRow(QStringLiteral("p2")));
    chooseInMenu(QStringLiteral("delete"));
    KeyboardFocusLog log(body);
    // Installed after the menu choice and before the answer, so that only the focus changes caused
    // by closing the dialog and removing the row are logged.
    qApp->installEventFilter(&log);
    answerDialog(QStringLiteral("delete"));
    settle();
    qApp->removeEventFilter(&log);
    ASSERT_FALSE(list()->projectRow(QStringLiteral("p2")));
    EXPECT_EQ(log.rings, QStringList()) << "after the choice, focus moved by keyboard reason to these";
}

TEST_F(SidebarTree, EditFlowsSendWhatTheDialogsAnswered) {
    make();
    // Set before the menu entry is chosen, because the hook reads it at the moment the dialog
    // would open.
    dialogs.area = AreaDialogResult{QStringLiteral("Work 2"), std::nullopt, QStringLiteral("5")};
    rightClick(list()->areaRow(QStringLiteral("a1")));
    chooseInMenu(QStringLiteral("edit"));
    EXPECT_EQ(dialogs.asked, QStringList{"edit area a1 Work"});
    EXPECT_EQ(areas->writes, QStringList{"PUT a1"});

    dialogs.editProject = EditProjectResult{QStringLiteral("Launch 2"), QString(), false};
    rightClick(list()->projectRow(QStringLiteral("p1")));
    chooseInMenu(QStringLiteral("edit"));
    // ASSERT and not EXPECT, since the lines below index into the list.
    ASSERT_EQ(projects->updates.size(), 1);
    EXPECT_EQ(projects->updates[0].name(), QStringLiteral("Launch 2"));
    EXPECT_EQ(projects->updates[0].color(), QString()) << "no colour chosen clears it";
    EXPECT_FALSE(projects->updates[0].archived());

    // Archiving the open project from the edit dialog leaves its page before the request.
    body->setLocation(QStringLiteral("/projects/s1"));
    // The sidebar and the navigator both have s1 as the open page, which is the condition for
    // leaving it on archive.
    navigator.at = QStringLiteral("/projects/s1");
    dialogs.editProject = EditProjectResult{QStringLiteral("Research"), std::nullopt, true};
    rightClick(list()->projectRow(QStringLiteral("s1")));
    chooseInMenu(QStringLiteral("edit"));
    // A single entry: the two edits before this one, which archived nothing, left the page alone.
    EXPECT_EQ(navigator.went, QStringList{"/tasks/today"});
    ASSERT_EQ(projects->updates.size(), 2);
    EXPECT_EQ(projects->updates[1].archived(), true);

    // A refused edit shows an error toast.
    projects->outcome = WriteOutcome::failure;
    dialogs.editProject = EditProjectResult{QStringLiteral("Hiring 2"), std::nullopt, false};
    rightClick(list()->projectRow(QStringLiteral("p2")));
    chooseInMenu(QStringLiteral("edit"));
    ASSERT_TRUE(toast());
    // The error replaces any earlier toast in the provider, so its tone is enough to tell that
    // this edit was refused.
    EXPECT_EQ(toast()->tone(), ToastTone::error);
}

TEST_F(SidebarTree, AddFlowsCreateWithTheirPlaceAndToastWithView) {
    make();
    dialogs.project = ProjectDialogResult{QStringLiteral("Ads"), QStringLiteral("#AE5F4D"), QStringLiteral("7")};
    SidebarAreaRow* work = list()->areaRow(QStringLiteral("a1"));
    // The row is hovered first, since its add button is meant to be reached with the pointer over
    // the row.
    QEnterEvent enter(QPointF(100, 10), QPointF(100, 10), work->mapToGlobal(QPointF(100, 10)));
    QApplication::sendEvent(work, &enter);
    settle();
    QTest::mouseClick(work->addButton(), Qt::LeftButton, {}, work->addButton()->rect().center());
    settle();
    ASSERT_EQ(projects->creates.size(), 1);
    // A project made from an area's row carries the area and no parent. One made from a project's
    // row, further down, carries the parent and no area, the same split as in the fixture.
    EXPECT_EQ(projects->creates[0].areaId(), QStringLiteral("a1"));
    EXPECT_FALSE(projects->creates[0].parentProjectId());
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), QStringLiteral("Project \"Ads\" added to Work"));
    EXPECT_EQ(toast()->action().kind(), ToastAction::Kind::view);
    // Runs the toast's View action directly. The navigator records it with "push", unlike a click
    // on a row, which is recorded as the bare path.
    toast()->action().callback()();
    EXPECT_EQ(navigator.went, QStringList{"push /projects/" + projects->creates[0].id().value_or(QString())});

    dialogs.project = ProjectDialogResult{QStringLiteral("Phase 1"), std::nullopt, QStringLiteral("3")};
    SidebarProjectRow* p2 = list()->projectRow(QStringLiteral("p2"));
    QEnterEvent enterRow(QPointF(100, 10), QPointF(100, 10), p2->mapToGlobal(QPointF(100, 10)));
    QApplication::sendEvent(p2, &enterRow);
    settle();
    QWidget* addSub = p2->trailing()->addButton();
    // Shows that hovering brought out the add button, so the click below lands on something a user
    // could see.
    ASSERT_TRUE(p2->trailing()->showsAddButton());
    QTest::mouseClick(addSub, Qt::LeftButton, {}, addSub->rect().center());
    settle();
    ASSERT_EQ(projects->creates.size(), 2);
    EXPECT_EQ(projects->creates[1].parentProjectId(), QStringLiteral("p2"));
    EXPECT_FALSE(projects->creates[1].areaId());
    EXPECT_EQ(toast()->message(), QStringLiteral("Subproject \"Phase 1\" added"));
    // Both questions in order: the first names the area, the second the project that becomes the
    // parent.
    EXPECT_EQ(dialogs.asked, (QStringList{"create project in area Work", "create project in project Hiring"}));

    // Add Area, then a creation the server refuses: its error, no success toast.
    dialogs.area = AreaDialogResult{QStringLiteral("Health"), std::nullopt, QStringLiteral("1")};
    QTest::mouseClick(list()->addAreaButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(toast()->message(), QStringLiteral("Area \"Health\" created"));
    areas->outcome = WriteOutcome::failure;
    // The scripted answer is still set, so the same area is submitted again and this time refused.
    QTest::mouseClick(list()->addAreaButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(toast()->tone(), ToastTone::error);
    // A dismissed dialog creates nothing.
    dialogs.area.reset();
    // The list already holds writes from the steps above, so the check is that nothing is added
    // and not that it is empty.
    const QStringList before = areas->writes;
    QTest::mouseClick(list()->addAreaButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(areas->writes, before);
}

} // namespace
} // namespace korvella
