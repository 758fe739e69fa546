/*
 * Drives the project and area screens with mouse and key events and checks the page, body, tab,
 * find and selection state that results. The rigs load fixture projects and tasks into a container
 * first and build the screen over it in open(), so a test can change the container or read it
 * before a widget exists. After an input, settleScreens() lets the queued updates run, and the
 * checks then read the widgets, the container or the writes recorded by the fixture repositories.
 * The two page tables override the providers directly, because they need lists that never finish
 * loading. Animation tests step a manual clock, while the long press test waits in real time.
 */
#include "features/favorites/favorite_toggle_button.h"
#include "features/projects/add_section_dialog.h"
#include "features/projects/area_screen.h"
#include "features/projects/content_tab_bar.h"
#include "features/projects/project_providers.h"
#include "features/projects/project_screen.h"
#include "features/projects/section_providers.h"
#include "features/tasks/draggable_task_row.h"
#include "features/tasks/task_row.h"
#include "shared/components/find/in_screen_find.h"
#include "shared/components/find/in_screen_find_bar.h"
#include "shared/components/find/in_screen_find_host.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/selection/selection_scaffold.h"
#include "shared/components/tabs/tab_controller.h"
#include "shared/utils/list_selection.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"
#include "support/project_fixtures.h"
#include "support/project_overrides.h"
#include "support/project_state_rig.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// A body that shows fixed task ids and records what the screen hands it.
class FakeScreensBody final : public ProjectBodyView {
public:
    // Inside the initialiser parentheses the names mean the parameters, which hide the members, so
    // each argument is moved into the member of the same name.
    FakeScreensBody(QString mode, QStringList ids, QWidget* parent)
        : ProjectBodyView(parent)
        , mode(std::move(mode))
        , ids(std::move(ids)) {}
    // Reports every id as searchable whatever the query is, and matches by case-sensitive
    // substring on the id itself. With t1, t2 and t12, the query "t1" matches t1 and t12.
    FindItems findItems(const QString& query) const override {
        FindItems items;
        items.itemIds = ids;
        const QString q = query.trimmed();
        // A string contains the empty string, so without the isEmpty check a blank query would
        // match every row.
        for (const QString& id : ids)
            if (!q.isEmpty() && id.contains(q))
                items.matchIds << id;
        return items;
    }
    // Keeps just the latest marks, whereas revealed below grows with each call and so preserves
    // the order of reveals.
    void setFindMarks(const FindMarks& m) override { marks = m; }
    void revealItem(const QString& id) override { revealed << id; }

    QString mode;
    QStringList ids;
    FindMarks marks;
    QStringList revealed;
};

// The open tasks, loading until the container goes.
class LoadingScreensTasks final : public TasksNotifier {
public:
    QCoro::Task<QList<Task>> build(Ref& ref) override {
        return test::answerListWith<Task>(AsyncValue<QList<Task>>::loading(), ref.cancelToken());
    }
};

