/*
 * Checks how a project's task list lays out its rows and how it answers dragging, renaming,
 * collapsing, find and multi-selection. The table test and the entrance delay test call plain
 * functions, while the rest drive a ProjectListView in a shown window, with the task server,
 * section repository, clock and timers replaced by fakes. Layouts are compared as one compact
 * string from describeListRows, so a wrong header, gap or slot shows up in the failure text. A
 * view test typically sends a gesture to a widget or drag session, calls settle() to let events
 * and rebuilds run, then reads shown() for the rows and the recorded writes for what was sent.
 */
#include "core/services/service_providers.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/preferences/list_preferences.h"
#include "data/session/session_providers.h"
#include "features/projects/add_section_row.h"
#include "features/projects/add_task_drag_payload.h"
#include "features/projects/project_list_view.h"
#include "features/projects/project_providers.h"
#include "features/projects/section_header.h"
#include "features/projects/section_mutations.h"
#include "features/projects/section_providers.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/sectioned_task_row.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_row.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/utils/list_selection.h"
#include "support/fake_secure_store.h"
#include "support/manual_frame_time.h"
#include "support/manual_timers.h"
#include "support/project_fixtures.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeSection;

// Builds an open task in project "p". Without a sectionId the field stays unset, which puts the
// task in the unsectioned group. The title is "Task " plus the id, which the find tests search
// for, and the timestamps are the same for each task, so they cannot decide an order.
Task listViewTask(const char* id, std::optional<const char*> sectionId, qint64 sortOrder,
                  TaskPriority priority = TaskPriority::none) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QStringLiteral("Task ") + f.id;
    f.projectId = QStringLiteral("p");
    if (sectionId)
        f.sectionId = QString::fromLatin1(*sectionId);
    f.sortOrder = sortOrder;
    f.priority = priority;
    f.createdAt = DateTime::utc(2026, 3, 1, 9);
    f.updatedAt = f.createdAt;
    return Task(std::move(f));
}

// A completed task is an unsectioned open one with completedAt filled in; its sort order is 0, so
// two of them tie on it.
Task listViewDone(const char* id) {
    return listViewTask(id, std::nullopt, 0).copyWith({.completedAt = DateTime::utc(2026, 3, 8, 9)});
}

// "#Name" a section header ("#Name+" collapsed), "@" the unsectioned header, "=Completed 2" the completed header,
// "~" a drop slot, "x" + id a completed row, task ids, "_" a gap.
QString describeListRows(const QVector<TaskListItem>& rows) {
    // Only the row kinds named in the switch get their own mark, and a kind added later would read
    // as a gap until it has a case here.
    QStringList out;
    for (const TaskListItem& row : rows) {
        switch (row.kind) {
        case TaskListRowKind::sectionHeader:
            // The plus is added for named sections alone. A collapsed unsectioned group still
            // reads "@" and is recognised by its tasks being absent, as in "@ _".
            out << QStringLiteral("#") + row.title + (row.collapsed ? QStringLiteral("+") : QString());
            break;
        case TaskListRowKind::slot:
            out << QStringLiteral("@");
            break;
        case TaskListRowKind::dayHeader:
            // A header without a count reads as 0, so "=Completed 0" can mean either no count or a
            // count of zero.
            out << QStringLiteral("=") + row.title + QLatin1Char(' ') + QString::number(row.count.value_or(0));
            break;
        case TaskListRowKind::zone:
            out << QStringLiteral("~");
            break;
        case TaskListRowKind::task:
            // The prefix joins the id directly: completed tasks y and x read "xy" and "xx", while
            // an open task x would read just "x".
            out << (row.completedStyle ? QStringLiteral("x") : QString()) + row.task->id();
            break;
        default:
            out << QStringLiteral("_");
        }
    }
    return out.join(' ');
}

// ---- the rows, as a table ---------------------------------------------------------------------------------

struct ListRowsCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and limited to
    // characters GoogleTest accepts in names.
    const char* name;
    // When false, the inputs hold the unsectioned and completed tasks alone, and secondCollapsed
    // has no effect.
    bool withSections;
    bool secondCollapsed;
    bool unsectionedCollapsed;
    bool showCompleted;
    TaskSortOption sort;
    bool selecting;
    bool findActive;
    const char* expected;
};

class ProjectListRowsTable : public ::testing::TestWithParam<ListRowsCase> {};

