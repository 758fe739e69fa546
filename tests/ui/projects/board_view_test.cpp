// The project board offscreen: drags driven by mouse presses and the drag session, writes seen at a scripted
// task server and a fake section repository.
#include "features/projects/board_add_rows.h"
#include "features/projects/board_view.h"
#include "features/projects/project_providers.h"
#include "features/projects/section_mutations.h"
#include "features/projects/section_providers.h"
#include "features/tasks/sectioned_task_row.h"
#include "features/tasks/task_view_options.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/section_insertion_slot.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/rows/keyboard_row.h"
#include "support/project_state_rig.h"
#include "support/qt_printers.h"
#include "ui/tasks/task_row_fixture.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeSection;

// Runs a real project board in an offscreen window and checks both what it sends and what it shows
// afterwards. Each test seeds the tasks and sections with load(), builds the view with
// makeBoard(), then clicks, types or drags and calls settle() so queued events and provider
// changes reach the columns. Task writes arrive at serve(), which logs them and edits the same
// list it answers reads from, while section writes are logged by the fake repository. A drag
// starts with a real long press, but from then on the test moves and ends the session itself.
Task boardTestTask(const char* id, std::optional<const char*> sectionId, qint64 sortOrder = 0) {
    Task task = test::makeTask(QString::fromLatin1(id), sortOrder).copyWith({.projectId = QStringLiteral("p")});
    return sectionId ? task.copyWith({.sectionId = QString::fromLatin1(*sectionId)}) : task;
}

class BoardViewTest : public testing::ManualFrameTime {
protected:
    BoardViewTest() {
        // Set in the constructor body, when all members exist, because serve() uses active, writes
        // and bodies, which are declared last.
        tasksRig.transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }

    void SetUp() override {
        testing::ManualFrameTime::SetUp();
        // The motion setting belongs to a process-wide singleton, so TearDown() has to switch it
        // back or it would carry over into later tests.
        MotionSettings::instance().setDisableAnimations(true);
        setProviderScope(&window, container);
        window.resize(1100, 600);
        window.show();
        // Qt gives keyboard focus only inside the active window, and offscreen there is no window
        // manager to activate it.
        QApplication::setActiveWindow(&window);
    }

    void TearDown() override {
        // The window owns the board as its child, and deleting it here also takes it out of the
        // window's children, so it is not deleted twice. It goes while the frame time of the base
        // class is still set up. Deleting null is harmless if no board was made.
        delete board;
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }

    // Plays the task server. Reads are answered first and not logged, so writes holds nothing but
    // changes. The request is taken by value because a coroutine keeps its parameters in its own
    // frame, where a reference could outlive the caller's object.
    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        const QString path = request.pathPart();
        if (request.method == QLatin1String("GET")) {
            if (path == QLatin1String("/tasks")) {
                // The path is already known to be /tasks, so the word can only come from the
                // query. Completed tasks are an empty list, and the seeded ones come back only
                // from the plain read.
                if (request.pathWithQuery().contains(QStringLiteral("completed")))
                    co_return test::FakeTransport::answer(200, Json{{"tasks", Json::array()}, {"total", 0}});
                co_return test::FakeTransport::answer(200, Json{{"tasks", active}});
            }
            co_return test::FakeTransport::answer(200, Json{{"completed", 0}, {"total", 0}});
        }
        const Json body = request.data ? *request.data : Json();
        // Logged before the failure check, so a refused request still shows up in the tests. Both
        // lists grow together: bodies[i] belongs to writes[i].
        writes << request.method + QLatin1Char(' ') + path;
        bodies << body;
        // The whole path must match. Failing "/tasks/reorder" therefore leaves "/tasks/a" working,
        // which lets a test break the second step of a move alone.
        if (failingPath && path == *failingPath)
            co_return test::FakeTransport::answer(500, Json{{"message", "Server error"}});
        if (request.method == QLatin1String("PUT") && path.startsWith(QLatin1String("/tasks/"))) {
            // Drops the seven characters of "/tasks/", so "/tasks/a" gives "a". An id that is not
            // in the list falls through to the empty answer at the end.
            const std::string id = path.mid(7).toStdString();
            for (Json& task : active)
                if (task["id"] == id) {
                    // Merges the body into the stored task: keys that were sent replace the old
                    // values and the others stay. A body with just section_id moves the task and
                    // keeps its title, and the next read returns the merged task.
                    for (auto it = body.begin(); it != body.end(); ++it)
                        task[it.key()] = it.value();
                    co_return test::FakeTransport::answer(200, task);
                }
        }
        // A reorder also ends here: it succeeds, but the order of the active list stays as it was.
        co_return test::FakeTransport::answer(200, Json::object());
    }

    // Replaces the data on both fake back ends, then waits for both providers to load. A board
    // made afterwards starts from finished lists, not from a loading state.
    void load(std::initializer_list<Section> sections, std::initializer_list<Task> tasks) {
        sectionsRepo->server = sections;
        active = Json::array();
        for (const Task& t : tasks)
            active.push_back(t.toJson());
        runSync(container.future(tasksProvider));
        runSync(container.future(projectSectionsProvider(QStringLiteral("p"))));
    }

    // The size is that of the board alone. The window stays 1100 by 600, so a test may ask for a
    // board that is wider or narrower than its parent.
    ProjectBoardView* makeBoard(QSize size = {1100, 600}) {
        board = new ProjectBoardView(container, QStringLiteral("p"), QStringLiteral("project_p"), &window);
        board->setGeometry(QRect(QPoint(0, 0), size));
        board->show();
        settle();
        return board;
    }

    // Handling events can change providers, and flushing the container can post new events, so the
    // two take turns. Six rounds are a fixed limit, not a wait for idle, and the manual clock and
    // timers are not advanced here.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            container.flush();
        }
    }

    QStringList columnKeys() const {
        QStringList keys;
        for (BoardColumn* c : board->columns())
            keys << c->key();
        return keys;
    }
    // Reads the client's own task list, not the server's, so it shows the state after an
    // optimistic change or its rollback. An empty optional means the task has no section; an
    // unknown id gives "<missing>", so the two cannot be mixed up.
    std::optional<QString> sectionOf(const char* id) {
        for (const Task& t : container.read(tasksProvider.notifier()).currentList())
            if (t.id() == QString::fromLatin1(id))
                return t.sectionId();
        return QStringLiteral("<missing>");
    }
    // Hidden row widgets are skipped, since a press on one would not stand for a user's press. The
    // result is null if the task has no visible row in that column.
    SectionedTaskRow* card(BoardColumn* column, const char* id) {
        for (SectionedTaskRow* row : column->list()->findChildren<SectionedTaskRow*>())
            if (row->isVisible() && row->task().id() == QString::fromLatin1(id))
                return row;
        return nullptr;
    }
    // A held press on the card lifts its task; the offscreen platform cannot grab, so the test moves the session.
    DragSession* liftCard(SectionedTaskRow* row) {
        QWidget* body = row->keyboardRow()->child();
        QTest::mousePress(body, Qt::LeftButton, {}, body->rect().center());
        // Waits in real time with the event loop running, 60 ms past the threshold, so the long
        // press has fired before the session is read. No release is sent; the caller ends the drag
        // through the session, which is null if nothing was lifted.
        QTest::qWait(int(SectionedTaskRow::kLongPress.count()) + 60);
        settle();
        return DragController::of(board)->active();
    }
    DragSession* liftHeader(BoardColumn* column) {
        QWidget* header = column->headerWidget();
        // x = 60 stays clear of the collapse toggle, which the collapse test clicks at x = 22.
        QTest::mousePress(header, Qt::LeftButton, {}, QPoint(60, header->height() / 2));
        QTest::qWait(int(BoardColumn::kHeaderLongPress.count()) + 60);
        settle();
        return DragController::of(board)->active();
    }
    // Moves first and settles, so that the target can react to the hover as it would under a real
    // pointer. The point is mapped again for the drop because settling may have shifted the
    // target.
    void dropAt(DragSession* session, QWidget* target, QPoint local) {
        session->moveTo(target->mapToGlobal(local));
        settle();
        session->dropAt(target->mapToGlobal(local));
        settle();
    }
    QString toastText() {
        const auto toast = container.read(toastProvider);
        return toast ? toast->message() : QString();
    }

    test::TaskRepositoryRig tasksRig;
    // Holds the section list in server and logs section changes in its own writes, apart from the
    // task writes further down.
    std::shared_ptr<test::FakeSectionRepository> sectionsRepo = std::make_shared<test::FakeSectionRepository>();
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ManualTimers timers;
    QTemporaryDir dir;
    // Opens its files in dir, so dir is declared above it and is removed only after the store is
    // gone.
    std::unique_ptr<PreferencesStore> store = std::make_unique<PreferencesStore>(dir.path());
    QList<QuickAddPresets> quickAdds;
    // The overrides keep raw pointers to the clock, the timers and the store, so these are
    // declared above and outlive the container. The window comes after it and is destroyed first,
    // which takes any remaining widgets away while their providers still exist.
    ProviderContainer container{
        taskRepositoryProvider.overrideWithValue(tasksRig.repository),
        taskClockProvider.overrideWithValue(&clock),
        taskTimersProvider.overrideWithValue(&timers),
        taskReminderPlannerProvider.overrideWithValue(
            std::shared_ptr<TaskReminderPlanner>(std::make_shared<test::QuietPlanner>())),
        sectionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SectionRepository>(sectionsRepo)),
        projectClockProvider.overrideWithValue(&clock),
        projectTimersProvider.overrideWithValue(&timers),
        appPreferencesProvider.overrideWithValue(store.get()),
        quickAddHandlerProvider.overrideWithValue(
            QuickAddHandler([this](QWidget*, const QuickAddPresets& presets) { quickAdds << presets; }))};
    QWidget window;
    // Owned by the window until TearDown() deletes it; null until makeBoard() runs.
    ProjectBoardView* board = nullptr;
    Json active = Json::array();
    std::optional<QString> failingPath;
    QStringList writes;
    QList<Json> bodies;
};