// Several rounds are run because handling one event can post another. No time is waited for, so a
// step that depends on a timer has to call advance() or qWait() before this.
void settleScreens() {
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

Task projectTask(const char* id, const char* projectId) {
    return test::makeTask(QString::fromLatin1(id)).copyWith({.projectId = QString::fromLatin1(projectId)});
}

// Goes through the JSON form, so the view mode and default tab are given as the stored strings and
// parsed by Project::fromJson.
Project projectWith(const char* id, const char* name, const char* viewMode, const char* defaultTab) {
    Json j = test::projectJson(id, name);
    j["view_mode"] = viewMode;
    j["default_tab"] = defaultTab;
    j["color"] = "#6B9DAE";
    return Project::fromJson(j);
}

// The factories capture this, so a rig must stay where it was constructed and must not be copied
// or moved.
struct ProjectScreenRig {
    explicit ProjectScreenRig(QList<Project> projects, QList<Task> tasks)
        : rig({}, std::move(projects), {}, std::move(tasks)) {
        rig.load();
        // bodyIds is read when the screen asks for a body, not here, so a test may change it up to
        // that moment. Each build is noted in made, which shows both the order of modes and
        // whether a body was built needlessly.
        factories.list = [this](ProviderContainer&, const QString&, const QString&, QWidget* parent) {
            made << QStringLiteral("list");
            return new FakeScreensBody(QStringLiteral("list"), bodyIds, parent);
        };
        factories.board = [this](ProviderContainer&, const QString&, const QString&, QWidget* parent) {
            made << QStringLiteral("board");
            return new FakeScreensBody(QStringLiteral("board"), bodyIds, parent);
        };
    }
    // May be called again on the same rig: the container stays, so state kept there carries over
    // to the new screen. An old screen still held is destroyed only after the new one is built, so
    // reset it first when the two must not overlap.
    void open(const char* id = "p1") {
        screen = std::make_unique<ProjectScreen>(rig.container, nullptr, QString::fromLatin1(id), factories);
        screen->resize(800, 600);
        screen->show();
        // Key events and shortcuts depend on the active window and focus, so both are set by hand
        // before a test types anything.
        QApplication::setActiveWindow(screen.get());
        screen->setFocus();
        settleScreens();
    }
    // The cast is unchecked and holds because both factories build a FakeScreensBody. It yields
    // null when the screen has no body, as on the empty page, so use it after the content page is
    // reached.
    FakeScreensBody* body() const { return static_cast<FakeScreensBody*>(screen->body()); }
    // Reads the container afresh on each call, so it sees an update made since open(). A list that
    // is still loading counts as empty.
    Project project(const char* id = "p1") {
        for (const Project& p : rig.container.read(projectsProvider).valueOr({}))
            if (p.id() == QLatin1String(id))
                return p;
        // An unknown id gives a placeholder project, so the caller's expectation fails with
        // readable values in place of a crash.
        return Project::fromJson(test::projectJson("none", "none"));
    }

    // Declared before screen so that it is destroyed after it: the screen uses this rig's
    // container until its own destructor ends.
    test::ProjectStateRig rig;
    ProjectScreen::BodyFactories factories;
    // Chosen so that the query "t1" produces one current match, one further match in t12 and one
    // row without a match in t2.
    QStringList bodyIds{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t12")};
    QStringList made;
    std::unique_ptr<ProjectScreen> screen;
};

// The page while the lists load, and once they did: loading, never "not found", until the projects are known.
struct ProjectPageCase {
    // Printed when the expectation fails, to tell which row of the table broke.
    const char* name;
    int projects; // 0 loading, 1 loaded without p1, 2 loaded with p1
    bool tasksLoaded;
    ProjectScreen::Page page;
};
class ProjectScreenPage : public ::testing::TestWithParam<ProjectPageCase> {};
TEST_P(ProjectScreenPage, FollowsTheLoadStateOfBothLists) {
    const ProjectPageCase& c = GetParam();
    const QList<Task> tasks{projectTask("t1", "p1")};
    // Each list is overridden separately, so one can stay loading while the other has already
    // answered.
    std::vector<ProviderOverride> overrides;
    if (c.projects == 0)
        overrides.push_back(test::projectsOverride(AsyncValue<QList<Project>>::loading()));
    else
        overrides.push_back(test::projectsOverride(
            c.projects == 2 ? QList<Project>{projectWith("p1", "Garden", "list", "tasks")} : QList<Project>{}));
    if (c.tasksLoaded)
        overrides.push_back(
            tasksProvider.overrideWith([tasks] { return std::make_shared<test::ProjectRigTasks>(tasks); }));
    else
        overrides.push_back(tasksProvider.overrideWith([] { return std::make_shared<LoadingScreensTasks>(); }));
    // Declared before the screen, so it outlives it.
    ProviderContainer container(std::move(overrides));
    ProjectScreen::BodyFactories factories;
    // The one project that can load here has view mode "list", so the board factory is left unset.
    // A board case added to the table would need one.
    factories.list = [](ProviderContainer&, const QString&, const QString&, QWidget* parent) {
        return new FakeScreensBody(QStringLiteral("list"), {}, parent);
    };
    ProjectScreen screen(container, nullptr, QStringLiteral("p1"), factories);
    screen.show();
    settleScreens();
    EXPECT_EQ(screen.page(), c.page) << c.name;
}
// The second row shows that a known project is not enough: the page stays loading while the tasks
// are. The third has both lists loaded, which is what allows "not found".
INSTANTIATE_TEST_SUITE_P(Lists, ProjectScreenPage,
                         ::testing::Values(ProjectPageCase{"projects loading", 0, true, ProjectScreen::Page::loading},
                                           ProjectPageCase{"tasks loading", 2, false, ProjectScreen::Page::loading},
                                           ProjectPageCase{"unknown id", 1, true, ProjectScreen::Page::notFound},
                                           ProjectPageCase{"found", 2, true, ProjectScreen::Page::content}));

TEST(ProjectScreenContent, AProjectWithOnlyCompletedTasksShowsTheEmptyPage) {
    ProjectScreenRig r({projectWith("p1", "Garden", "list", "tasks")}, {});
    // The handler held by the container is replaced before the screen opens, so a click on the add
    // button ends as a recorded preset whose project id can be checked.
    QList<QuickAddPresets> quickAdds;
    *r.rig.container.read(quickAddBindingProvider) =
        QuickAddHandler([&quickAdds](QWidget*, const QuickAddPresets& presets) { quickAdds << presets; });
    r.open();
    EXPECT_EQ(r.screen->page(), ProjectScreen::Page::empty);
    // The empty page has no body at all, so no factory result may be expected here.
    EXPECT_EQ(r.screen->body(), nullptr);
    EXPECT_NE(r.screen->findChild<FavoriteToggleButton*>(), nullptr) << "the header keeps its star";
    auto* add = r.screen->findChild<QWidget*>(QStringLiteral("projectEmptyAddTask"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    ASSERT_EQ(quickAdds.size(), 1);
    EXPECT_EQ(quickAdds[0].projectId, std::optional<QString>(QStringLiteral("p1")));
}

TEST(ProjectScreenContent, TheToggleSwitchesBetweenListAndBoardAndTheSameModeSendsNothing) {
    ProjectScreenRig r({projectWith("p1", "Garden", "list", "tasks")}, {projectTask("t1", "p1")});
    r.open();
    ASSERT_EQ(r.screen->page(), ProjectScreen::Page::content);
    EXPECT_EQ(r.screen->titleLabel()->text(), QStringLiteral("Garden"));
    EXPECT_EQ(r.body()->mode, QStringLiteral("list"));
    EXPECT_TRUE(r.screen->tabBar()->isVisible());

    // The project is already in list mode, so this click must not write an update. The later check
    // on made also shows that it did not build a second list body.
    ViewModeToggleButton* list = r.screen->viewModeToggle()->listButton();
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center());
    settleScreens();
    EXPECT_TRUE(r.rig.projectsRepo->updates.isEmpty());

    ViewModeToggleButton* board = r.screen->viewModeToggle()->boardButton();
    QTest::mouseClick(board, Qt::LeftButton, {}, board->rect().center());
    settleScreens();
    EXPECT_EQ(r.body()->mode, QStringLiteral("board"));
    EXPECT_TRUE(board->selected());
    // The tab bar belongs to list mode: it was visible above and has to go once the board is
    // shown.
    EXPECT_FALSE(r.screen->tabBar()->isVisible());
    EXPECT_EQ(r.made, (QStringList{"list", "board"}));
    // Two clicks were made, but just the change from list to board may reach the repository.
    ASSERT_EQ(r.rig.projectsRepo->updates.size(), 1);
    EXPECT_EQ(r.rig.projectsRepo->updates[0].viewMode(), QStringLiteral("board"));
}

TEST(ProjectScreenContent, ControlFOpensFindThatMarksAndRevealsThroughTheBody) {
    ProjectScreenRig r({projectWith("p1", "Garden", "list", "tasks")}, {projectTask("t1", "p1")});
    r.open();
    // The key goes to the focused widget, as a typed one would, and falls back to the screen when
    // the platform reports no focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : r.screen.get(), Qt::Key_F,
                    Qt::ControlModifier);
    settleScreens();
    InScreenFindBar* bar = r.screen->find()->bar();
    EXPECT_TRUE(bar->isVisible());
    QTest::keyClicks(bar->field(), QStringLiteral("t1"));
    settleScreens();
    EXPECT_EQ(r.body()->marks.markOf(QStringLiteral("t1")), FindMark::current);
    EXPECT_EQ(r.body()->marks.markOf(QStringLiteral("t12")), FindMark::match);
    EXPECT_EQ(r.body()->marks.markOf(QStringLiteral("t2")), FindMark::none);
    // value(0) gives an empty string when nothing was revealed, so the check fails without an
    // out-of-range access.
    EXPECT_EQ(r.body()->revealed.value(0), QStringLiteral("t1"));
    EXPECT_EQ(r.rig.container.read(inScreenFindProvider(QStringLiteral("project_p1"))).matchCount, 2);

    // The body shows other rows: the screen counts again.
    r.body()->ids = QStringList{QStringLiteral("t1")};
    // ids is a plain field, so changing it notifies nobody. The signal makes the screen ask
    // findItems() again, and the count drops from 2 to 1 because t12 is gone.
    emit r.body()->itemsChanged();
    settleScreens();
    EXPECT_EQ(r.rig.container.read(inScreenFindProvider(QStringLiteral("project_p1"))).matchCount, 1);

    // Closing has to clear the marks in the body too, or rows would stay tinted with no find bar
    // open.
    r.screen->find()->close();
    settleScreens();
    EXPECT_FALSE(r.body()->marks.active());
}

TEST(ProjectScreenContent, SelectingShowsTheBulkBarOverTheProjectsOpenTasks) {
    ProjectScreenRig r({projectWith("p1", "Garden", "list", "tasks")},
                       {projectTask("t1", "p1"), projectTask("t2", "p1"), projectTask("t3", "other")});
    r.open();
    ASSERT_TRUE(r.screen->scaffold());
    EXPECT_EQ(r.screen->scaffold()->bar(), nullptr);
    // t3 belongs to another project, so it must not be among the ids the bulk bar can act on.
    EXPECT_EQ(r.screen->scaffold()->allIds(), (QStringList{"t1", "t2"}));
    // Starts the selection through the container, without a gesture. The first argument has to
    // equal the screen's own list key, otherwise the screen would not see itself as selecting.
    r.rig.container.read(listSelectionsProvider.notifier())
        .startSelection(QStringLiteral("project_p1"), QStringLiteral("task"), QStringLiteral("t1"));
    settleScreens();
    ASSERT_TRUE(r.screen->scaffold()->bar());
    EXPECT_TRUE(r.screen->scaffold()->bar()->isVisible());
}

TEST(ProjectScreenAddSection, ANameOfOnlySpacesKeepsTheDialogOpenAndANameAddsTheSection) {
    ProjectScreenRig r({projectWith("p1", "Garden", "list", "tasks")}, {projectTask("t1", "p1")});
    // The callback does nothing; the subscription is held so that the sections provider has a
    // listener from before the dialog opens until the last read.
    Subscription sections =
        r.rig.container.listen(sortedProjectSectionsProvider(QStringLiteral("p1")), [](const auto&) {});
    // Counts the calls of the dialog's close callback, so the test can tell "not closed" from
    // "closed once".
    int closed = 0;
    AddSectionDialog dialog(r.rig.container, QStringLiteral("p1"), [&closed] { ++closed; });
    dialog.show();
    // Three spaces trim to an empty name, so Return must neither write a section nor close the
    // dialog.
    QTest::keyClicks(dialog.field(), QStringLiteral("   "));
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    settleScreens();
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(r.rig.sectionsRepo->writes.isEmpty());
    // setText replaces the spaces typed before. The name has blanks on both sides to show that the
    // stored one is trimmed to "Beds".
    dialog.field()->setText(QStringLiteral("  Beds "));
    QTest::mouseClick(dialog.addButton(), Qt::LeftButton, {}, dialog.addButton()->rect().center());
    settleScreens();
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(r.rig.sectionsRepo->writes.size(), 1);
    const QList<Section> shown = r.rig.container.read(sortedProjectSectionsProvider(QStringLiteral("p1")));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].name(), QStringLiteral("Beds"));
}

