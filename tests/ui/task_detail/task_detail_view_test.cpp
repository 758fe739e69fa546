// The detail panel's task view: what it shows for each kind of task, its autosave, and what its rows and menu do.
#include "features/editor/autosave_indicator.h"
#include "features/task_detail/task_detail_header.h"
#include "features/task_detail/task_detail_panel_actions.h"
#include "features/task_detail/task_detail_panel_session.h"
#include "features/task_detail/task_detail_view.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/overlay/choice_dialog.h"
#include "ui/tasks/task_row_fixture.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// Starts from the fixture's task for this id and replaces nothing but the title, so an answer
// built from it differs from the loaded task just by what a test sets on top.
Task panelViewTask(const QString& id, const QString& title) {
    Task::Fields f = test::makeTask(id).fields();
    f.title = title;
    return Task(std::move(f));
}

class TaskDetailPanelView : public test::TaskRowRig {
protected:
    // The panel is pointed at the task and the container flushed before the view exists, so the
    // view is built while the panel's content already names its task. The caller owns the view; as
    // a local of the test body it goes before the container and window it was given.
    std::unique_ptr<TaskDetailView> open(const QString& id) {
        DetailPanel::openTask(container, id);
        container.flush();
        auto view = std::make_unique<TaskDetailView>(container, id, &window);
        view->resize(360, 720);
        view->show();
        settle();
        return view;
    }
    // Null while no dialog is open, so a test asserts on it before calling through it.
    ChoiceDialog* dialog() { return window.findChild<ChoiceDialog*>(); }
};

// completed and recurring shape the task, and the three fields after them are what the view must
// then show. name ends up in the test's name, so it has to be unique and free of spaces.
struct PanelLayoutCase {
    const char* name;
    bool completed;
    bool recurring;
    double opacity;
    bool addSubtask;
    bool repeats;
};

class TaskDetailPanelLayout : public TaskDetailPanelView, public ::testing::WithParamInterface<PanelLayoutCase> {};

TEST_P(TaskDetailPanelLayout, DimsACompletedTaskAndShowsRepeatsOnlyForARecurringOne) {
    const PanelLayoutCase& c = GetParam();
    Task::Fields f = panelViewTask(QStringLiteral("t1"), QStringLiteral("Plan")).fields();
    if (c.completed)
        f.completedAt = DateTime::utc(2026, 3, 9, 8);
    if (c.recurring) {
        f.isRecurring = true;
        f.recurrenceFrequency = RecurrenceFrequency::weekly;
        f.recurrenceInterval = 1;
    }
    const Task task(std::move(f));
    // A completed task goes into the second list and leaves the open one empty, so the view has to
    // find it there.
    if (c.completed)
        load({}, {task});
    else
        load({task});
    auto view = open(QStringLiteral("t1"));
    // Stops here if the view fell back to its message, as the parts read below belong to a shown
    // task.
    ASSERT_TRUE(view->showsTask());
    EXPECT_DOUBLE_EQ(view->dimTarget(), c.opacity);
    EXPECT_EQ(view->addSubtaskField()->isVisible(), c.addSubtask);
    EXPECT_EQ(view->repeatsRow()->isVisible(), c.repeats);
    EXPECT_EQ(view->header()->completed(), c.completed);
}