// Turns one table line into ProjectListInputs, builds the rows without any widget or provider, and
// compares their description with the expected string.
TEST_P(ProjectListRowsTable, GroupsHeadersAndSlotsInDrawnOrder) {
    const ListRowsCase& c = GetParam();
    ProjectListInputs in;
    in.projectId = QStringLiteral("p");
    if (c.withSections) {
        in.sections = {makeSection("s1", "p", "Errands", 0),
                       makeSection("s2", "p", "Work", 1000).copyWith({.isCollapsed = c.secondCollapsed})};
        // The tasks go in as a then d, but their sort orders are 1000 and 0, so the expected "d a"
        // proves that the builder sorts and does not keep the input order.
        in.sectionTasks.insert(QStringLiteral("s1"), {listViewTask("a", "s1", 1000), listViewTask("d", "s1", 0)});
        in.sectionTasks.insert(QStringLiteral("s2"), {listViewTask("b", "s2", 0)});
    }
    in.unsectioned = {listViewTask("c", std::nullopt, 0)};
    // Handed over as y then x and expected back in that order even under manual sort: the builder
    // leaves completed tasks as they come. They are passed in for every case and must stay out of
    // the rows unless showCompleted is set.
    in.completed = {listViewDone("y"), listViewDone("x")};
    in.sort = c.sort;
    in.showCompleted = c.showCompleted;
    in.unsectionedCollapsed = c.unsectionedCollapsed;
    in.selecting = c.selecting;
    in.findActive = c.findActive;
    const ProjectListRows rows = buildProjectListRows(in);
    EXPECT_EQ(describeListRows(rows.rows), QString::fromLatin1(c.expected));
    // Find steps through the task rows as drawn.
    QStringList drawn;
    for (const Task& t : rows.drawnTasks())
        drawn << t.id();
    QStringList fromRows;
    for (const TaskListItem& row : rows.rows)
        if (row.kind == TaskListRowKind::task)
            fromRows << row.task->id();
    EXPECT_EQ(drawn, fromRows);
}

constexpr auto kManual = TaskSortOption::manual;
constexpr auto kPriority = TaskSortOption::priority;

// Manual sort puts a slot before the first task and after each one, so Errands with two tasks gets
// three: "~ d ~ a ~". Priority sort and selecting drop the slots altogether, and an active find
// keeps just the first of each group, "~ d a". The unsectioned header appears when there are
// sections to tell it from; without them its collapsed flag is ignored too, so that tasks are not
// hidden under a header nobody can open.
INSTANTIATE_TEST_SUITE_P(
    Table, ProjectListRowsTable,
    ::testing::Values(ListRowsCase{"PrioritySortHasNoSlots", true, false, false, false, kPriority, false, false,
                                   "_ #Errands d a _ #Work b _ @ c _"},
                      ListRowsCase{"ManualSortSlotsEveryRow", true, false, false, false, kManual, false, false,
                                   "_ #Errands ~ d ~ a ~ _ #Work ~ b ~ _ @ ~ c ~ _"},
                      ListRowsCase{"CollapsedSectionKeepsItsHeaderOnly", true, true, false, false, kManual, false,
                                   false, "_ #Errands ~ d ~ a ~ _ #Work+ _ @ ~ c ~ _"},
                      ListRowsCase{"CollapsedUnsectionedKeepsItsHeader", true, false, true, false, kPriority, false,
                                   false, "_ #Errands d a _ #Work b _ @ _"},
                      ListRowsCase{"NoSectionsNoHeaderEvenWhenCollapsed", false, false, true, false, kManual, false,
                                   false, "~ c ~ _"},
                      ListRowsCase{"CompletedLastUnsortedWithoutSlots", true, false, false, true, kManual, false, false,
                                   "_ #Errands ~ d ~ a ~ _ #Work ~ b ~ _ @ ~ c ~ =Completed 2 xy xx _"},
                      ListRowsCase{"SelectingShowsNoSlots", true, false, false, false, kManual, true, false,
                                   "_ #Errands d a _ #Work b _ @ c _"},
                      ListRowsCase{"FindKeepsOnlyTheTopSlots", true, false, false, false, kManual, false, true,
                                   "_ #Errands ~ d a _ #Work ~ b _ @ ~ c _"}),
    [](const auto& info) { return std::string(info.param.name); });

// The delay grows by 25 ms a row: index 4 gives 100 and index 10 gives 250, where the cap starts
// to hold, so row 400 does not wait ten seconds. A negative index counts as no delay.
TEST(ProjectListRowsPure, EntranceDelayIsCappedAt250Ms) {
    EXPECT_EQ(rowEntranceDelay(-3).count(), 0);
    EXPECT_EQ(rowEntranceDelay(4).count(), 100);
    EXPECT_EQ(rowEntranceDelay(10).count(), 250);
    EXPECT_EQ(rowEntranceDelay(400).count(), 250);
}

// ---- the view ---------------------------------------------------------------------------------------------

// A project "p" with two sections and tasks served by a scripted task server that records every write; the
// list view in a shown window.
class ProjectListViewTest : public testing::ManualFrameTime {
protected:
    // The stored sort is set to manual before SetUp reads any provider, because drop slots exist
    // in manual sort and most of the drag tests aim at one. The handler captures this, so the
    // fixture has to outlive any request the task server answers.
    ProjectListViewTest() {
        prefs.setString(QStringLiteral("list_pref_task_sort_project_p"), QStringLiteral("manual"));
        taskServer.transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }

    // Order matters here: the scope is set on the window before the view is created inside it, and
    // tasks and sections are loaded first so that the initial build already has rows. settle()
    // uses the view pointer and therefore comes last.
    void SetUp() override {
        testing::ManualFrameTime::SetUp();
        setProviderScope(&window, container);
        runSync(container.future(tasksProvider));
        runSync(container.future(projectSectionsProvider(QStringLiteral("p"))));
        // The cast is unchecked, so it relies on the factory really creating a ProjectListView.
        view = static_cast<ProjectListView*>(
            createProjectListView(container, QStringLiteral("p"), QStringLiteral("project_p"), &window));
        view->setGeometry(0, 0, 480, 760);
        window.resize(480, 760);
        window.show();
        // Keyboard focus needs an active window; the rename tests type into a field and check that
        // it has focus.
        QApplication::setActiveWindow(&window);
        settle();
    }

    // The view goes before the base class ends manual frame time. Deleting it also takes it out of
    // the window's children, so the window does not delete it a second time.
    void TearDown() override {
        delete view;
        testing::ManualFrameTime::TearDown();
    }

    // The scripted server. Reads are answered from the active list, and anything that is not a GET
    // is recorded as a write. The request is taken by value so that the coroutine frame owns its
    // copy instead of a reference that could dangle.
    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        const QString path = request.pathPart();
        if (request.method == QLatin1String("GET")) {
            if (path == QLatin1String("/tasks/count"))
                co_return test::FakeTransport::answer(200, Json{{"completed", 0}, {"total", 0}});
            Json list = Json::array();
            // A query that mentions "completed" gets an empty list, otherwise the open tasks would
            // be returned as completed ones too.
            if (!request.pathWithQuery().contains(QStringLiteral("completed")))
                for (const Task& t : active)
                    list.push_back(t.toJson());
            co_return test::FakeTransport::answer(200, Json{{"tasks", list}, {"total", list.size()}});
        }
        // Both lists grow together, one entry per write, so bodies[i] belongs to writes[i]. A
        // request without data adds a null Json to keep the indexes aligned.
        writes << request.method + QLatin1Char(' ') + path;
        bodies << (request.data ? *request.data : Json());
        for (const Task& t : active)
            if (path == QStringLiteral("/tasks/") + t.id()) {
                // A write to a known task is answered with that task overlaid by the sent fields:
                // a PUT of section_id "s2" to task a returns a with section_id "s2". The active
                // list itself is not changed, so a later refresh would bring back the old section.
                Json answer = t.toJson();
                if (request.data && request.data->is_object())
                    for (auto it = request.data->begin(); it != request.data->end(); ++it)
                        answer[it.key()] = it.value();
                co_return test::FakeTransport::answer(200, answer);
            }
        // Writes to other paths succeed with an empty object.
        co_return test::FakeTransport::answer(200, Json::object());
    }

    // Lets pending work finish before a test looks at the result. One pass is not enough, since an
    // answer can change a provider, which can schedule more events, so events and provider updates
    // are pumped six times before the rebuild.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            // processEvents does not deliver deferred deletes by itself. Without this, closed
            // menus and dialogs could linger as children of the window and be found again by
            // findChild.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            container.flush();
        }
        view->rebuildNow();
        // Frame time is driven by hand in this fixture, so animations move on when told to and not
        // with the wall clock.
        advance(400);
        QCoreApplication::processEvents();
    }
    // Waits in real time until a second click can no longer make a double click, with 60 ms to
    // spare, so that a tap held back for that reason has taken effect.
    void waitOutTap() {
        QTest::qWait(QApplication::doubleClickInterval() + 60);
        settle();
    }

    // Describes the model and not the widgets, so rows scrolled out of view are included.
    QString shown() const { return describeListRows(view->model()->items()); }
    template <class W> W* row(const QString& key) {
        // Finds the widget of a row by key, scrolling to it first because the list is virtual and
        // a row far outside the view has no widget. The result is null when there is no such
        // widget or it is of another type, so callers also use it to check which kind of row is
        // drawn.
        const int index = view->model()->indexOfKey(key);
        if (index >= 0)
            view->list()->ensureVisible(index);
        QCoreApplication::processEvents();
        return qobject_cast<W*>(view->rowWidget(key));
    }
    // Global coordinates, which is what startDrag, moveTo, dropAt and showMenuAt are given in
    // these tests.
    QPoint centreOf(QWidget* w) const { return w->mapToGlobal(w->rect().center()); }
    // Tells three outcomes apart: nullopt if no PUT for the task carried section_id, an empty
    // string if it was sent as null, and otherwise the id. The first matching write wins, so a
    // second move of the same task in one test would not be seen.
    std::optional<QString> sectionIdSentFor(const QString& taskId) const {
        for (int i = 0; i < writes.size(); ++i)
            if (writes[i] == QStringLiteral("PUT /tasks/") + taskId && bodies[i].contains("section_id")) {
                const Json& v = bodies[i]["section_id"];
                return v.is_null() ? QString() : QString::fromStdString(v.get<std::string>());
            }
        return std::nullopt;
    }

    // What the server holds. Changing it in a test has no effect on the view until the tasks are
    // refreshed.
    QList<Task> active{listViewTask("a", "s1", 0), listViewTask("d", "s1", 1000), listViewTask("b", "s2", 0),
                       listViewTask("c", std::nullopt, 0)};
    // One "METHOD path" per task write, such as "PUT /tasks/a". Section writes are recorded
    // separately in the fake section repository.
    QStringList writes;
    QList<Json> bodies;
    // The presets passed to the quick add handler, collected in place of opening any quick add.
    QList<QuickAddPresets> quickAdds;

    test::TaskRepositoryRig taskServer;
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ManualTimers timers;
    // Has to stay above prefs, which takes its path while the members are being initialised.
    QTemporaryDir prefsDir;
    PreferencesStore prefs{prefsDir.path()};
    std::shared_ptr<test::FakeSectionRepository> sections = std::make_shared<test::FakeSectionRepository>(
        QList<Section>{makeSection("s1", "p", "Errands", 0), makeSection("s2", "p", "Work", 1000)});
    // Holds pointers to the clock, timers and prefs, and a handler that captures this, so it is
    // declared after them and destroyed before them. Moving it up would leave it using members
    // that do not exist yet or are already gone.
    ProviderContainer container{
        taskRepositoryProvider.overrideWithValue(taskServer.repository),
        taskClockProvider.overrideWithValue(&clock),
        taskTimersProvider.overrideWithValue(&timers),
        listPreferencesStoreProvider.overrideWithValue(&prefs),
        appPreferencesProvider.overrideWithValue(&prefs),
        sectionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SectionRepository>(sections)),
        secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>()),
        quickAddHandlerProvider.overrideWithValue(
            QuickAddHandler([this](QWidget*, const QuickAddPresets& presets) { quickAdds << presets; }))};
    // Declared after the container and so destroyed first, while the providers its child widgets
    // may use are still there.
    QWidget window;
    ProjectListView* view = nullptr;
};