TEST_F(BoardViewTest, ColumnsFollowTheSectionsWithNoSectionFirstOnlyWhileItHoldsTasks) {
    load({makeSection("s1", "p", "Doing", 0), makeSection("s2", "p", "Done", 1000)}, {boardTestTask("a", "s1")});
    makeBoard();
    // With no loose tasks the no-section column still exists, but it stands last.
    EXPECT_EQ(columnKeys(), (QStringList{"s1", "s2", "board-column-no-section"}));
    // A third of the remaining width would be 348, so the upper limit decides.
    EXPECT_EQ(board->columnWidth(), 320) << "wide: (1068 - 24) / 3 clamped to 320";
    EXPECT_EQ(board->column("s1")->accessibleName(), QStringLiteral("Doing column, 1 tasks"));
    container.read(sectionMutationsProvider.notifier());
    // Changes the task through its notifier, not through the board, to show that the columns
    // follow the provider. Clearing has a flag of its own, since an unset section id in a request
    // cannot also mean "remove it". The call is detached, and settle() lets it finish.
    detach(container.read(taskMutationsProvider.notifier())
               .writeUpdate(QStringLiteral("a"), UpdateTaskRequest({.clearSectionId = true}), false),
           QStringLiteral("[test]"));
    settle();
    EXPECT_EQ(columnKeys(), (QStringList{"board-column-no-section", "s1", "s2"}));
    EXPECT_TRUE(board->addSectionColumn()->geometry().left() > board->column("s2")->geometry().right());
}