// The base class supplies advance(), so tab animations run without waiting in real time.
class ProjectScreenTabs : public testing::ManualFrameTime {};

TEST_F(ProjectScreenTabs, ADefaultNotesTabOpensOnNotesAndATappedTabStaysChosenOnReopening) {
    ProjectScreenRig r({projectWith("p1", "Garden", "list", "notes")}, {projectTask("t1", "p1")});
    r.open();
    ContentTabSwitch* tabs = r.screen->tabBar()->tabSwitch();
    // A default tab of "notes" also puts notes in the first slot, which is why tabRect(1) below is
    // the tasks tab.
    EXPECT_EQ(tabs->tabOrder()[0], ContentTab::notes);
    EXPECT_TRUE(r.screen->notesPage()->isVisible());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
    // Steps 50 ms beyond the animation's length, so the switch has finished before the page is
    // checked.
    advance(TabController::kAnimationMs + 50);
    settleScreens();
    EXPECT_EQ(r.screen->tabBar()->currentTab(), ContentTab::tasks);
    EXPECT_TRUE(r.screen->body()->isVisible());
    EXPECT_EQ(tabs->labelOf(ContentTab::tasks), QStringLiteral("Tasks (1)"));

    // The first screen is destroyed before the second is built, so the remembered tab can come
    // just from the container. The project's default is still "notes", so getting tasks proves
    // that the tap wins over it.
    r.screen.reset();
    r.open();
    EXPECT_EQ(r.screen->tabBar()->currentTab(), ContentTab::tasks);
}