// The drawn rows, the ordered tasks provider and find have to agree on one order, or stepping
// through matches would jump about. Searching "task b" also finds "Task b", so case does not
// matter.
TEST_F(ProjectListViewTest, ShowsTheSectionsThenTheUnsectionedGroupAndFindsInThatOrder) {
    EXPECT_EQ(shown(), QStringLiteral("_ #Errands ~ a ~ d ~ _ #Work ~ b ~ _ @ ~ c ~ _"));
    QStringList ordered;
    for (const Task& t : container.read(projectListOrderedTasksProvider(QStringLiteral("p"))))
        ordered << t.id();
    const FindItems items = view->findItems(QStringLiteral("task"));
    EXPECT_EQ(items.itemIds, ordered);
    EXPECT_EQ(items.itemIds, (QStringList{"a", "d", "b", "c"}));
    EXPECT_EQ(view->findItems(QStringLiteral("task b")).matchIds, QStringList{"b"});
}

// Goes through the real gesture: a press held past kLongPress lifts the card. Slot 0 of s2 lies
// above b, so a has to land before it.
TEST_F(ProjectListViewTest, ATaskDraggedOntoAnotherSectionsSlotMovesThereFirst) {
    auto* card = row<SectionedTaskRow>(QStringLiteral("task:a"));
    ASSERT_TRUE(card);
    // QTest sends the press to the widget it is given, so it goes to the row's inner child and not
    // to the card around it.
    QWidget* body = card->keyboardRow()->child();
    ASSERT_TRUE(body);
    QTest::mousePress(body, Qt::LeftButton, {}, body->rect().center());
    QTest::qWait(int(SectionedTaskRow::kLongPress.count()) + 80);
    DragSession* session = DragController::of(card)->active();
    ASSERT_TRUE(session);
    QWidget* slot = row<QWidget>(QStringLiteral("zone:section:s2:0"));
    ASSERT_TRUE(slot);
    session->moveTo(centreOf(slot));
    session->dropAt(centreOf(slot));
    settle();
    EXPECT_EQ(sectionIdSentFor(QStringLiteral("a")), QStringLiteral("s2"));
    EXPECT_EQ(shown(), QStringLiteral("_ #Errands ~ d ~ _ #Work ~ a ~ b ~ _ @ ~ c ~ _"));
}

// Starts the drags directly, as the long press is covered by another test. A drop on a header
// needs no position within the section, while the slot's key carries one: index 1 in the
// unsectioned group lies after c.
TEST_F(ProjectListViewTest, ATaskDroppedOnAHeaderOrTheUnsectionedSlotTakesThatSection) {
    auto* card = row<SectionedTaskRow>(QStringLiteral("task:b"));
    ASSERT_TRUE(card);
    card->startDrag(centreOf(card));
    auto* header = row<SectionHeader>(QStringLiteral("sectionHeader:s1"));
    ASSERT_TRUE(header);
    DragSession* session = DragController::of(card)->active();
    ASSERT_TRUE(session);
    session->moveTo(centreOf(header));
    EXPECT_TRUE(header->isDropHovered());
    session->dropAt(centreOf(header));
    settle();
    // The highlight has to end with the drag, or the header would go on looking like a target.
    EXPECT_FALSE(header->isDropHovered());
    EXPECT_EQ(sectionIdSentFor(QStringLiteral("b")), QStringLiteral("s1"));

    auto* other = row<SectionedTaskRow>(QStringLiteral("task:d"));
    ASSERT_TRUE(other);
    other->startDrag(centreOf(other));
    QWidget* slot = row<QWidget>(QStringLiteral("zone:unsectioned:1"));
    ASSERT_TRUE(slot);
    DragController::of(other)->active()->dropAt(centreOf(slot));
    settle();
    EXPECT_EQ(sectionIdSentFor(QStringLiteral("d")), QString()); // null: no section
    EXPECT_TRUE(shown().endsWith(QStringLiteral("@ ~ c ~ d ~ _"))) << shown().toStdString();
}