TEST_F(BoardViewTest, ATaskDraggedToAnotherColumnLandsInItsSection) {
    load({makeSection("s1", "p", "Doing", 0), makeSection("s2", "p", "Done", 1000)},
         {boardTestTask("a", "s1"), boardTestTask("b", "s2")});
    makeBoard();
    DragSession* session = liftCard(card(board->column("s1"), "a"));
    ASSERT_TRUE(session);
    EXPECT_TRUE(container.read(boardDragProvider).task) << "the card publishes its drag to the board";
    EXPECT_TRUE(board->autoScrolling());
    BoardColumn* done = board->column("s2");
    // Moves and drops separately instead of using dropAt(), so that the hover can be checked in
    // between.
    session->moveTo(done->mapToGlobal(QPoint(40, done->height() - 80)));
    settle();
    EXPECT_TRUE(done->dropHover());
    session->dropAt(done->mapToGlobal(QPoint(40, done->height() - 80)));
    settle();
    EXPECT_EQ(writes, QStringList{"PUT /tasks/a"});
    EXPECT_EQ(bodies.value(0).value("section_id", Json()), Json("s2"));
    EXPECT_EQ(sectionOf("a"), QStringLiteral("s2"));
    // Task b was there from the start, and a has joined it.
    EXPECT_EQ(board->column("s2")->data().tasks.size(), 2);
    EXPECT_FALSE(container.read(boardDragProvider).task);
    EXPECT_FALSE(board->autoScrolling()) << "the timer runs only while a task is dragged";
}

TEST_F(BoardViewTest, DroppingATaskOnItsOwnColumnSendsNothing) {
    load({makeSection("s1", "p", "Doing", 0)}, {boardTestTask("a", "s1")});
    makeBoard();
    BoardColumn* doing = board->column("s1");
    DragSession* session = liftCard(card(doing, "a"));
    ASSERT_TRUE(session);
    dropAt(session, doing, QPoint(40, doing->height() - 70));
    EXPECT_TRUE(writes.isEmpty());
}

TEST_F(BoardViewTest, FailedReorderAfterAMoveIntoASlotPutsTheTaskBack) {
    // The key is the one makeBoard() gives the view, so the manual order applies to this very
    // board.
    setTaskSort(container, QStringLiteral("project_p"), TaskSortOption::manual);
    load({makeSection("s1", "p", "Doing", 0), makeSection("s2", "p", "Done", 1000)},
         {boardTestTask("a", "s1"), boardTestTask("b", "s2")});
    makeBoard();
    failingPath = QStringLiteral("/tasks/reorder");
    DragSession* session = liftCard(card(board->column("s1"), "a"));
    ASSERT_TRUE(session);
    settle();
    BoardColumn* done = board->column("s2");
    ASSERT_TRUE(done->slotsShown()) << "manual order offers slots while a task is dragged";
    // The first slot found in the list, or null if there is none, which the next line catches.
    auto* slot = done->list()->findChildren<SectionInsertionSlot*>().value(0);
    ASSERT_TRUE(slot && slot->isVisible());
    dropAt(session, slot, QPoint(20, slot->height() / 2));
    // The order tells the story: the move is accepted, the reorder gets the 500, and a second
    // update of the same task undoes the move.
    EXPECT_EQ(writes, (QStringList{"PUT /tasks/a", "POST /tasks/reorder", "PUT /tasks/a"}));
    EXPECT_EQ(bodies.value(1).value("task_ids", Json()), (Json{"a", "b"})) << "placed at slot 0 of its new column";
    EXPECT_EQ(bodies.value(2).value("section_id", Json()), Json("s1")) << "the move is taken back";
    EXPECT_EQ(sectionOf("a"), QStringLiteral("s1"));
    EXPECT_EQ(board->column("s1")->data().tasks.size(), 1);
    EXPECT_FALSE(toastText().isEmpty()) << "the failure is reported";
}