// Dragging either tab past 40 % of a slot makes the other order the default; a short drag changes nothing.
class ProjectViewModeSlide : public testing::ManualFrameTime {
protected:
    // The motion setting is shared by the whole process, so it is restored here, where it also
    // happens after a failed assertion. Left on, it would make later animation tests jump.
    void TearDown() override {
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }
};

TEST_F(ProjectViewModeSlide, TheSelectedBackgroundSlidesOver150MsAndJumpsUnderReducedMotion) {
    ProjectScreenRig r({projectWith("p1", "Garden", "board", "tasks")}, {projectTask("t1", "p1")});
    r.open();
    ProjectViewModeToggle* toggle = r.screen->viewModeToggle();
    ASSERT_TRUE(toggle);
    // Position 1.0 is the board end of the toggle and 0.0 the list end.
    EXPECT_EQ(toggle->selectionPosition(), 1.0) << "the project's own mode shows without sliding";

    toggle->setViewMode(QStringLiteral("list"));
    // The selected button changes at once; the background alone takes time to follow.
    EXPECT_TRUE(toggle->listButton()->selected());
    // At half the duration the check asks just for a value strictly between the ends, so it does
    // not depend on the easing curve.
    advance(ProjectViewModeToggle::kSlideMs / 2);
    EXPECT_GT(toggle->selectionPosition(), 0.0);
    EXPECT_LT(toggle->selectionPosition(), 1.0);
    // Adds a full duration to the half already run, one and a half in total, so the slide is
    // certainly over.
    advance(ProjectViewModeToggle::kSlideMs);
    EXPECT_EQ(toggle->selectionPosition(), 0.0);

    MotionSettings::instance().setDisableAnimations(true);
    toggle->setViewMode(QStringLiteral("board"));
    // No time is advanced after setViewMode(), so reaching 1.0 here means the position was set
    // within the call.
    EXPECT_EQ(toggle->selectionPosition(), 1.0);
}