// A header refuses completed tasks, its own section, sections of another project and unrelated
// payloads. Dropping the add handle creates nothing by itself; it calls quick add with the project
// and section filled in.
TEST_F(ProjectListViewTest, HeadersTakeOpenTasksTheAddHandleAndOtherSectionsOnly) {
    auto* header = row<SectionHeader>(QStringLiteral("sectionHeader:s1"));
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->acceptsDrag(DragPayload::of(listViewTask("c", std::nullopt, 0))));
    EXPECT_FALSE(header->acceptsDrag(DragPayload::of(listViewDone("x"))));
    EXPECT_TRUE(header->acceptsDrag(DragPayload::of(SectionDragPayload{"s2", "p"})));
    EXPECT_FALSE(header->acceptsDrag(DragPayload::of(SectionDragPayload{"s1", "p"})));
    EXPECT_FALSE(header->acceptsDrag(DragPayload::of(SectionDragPayload{"s9", "q"})));
    EXPECT_FALSE(header->acceptsDrag(DragPayload::of(QStringLiteral("note"))));
    header->dropped(DragPayload::of(AddTaskDragPayload{"p"}), QPoint());
    ASSERT_EQ(quickAdds.size(), 1);
    EXPECT_EQ(quickAdds[0].projectId, QStringLiteral("p"));
    EXPECT_EQ(quickAdds[0].sectionId, QStringLiteral("s1"));
}

// Slot 1 of s1 lies between a and d, directly below a, so the drop leaves the order as it was and
// must not cost a request.
TEST_F(ProjectListViewTest, ADropNextToItsOwnRowChangesNothing) {
    auto* card = row<SectionedTaskRow>(QStringLiteral("task:a"));
    ASSERT_TRUE(card);
    card->startDrag(centreOf(card));
    QWidget* slot = row<QWidget>(QStringLiteral("zone:section:s1:1"));
    ASSERT_TRUE(slot);
    DragController::of(card)->active()->dropAt(centreOf(slot));
    settle();
    EXPECT_TRUE(writes.isEmpty()) << writes.join(", ").toStdString();
}

// A header is lifted by moving the pressed mouse, here by 30 pixels, and not by holding it still.
// Dropping Work on Errands puts it in front, and the repository is sent the complete new order,
// "s2,s1".
TEST_F(ProjectListViewTest, AHeaderDraggedOntoAnotherGoesBeforeIt) {
    auto* work = row<SectionHeader>(QStringLiteral("sectionHeader:s2"));
    ASSERT_TRUE(work);
    QTest::mousePress(work, Qt::LeftButton, {}, QPoint(60, 20));
    QTest::mouseMove(work, QPoint(60, 50));
    DragSession* session = DragController::of(work)->active();
    ASSERT_TRUE(session);
    auto* errands = row<SectionHeader>(QStringLiteral("sectionHeader:s1"));
    ASSERT_TRUE(errands);
    session->moveTo(centreOf(errands));
    EXPECT_TRUE(errands->isDropHovered());
    session->dropAt(centreOf(errands));
    settle();
    EXPECT_EQ(sections->writes, QStringList{"REORDER s2,s1"});
    EXPECT_TRUE(shown().startsWith(QStringLiteral("_ #Work ~ b ~ _ #Errands"))) << shown().toStdString();
}

struct RenameCase {
    const char* name;
    // Typed over the current name, which is fully selected when the field opens.
    const char* typed;
    Qt::Key key;
    // The section writes expected after the key; an empty list means that the name must not be
    // sent.
    QStringList writes;
    const char* shownName;
};

// Gives the rename table the complete view fixture, as parameters need a class of their own.
class ProjectListRename : public ProjectListViewTest, public ::testing::WithParamInterface<RenameCase> {};