TEST_F(BoardViewTest, AHeaderDroppedOnAnotherColumnGoesBeforeIt) {
    load({makeSection("s1", "p", "One", 0), makeSection("s2", "p", "Two", 1000), makeSection("s3", "p", "Three", 2000)},
         {});
    // Wider than the default, since three sections and the no-section column at 320 each need 1280
    // before any gaps.
    makeBoard(QSize(1400, 600));
    DragSession* session = liftHeader(board->column("s3"));
    ASSERT_TRUE(session);
    // The payload's type tells a header drag from a card drag; a lifted card carries a task.
    ASSERT_TRUE(session->payload().as<Section>());
    EXPECT_TRUE(board->column("s3")->headerDragged());
    EXPECT_FALSE(board->column("s3")->acceptsDrag(session->payload())) << "not onto itself";
    EXPECT_FALSE(board->column("board-column-no-section")->acceptsDrag(session->payload()));
    BoardColumn* first = board->column("s1");
    dropAt(session, first, QPoint(50, 200));
    // The dragged id is taken out and put in before the target: s3 dropped on s1 turns s1,s2,s3
    // into s3,s1,s2.
    EXPECT_EQ(sectionsRepo->writes, QStringList{"REORDER s3,s1,s2"});
    EXPECT_EQ(columnKeys(), (QStringList{"s3", "s1", "s2", "board-column-no-section"}));

    // The order is now s3,s1,s2, so placing s1 before s2 leaves it where it is.
    session = liftHeader(board->column("s1"));
    ASSERT_TRUE(session);
    dropAt(session, board->column("s2"), QPoint(50, 200));
    EXPECT_EQ(sectionsRepo->writes.size(), 1) << "onto the column right after its own: unchanged, nothing sent";
}

TEST_F(BoardViewTest, CollapseMakesAStripThatATapExpandsAgain) {
    load({makeSection("s1", "p", "Doing", 0)}, {boardTestTask("a", "s1")});
    makeBoard();
    BoardColumn* column = board->column("s1");
    QWidget* header = column->headerWidget();
    // The toggle sits at the left end of the header.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(22, header->height() / 2));
    settle();
    EXPECT_EQ(sectionsRepo->writes, QStringList{"PUT s1"});
    ASSERT_TRUE(column->collapsed());
    EXPECT_EQ(column->width(), 44);
    EXPECT_TRUE(column->accessibleName().isEmpty());
    EXPECT_FALSE(column->list()->isVisible());
    BoardColumn* none = board->column("board-column-no-section");
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to reach the true edge
    // before the gap of 12.
    EXPECT_EQ(none->geometry().left(), column->geometry().right() + 1 + 12) << "the next column follows the strip";
    EXPECT_FALSE(column->acceptsDrag(DragPayload::of(boardTestTask("a", "s1")))) << "a strip takes no task";
    // The click goes to the column itself, well below the header, because the whole strip expands
    // it. Its x is the middle of the 44 wide strip.
    QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(22, 200));
    settle();
    EXPECT_EQ(sectionsRepo->writes, (QStringList{"PUT s1", "PUT s1"}));
    EXPECT_FALSE(column->collapsed());
    EXPECT_EQ(column->width(), 320);
}