// from is the slot where the drag starts, 0 or 1, and distance is a percentage of one slot's
// width.
struct TabDragCase {
    int from;
    int distance;
    bool swaps;
};
// Uses WithParamInterface because ManualFrameTime already brings the test base class;
// TestWithParam would add a second one.
class ProjectScreenTabDrag : public testing::ManualFrameTime, public ::testing::WithParamInterface<TabDragCase> {};
TEST_P(ProjectScreenTabDrag, SetsTheDefaultTabPastTheThreshold) {
    ProjectScreenRig r({projectWith("p1", "Garden", "list", "tasks")}, {projectTask("t1", "p1")});
    r.open();
    ContentTabSwitch* tabs = r.screen->tabBar()->tabSwitch();
    const QPoint start = tabs->tabRect(GetParam().from).center().toPoint();
    // The drag goes towards the other tab: right from slot 0, left from slot 1.
    const int direction = GetParam().from == 0 ? 1 : -1;
    // For a slot 200 pixels wide, a distance of 50 from slot 1 gives 100 * -1, a move of 100
    // pixels to the left.
    const int dx = int(tabs->tabRect(0).width() * GetParam().distance / 100.0) * direction;
    QTest::mousePress(tabs, Qt::LeftButton, {}, start);
    // Built by hand so that the move carries the held button: for a move, the changed button is
    // NoButton and the pressed one is in the button state. Without that state it would look like
    // hovering.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                     tabs->mapToGlobal(QPointF(start + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tabs, &move);
    // Releases at the point of the last move, so the distance judged is exactly dx.
    QTest::mouseRelease(tabs, Qt::LeftButton, {}, start + QPoint(dx, 0));
    settleScreens();
    EXPECT_EQ(r.project().defaultTab(), GetParam().swaps ? QStringLiteral("notes") : QStringLiteral("tasks"));
    // A drag that falls short must not send an update at all, not even one with the same order.
    EXPECT_EQ(r.rig.projectsRepo->updates.size(), GetParam().swaps ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(Drags, ProjectScreenTabDrag,
                         ::testing::Values(TabDragCase{0, 50, true}, TabDragCase{1, 50, true},
                                           TabDragCase{0, 30, false}));

// Needs no body factories: the area screen exposes its rows as a model, and the tests read that in
// place of a fake body.
struct AreaScreenRig {
    AreaScreenRig(QList<AreaWithProjects> tree, QList<Project> projects, QList<Task> tasks)
        : rig(std::move(tree), std::move(projects), {}, std::move(tasks)) {
        rig.load();
    }
    void open(const char* id = "a1") {
        screen = std::make_unique<AreaScreen>(rig.container, nullptr, QString::fromLatin1(id));
        screen->resize(800, 600);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        screen->setFocus();
        settleScreens();
    }
    // Reduces each row key to its first two parts, so the order of rows can be compared without
    // any further detail. "a:b:c" becomes "a:b", and a key without a colon is unchanged.
    QStringList keys() const {
        QStringList out;
        for (const TaskListItem& item : screen->model()->items())
            out << item.key.section(QLatin1Char(':'), 0, 1);
        return out;
    }
    // Comes before screen so that the container is still alive while the screen is destroyed.
    test::ProjectStateRig rig;
    std::unique_ptr<AreaScreen> screen;
};

TEST(AreaScreenContent, ShowsItsProjectsThenItsTasks) {
    // t1 sits in the area directly and t2 reaches it through project p1, while t3 belongs to a
    // project outside it. That gives two task rows and the label "Tasks (2)".
    AreaScreenRig r({test::makeAreaTree("a1", "Home", {test::projectJson("p1", "Garden", "a1")})},
                    {test::makeProject("p1", "Garden", "a1")},
                    {test::makeTask(QStringLiteral("t1")).copyWith({.areaId = QStringLiteral("a1")}),
                     projectTask("t2", "p1"), projectTask("t3", "elsewhere")});
    r.open();
    EXPECT_EQ(r.screen->page(), AreaScreen::Page::content);
    EXPECT_EQ(r.screen->titleLabel()->text(), QStringLiteral("Home"));
    EXPECT_EQ(r.keys(), (QStringList{"header:projects", "project:p1", "spacer:projects", "header:tasks", "task:t1",
                                     "task:t2", "connections", "spacer"}));
    EXPECT_EQ(r.screen->tabBar()->tabSwitch()->labelOf(ContentTab::tasks), QStringLiteral("Tasks (2)"));
    EXPECT_EQ(r.screen->collectAreaFindItems(QStringLiteral("t2")).matchIds, QStringList{QStringLiteral("t2")});

    // Chooses the tab through the container, under the area's list key, so no click or animation
    // is involved.
    selectContentTab(r.rig.container, QStringLiteral("area_a1"), ContentTab::notes);
    settleScreens();
    EXPECT_EQ(r.keys(), (QStringList{"header:projects", "project:p1", "spacer:projects", "noteHeader:area_a1",
                                     "connections", "spacer"}));
    // With notes showing there are no task rows, so find must not offer tasks that cannot be
    // revealed.
    EXPECT_TRUE(r.screen->collectAreaFindItems(QStringLiteral("t2")).itemIds.isEmpty());
}

TEST(AreaScreenContent, FindHighlightsTheQueryInTheTaskRows) {
    AreaScreenRig r({test::makeAreaTree("a1", "Home")}, {},
                    {test::makeTask(QStringLiteral("t1")).copyWith({.areaId = QStringLiteral("a1")})});
    r.open();
    r.screen->find()->open();
    settleScreens();
    QTest::keyClicks(r.screen->find()->bar()->field(), QStringLiteral("t1"));
    settleScreens();
    // Checks the model item, not a painted widget, so the result does not depend on which rows are
    // on screen.
    const TaskListItem* row = r.screen->model()->itemAt(r.screen->model()->indexOfKey(QStringLiteral("task:t1")));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->highlightQuery, QStringLiteral("t1"));
    EXPECT_EQ(r.screen->find()->marks().markOf(QStringLiteral("t1")), FindMark::current);
}

// The wrapped row of a task on the area screen, brought on screen first.
SelectableListItem* areaTaskRow(AreaScreen& screen, const QString& id) {
    const int index = screen.model()->indexOfKey(QStringLiteral("task:") + id);
    if (index < 0)
        return nullptr;
    // The list is virtual and holds widgets just for rows around the viewport, so the row is
    // scrolled into view before its widget is asked for. The result is null if that row is some
    // other kind of widget.
    screen.list()->ensureVisible(index);
    settleScreens();
    return qobject_cast<SelectableListItem*>(screen.list()->widgetForRow(index));
}

TEST(AreaScreenContent, ALongPressSelectsThenRowsStopDraggingAndATapToggles) {
    AreaScreenRig r({test::makeAreaTree("a1", "Home")}, {},
                    {test::makeTask(QStringLiteral("t1")).copyWith({.areaId = QStringLiteral("a1")}),
                     test::makeTask(QStringLiteral("t2")).copyWith({.areaId = QStringLiteral("a1")})});
    r.open();
    SelectableListItem* first = areaTaskRow(*r.screen, QStringLiteral("t1"));
    ASSERT_TRUE(first);
    // Before selecting, a row may be a plain TaskRow or one wrapped for dragging, so both are
    // unpacked to the TaskRow that takes the press.
    auto* plain = qobject_cast<TaskRow*>(first->row());
    auto* draggable = qobject_cast<DraggableTaskRow*>(first->row());
    TaskRow* pressed = plain ? plain : draggable ? draggable->row() : nullptr;
    ASSERT_TRUE(pressed);
    QWidget* swipe = pressed->swipeRow();
    QTest::mousePress(swipe, Qt::LeftButton, {}, swipe->rect().center());
    // Holds the button in real time, long enough to count as a long press; this test has no manual
    // clock.
    QTest::qWait(600);
    QTest::mouseRelease(swipe, Qt::LeftButton, {}, swipe->rect().center());
    settleScreens();
    ASSERT_TRUE(r.rig.container.read(isSelectingProvider(QStringLiteral("area_a1"))));
    ASSERT_TRUE(r.screen->scaffold()->bar());
    EXPECT_EQ(r.screen->scaffold()->allIds(), (QStringList{"t1", "t2"}));

    // Fetched after the selection began, because the check is about the row as it is while
    // selecting.
    SelectableListItem* second = areaTaskRow(*r.screen, QStringLiteral("t2"));
    ASSERT_TRUE(second);
    auto* row = qobject_cast<TaskRow*>(second->row());
    ASSERT_TRUE(row) << "a selecting list's rows do not drag";
    EXPECT_TRUE(row->options().selectionMode);
    QTest::mouseClick(row->swipeRow(), Qt::LeftButton, {}, row->swipeRow()->rect().center());
    // Waits past the double-click interval, so a tap held back to rule out a double click has been
    // handled before the selection is read.
    QTest::qWait(QApplication::doubleClickInterval() + 60);
    settleScreens();
    EXPECT_EQ(r.rig.container.read(listSelectionsProvider).value(QStringLiteral("area_a1")).selectedIds,
              (QStringList{"t1", "t2"}));
}

TEST(AreaScreenContent, FindTintsTheMatchesAndRevealsTheCurrentOne) {
    QList<Task> tasks;
    for (int i = 0; i < 40; ++i) {
        // Just two titles contain "Far", near the top and near the bottom of forty rows. Padding
        // makes the ids two digits wide, so these are t01 and t38.
        const bool match = i == 1 || i == 38;
        tasks << test::makeTask(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')))
                     .copyWith({.title = match ? QStringLiteral("Far %1").arg(i) : QStringLiteral("Row %1").arg(i)})
                     .copyWith({.areaId = QStringLiteral("a1")})
                     .copyWith({.sortOrder = i});
    }
    AreaScreenRig r({test::makeAreaTree("a1", "Home")}, {}, tasks);
    r.open();
    r.screen->find()->open();
    settleScreens();
    // Typed in lower case while the titles say "Far", so the match must ignore case.
    QTest::keyClicks(r.screen->find()->bar()->field(), QStringLiteral("far"));
    settleScreens();
    const QStringList matches = r.screen->collectAreaFindItems(QStringLiteral("far")).matchIds;
    ASSERT_EQ(matches.size(), 2);
    const QStringList itemIds = r.screen->collectAreaFindItems(QStringLiteral("far")).itemIds;
    // A distance of 30 rows would fit in the 600 pixel window only if rows were under 20 pixels
    // high, so showing the second match has to scroll the list.
    ASSERT_GE(std::abs(itemIds.indexOf(matches[0]) - itemIds.indexOf(matches[1])), 30) << "far apart";
    // Does not scroll, unlike areaTaskRow(): a row is found here just when find itself brought it
    // on screen.
    const auto shownRow = [&](const QString& id) {
        const int index = r.screen->model()->indexOfKey(QStringLiteral("task:") + id);
        return qobject_cast<SelectableListItem*>(r.screen->list()->widgetForRow(index));
    };
    const auto markOf = [&](const QString& id) {
        return r.screen->model()->itemAt(r.screen->model()->indexOfKey(QStringLiteral("task:") + id))->findMark;
    };
    // Each current match is brought on screen with its tint; the other keeps the lighter one.
    for (int step = 0; step < 2; ++step) {
        // In step 0 the first match is current and the second has the lighter mark; Return moves
        // on, and in step 1 the roles are swapped, hence matches[1 - step].
        const QString current = matches[step];
        SCOPED_TRACE(current.toStdString());
        SelectableListItem* row = shownRow(current);
        ASSERT_TRUE(row) << "the current match is revealed";
        EXPECT_EQ(row->tint(), findMarkTint(FindMark::current));
        EXPECT_EQ(markOf(matches[1 - step]), FindMark::match);
        EXPECT_EQ(markOf(QStringLiteral("t05")), FindMark::none);
        QTest::keyClick(r.screen->find()->bar()->field(), Qt::Key_Return);
        settleScreens();
    }
}

// The flags depend on each other: known has no effect unless areasLoaded is set, and empty decides
// whether the single task in a1 is served.
struct AreaPageCase {
    const char* name;
    bool areasLoaded;
    bool known;
    bool empty;
    AreaScreen::Page page;
};
class AreaScreenPage : public ::testing::TestWithParam<AreaPageCase> {};
TEST_P(AreaScreenPage, IsLoadingUntilTheAreasAreKnown) {
    const AreaPageCase& c = GetParam();
    const QList<Task> tasks{test::makeTask(QStringLiteral("t1")).copyWith({.areaId = QStringLiteral("a1")})};
    std::vector<ProviderOverride> overrides;
    overrides.push_back(
        c.areasLoaded
            ? test::areasWithProjectsOverride(c.known ? QList<AreaWithProjects>{test::makeAreaTree("a1", "Home")}
                                                      : QList<AreaWithProjects>{})
            : test::areasWithProjectsOverride(AsyncValue<QList<AreaWithProjects>>::loading()));
    overrides.push_back(test::projectsOverride(QList<Project>{}));
    const QList<Task> served = c.empty ? QList<Task>{} : tasks;
    overrides.push_back(
        tasksProvider.overrideWith([served] { return std::make_shared<test::ProjectRigTasks>(served); }));
    // Completed tasks are answered with an empty list, so they cannot influence which page is
    // chosen.
    overrides.push_back(
        completedTasksProvider.overrideWith([] { return std::make_shared<test::ProjectRigCompleted>(QList<Task>{}); }));
    ProviderContainer container(std::move(overrides));
    AreaScreen screen(container, nullptr, QStringLiteral("a1"));
    screen.show();
    settleScreens();
    EXPECT_EQ(screen.page(), c.page) << c.name;
}
// The last two rows differ just in the one task, which shows that a task alone is enough to leave
// the empty page.
INSTANTIATE_TEST_SUITE_P(Lists, AreaScreenPage,
                         ::testing::Values(AreaPageCase{"areas loading", false, false, false,
                                                        AreaScreen::Page::loading},
                                           AreaPageCase{"unknown id", true, false, false, AreaScreen::Page::notFound},
                                           AreaPageCase{"nothing in it", true, true, true, AreaScreen::Page::empty},
                                           AreaPageCase{"with a task", true, true, false, AreaScreen::Page::content}));

TEST(ScreenKeys, KeyTheStateOfEachScreenAndTheTabChoiceFallsBackToTheDefault) {
    EXPECT_EQ(projectListKey(QStringLiteral("p1")), QStringLiteral("project_p1"));
    EXPECT_EQ(areaListKey(QStringLiteral("a1")), QStringLiteral("area_a1"));
    ProviderContainer container;
    // Reads the tab for a default name and a screen key, so one container can be asked about
    // several combinations.
    const auto tab = [&](const char* def, const char* key) {
        return container.read(contentTabProvider({QString::fromLatin1(def), QString::fromLatin1(key)}));
    };
    EXPECT_EQ(tab("notes", "project_p1"), ContentTab::notes);
    // "board" names no tab, so the result falls back to tasks.
    EXPECT_EQ(tab("board", "project_p1"), ContentTab::tasks);
    selectContentTab(container, QStringLiteral("project_p1"), ContentTab::tasks);
    // Once a tab is chosen, the default "notes" no longer counts for this key.
    EXPECT_EQ(tab("notes", "project_p1"), ContentTab::tasks);
    // The choice was stored under project_p1, so another key still follows its default even though
    // both end in p1.
    EXPECT_EQ(tab("notes", "area_p1"), ContentTab::notes);
}

} // namespace
} // namespace korvella