// Opens the field with a double click, types the case's text and ends with its key. Waiting out
// the tap afterwards would expose a late collapse, both as an extra write and as a "+" behind the
// name.
TEST_P(ProjectListRename, EnterCommitsTrimmedEscapeGivesUp) {
    const RenameCase& c = GetParam();
    auto* header = row<SectionHeader>(QStringLiteral("sectionHeader:s1"));
    ASSERT_TRUE(header);
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(60, 20));
    QCoreApplication::processEvents();
    ASSERT_TRUE(header->isRenaming());
    QLineEdit* field = header->renameField();
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->selectedText(), QStringLiteral("Errands"));
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QString::fromUtf8(c.typed));
    QTest::keyClick(field, c.key);
    waitOutTap(); // a double click does not also collapse
    EXPECT_FALSE(header->isRenaming());
    EXPECT_EQ(sections->writes, c.writes);
    EXPECT_TRUE(shown().startsWith(QStringLiteral("_ #") + QString::fromUtf8(c.shownName) + QStringLiteral(" ~")))
        << shown().toStdString();
}

// One case saves: "  Chores " is trimmed and sent once. Escape, an unchanged name and a blank one
// all keep "Errands" without a request.
INSTANTIATE_TEST_SUITE_P(Table, ProjectListRename,
                         ::testing::Values(RenameCase{"Enter", "  Chores ", Qt::Key_Return, {"PUT s1"}, "Chores"},
                                           RenameCase{"Escape", "Chores", Qt::Key_Escape, {}, "Errands"},
                                           RenameCase{"SameName", "Errands", Qt::Key_Return, {}, "Errands"},
                                           RenameCase{"Blank", "   ", Qt::Key_Return, {}, "Errands"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Losing the field to a click elsewhere saves like Enter does. Neither Return nor Escape is sent
// here, so the single PUT can come from nothing but the press on another row.
TEST_F(ProjectListViewTest, ClickingOutsideTheRenameFieldCommits) {
    auto* header = row<SectionHeader>(QStringLiteral("sectionHeader:s1"));
    ASSERT_TRUE(header);
    header->startRename();
    QCoreApplication::processEvents();
    QTest::keyClicks(header->renameField(), QStringLiteral("Home"));
    auto* card = row<SectionedTaskRow>(QStringLiteral("task:c"));
    ASSERT_TRUE(card);
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_EQ(sections->writes, QStringList{"PUT s1"});
    EXPECT_TRUE(shown().startsWith(QStringLiteral("_ #Home ~"))) << shown().toStdString();
}

TEST_F(ProjectListViewTest, DeletingASectionAsksFirst) {
    auto* header = row<SectionHeader>(QStringLiteral("sectionHeader:s2"));
    ASSERT_TRUE(header);
    // Cancel comes first, so that the check for no writes still holds in the second round and the
    // one DELETE at the end can be put down to the confirmed answer.
    for (const char* answer : {"cancel", "delete"}) {
        header->showMenuAt(centreOf(header));
        QCoreApplication::processEvents();
        auto* menu = window.findChild<ContextMenu*>();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->labels(), (QStringList{"Rename", "Delete"}));
        menu->choose(QStringLiteral("delete"));
        settle();
        EXPECT_TRUE(sections->writes.isEmpty()) << "nothing is deleted before the answer";
        auto* dialog = window.findChild<ChoiceDialog*>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->title(), QStringLiteral("Delete Section"));
        EXPECT_EQ(dialog->text(), QStringLiteral("Delete \"Work\"? Tasks in this section will become unsectioned."));
        dialog->choose(QString::fromLatin1(answer));
        settle();
    }
    EXPECT_EQ(sections->writes, QStringList{"DELETE s2"});
    EXPECT_FALSE(shown().contains(QStringLiteral("#Work")));
}

TEST_F(ProjectListViewTest, AFailedDeleteComesBackWithAnErrorToast) {
    // The fake still records a write that it fails, which is why DELETE s2 is expected below
    // although the section stays.
    sections->outcome = test::WriteOutcome::failure;
    auto* header = row<SectionHeader>(QStringLiteral("sectionHeader:s2"));
    ASSERT_TRUE(header);
    header->askDelete();
    QCoreApplication::processEvents();
    auto* dialog = window.findChild<ChoiceDialog*>();
    ASSERT_TRUE(dialog);
    dialog->choose(QStringLiteral("delete"));
    settle();
    EXPECT_EQ(sections->writes, QStringList{"DELETE s2"});
    EXPECT_TRUE(shown().contains(QStringLiteral("#Work")));
    const std::optional<Toast> toast = container.read(toastProvider);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->tone(), ToastTone::error);
}

// The two groups keep their state in different places: a section's collapse is written to the
// repository, while the unsectioned group has no section to store it on and uses a provider keyed
// by project id.
TEST_F(ProjectListViewTest, ATapCollapsesASectionAndTheUnsectionedGroup) {
    auto* header = row<SectionHeader>(QStringLiteral("sectionHeader:s1"));
    ASSERT_TRUE(header);
    // A quarter turn means open and zero means collapsed.
    EXPECT_DOUBLE_EQ(header->chevronTurn(), 0.25);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(60, 20));
    waitOutTap();
    EXPECT_EQ(sections->writes, QStringList{"PUT s1"});
    EXPECT_EQ(shown(), QStringLiteral("_ #Errands+ _ #Work ~ b ~ _ @ ~ c ~ _"));
    header = row<SectionHeader>(QStringLiteral("sectionHeader:s1"));
    ASSERT_TRUE(header);
    EXPECT_DOUBLE_EQ(header->chevronTurn(), 0.0);
    // The count still covers a and d although their rows are hidden.
    EXPECT_EQ(header->shownCount(), 2);

    auto* other = row<UnsectionedGroupHeader>(QStringLiteral("header:unsectioned"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->label(), QStringLiteral("Other"));
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(60, 20));
    waitOutTap();
    EXPECT_EQ(shown(), QStringLiteral("_ #Errands+ _ #Work ~ b ~ _ @ _"));
    EXPECT_TRUE(container.read(unsectionedCollapsedProvider).value(QStringLiteral("p")));
}