TEST_F(BoardViewTest, RenameCancelsOnEscapeAndCommitsTheTrimmedNameOnEnter) {
    load({makeSection("s1", "p", "Doing", 0)}, {});
    makeBoard();
    BoardColumn* column = board->column("s1");
    QWidget* header = column->headerWidget();
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(60, header->height() / 2));
    settle();
    ASSERT_TRUE(column->renaming());
    QLineEdit* field = column->nameField();
    EXPECT_TRUE(field->isVisible());
    // The whole name starts out selected, so the first typed key replaces it.
    EXPECT_EQ(field->selectedText(), QStringLiteral("Doing"));
    QTest::keyClicks(field, QStringLiteral("Later"));
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(column->renaming());
    EXPECT_EQ(field->text(), QStringLiteral("Doing"));
    EXPECT_TRUE(sectionsRepo->writes.isEmpty());

    // The same rename again, this time through the menu's action. The field pointer from the first
    // round is still the one in use.
    column->choose(QStringLiteral("rename"));
    settle();
    ASSERT_TRUE(column->renaming());
    // Trimming gives "Doing", which equals the current name, so committing ends without a write.
    field->setText(QStringLiteral("  Doing  "));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_TRUE(sectionsRepo->writes.isEmpty()) << "the unchanged name sends nothing";

    column->startRename();
    settle();
    field->setText(QStringLiteral("  Later  "));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_FALSE(column->renaming());
    EXPECT_EQ(sectionsRepo->writes, QStringList{"PUT s1"});
    EXPECT_EQ(board->column("s1")->data().name(), QStringLiteral("Later"));
}

TEST_F(BoardViewTest, DeleteAsksFirstAndCancelLeavesTheSection) {
    load({makeSection("s1", "p", "Doing", 0)}, {});
    makeBoard();
    BoardColumn* column = board->column("s1");
    column->choose(QStringLiteral("delete"));
    settle();
    auto* dialog = window.findChild<ChoiceDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Delete Section"));
    EXPECT_EQ(dialog->text(), QStringLiteral("Delete \"Doing\"? Tasks in this section will become unsectioned."));
    EXPECT_EQ(dialog->labels(), (QStringList{"Cancel", "Delete"}));
    // Answers go by key, not by the label on the button, hence the lower case.
    dialog->choose(QStringLiteral("cancel"));
    settle();
    EXPECT_TRUE(sectionsRepo->writes.isEmpty());
    EXPECT_TRUE(board->column("s1"));

    column->choose(QStringLiteral("delete"));
    settle();
    // The cancelled dialog may still be among the window's children, so the last one, the newest,
    // is taken. With no dialog the index is -1, value() returns null and the assertion stops the
    // test.
    dialog = window.findChildren<ChoiceDialog*>().value(window.findChildren<ChoiceDialog*>().size() - 1);
    ASSERT_TRUE(dialog);
    dialog->choose(QStringLiteral("delete"));
    settle();
    EXPECT_EQ(sectionsRepo->writes, QStringList{"DELETE s1"});
    EXPECT_FALSE(board->column("s1"));
}

TEST_F(BoardViewTest, AFailedSectionWriteIsReported) {
    load({makeSection("s1", "p", "Doing", 0)}, {});
    makeBoard();
    // Set after the board is built, so that it affects just the toggle that follows.
    sectionsRepo->outcome = test::WriteOutcome::failure;
    board->column("s1")->toggleCollapsed();
    settle();
    EXPECT_FALSE(board->column("s1")->collapsed()) << "the section list is put back";
    EXPECT_FALSE(toastText().isEmpty());
}