// The two flags are turned on one at a time. Against the open case, completed lowers the opacity
// to 0.6 and takes the subtask field away, while recurring changes nothing but the repeats row.
INSTANTIATE_TEST_SUITE_P(Kinds, TaskDetailPanelLayout,
                         ::testing::Values(PanelLayoutCase{"open", false, false, 1.0, true, false},
                                           PanelLayoutCase{"completed", true, false, 0.6, false, false},
                                           PanelLayoutCase{"recurring", false, true, 1.0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskDetailPanelView, SaysSoWhenNeitherTheListsNorTheServerKnowTheTask) {
    // Both lists are empty, so the id can't be resolved locally and the view ends with a message
    // instead of a task.
    load({});
    auto view = open(QStringLiteral("gone"));
    EXPECT_FALSE(view->showsTask());
    EXPECT_EQ(view->stateText(), QStringLiteral("Task not found."));
}

TEST_F(TaskDetailPanelView, TypingInTheTitleSavesAfterThePauseAndTheIndicatorFollows) {
    load({panelViewTask(QStringLiteral("t1"), QStringLiteral("Plan"))});
    // The answer carries the typed title and a higher version, so after the save the session's
    // text and the server's task agree and nothing is left dirty.
    answerFor = [](const HttpRequest& request) {
        Json body = panelViewTask(QStringLiteral("t1"), QStringLiteral("Plan the trip")).toJson();
        body["version"] = 2;
        Q_UNUSED(request);
        return body;
    };
    auto view = open(QStringLiteral("t1"));
    view->session().titleController().setText(QStringLiteral("Plan the trip"));
    // The pause is 1500 ms: at 1499 nothing may have been sent, and the single millisecond added
    // below must set off the save. Checking both sides pins the length exactly.
    timers.advance(1499ms);
    settle();
    EXPECT_TRUE(writes.isEmpty());
    timers.advance(1ms);
    settle();
    ASSERT_EQ(writes, QStringList{"PUT /tasks/t1"});
    EXPECT_EQ(bodies.at(0).value("title", ""), "Plan the trip");
    EXPECT_EQ(view->autosaveIndicator()->text(), QStringLiteral("Saved · just now"));
    EXPECT_FALSE(view->session().dirty());
}

// The timers are not advanced here, so the write can't come from the autosave pause; the switch
// itself has to cause it.
TEST_F(TaskDetailPanelView, MovingThePanelToAnotherTaskSavesWhatWasTyped) {
    load({panelViewTask(QStringLiteral("t1"), QStringLiteral("Plan")),
          panelViewTask(QStringLiteral("t2"), QStringLiteral("Other"))});
    auto view = open(QStringLiteral("t1"));
    view->session().titleController().setText(QStringLiteral("Plan the tr"));
    // The view for t1 is not told directly. It has to notice that the panel's content changed and
    // send its unsaved title then.
    DetailPanel::openTask(container, QStringLiteral("t2"));
    container.flush();
    settle();
    ASSERT_EQ(writes, QStringList{"PUT /tasks/t1"}) << "the switch saves at once";
    EXPECT_EQ(bodies.at(0).value("title", ""), "Plan the tr");
}

// Each result the schedule popover reports is compared with the task as it is by then.
TEST_F(TaskDetailPanelView, ScheduleResultsApplyToTheTaskAsItIsNow) {
    load({panelViewTask(QStringLiteral("t1"), QStringLiteral("Plan"))});
    // Filled by the hook through a reference, so it is declared ahead of it and lives for the
    // whole test.
    ScheduleChanged report;
    // Stands in for the popover: it keeps the callback, so the test can report several results
    // from one opening, and returns a task that finishes without waiting. The inner coroutine
    // lambda captures nothing, so it doesn't matter that the lambda object is gone after the call.
    hooks->showScheduleDialog = [&report](QWidget*, ScheduleDialogRequest, ScheduleChanged onChanged) {
        report = std::move(onChanged);
        return []() -> QCoro::Task<> { co_return; }();
    };
    // Lays the sent fields over the plain task, so the answer to the first PUT has the new due
    // date in it. A fixed answer would show a task without a date, and the second report needs one
    // to clear.
    answerFor = [this](const HttpRequest& request) {
        Json body = panelViewTask(QStringLiteral("t1"), QStringLiteral("Plan")).toJson();
        if (request.data)
            for (auto it = request.data->begin(); it != request.data->end(); ++it)
                body[it.key()] = it.value();
        Q_UNUSED(this);
        return body;
    };
    auto view = open(QStringLiteral("t1"));
    // The task handed over here has no date yet. Judged against this copy, the second report would
    // look like no change.
    view->actions().openSchedule(*view->session().currentTask(), view->scheduleRow());
    // Still empty if the hook was not called during openSchedule.
    ASSERT_TRUE(report);

    report(ScheduleResult{.date = DateTime::local(2026, 3, 12, 0, 0)});
    settle();
    ASSERT_EQ(writes, QStringList{"PUT /tasks/t1"});
    EXPECT_TRUE(bodies.at(0).contains("due_date"));

    // Back to no date within the same popover: the task has a date by now, so it is cleared.
    report(ScheduleResult{});
    settle();
    ASSERT_EQ(writes, (QStringList{"PUT /tasks/t1", "PUT /tasks/t1"}));
    // A missing key is not enough: the body must name due_date with an explicit null. The presence
    // check comes first, so the lookup runs only on a key that exists.
    EXPECT_TRUE(bodies.at(1).contains("due_date") && bodies.at(1)["due_date"].is_null());
}

// The task leaves the list and the panel as soon as the dialog is answered, while the request to
// the server waits for the undo window to pass. Undo within that window only has to put the task
// back.
TEST_F(TaskDetailPanelView, DeleteEmptiesThePanelAndUndoBringsBackTheSameTask) {
    load({panelViewTask(QStringLiteral("t1"), QStringLiteral("Plan"))});
    auto view = open(QStringLiteral("t1"));
    view->actions().perform(*view->session().currentTask(), QStringLiteral("delete"), view->moreActionsRow());
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->text(), QStringLiteral("Are you sure you want to delete this task?"));
    dialog()->choose(QStringLiteral("delete"));
    settle();
    EXPECT_FALSE(activeIds().contains(QStringLiteral("t1")));
    // With its task gone the panel falls back to today's note rather than keeping a dead id.
    EXPECT_EQ(container.read(detailPanelContentProvider), DetailPanelContent::todayNote());
    ASSERT_EQ(toastText(), QStringLiteral("Task deleted"));
    toast()->action().callback()();
    EXPECT_TRUE(activeIds().contains(QStringLiteral("t1"))) << "Undo brings back the very same task, not a copy";
    // Twice the undo window, so a delete that was still pending would have been sent by now.
    timers.advance(TaskMutations::kUndoDeleteWindow * 2);
    settle();
    EXPECT_TRUE(writes.isEmpty()) << "an undone delete never reaches the server";
}

TEST_F(TaskDetailPanelView, DuplicateSwitchesThePanelToTheCopy) {
    load({panelViewTask(QStringLiteral("t1"), QStringLiteral("Plan"))});
    answerFor = [](const HttpRequest& request) {
        Json body = panelViewTask(QStringLiteral("copy"), QStringLiteral("Plan (copy)")).toJson();
        // Keeps the id the client sent, if there is one, so the answer matches the copy the client
        // already knows. That id isn't fixed, which is why the last check only says it is not t1.
        if (request.data && request.data->contains("id"))
            body["id"] = (*request.data)["id"];
        return body;
    };
    auto view = open(QStringLiteral("t1"));
    view->actions().perform(*view->session().currentTask(), QStringLiteral("duplicate"), view->moreActionsRow());
    settle();
    ASSERT_EQ(writes, QStringList{"POST /tasks"});
    EXPECT_EQ(bodies.at(0).value("title", ""), "Plan (copy)");
    const DetailPanelContent content = container.read(detailPanelContentProvider);
    EXPECT_EQ(content.kind, DetailPanelContent::Kind::task);
    EXPECT_NE(content.id, QStringLiteral("t1"));
}

// Takes the body by value, so the coroutine owns it however late it is awaited.
QCoro::Task<HttpResponse> panelViewAnswer(Json body) {
    co_return test::FakeTransport::answer(200, std::move(body));
}

// Plays a sheet that ends with a restore, which is what the true result reports. writesThen is a
// copy made when the sheet is opened, so later writes can't slip into it; seen must outlive the
// call.
QCoro::Task<bool> panelViewRestoringSheet(QStringList* seen, QStringList writesThen) {
    *seen = std::move(writesThen);
    co_return true;
}

// The order matters: the typed title is saved, then the sheet opens, then the task is read again
// and the editor rebuilt. Saving after the restore would put the typed title over the restored
// one.
TEST_F(TaskDetailPanelView, VersionHistorySavesFirstAndRebuildsTheEditorFromTheRestoredTask) {
    load({panelViewTask(QStringLiteral("t1"), QStringLiteral("Plan"))});
    auto view = open(QStringLiteral("t1"));
    QStringList writesWhenSheetOpened;
    view->actions().versionHistorySheet = [this, &writesWhenSheetOpened](QWidget*, QString, QString) {
        return panelViewRestoringSheet(&writesWhenSheetOpened, writes);
    };
    view->session().titleController().setText(QStringLiteral("Plan typed"));
    // Kept for comparing addresses only and never dereferenced, since the rebuild may have
    // destroyed this editor.
    UnifiedEditorController* before = view->session().descriptionEditor();

    // The server now holds the restored version.
    Task::Fields restored = panelViewTask(QStringLiteral("t1"), QStringLiteral("Restored title")).fields();
    restored.description = QStringLiteral("Restored body");
    restored.version = 7;
    // The list and the single-task answer below both give the restored task, so a refresh by
    // either way shows the same version.
    active = Json::array({Task(restored).toJson()});
    // Only the read of t1 is answered here. Other requests, the PUT of the typed title among them,
    // go on to serve, which keeps the write in the record.
    rig.transport->setHandler([this, restored](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
        if (request.method == QLatin1String("GET") && request.pathPart() == QLatin1String("/tasks/t1"))
            return panelViewAnswer(Task(restored).toJson());
        return serve(request);
    });

    view->actions().perform(*view->session().currentTask(), QStringLiteral("version_history"), view->moreActionsRow());
    settle();
    EXPECT_EQ(writesWhenSheetOpened, QStringList{"PUT /tasks/t1"}) << "the typed title is saved before the sheet opens";
    EXPECT_EQ(view->session().titleText(), QStringLiteral("Restored title"));
    // Checked before the editor is read two lines further down.
    ASSERT_NE(view->session().descriptionEditor(), nullptr);
    EXPECT_NE(view->session().descriptionEditor(), before);
    EXPECT_EQ(view->session().descriptionEditor()->toPlainText().trimmed(), QStringLiteral("Restored body"));
    EXPECT_FALSE(view->session().dirty());
}

// taskArea and taskProject say where the task is, place where it goes, and the two flags which ids
// the request must clear.
struct PanelMoveCase {
    const char* name;
    std::optional<QString> taskArea;
    std::optional<QString> taskProject;
    LocationChoice place;
    bool clearArea;
    bool clearProject;
};

// No container or window is set up, because moveRequest is static and works from the task and the
// place alone.
class TaskDetailPanelMove : public ::testing::TestWithParam<PanelMoveCase> {};

TEST_P(TaskDetailPanelMove, SendsThePlaceAndClearsWhatItDrops) {
    const PanelMoveCase& c = GetParam();
    Task::Fields f = panelViewTask(QStringLiteral("t1"), QStringLiteral("Plan")).fields();
    f.areaId = c.taskArea;
    f.projectId = c.taskProject;
    const UpdateTaskRequest request = TaskDetailPanelActions::moveRequest(Task(f), c.place);
    EXPECT_EQ(request.areaId(), c.place.areaId);
    EXPECT_EQ(request.projectId(), c.place.projectId);
    EXPECT_EQ(request.clearAreaId(), c.clearArea);
    EXPECT_EQ(request.clearProjectId(), c.clearProject);
}

// An id is cleared only if the task has it and the new place doesn't. From project p to the inbox
// gives clearProject but not clearArea, as there was no area; from inbox to inbox clears nothing.
INSTANTIATE_TEST_SUITE_P(Places, TaskDetailPanelMove,
                         ::testing::Values(PanelMoveCase{"inboxFromProject", std::nullopt, QStringLiteral("p"),
                                                         LocationChoice::inbox(), false, true},
                                           PanelMoveCase{"areaFromProject", std::nullopt, QStringLiteral("p"),
                                                         LocationChoice::area(QStringLiteral("a")), false, true},
                                           PanelMoveCase{"projectFromArea", QStringLiteral("a"), std::nullopt,
                                                         LocationChoice::project(QStringLiteral("p")), true, false},
                                           PanelMoveCase{"inboxFromInbox", std::nullopt, std::nullopt,
                                                         LocationChoice::inbox(), false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaskDetailPanelSlots, TheMenuSitsUnderTheRowAndPickersAtTheTap) {
    const QSize overlay(1000, 800);
    const QRect row(600, 300, 300, 40);
    // The row ends at x 900 and y 340. The menu starts 4 below it, at 344, keeps 1000 - 900 = 100
    // free on the right and begins 420 left of that edge, at 480. QRect::right() would give 899
    // here and so a margin of 101.
    EXPECT_EQ(TaskDetailPanelActions::menuSlotUnder(row, overlay), (TaskDetailPanelActions::Slot{480, 344, 100, 0}));
    // Same height and right margin as the menu, but it begins at the row's own left edge, 600.
    EXPECT_EQ(TaskDetailPanelActions::moveSlotUnder(row, overlay), (TaskDetailPanelActions::Slot{600, 344, 100, 0}));
    // The last two numbers are the room left from the tap to the overlay's edges: 1000 - 700 = 300
    // and 800 - 320 = 480.
    EXPECT_EQ(TaskDetailPanelActions::slotAtTap(QPoint(700, 320), overlay),
              (TaskDetailPanelActions::Slot{700, 320, 300, 480}));
}

} // namespace
} // namespace korvella