// The first round trims the text to "Loose ends"; the second types blanks over it and has to keep
// that label instead of falling back to "Other". No section write may result, since this group is
// not a section.
TEST_F(ProjectListViewTest, TheUnsectionedLabelRenamesLocallyAndKeepsItOnBlank) {
    auto* other = row<UnsectionedGroupHeader>(QStringLiteral("header:unsectioned"));
    ASSERT_TRUE(other);
    for (const char* typed : {"  Loose ends ", "   "}) {
        other->startRename();
        QCoreApplication::processEvents();
        EXPECT_EQ(other->renameField()->text(), other->label());
        other->renameField()->selectAll();
        QTest::keyClicks(other->renameField(), QString::fromUtf8(typed));
        QTest::keyClick(other->renameField(), Qt::Key_Return);
        settle();
        EXPECT_EQ(other->label(), QStringLiteral("Loose ends"));
    }
    EXPECT_TRUE(sections->writes.isEmpty());
}

TEST_F(ProjectListViewTest, FindMarksRowsAndRevealScrollsToTheMatch) {
    // The sort orders run from 100 to 129, behind c at 0, so u29 is the last row and lies well
    // below the visible part.
    for (int i = 0; i < 30; ++i)
        active << listViewTask(QByteArray("u" + QByteArray::number(i)).constData(), std::nullopt, 100 + i);
    // Fetches the enlarged list from the scripted server; settle() alone would not ask for it.
    runSync(container.read(tasksProvider.notifier()).silentRefresh());
    settle();
    const FindItems items = view->findItems(QStringLiteral("Task u29"));
    EXPECT_EQ(items.matchIds, QStringList{"u29"});
    EXPECT_EQ(items.itemIds.last(), QStringLiteral("u29"));
    InScreenFindState state;
    state.isOpen = true;
    state.query = QStringLiteral("Task u29");
    view->setFindMarks(FindMarks(state, items));
    EXPECT_FALSE(shown().contains(QStringLiteral("c ~"))) << "no slots between rows while find has a query";
    // Has to be checked before revealItem, as it proves that the row had no widget and that the
    // reveal had to scroll to it.
    EXPECT_EQ(view->rowWidget(QStringLiteral("task:u29")), nullptr);
    view->revealItem(QStringLiteral("u29"));
    QCoreApplication::processEvents();
    auto* card = qobject_cast<SectionedTaskRow*>(view->rowWidget(QStringLiteral("task:u29")));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->options().findMark, FindMark::current);
    EXPECT_EQ(card->options().highlightQuery, QStringLiteral("Task u29"));
}

// A rebuild that yields the same rows must stay silent. After the refresh without c, one signal is
// expected although settle() also forces a rebuild, so listeners do not redo their work for
// nothing.
TEST_F(ProjectListViewTest, ItemsChangedFollowsTheRows) {
    int changes = 0;
    QObject::connect(view, &ProjectBodyView::itemsChanged, [&changes] { ++changes; });
    view->rebuildNow();
    EXPECT_EQ(changes, 0);
    active.removeLast();
    runSync(container.read(tasksProvider.notifier()).silentRefresh());
    settle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view->findItems(QString()).itemIds, (QStringList{"a", "d", "b"}));
}

TEST_F(ProjectListViewTest, AddSectionCreatesOnEnterAndOnlyClosesWhenEmpty) {
    // Lives on the stack with the window as its parent, so it is destroyed at the end of the test
    // and leaves the window's children before the window goes.
    AddSectionRow add(container, QStringLiteral("p"), &window);
    add.setGeometry(0, 700, 480, 44);
    add.show();
    // The blank name closes the field without a write, and the second round shows that it opens
    // again, empty, and creates the section. Two Enters therefore give one POST.
    for (const char* typed : {"   ", " Later "}) {
        QTest::mouseClick(&add, Qt::LeftButton, {}, QPoint(40, 20));
        QCoreApplication::processEvents();
        ASSERT_TRUE(add.isEditing());
        EXPECT_EQ(add.nameField()->placeholderText(), QStringLiteral("Section name"));
        QTest::keyClicks(add.nameField(), QString::fromUtf8(typed));
        QTest::keyClick(add.nameField(), Qt::Key_Return);
        settle();
        EXPECT_FALSE(add.isEditing());
        EXPECT_TRUE(add.nameField()->text().isEmpty());
    }
    ASSERT_EQ(sections->writes.size(), 1);
    EXPECT_TRUE(sections->writes[0].startsWith(QStringLiteral("POST ")));
    EXPECT_TRUE(shown().contains(QStringLiteral("#Later"))) << shown().toStdString();
}