TEST_F(BoardViewTest, AutoScrollFollowsTheDragsPointerNearTheEdgesAndStopsAtTheEnds) {
    load({makeSection("s1", "p", "A", 0), makeSection("s2", "p", "B", 1000), makeSection("s3", "p", "C", 2000),
          makeSection("s4", "p", "D", 3000)},
         {boardTestTask("a", "s1")});
    makeBoard(QSize(700, 500));
    QScrollBar* bar = board->scrollArea()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(board->scrollEdges(), (board::ScrollEdges{false, true}));
    EXPECT_TRUE(board->findChild<QWidget*>(QStringLiteral("boardFadeRight"))->isVisible());
    DragSession* session = liftCard(card(board->column("s1"), "a"));
    ASSERT_TRUE(session);
    QWidget* viewport = board->scrollArea()->viewport();
    // The ticks are called by hand, and no events are processed between them, so the distance
    // depends on their number and not on the machine's speed.
    board->autoScrollTick();
    EXPECT_EQ(bar->value(), 0) << "nothing before the pointer has moved";
    session->moveTo(viewport->mapToGlobal(QPoint(viewport->width() - 1, 200)));
    for (int i = 0; i < 3; ++i)
        board->autoScrollTick();
    // Three ticks next to the edge cover 21 to 24 pixels, so each moves 7 to 8.
    EXPECT_GE(bar->value(), 21);
    EXPECT_LE(bar->value(), 24);
    EXPECT_TRUE(board->scrollEdges().canScrollLeft);
    // At 7 pixels or more a tick this would go 2800 pixels, enough to run into the end of the bar.
    for (int i = 0; i < 400; ++i)
        board->autoScrollTick();
    EXPECT_EQ(bar->value(), bar->maximum()) << "stops at the end";
    session->moveTo(viewport->mapToGlobal(QPoint(30, 200)));
    board->autoScrollTick();
    // The speed depends on the distance to the edge: 30 pixels away, one tick moves just 4.
    EXPECT_EQ(bar->value(), bar->maximum() - 4);
    // Ends the drag without a drop, which must stop the scrolling just as a drop does.
    session->cancel();
    settle();
    EXPECT_FALSE(board->autoScrolling());
}

TEST_F(BoardViewTest, FindStepsThroughTheExpandedColumnsInDrawnOrder) {
    load({makeSection("s1", "p", "One", 0), makeSection("s2", "p", "Two", 1000)},
         {boardTestTask("c", "s2"), boardTestTask("a", "s1"), boardTestTask("b", std::nullopt)});
    makeBoard();
    // The tasks were loaded as c, a, b, so this is the drawn order: the no-section column leads
    // because it holds b, then come s1 and s2.
    EXPECT_EQ(board->findItems(QStringLiteral("task")).itemIds, (QStringList{"b", "a", "c"}));
    EXPECT_EQ(board->findItems(QStringLiteral("task a")).matchIds, QStringList{"a"});
    EXPECT_EQ(board->findItems(QString()).itemIds,
              test::taskIds(container.read(projectBoardOrderedTasksProvider(QStringLiteral("p")))));
    detach(container.read(sectionMutationsProvider.notifier()).toggleCollapsed("s1", "p"), QStringLiteral("[t]"));
    settle();
    // Task a still exists in s1, but its column is now a strip, so the search must not step to it.
    EXPECT_EQ(board->findItems(QString()).itemIds, (QStringList{"b", "c"})) << "a collapsed column shows nothing";
}

TEST_F(BoardViewTest, TheAddRowsOpenQuickAddAndCreateASection) {
    load({makeSection("s1", "p", "Doing", 0)}, {});
    makeBoard();
    QTest::mouseClick(board->column("s1")->addTaskRow(), Qt::LeftButton, {}, QPoint(27, 22));
    ASSERT_EQ(quickAdds.size(), 1);
    EXPECT_EQ(quickAdds[0].projectId, QStringLiteral("p"));
    EXPECT_EQ(quickAdds[0].sectionId, QStringLiteral("s1"));

    BoardAddSectionRow* add = board->addSectionRow();
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    settle();
    ASSERT_TRUE(add->editing());
    EXPECT_EQ(add->field()->placeholderText(), QStringLiteral("Section name"));
    QTest::keyClicks(add->field(), QStringLiteral("  Waiting "));
    QTest::keyClick(add->field(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(add->editing());
    ASSERT_EQ(sectionsRepo->writes.size(), 1);
    // Only the start is compared, so the test does not depend on what the repository logs after
    // the verb.
    EXPECT_TRUE(sectionsRepo->writes[0].startsWith(QStringLiteral("POST ")));
    // The section s1, the new one and the no-section column.
    EXPECT_EQ(board->columns().size(), 3);
}

} // namespace
} // namespace korvella