// Holding still first lifts the card as a drag and, once kSelectionPress has passed, trades that
// drag for selection mode with the pressed task selected.
TEST_F(ProjectListViewTest, APressHeldStillSelectsThenRowsArePlainWithoutSlotsAndATapToggles) {
    const QString key = QStringLiteral("project_p");
    auto* card = row<SectionedTaskRow>(QStringLiteral("task:a"));
    ASSERT_TRUE(card);
    QWidget* body = card->keyboardRow()->child();
    QTest::mousePress(body, Qt::LeftButton, {}, body->rect().center());
    QTest::qWait(int(SectionedTaskRow::kSelectionPress.count()) + 80);
    EXPECT_EQ(DragController::of(&window)->active(), nullptr) << "the lifted drag is given up";
    // Sent to the window and not to body, because selecting swaps the cards for plain rows and the
    // pressed widget may no longer exist.
    QTest::mouseRelease(&window, Qt::LeftButton);
    settle();
    ASSERT_TRUE(container.read(isSelectingProvider(key)));
    EXPECT_EQ(shown(), QStringLiteral("_ #Errands a d _ #Work b _ @ c _"));

    auto* plain = row<TaskRow>(QStringLiteral("task:d"));
    ASSERT_TRUE(plain) << "a selecting list shows plain rows, which do not drag";
    EXPECT_TRUE(plain->options().selectionMode);
    QWidget* swipe = plain->swipeRow();
    // The tap adds d to the selection that began with a. It must neither open the task nor send a
    // write.
    QTest::mouseClick(swipe, Qt::LeftButton, {}, swipe->rect().center());
    waitOutTap();
    EXPECT_EQ(container.read(listSelectionsProvider).value(key).selectedIds, (QStringList{"a", "d"}));
    auto* wrapper = qobject_cast<SelectableListItem*>(row<TaskRow>(QStringLiteral("task:d"))->parentWidget());
    ASSERT_TRUE(wrapper);
    EXPECT_TRUE(wrapper->state().selected);
    EXPECT_TRUE(writes.isEmpty());

    // Leaving selection mode has to restore both the draggable cards and the slots between them.
    container.read(listSelectionsProvider.notifier()).clearSelection(key);
    settle();
    EXPECT_TRUE(row<SectionedTaskRow>(QStringLiteral("task:d"))) << "the cards come back";
    EXPECT_EQ(shown(), QStringLiteral("_ #Errands ~ a ~ d ~ _ #Work ~ b ~ _ @ ~ c ~ _"));
}

// The counterpart of the held press: 60 pixels of movement after the lift must stop the selection
// from taking over. The two waits together run well past kSelectionPress, and the same session
// must still be active.
TEST_F(ProjectListViewTest, AHeldPressThatMovedStaysADrag) {
    auto* card = row<SectionedTaskRow>(QStringLiteral("task:a"));
    ASSERT_TRUE(card);
    QWidget* body = card->keyboardRow()->child();
    QTest::mousePress(body, Qt::LeftButton, {}, body->rect().center());
    QTest::qWait(int(SectionedTaskRow::kLongPress.count()) + 80);
    DragSession* session = DragController::of(card)->active();
    ASSERT_TRUE(session);
    session->moveTo(centreOf(card) + QPoint(0, 60));
    QTest::qWait(int(SectionedTaskRow::kSelectionPress.count()));
    EXPECT_EQ(DragController::of(card)->active(), session);
    EXPECT_FALSE(container.read(isSelectingProvider(QStringLiteral("project_p"))));
    session->cancel();
    QTest::mouseRelease(&window, Qt::LeftButton);
    settle();
}

TEST_F(ProjectListViewTest, ATaskOpensThroughTheNavigatorWhileThePanelIsNotDocked) {
    test::RecordingNavigator navigator;
    // A second view on the same container, raised above the fixture's own, so that the navigator
    // is set on this one alone. row() works on the fixture's view, so the card is looked up
    // directly; task a is at the top and needs no scrolling.
    auto* other = static_cast<ProjectListView*>(
        createProjectListView(container, QStringLiteral("p"), QStringLiteral("project_p"), &window));
    other->setNavigator(&navigator);
    other->setGeometry(0, 0, 480, 760);
    other->show();
    other->raise();
    QCoreApplication::processEvents();
    auto* card = qobject_cast<SectionedTaskRow*>(other->rowWidget(QStringLiteral("task:a")));
    ASSERT_TRUE(card);
    card->open();
    EXPECT_EQ(navigator.went, QStringList{"push /tasks/a"});
    // Deleted while the navigator still exists. The window would otherwise keep this view, and its
    // pointer to the local navigator, beyond the end of the test.
    delete other;
}

} // namespace
} // namespace korvella
