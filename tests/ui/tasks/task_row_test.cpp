/*
 * Drives real task rows, their checkboxes, menus and hover actions with synthetic mouse, key and
 * hover events, then checks the HTTP writes, toasts, provider lists and drawn progress that
 * result. A typical test loads tasks into the provider container, says how the fake server
 * answers, builds a row in the shared window, makes a gesture, moves time on and compares the
 * recorded writes. Animation time moves by advance() and other timers by timers.advance(), with
 * settle() letting pending work finish in between; only the long-press test waits in real time.
 * Server answers and the failing switch must be set before the gesture that triggers the write.
 * The last tests put rows inside a virtual list, bare and wrapped, to check that the list follows
 * their height.
 */
#include "features/tasks/completing_task_ids.h"
#include "features/tasks/completion_checkbox.h"
#include "features/tasks/draggable_task_row.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/task_item_actions.h"
#include "features/tasks/task_item_menu.h"
#include "features/tasks/task_row.h"
#include "features/tasks/task_row_trailing.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/painters/burst_overlay.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/rows/selection_checkbox.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/selection/selectable_list_item.h"
#include "shared/components/text/highlighted_text.h"
#include "shared/components/text/mention_rich_text.h"
#include "shared/utils/color_utils.h"
#include "support/qt_printers.h"
#include "support/shell_fakes.h"
#include "ui/tasks/task_row_fixture.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeTask;
using test::taskJson;

// Starts from the task's own JSON so that the id and all other members match the task that was
// sent; completed_at alone turns the answer into a completed task.
Json completedJson(const Task& task) {
    Json done = task.toJson();
    done["completed_at"] = "2026-03-09T12:00:00.000Z";
    return done;
}

// Rows are children of the rig's window, which owns them, so a test deletes one only when the
// row's disappearance is the thing under test.
class TaskRowTest : public test::TaskRowRig {
protected:
    // The order matters: the height depends on the bound task, so bind() comes before the height
    // is asked for. Tests that measure the row later use the same width of 720, which makes their
    // numbers comparable with the geometry set here.
    TaskRow* makeRow(const Task& task, TaskRowOptions options = {}) {
        auto* row = new TaskRow(container, &window);
        row->bind(task, std::move(options));
        row->setGeometry(0, 0, 720, row->heightForWidth(720));
        row->show();
        return row;
    }
    // Looks the dialog up afresh at each call and gives null when none is open, so tests use it
    // both as a yes/no check and to reach the dialog.
    ChoiceDialog* dialog() { return window.findChild<ChoiceDialog*>(); }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // The pause and the collapse.
    void runFeedback() {
        // The first settle() lets a click or a dialog answer take effect before the clock moves.
        // The 200 ms after the pause cover the whole collapse, at whose end the write goes out.
        // When the completion was cancelled or has already been sent, the extra time must add
        // nothing, and the callers check that.
        settle();
        advance(int(TaskRow::kCompletionPause.count()));
        settle();
        advance(200);
        settle();
    }
};

// ---- completion -------------------------------------------------------------------------------------------

struct CompletionCase {
    // Becomes the last part of the test's name, so it must be unique and hold only characters
    // GoogleTest accepts there. Of the expectations below, those left at their defaults mean that
    // nothing happens: no prompt, no write, no toast, no sound.
    const char* name;
    bool recurring = false;
    // The subtasks are named s1, s2 and so on, all with t as their parent. With 0 the test demands
    // that no prompt appears.
    int openSubtasks = 0;
    const char* answer = nullptr; // the prompt's answer; nullptr dismisses it
    bool reduceMotion = false;
    bool clickTwice = false;        // a second click during the pause
    bool inFlightElsewhere = false; // the task's completion already runs from another view
    bool failing = false;
    // What it comes to.
    const char* prompt = "";
    const char* completions = ""; // paths of the completion writes, in order
    const char* toast = "";
    bool errorToast = false;
    // A refused write still expects 1, so the sound belongs to the feedback and not to the
    // server's answer. Completing a parent with three subtasks also plays it once, not four times.
    int sounds = 0;
    // Empty means that Undo is not tried, not that the toast lacks it: several cases expect the
    // same toast and leave this out.
    const char* undoWrite = ""; // the write the toast's Undo sends
};

// WithParamInterface adds the parameter to a fixture that already is a GoogleTest test;
// TestWithParam would bring in a second Test base.
class RowCompletionFlow : public TaskRowTest, public ::testing::WithParamInterface<CompletionCase> {};

// One body serves every case: it loads the task and its subtasks, clicks the checkbox, answers the
// prompt if one is due, runs the feedback and then compares writes, toast and sound. Undo comes
// last because it clears the recorded writes.
TEST_P(RowCompletionFlow, RunsTheFeedbackThenTheMutationAndOffersUndo) {
    const CompletionCase& c = GetParam();
    Task task = makeTask(QStringLiteral("t"));
    if (c.recurring)
        task = task.copyWith({.isRecurring = true, .recurrenceFrequency = RecurrenceFrequency::daily});
    QList<Task> all{task};
    for (int i = 0; i < c.openSubtasks; ++i)
        all << makeTask(QStringLiteral("s%1").arg(i + 1)).copyWith({.parentId = QStringLiteral("t")});
    // Both lists are fetched before the row is built and clicked, so that the open subtasks are
    // already known when the click has to decide whether to ask.
    active = Json::array();
    for (const Task& t : all)
        active.push_back(t.toJson());
    runSync(container.future(tasksProvider));
    runSync(container.future(completedTasksProvider));
    // Plays the server for completions. The path starts with a slash, so section 0 is empty:
    // "/tasks/s1/complete" splits into "", "tasks", "s1" and "complete", and section 2 is the id.
    // The lambda stays behind in the rig, so it copies what it needs instead of referring to
    // locals.
    answerFor = [task, recurring = c.recurring](const HttpRequest& request) -> Json {
        const QString path = request.pathPart();
        const QString id = path.section(QLatin1Char('/'), 2, 2);
        if (path.endsWith(QLatin1String("/complete"))) {
            // Completing a recurring task does not close it. The answer keeps t open with its due
            // date moved on and adds a finished occurrence with its own id, t-1, which points back
            // to t. This is why its Undo is expected to send un-advance and not uncomplete.
            if (recurring && id == task.id()) {
                Json instance = completedJson(makeTask(QStringLiteral("t-1")));
                instance["recurring_parent_id"] = "t";
                Json next = task.toJson();
                next["due_date"] = "2026-03-10T00:00:00.000Z";
                return Json{{"task", next}, {"completed_instance", instance}};
            }
            return Json{{"task", completedJson(makeTask(id))}};
        }
        return task.toJson();
    };
    failing = c.failing;
    // MotionSettings is one object for the whole process, so the value is set in both directions;
    // a case without reduced motion must not inherit it from the one before.
    MotionSettings::instance().setDisableAnimations(c.reduceMotion);
    if (c.inFlightElsewhere) {
        // Marks t as completing before the row is even built, as another view would. The click
        // must then come to nothing: the case expects no write, toast or sound. If the mark could
        // not be taken the case would prove nothing, hence the ASSERT.
        ASSERT_TRUE(container.read(completingTaskIdsProvider.notifier()).tryBegin(QStringLiteral("t")));
    }
    TaskRow* row = makeRow(task);

    click(row->checkbox());
    // Looks at the first character: an empty string starts with the terminating zero and counts as
    // "no prompt expected". The same test is used for undoWrite below.
    if (*c.prompt) {
        ASSERT_TRUE(dialog());
        EXPECT_EQ(dialog()->title(), QStringLiteral("Complete this task?"));
        EXPECT_EQ(dialog()->text(), QString::fromUtf8(c.prompt));
        EXPECT_EQ(dialog()->labels(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Complete anyway"),
                                                   QStringLiteral("Complete all")}));
        // choose() takes the answer's key, such as parentOnly, not the text on a button. A null
        // answer closes the prompt through its overlay instead, which must end like Cancel, with
        // nothing written.
        if (c.answer)
            dialog()->choose(QString::fromLatin1(c.answer));
        else
            OverlayHost::of(&window)->topOverlay()->dismiss();
        settle();
    } else {
        EXPECT_FALSE(dialog());
    }
    if (c.reduceMotion) {
        // Nothing to wait for: the mutation runs at once and the row shows no strike or flash.
        settle();
        EXPECT_EQ(writes.join(','), QString::fromLatin1(c.completions));
        EXPECT_EQ(row->strikeProgress(), 0.0);
        EXPECT_EQ(row->flashProgress(), 0.0);
    }
    if (c.clickTwice) {
        // 100 ms falls inside the pause, while the first click's feedback is still running. The
        // second click must neither call the completion off nor start another one, so a single
        // POST and a single sound remain.
        advance(100);
        click(row->checkbox());
    }
    runFeedback();

    EXPECT_EQ(writes.join(','), QString::fromLatin1(c.completions));
    EXPECT_EQ(toastText(), QString::fromUtf8(c.toast));
    // Cancelled cases leave no toast, and the comparison of its text with "" has already covered
    // them; the tone can only be read when a toast exists.
    if (toast()) {
        EXPECT_EQ(toast()->tone() == ToastTone::error, c.errorToast);
    }
    EXPECT_EQ(audio->plays, c.sounds);
    if (c.failing) {
        EXPECT_TRUE(activeIds().contains(QStringLiteral("t"))) << "a failed completion puts the task back";
    }
    if (*c.undoWrite) {
        ASSERT_TRUE(toast());
        ASSERT_EQ(toast()->action().kind(), ToastAction::Kind::undo);
        // Leaves only what Undo itself sends for the comparison. The answer is swapped as well,
        // since the server now has to return the task open again.
        writes.clear();
        answerFor = [task](const HttpRequest&) { return task.toJson(); };
        // callback() returns the stored function; the second pair of parentheses runs it, as a
        // press on Undo would.
        toast()->action().callback()();
        settle();
        EXPECT_EQ(writes.join(','), QString::fromLatin1(c.undoWrite));
    }
}

// Designated initialisers must follow the order in which CompletionCase declares its members, so a
// new field has to be placed with that in mind. The writes are compared as one comma-joined
// string, which also fixes their order: with "all", s1, s2 and s3 go out before their parent t.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowCompletionFlow,
    ::testing::Values(
        CompletionCase{.name = "Plain",
                       .completions = "POST /tasks/t/complete",
                       .toast = "Task completed",
                       .sounds = 1,
                       .undoWrite = "POST /tasks/t/uncomplete"},
        CompletionCase{.name = "RecurringUndoTakesTheOccurrenceBack",
                       .recurring = true,
                       .completions = "POST /tasks/t/complete",
                       .toast = "Task completed",
                       .sounds = 1,
                       .undoWrite = "POST /tasks/t/un-advance"},
        CompletionCase{.name = "ReducedMotion",
                       .reduceMotion = true,
                       .completions = "POST /tasks/t/complete",
                       .toast = "Task completed",
                       .sounds = 1},
        CompletionCase{.name = "SecondClickDuringThePause",
                       .clickTwice = true,
                       .completions = "POST /tasks/t/complete",
                       .toast = "Task completed",
                       .sounds = 1},
        CompletionCase{.name = "InFlightElsewhere", .inFlightElsewhere = true},
        CompletionCase{.name = "FailingWriteReplacesTheToast",
                       .failing = true,
                       .completions = "POST /tasks/t/complete",
                       .toast = "Server error",
                       .errorToast = true,
                       .sounds = 1},
        CompletionCase{.name = "OneSubtaskCancelled",
                       .openSubtasks = 1,
                       .answer = "cancel",
                       .prompt = "It still has 1 incomplete subtask. Complete them too, or just this task?"},
        CompletionCase{.name = "PromptDismissed",
                       .openSubtasks = 3,
                       .prompt = "It still has 3 incomplete subtasks. Complete them too, or just this task?"},
        CompletionCase{.name = "ThreeSubtasksParentOnly",
                       .openSubtasks = 3,
                       .answer = "parentOnly",
                       .prompt = "It still has 3 incomplete subtasks. Complete them too, or just this task?",
                       .completions = "POST /tasks/t/complete",
                       .toast = "Task completed",
                       .sounds = 1},
        CompletionCase{.name = "ThreeSubtasksAll",
                       .openSubtasks = 3,
                       .answer = "all",
                       .prompt = "It still has 3 incomplete subtasks. Complete them too, or just this task?",
                       .completions = "POST /tasks/s1/complete,POST /tasks/s2/complete,POST /tasks/s3/complete,"
                                      "POST /tasks/t/complete",
                       .toast = "Task completed",
                       .sounds = 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one completion along its timeline and checks at each stop both what the row shows and
// that nothing has been sent yet.
TEST_F(TaskRowTest, TheFeedbackStrikesFlashesAndCollapsesBeforeTheWrite) {
    const Task task = makeTask(QStringLiteral("t"));
    load({task});
    answerFor = [task](const HttpRequest&) { return Json{{"task", completedJson(task)}}; };
    TaskRow* row = makeRow(task);
    // Taken before the click, as the reference for the shrinking height later on.
    const int full = row->heightForWidth(720);
    click(row->checkbox());
    EXPECT_TRUE(row->completing());
    EXPECT_TRUE(row->checkbox()->value()) << "the check shows at once";
    advance(60);
    EXPECT_GT(row->strikeProgress(), 0.0);
    EXPECT_GT(row->backgroundColor().alpha(), 0) << "the green flash";
    // 60 ms have already passed, so this lands 90 ms after the end of the pause, in the middle of
    // the collapse. The 120 ms further down bring it to 210 ms, past the collapse's end, where the
    // height is 0 and the write may go.
    advance(TaskRow::kCompletionPause.count() - 60 + 90);
    EXPECT_GT(row->collapseProgress(), 0.0);
    EXPECT_LT(row->heightForWidth(720), full);
    EXPECT_TRUE(writes.isEmpty()) << "the write waits for the collapse";
    advance(120);
    settle();
    EXPECT_EQ(row->heightForWidth(720), 0);
    EXPECT_EQ(writes, QStringList{"POST /tasks/t/complete"});
    EXPECT_FALSE(activeIds().contains(QStringLiteral("t")));
}

// The row goes (its list took it away, or the screen closed) during the pause: the completion still runs,
// without a toast.
TEST_F(TaskRowTest, ARowThatGoesMidwayStillCompletesItsTask) {
    const Task task = makeTask(QStringLiteral("t"));
    load({task});
    answerFor = [task](const HttpRequest&) { return Json{{"task", completedJson(task)}}; };
    TaskRow* row = makeRow(task);
    click(row->checkbox());
    advance(100);
    // The clock moves on only after the widget is destroyed, so whatever finishes the completion
    // must neither live in the row nor reach back to it.
    delete row;
    runFeedback();
    EXPECT_EQ(writes, QStringList{"POST /tasks/t/complete"});
    EXPECT_FALSE(toast());
}

// A recycled row shows the state of the task it is bound to, never the one it showed before.
TEST_F(TaskRowTest, ARecycledRowTakesItsCompletionStateFromTheTaskId) {
    // No time passes between the three binds of the first row, so a's pause is still running when
    // the row returns to it. The state must therefore be looked up by task id at each bind and not
    // be kept in the widget.
    const Task a = makeTask(QStringLiteral("a"));
    const Task b = makeTask(QStringLiteral("b"));
    load({a, b});
    TaskRow* row = makeRow(a, {.animateEntrance = true});
    click(row->checkbox());
    EXPECT_TRUE(row->completing());
    row->bind(b, {.animateEntrance = true});
    EXPECT_FALSE(row->completing());
    EXPECT_FALSE(row->checkbox()->value());
    EXPECT_EQ(row->collapseProgress(), 0.0);
    row->bind(a, {.animateEntrance = true});
    EXPECT_TRUE(row->completing()) << "a's completion still runs";
    EXPECT_TRUE(row->checkbox()->value());

    // The shared object remembers which tasks have played their entrance. It is passed again at
    // each bind, because the memory has to outlast a row's stay on a single task.
    auto entrances = std::make_shared<TaskRowEntrances>();
    TaskRow* other = makeRow(b, {.animateEntrance = true, .entrances = entrances});
    EXPECT_EQ(other->entranceProgress(), 0.0) << "first showing plays the entrance";
    // Long enough for b's entrance to finish. Going to a and back to b must then show b at rest,
    // with progress 1.0 at once and no time passing.
    advance(300);
    other->bind(a, {.animateEntrance = true, .entrances = entrances});
    other->bind(b, {.animateEntrance = true, .entrances = entrances});
    EXPECT_EQ(other->entranceProgress(), 1.0) << "a task whose entrance played does not play it again";
}

// A row recycled for another task midway through its collapse: the completion is still sent when the collapse
// would have ended, not at the rebind.
TEST_F(TaskRowTest, ARowReboundMidCollapseSendsTheCompletionOnlyWhenTheCollapseWouldHaveEnded) {
    const Task a = makeTask(QStringLiteral("a"));
    const Task b = makeTask(QStringLiteral("b"));
    load({a, b});
    answerFor = [a](const HttpRequest&) { return Json{{"task", completedJson(a)}}; };
    TaskRow* row = makeRow(a);
    click(row->checkbox());
    // Stops 60 ms into the collapse, so the completion has left the pause but is not yet due to be
    // sent.
    advance(int(TaskRow::kCompletionPause.count()) + 60);
    ASSERT_GT(row->collapseProgress(), 0.0);
    row->bind(b);
    settle();
    EXPECT_TRUE(writes.isEmpty()) << "the rebind does not send the completion early";
    // Only the collapse's duration less 60 ms is still to run, so a whole duration from here is
    // certain to pass its end.
    advance(int(TaskRow::kCollapseDuration.count()));
    settle();
    EXPECT_EQ(writes, QStringList{"POST /tasks/a/complete"});
    EXPECT_FALSE(row->completing()) << "the row shows b, which is not completing";
}

// Covers the time after the row: Undo must still reach the server, but its failure has no row left
// to report to.
TEST_F(TaskRowTest, UndoAfterTheRowWentStillUncompletesAndAFailureStaysQuiet) {
    const Task task = makeTask(QStringLiteral("t"));
    load({task});
    answerFor = [task](const HttpRequest&) { return Json{{"task", completedJson(task)}}; };
    TaskRow* row = makeRow(task);
    click(row->checkbox());
    runFeedback();
    ASSERT_EQ(toastText(), QStringLiteral("Task completed"));
    // The callback is taken out of the toast while the row still exists and run once the row is
    // deleted, so it must not depend on the widget.
    const auto undo = toast()->action().callback();
    delete row;
    writes.clear();
    failing = true;
    undo();
    settle();
    EXPECT_EQ(writes, QStringList{"POST /tasks/t/uncomplete"});
    // Time is not moved on after the undo, so the earlier toast still shows; an error toast would
    // have replaced its text.
    EXPECT_EQ(toastText(), QStringLiteral("Task completed")) << "no error toast once the row is gone";
}

// ---- restore, title edit, keys ----------------------------------------------------------------------------

TEST_F(TaskRowTest, TheCompletedStyleRestoresFromCheckboxSpaceAndSwipe) {
    Task done = makeTask(QStringLiteral("d")).copyWith({.completedAt = DateTime::utc(2026, 3, 8, 9)});
    // Each restore moves the task from the completed list to the active one. This moves it back by
    // hand, so that the next gesture starts from the same state. The row itself is not rebound and
    // still shows the completed task.
    auto putBack = [this, done] {
        container.read(tasksProvider.notifier()).removeById(done.id());
        container.read(completedTasksProvider.notifier()).prepend(done);
    };
    load({}, {done});
    // A member left out of copyWith() keeps its value, so emptying completedAt needs the explicit
    // marker "cleared".
    answerFor = [done](const HttpRequest&) { return done.copyWith({.completedAt = cleared}).toJson(); };
    TaskRow* row = makeRow(done, {.completedStyle = true});
    EXPECT_TRUE(row->checkbox()->value());
    EXPECT_FALSE(row->checkbox()->color()) << "no priority colour in the completed style";
    click(row->checkbox());
    settle();
    EXPECT_EQ(writes, QStringList{"POST /tasks/d/uncomplete"});

    putBack();
    writes.clear();
    row->keyboardRow()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Space);
    settle();
    EXPECT_EQ(writes, QStringList{"POST /tasks/d/uncomplete"});

    putBack();
    writes.clear();
    SwipeActionRow* swipe = row->swipeRow();
    // The pointer goes from x 600 to x 490 in eleven moves of 10 px and is released where the last
    // move ended. The travel of 110 px is 30 px beyond the 80 px that trigger the action.
    const QPoint start(600, swipe->height() / 2);
    QTest::mousePress(swipe, Qt::LeftButton, {}, start);
    for (int dx = 10; dx <= 110; dx += 10)
        QTest::mouseMove(swipe, start - QPoint(dx, 0));
    QTest::mouseRelease(swipe, Qt::LeftButton, {}, start - QPoint(110, 0));
    settle();
    EXPECT_EQ(writes, QStringList{"POST /tasks/d/uncomplete"}) << "a swipe from right to left past 80 px restores";

    writes.clear();
    row->startTitleEdit();
    EXPECT_FALSE(row->editingTitle()) << "a completed title is not edited";
}

struct TitleEditCase {
    // The cases are filled by position, so the order of these members matters. Besides naming the
    // test, the text here has no effect.
    const char* name;
    const char* typed;
    const char* written; // the title sent, or "" when nothing is written
    bool failing = false;
};

class TitleEdit : public TaskRowTest, public ::testing::WithParamInterface<TitleEditCase> {};

// Opens the editor with a double click on the title, types, commits with Return, and checks that
// exactly one of two things happens: a PUT with the trimmed title or no write at all.
TEST_P(TitleEdit, StoresTheTrimmedTextOrNothing) {
    const TitleEditCase& c = GetParam();
    const Task task = makeTask(QStringLiteral("t")).copyWith({.title = QStringLiteral("Old title")});
    load({task});
    // Echoes the title it was sent, so after a successful edit the stored task carries what the
    // client wrote and not a fixed value from the test.
    answerFor = [](const HttpRequest& request) {
        Json t = taskJson(QStringLiteral("t"));
        t["title"] = request.data->value("title", "");
        return t;
    };
    failing = c.failing;
    TaskRow* row = makeRow(task);
    // The title's rectangle is in the row's coordinates while the event goes to the swipe row
    // inside it, so the point has to be mapped; otherwise the click could miss the title and no
    // editor would open.
    QTest::mouseDClick(row->swipeRow(), Qt::LeftButton, {},
                       row->swipeRow()->mapFrom(row, row->titleTextRect().center()));
    ASSERT_TRUE(row->editingTitle());
    ASSERT_TRUE(row->titleEditor());
    EXPECT_EQ(row->titleEditor()->text(), QStringLiteral("Old title"));
    EXPECT_FALSE(row->titleView()->isVisible()) << "the editor's text is the only title drawn while it is open";
    row->titleEditor()->setText(QString::fromUtf8(c.typed));
    QTest::keyClick(row->titleEditor(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(row->editingTitle());
    EXPECT_TRUE(row->titleView()->isVisible()) << "the painted title is back";
    if (*c.written) {
        ASSERT_EQ(writes, QStringList{"PUT /tasks/t"});
        EXPECT_EQ(bodies.at(0).value("title", ""), c.written);
    } else {
        EXPECT_TRUE(writes.isEmpty());
    }
    if (c.failing) {
        EXPECT_EQ(toast()->tone(), ToastTone::error) << "a refused title edit says so";
        // The refused edit must leave the task in the list with its old title; losing the task or
        // keeping the new text would both be wrong.
        EXPECT_EQ(test::taskIds(container.read(tasksProvider.notifier()).currentList()), QStringList{"t"});
        EXPECT_EQ(container.read(tasksProvider.notifier()).currentList().first().title(), QStringLiteral("Old title"));
    }
}

// Text is trimmed before it is compared: "Old title " becomes "Old title", equals the stored title
// and sends nothing. Three blanks become empty, which is not accepted as a title and sends nothing
// either.
INSTANTIATE_TEST_SUITE_P(Cases, TitleEdit,
                         ::testing::Values(TitleEditCase{"Trimmed", "  New title  ", "New title"},
                                           TitleEditCase{"Cleared", "   ", ""},
                                           TitleEditCase{"Unchanged", "Old title ", ""},
                                           TitleEditCase{"Refused", "New title", "New title", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Return and the keypad's Enter both run onTap, which makes 2 taps. Space starts the completion.
// In selection mode the row gives up its keys, and its checkbox calls the same onTap.
TEST_F(TaskRowTest, EnterOpensSpaceCompletesAndSelectionModeTakesTheKeys) {
    const Task task = makeTask(QStringLiteral("t"));
    load({task});
    answerFor = [task](const HttpRequest&) { return Json{{"task", completedJson(task)}}; };
    int taps = 0;
    TaskRow* row = makeRow(task, {.onTap = [&taps] { ++taps; }});
    row->keyboardRow()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Return);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(taps, 2);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Delete);
    QTest::keyClick(row->keyboardRow(), Qt::Key_Menu);
    EXPECT_FALSE(OverlayHost::of(&window)->topOverlay()) << "Delete and the menu key do nothing on a task row";
    QTest::keyClick(row->keyboardRow(), Qt::Key_Space);
    EXPECT_TRUE(row->completing());

    // Adds a second row that shares the tap counter, so the count goes on from 2 and the click on
    // its checkbox makes it 3. The task u is not in the loaded list, which selecting does not
    // need.
    TaskRow* selecting = makeRow(makeTask(QStringLiteral("u")), {.onTap = [&taps] { ++taps; }, .selectionMode = true});
    EXPECT_FALSE(selecting->keyboardRow()->rowEnabled());
    EXPECT_TRUE(selecting->selectionCheckbox()->isVisible());
    EXPECT_FALSE(selecting->burst()->isVisible());
    click(selecting->selectionCheckbox());
    EXPECT_EQ(taps, 3) << "the selection checkbox runs onTap";
}

TEST_F(TaskRowTest, ATapOpensAndASecondaryClickOpensTheMenuAtThePointer) {
    const Task task = makeTask(QStringLiteral("t"));
    load({task});
    int taps = 0;
    TaskRow* row = makeRow(task, {.onTap = [&taps] { ++taps; }});
    // On a row 720 px wide this is x 680. The point must not hit a child that takes clicks for
    // itself, or the tap would not reach the row.
    const QPoint away(row->width() - 40, row->height() / 2);
    QTest::mouseClick(row->swipeRow(), Qt::LeftButton, {}, away);
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(row->swipeRow(), Qt::RightButton, {}, away);
    ASSERT_TRUE(window.findChild<TaskItemMenu*>());
    EXPECT_EQ(taps, 1);
}

// ---- labels and background --------------------------------------------------------------------------------

struct LabelCase {
    const char* name;
    Task task;
    bool completedStyle;
    // The due text comes ready made from the caller; the label does not format the task's date
    // itself. The case with a due date therefore also passes "Today", and that word is what
    // appears.
    std::optional<QString> due;
    const char* label;
};

// The label is computed from its arguments alone, so this needs neither the window nor the
// providers of the row fixture.
class RowLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(RowLabel, NamesTitlePriorityDueAndState) {
    const LabelCase& c = GetParam();
    EXPECT_EQ(taskRowSemanticsLabel(c.task, c.completedStyle, c.due), QString::fromUtf8(c.label));
}

// Parts with nothing to say are left out: no priority gives no "Priority", and no due text gives
// no "Due". Either the completed style or a completedAt on the task is enough to read "Completed".
INSTANTIATE_TEST_SUITE_P(
    Cases, RowLabel,
    ::testing::Values(
        LabelCase{"Plain", makeTask(QStringLiteral("a")), false, std::nullopt, "Task: Task a, Not completed"},
        LabelCase{"HighAndDue",
                  makeTask(QStringLiteral("a"))
                      .copyWith({.dueDate = DateTime::utc(2026, 3, 9), .priority = TaskPriority::high}),
                  false, QStringLiteral("Today"), "Task: Task a, Priority: High, Due: Today, Not completed"},
        LabelCase{"LowInCompletedStyle", makeTask(QStringLiteral("a")).copyWith({.priority = TaskPriority::low}), true,
                  std::nullopt, "Task: Task a, Priority: Low, Completed"},
        LabelCase{"CompletedAt",
                  makeTask(QStringLiteral("a"))
                      .copyWith({.priority = TaskPriority::medium, .completedAt = DateTime::utc(2026, 3, 1)}),
                  false, std::nullopt, "Task: Task a, Priority: Medium, Completed"}),
    [](const auto& info) { return std::string(info.param.name); });

// The wait is 25 ms times the position, with the position capped at 10: 4 gives 100 ms, while 11
// and 400 both give 250 ms. Without the cap, position 400 would wait 10 seconds.
TEST(TaskRowEntranceDelay, IsTwentyFiveMillisecondsAPositionUpToTen) {
    const std::pair<int, int> cases[] = {{0, 0}, {1, 25}, {4, 100}, {10, 250}, {11, 250}, {400, 250}};
    for (const auto& [position, ms] : cases)
        EXPECT_EQ(taskRowEntranceDelay(position).count(), ms) << position;
}

// Compares the background's alpha: 0 at rest, above 0 when hovered, and higher again while
// pressed. The exact colours stay free to change.
TEST_F(TaskRowTest, PressedBeatsHoveredAndTheFlashBeatsBoth) {
    const Task task = makeTask(QStringLiteral("t"));
    load({task});
    TaskRow* row = makeRow(task);
    EXPECT_EQ(row->backgroundColor().alpha(), 0);
    // Hovering is simulated by handing the row an enter event directly, so the real pointer's
    // place does not matter. The three points are the local, window and global positions.
    // sendEvent() delivers at once and does not take ownership, so the event may live on the
    // stack.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(row, &enter);
    const int hovered = row->backgroundColor().alpha();
    EXPECT_GT(hovered, 0);
    QTest::mousePress(row->swipeRow(), Qt::LeftButton, {}, QPoint(row->width() - 40, 10));
    EXPECT_GT(row->backgroundColor().alpha(), hovered);
    QTest::mouseRelease(row->swipeRow(), Qt::LeftButton, {}, QPoint(row->width() - 40, 10));
}

// ---- the item menu ----------------------------------------------------------------------------------------

TEST(TaskItemMenuEntries, SkipOnlyForRecurringTasksAndDeleteLastInRed) {
    // Writes a divider as a "| " in front of the entry that follows it, so one list comparison
    // checks the texts, their order and the grouping.
    auto labels = [](const TaskItemMenuOptions& o) {
        QStringList out;
        for (const TaskItemMenuEntry& e : taskItemMenuEntries(o))
            out << (e.dividerBefore ? QStringLiteral("| ") : QString()) + e.label;
        return out;
    };
    EXPECT_EQ(labels({}), (QStringList{"Move to location", "Duplicate", "| Delete task"}));
    EXPECT_EQ(labels({.isRecurring = true}),
              (QStringList{"Move to location", "Duplicate", "| Skip this occurrence", "| Delete task"}));
    EXPECT_EQ(labels({.showAttachments = true, .showVersionHistory = true}),
              (QStringList{"Move to location", "Duplicate", "Attachments", "Version history", "| Delete task"}));
    EXPECT_EQ(taskItemMenuEntries({}).last().color, QColor(0xB0, 0x43, 0x2A));
}

TEST(TaskItemMenuSlots, AtThePointerAndCentredUnderTheButton) {
    using TaskItemActions::MenuSlot;
    // The first two numbers are the pointer itself. The other two are the room left to the far
    // edges: 800 - 100 = 700 to the right and 600 - 50 = 550 below.
    EXPECT_EQ(TaskItemActions::slotAtPointer(QPoint(100, 50), QSize(800, 600)), (MenuSlot{100, 50, 700, 550}));
    // A 24 px button at x 300..323, y 10..33: its centre is 312.
    EXPECT_EQ(TaskItemActions::slotUnderButton(QRect(300, 10, 24, 24), QSize(800, 600), 200),
              (MenuSlot{212, 38, 388, 0}));
}

// Runs the menu's choices through TaskItemActions::perform() by their keys, without opening the
// menu. The recorded writes are cleared between the steps, so each comparison sees one choice
// only.
TEST_F(TaskRowTest, MenuChoicesDuplicateSkipAndDeleteWithUndo) {
    const Task plain = makeTask(QStringLiteral("t")).copyWith({.title = QStringLiteral("Write")});
    const Task repeating = makeTask(QStringLiteral("r")).copyWith({.isRecurring = true});
    load({plain, repeating});
    // A POST to /tasks is a new task, so the answer repeats the id and title the client sent; with
    // plain's own id the copy would be mistaken for the original. Other requests get the plain
    // task back.
    answerFor = [plain](const HttpRequest& request) {
        if (request.method == QLatin1String("POST") && request.pathPart() == QLatin1String("/tasks")) {
            Json copy = plain.toJson();
            copy["id"] = request.data->value("id", "");
            copy["title"] = request.data->value("title", "");
            return copy;
        }
        return plain.toJson();
    };
    TaskRow* row = makeRow(plain);

    TaskItemActions::perform(row, container, plain, QStringLiteral("duplicate"));
    settle();
    ASSERT_EQ(writes, QStringList{"POST /tasks"});
    EXPECT_EQ(bodies.at(0).value("title", ""), "Write (copy)");

    writes.clear();
    TaskItemActions::perform(row, container, plain, QStringLiteral("skip"));
    settle();
    EXPECT_TRUE(writes.isEmpty()) << "skip on a task that does not repeat sends nothing";
    TaskItemActions::perform(row, container, repeating, QStringLiteral("skip"));
    settle();
    EXPECT_EQ(writes, QStringList{"POST /tasks/r/skip"});

    writes.clear();
    // The prompt must be there as soon as perform() returns, without settle(). Nothing is deleted
    // until the "delete" answer is chosen.
    TaskItemActions::perform(row, container, plain, QStringLiteral("delete"));
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->text(), QStringLiteral("Are you sure you want to delete this task?"));
    dialog()->choose(QStringLiteral("delete"));
    settle();
    EXPECT_FALSE(activeIds().contains(QStringLiteral("t")));
    ASSERT_EQ(toastText(), QStringLiteral("Task deleted"));
    // Undo has to work on the spot: the next line finds the task in the list with no settling in
    // between.
    toast()->action().callback()();
    EXPECT_TRUE(activeIds().contains(QStringLiteral("t"))) << "Undo brings back the very same task";
    // The delete request is held back for the undo window. Going on for twice that time shows that
    // Undo cancelled the request and did not just restore the list while the request was still to
    // come.
    timers.advance(TaskMutations::kUndoDeleteWindow * 2);
    settle();
    EXPECT_TRUE(writes.isEmpty()) << "an undone delete never reaches the server";
}

// ---- the checkbox -----------------------------------------------------------------------------------------

class CheckboxTest : public testing::ManualFrameTime {
protected:
    // The test switches animations off for the whole process, so they are switched on again here.
    // TearDown() runs after a failed ASSERT too, which a reset at the end of the test body would
    // not.
    void TearDown() override {
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }
};

TEST_F(CheckboxTest, ChecksInStepsWithAnOvershootAndJumpsUnderReducedMotion) {
    QWidget window;
    auto* box = new TaskCompletionCheckbox(&window);
    window.show();
    box->bind(true, std::nullopt, {});
    EXPECT_EQ(box->motion().fill(), 1.0) << "first shown checked: at rest, no animation";
    EXPECT_EQ(box->motion().check(), 1.0);

    // Takes the box back to unchecked so that setValue() has a change to animate. At 30 ms the
    // fill has begun while the check mark is still in its delay.
    box->bind(false, std::nullopt, {});
    box->setValue(true);
    advance(30);
    EXPECT_GT(box->motion().fill(), 0.0);
    EXPECT_EQ(box->motion().check(), 0.0) << "the check waits 40 ms";
    // The overshoot exists only for a few frames, and the end value of 1.0 would not show it. So
    // 60 steps of 5 ms sample the check mark and keep the highest value, over 300 ms that also
    // bring the animation to rest.
    double peak = 0;
    for (int t = 0; t < 300; t += 5) {
        advance(5);
        peak = std::max(peak, box->motion().check());
    }
    EXPECT_GT(peak, 1.0) << "the check mark overshoots";
    EXPECT_DOUBLE_EQ(box->motion().check(), 1.0);
    EXPECT_DOUBLE_EQ(box->motion().scale(), 1.0);

    box->setValue(false);
    // Unchecking runs in its own order: 30 ms is still inside the 50 ms wait, so the fill is
    // whole, and after 330 ms in all it must be gone.
    advance(30);
    EXPECT_EQ(box->motion().fill(), 1.0) << "the fill waits 50 ms when unchecking";
    advance(300);
    EXPECT_EQ(box->motion().fill(), 0.0);

    // From here on the values are read straight after setValue() with no advance(), because under
    // reduced motion the box must jump to its end state.
    MotionSettings::instance().setDisableAnimations(true);
    box->setValue(true);
    EXPECT_EQ(box->motion().fill(), 1.0);
    EXPECT_EQ(box->motion().check(), 1.0);
}

TEST(CheckboxLabel, ReadsStateAndPriority) {
    // The checkbox is given only a colour, so the label derives the priority's name from it. The
    // colours here must therefore equal the ones the code maps; a changed palette has to be
    // changed here too. No colour means no mention of a priority.
    const struct {
        bool value;
        std::optional<QColor> color;
        const char* label;
    } cases[] = {
        {false, std::nullopt, "Not completed task. Double tap to Mark as complete."},
        {true, std::nullopt, "Completed task. Double tap to Mark as incomplete."},
        {false, QColor(0xB0, 0x43, 0x2A), "Not completed task, high priority. Double tap to Mark as complete."},
        {false, QColor(0xD9, 0x9C, 0x3B), "Not completed task, medium priority. Double tap to Mark as complete."},
        {true, QColor(0x3E, 0x57, 0x66), "Completed task, low priority. Double tap to Mark as incomplete."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaskCompletionCheckbox::semanticsLabel(c.value, c.color), QString::fromUtf8(c.label));
}

// ---- hover actions ----------------------------------------------------------------------------------------

QCoro::Task<> reportResults(ScheduleChanged onChanged, QList<ScheduleResult> results) {
    // Stands in for a schedule popover that reports several choices before it closes. The
    // parameters are taken by value so that they live in the coroutine's own frame and do not
    // depend on the hook's closure that started it.
    for (const ScheduleResult& r : results)
        onChanged(r);
    co_return;
}

// Finishes at once with the given place; nullopt stands for a dismissed picker. The parameter is
// held by value in the coroutine, so the answer does not depend on the closure that made the call.
QCoro::Task<std::optional<LocationChoice>> answerPlace(std::optional<LocationChoice> place) {
    co_return place;
}

// The server keeps one task and takes what each update carries.
class RowActions : public TaskRowTest {
protected:
    // Merges the members of each update into one stored task and returns the whole of it, so a
    // second update builds on the first. expected_version is left out because it accompanies the
    // update and is not part of the task. The version rises with each request; a task without one
    // counts as 1 and so answers 2 the first time.
    RowActions() {
        answerFor = [this](const HttpRequest& request) {
            if (request.data && request.data->is_object())
                for (auto it = request.data->begin(); it != request.data->end(); ++it)
                    if (it.key() != "expected_version")
                        stored[it.key()] = it.value();
            stored["version"] = stored.value("version", 1) + 1;
            return stored;
        };
    }
    // Sets the server's copy and the client's list from the same task, so that the first update
    // starts from agreeing states.
    TaskRow* rowFor(const Task& task) {
        stored = task.toJson();
        load({task});
        return makeRow(task);
    }
    // Must be called before TaskItemActions::schedule(), which runs this hook instead of showing a
    // real dialog. The results are copied into the hook and reported in their order.
    void reportOnSchedule(QList<ScheduleResult> results) {
        hooks->showScheduleDialog = [results](QWidget*, ScheduleDialogRequest, ScheduleChanged onChanged) {
            return reportResults(std::move(onChanged), results);
        };
    }
    Json stored;
};

struct ScheduleCase {
    const char* name;
    Task task;
    QList<ScheduleResult> results;
    // One entry for each update expected, in order. Only the members listed are compared, and an
    // empty list means that nothing may be sent.
    QList<Json> sent; // the members of each update that matter
};

class RowSchedule : public RowActions, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(RowSchedule, AppliesEachResultToTheTaskAsItIsNow) {
    const ScheduleCase& c = GetParam();
    TaskRow* row = rowFor(c.task);
    reportOnSchedule(c.results);
    TaskItemActions::schedule(nullptr, row, container, c.task);
    settle();
    // An ASSERT, because the loop below indexes the recorded bodies by the expected count. The
    // message lists the writes that did go out.
    ASSERT_EQ(bodies.size(), c.sent.size()) << writes.join(',').toStdString();
    for (qsizetype i = 0; i < c.sent.size(); ++i)
        for (auto it = c.sent[i].begin(); it != c.sent[i].end(); ++it)
            EXPECT_EQ(bodies[i].value(it.key(), Json()), it.value()) << i << " " << it.key();
}

// These two differ by a day and not by an hour: both are 09:00 UTC, on 9 and on 10 March.
const DateTime kNine = DateTime::utc(2026, 3, 9, 9);
const DateTime kTen = DateTime::utc(2026, 3, 10, 9);

INSTANTIATE_TEST_SUITE_P(
    Cases, RowSchedule,
    ::testing::Values(
        // "No date" on a timed task clears the date instead of making the task all-day on the same day.
        ScheduleCase{"NoDateClearsTheDate",
                     makeTask(QStringLiteral("t")).copyWith({.dueDate = kNine, .hasDueTime = true}),
                     {ScheduleResult{}},
                     {Json{{"due_date", nullptr}}}},
        // Changed and changed back within one popover: the second result is compared with the first, so the
        // stored task ends where it started.
        ScheduleCase{"ChangedAndChangedBack",
                     makeTask(QStringLiteral("t")).copyWith({.dueDate = kNine, .hasDueTime = true}),
                     {ScheduleResult{.date = kTen, .hasTime = true}, ScheduleResult{.date = kNine, .hasTime = true}},
                     {Json{{"due_date", "2026-03-10T09:00:00.000Z"}}, Json{{"due_date", "2026-03-09T09:00:00.000Z"}}}},
        // The panel shows a timed task on the defaults with the default reminders ("Due now"), and reports them.
        ScheduleCase{"UnchangedSendsNothing",
                     makeTask(QStringLiteral("t")).copyWith({.dueDate = kNine, .hasDueTime = true}),
                     {ScheduleResult{.date = kNine, .hasTime = true, .reminderOffsets = {0}}},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RowActions, AFailedScheduleShowsItsError) {
    const Task task = makeTask(QStringLiteral("t"));
    TaskRow* row = rowFor(task);
    reportOnSchedule({ScheduleResult{.date = kTen}});
    // Switched on after rowFor(), so the list is loaded first and the refusal meets the schedule's
    // update.
    failing = true;
    TaskItemActions::schedule(nullptr, row, container, task);
    settle();
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->tone(), ToastTone::error);
}

struct MoveCase {
    const char* name;
    std::optional<LocationChoice> place;
    const char* write; // "" for none
    // Compared with the first recorded body. The dismissed case has an empty object, so there is
    // nothing to compare and only the absence of writes counts.
    Json members;
};

class RowMove : public RowActions, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(RowMove, FilesTheTaskWhereThePickerSays) {
    const MoveCase& c = GetParam();
    // The task starts in project p, so that moving it to the inbox is a real change, sent as a
    // null project_id.
    const Task task = makeTask(QStringLiteral("t")).copyWith({.projectId = QStringLiteral("p")});
    TaskRow* row = rowFor(task);
    hooks->showMoveToPicker = [place = c.place](QWidget*) { return answerPlace(place); };
    TaskItemActions::perform(row, container, task, QStringLiteral("move"));
    settle();
    EXPECT_EQ(writes.join(','), QString::fromLatin1(c.write));
    for (auto it = c.members.begin(); it != c.members.end(); ++it)
        EXPECT_EQ(bodies.value(0).value(it.key(), Json()), it.value()) << it.key();
}

// Choosing the inbox or a project goes through the reorder call, while an area without a project
// is an ordinary update of the task's area_id.
INSTANTIATE_TEST_SUITE_P(Cases, RowMove,
                         ::testing::Values(MoveCase{"Dismissed", std::nullopt, "", Json::object()},
                                           MoveCase{"Inbox", LocationChoice::inbox(), "POST /tasks/reorder",
                                                    Json{{"project_id", nullptr}}},
                                           MoveCase{"Project", LocationChoice::project(QStringLiteral("q")),
                                                    "POST /tasks/reorder", Json{{"project_id", "q"}}},
                                           MoveCase{"AreaAlone", LocationChoice::area(QStringLiteral("a")),
                                                    "PUT /tasks/t", Json{{"area_id", "a"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The choice shows in the list before the server agrees, so a refusal has to put the old priority
// back as well as show an error.
TEST_F(RowActions, APriorityChoiceIsWrittenAndARefusalSaysSo) {
    const Task task = makeTask(QStringLiteral("t"));
    TaskRow* row = rowFor(task);
    TaskItemActions::setPriority(nullptr, row, container, task);
    auto* picker = window.findChild<PriorityPicker*>();
    ASSERT_TRUE(picker);
    failing = true;
    // choose() takes the label shown, "High", and its result is asserted so that a label the
    // picker does not offer stops the test here. The value sent is the lower-case "high".
    ASSERT_TRUE(picker->choose(QStringLiteral("High")));
    settle();
    ASSERT_EQ(writes, QStringList{"PUT /tasks/t"});
    EXPECT_EQ(bodies.at(0).value("priority", ""), "high");
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->tone(), ToastTone::error);
    EXPECT_EQ(container.read(tasksProvider.notifier()).currentList().first().priority(), TaskPriority::none)
        << "the refused priority goes back";
}

// ---- open and the detail panel -----------------------------------------------------------------------------

TEST_F(TaskRowTest, OpensInTheDockedPanelElsePushesTheTaskRoute) {
    const Task task = makeTask(QStringLiteral("t"));
    load({task});
    test::RecordingNavigator navigator;
    TaskRow* row = makeRow(task, {.navigator = &navigator});
    row->open();
    EXPECT_EQ(navigator.went, QStringList{"push /tasks/t"});
    container.read(detailPanelDockedProvider.notifier()).setState(true);
    row->open();
    // Unchanged from the first open(): with the panel docked, nothing more is pushed and the
    // task's id goes to the panel's provider instead.
    EXPECT_EQ(navigator.went, QStringList{"push /tasks/t"});
    EXPECT_EQ(container.read(activeDetailPanelTaskIdProvider), QStringLiteral("t"));
    // Passes the provider's change on to the row, whose background depends on which task the panel
    // shows.
    container.flush();
    EXPECT_EQ(row->backgroundColor(), withOpacity(QColor(0xE2, 0x72, 0x5B), 0.06)) << "the task in the panel is tinted";
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(row, &enter);
    EXPECT_NE(row->backgroundColor(), withOpacity(QColor(0xE2, 0x72, 0x5B), 0.06)) << "hover wins over the tint";
}

// Matching ignores case: "PLAN" is found twice in "Plan the plan", at its start and at its end.
// The kind of title view follows from whether anything matched, so titleView() is asked again
// after the rebind and the earlier pointer is not reused.
TEST_F(TaskRowTest, AMatchingQueryHighlightsTheTitle) {
    const Task task = makeTask(QStringLiteral("t")).copyWith({.title = QStringLiteral("Plan the plan")});
    load({task});
    TaskRow* row = makeRow(task, {.highlightQuery = QStringLiteral("PLAN")});
    auto* highlighted = qobject_cast<HighlightedText*>(row->titleView());
    ASSERT_TRUE(highlighted);
    EXPECT_EQ(highlighted->highlights().size(), 2);
    row->bind(task, {.highlightQuery = QStringLiteral("zzz")});
    EXPECT_TRUE(qobject_cast<MentionRichText*>(row->titleView())) << "no match: the title with its link chips";
}

// ---- pointer gestures -------------------------------------------------------------------------------------

TEST_F(TaskRowTest, ALongPressRunsOnContextMenuElseOpensTheMenuAndOpensNothing) {
    const Task task = makeTask(QStringLiteral("t"));
    load({task});
    int taps = 0;
    int menus = 0;
    QList<bool> hovers;
    TaskRow* row = makeRow(task, {.onContextMenu = [&menus] { ++menus; },
                                  .onTap = [&taps] { ++taps; },
                                  .onHoverChanged = [&hovers](bool on) { hovers << on; }});
    const QPoint at(row->width() - 40, row->height() / 2);
    QTest::mousePress(row->swipeRow(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(row->pressed());
    // Real time passes here, because advance() does not drive the press being held. The wait has
    // to be longer than the row's long-press time, or the release would count as a tap.
    QTest::qWait(650);
    QTest::mouseRelease(row->swipeRow(), Qt::LeftButton, {}, at);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(taps, 0) << "the release after a long press is no tap";
    EXPECT_FALSE(row->pressed());

    TaskRow* plain = makeRow(makeTask(QStringLiteral("u")));
    QTest::mousePress(plain->swipeRow(), Qt::LeftButton, {}, at);
    QTest::qWait(650);
    QTest::mouseRelease(plain->swipeRow(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(window.findChild<TaskItemMenu*>()) << "without onContextMenu a long press opens the item menu";

    // Earlier presses may already have reported hovering, so the list is emptied to make sure that
    // it holds just the enter and the leave sent below.
    hovers.clear();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(row, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_EQ(hovers, (QList<bool>{true, false}));
}

TEST_F(TaskRowTest, TheHoverActionsShowOnlyOverAnOpenTasksRow) {
    const Task task = makeTask(QStringLiteral("t"));
    load({task});
    TaskRow* row = makeRow(task);
    EXPECT_FALSE(row->trailingArea()->showsHoverActions());
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->trailingArea()->showsHoverActions());
    // Measured while the actions show and compared after the pointer has left; a difference would
    // make the rows of a list jump as the pointer passes over them.
    const int hoveredHeight = row->heightForWidth(720);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_EQ(row->heightForWidth(720), hoveredHeight) << "hovering never changes the row's height";

    TaskRow* done = makeRow(makeTask(QStringLiteral("d")).copyWith({.completedAt = DateTime::utc(2026, 3, 8)}),
                            {.completedStyle = true});
    QApplication::sendEvent(done, &enter);
    EXPECT_FALSE(done->trailingArea()->showsHoverActions());
}

// The box never changes its own value: a click only reports the opposite, here true, while value()
// stays false until the owner calls setValue(). The spoken name follows the value, so it changes
// only then.
TEST(CircleCheckboxTest, ReportsTheOppositeValueAndReadsItsState) {
    QWidget window;
    QList<bool> changes;
    auto* box = new CircleCheckbox(
        false, [&changes](bool v) { changes << v; }, 18, 1.5, &window);
    window.show();
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Unchecked. Double tap to check."));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, 2)); // a corner of the 44 px target still counts
    EXPECT_EQ(changes, QList<bool>{true});
    EXPECT_FALSE(box->value()) << "the owner decides the value";
    box->setValue(true);
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Checked. Double tap to uncheck."));
}

// ---- inside a list ----------------------------------------------------------------------------------------

// One task row per task, measured by the rows themselves.
class RowsModel : public VirtualListModel {
public:
    // Keeps a reference to the container and its own copy of the tasks, so the container has to
    // outlive the model.
    RowsModel(ProviderContainer& container, QList<Task> tasks)
        : m_container(container)
        , m_tasks(std::move(tasks)) {}
    int rowCount() const override { return int(m_tasks.size()); }
    QWidget* createRow(int, QWidget* parent) override { return new TaskRow(m_container, parent); }
    // The static_cast holds because createRow() makes nothing but TaskRow; another kind of row
    // there would need a change here.
    void bindRow(QWidget* widget, int row) override { static_cast<TaskRow*>(widget)->bind(m_tasks.at(row)); }

private:
    ProviderContainer& m_container;
    QList<Task> m_tasks;
};

TEST_F(TaskRowTest, ACollapsingRowGivesUpItsPlaceInTheList) {
    const Task a = makeTask(QStringLiteral("a"));
    const Task b = makeTask(QStringLiteral("b"));
    load({a, b});
    answerFor = [a](const HttpRequest&) { return Json{{"task", completedJson(a)}}; };
    auto* list = new VirtualListView(&window);
    RowsModel model(container, {a, b});
    list->setGeometry(0, 0, 720, 400);
    list->setModel(&model);
    list->show();
    settle();
    auto* first = qobject_cast<TaskRow*>(list->widgetForRow(0));
    ASSERT_TRUE(first);
    const int full = list->rowRect(0).height();
    EXPECT_GT(full, 0);
    click(first->checkbox());
    // 90 ms into the collapse. The first row starts at 0, so the second row's top equals the first
    // one's height, and both must have dropped below the full height by now.
    advance(int(TaskRow::kCompletionPause.count()) + 90);
    EXPECT_LT(list->rowRect(0).height(), full) << "the list follows the collapse frame by frame";
    EXPECT_LT(list->rowRect(1).top(), full) << "the row below moves up";
    advance(200);
    settle();
    EXPECT_EQ(list->rowRect(0).height(), 0);
}

// The rows as the task list screens hold them: a plain row, or one inside the selection wrapper, alone or with
// the drag grip's wrapper between them.
enum class TaskRowWrapping { none, selectable, selectableDraggable };

class WrappedRowsModel : public VirtualListModel {
public:
    WrappedRowsModel(ProviderContainer& container, QList<Task> tasks, TaskRowWrapping wrapping)
        : m_container(container)
        , m_tasks(std::move(tasks))
        , m_wrapping(wrapping) {}
    int rowCount() const override { return int(m_tasks.size()); }
    // Builds the bare row or puts it inside one or two wrappers. The wrapped kinds are not bound
    // directly: the selectable item calls back into bindInner() when it is given an item, so this
    // model must still exist whenever that happens.
    QWidget* createRow(int, QWidget* parent) override {
        if (m_wrapping == TaskRowWrapping::none)
            return new TaskRow(m_container, parent);
        // Both branches are cast to QWidget* because the conditional operator finds no common type
        // for two unrelated pointer classes. The inner row is made without a parent; the wrapper
        // takes it in, which is why taskRowOf() can find it among the children.
        auto* inner = m_wrapping == TaskRowWrapping::selectableDraggable
                          ? static_cast<QWidget*>(new DraggableTaskRow(m_container))
                          : static_cast<QWidget*>(new TaskRow(m_container));
        auto* item = new SelectableListItem(
            m_container, inner, [this, inner](const SelectableRowState&) { bindInner(inner); }, parent);
        return item;
    }
    void bindRow(QWidget* widget, int row) override {
        // Has to be set before setItem(), whose callback binds the inner row from m_binding; the
        // other way round, the row would show the task of the previous bind.
        m_binding = m_tasks.at(row);
        if (m_wrapping == TaskRowWrapping::none)
            static_cast<TaskRow*>(widget)->bind(m_binding);
        else
            static_cast<SelectableListItem*>(widget)->setItem(QStringLiteral("rows"), m_binding.id(),
                                                              QStringLiteral("task"));
    }
    // Row `row` shows `task` from now on; its bound widget is bound again.
    void replace(int row, const Task& task) {
        // The task is replaced before the signal goes out, since the list binds the row again in
        // response and reads it from here. The signal's arguments are the first row and the number
        // of rows.
        m_tasks[row] = task;
        emit rowsChanged(row, 1);
    }
    // The task row inside a row widget.
    static TaskRow* taskRowOf(QWidget* widget) {
        // A bare row is the widget itself. For a wrapped one findChild() searches all levels down,
        // so it passes through both wrappers. A null widget, for a row the list has not built,
        // gives null.
        if (auto* row = qobject_cast<TaskRow*>(widget))
            return row;
        return widget ? widget->findChild<TaskRow*>() : nullptr;
    }

private:
    // qobject_cast tells the two kinds apart. What is not a draggable row must be a TaskRow,
    // because createRow() makes no third kind.
    void bindInner(QWidget* inner) {
        if (auto* draggable = qobject_cast<DraggableTaskRow*>(inner))
            draggable->bind(m_binding);
        else
            static_cast<TaskRow*>(inner)->bind(m_binding);
    }
    ProviderContainer& m_container;
    QList<Task> m_tasks;
    TaskRowWrapping m_wrapping;
    // A single slot for all rows that carries the task from bindRow() to bindInner(); each
    // bindRow() call overwrites it.
    Task m_binding;
};

// A completion that fails brings the row back open; the list gives it its whole height again, whatever wraps it
// (the wrappers' layouts must not hand the list a height from the collapse).
TEST_F(TaskRowTest, ARowBackFromAFailedCompletionTakesItsWholeHeightAgain) {
    const struct {
        const char* name;
        TaskRowWrapping wrapping;
    } cases[] = {{"plain", TaskRowWrapping::none},
                 {"selectable", TaskRowWrapping::selectable},
                 {"selectable and draggable", TaskRowWrapping::selectableDraggable}};
    for (const auto& c : cases) {
        // Its own ids each time: a completion's mark outlives its case.
        const Task a = makeTask(QStringLiteral("a-") + QString::fromLatin1(c.name))
                           .copyWith({.dueDate = DateTime::utc(2026, 3, 9)});
        const Task b = makeTask(QStringLiteral("b-") + QString::fromLatin1(c.name));
        load({a, b});
        // Set after load(), so that the refusal meets the completion and not the list. It is
        // switched off at the end of each round because the next one loads again.
        failing = true;
        auto* list = new VirtualListView(&window);
        WrappedRowsModel model(container, {a, b}, c.wrapping);
        list->setGeometry(0, 0, 720, 400);
        list->setModel(&model);
        list->show();
        settle();
        TaskRow* first = WrappedRowsModel::taskRowOf(list->widgetForRow(0));
        ASSERT_TRUE(first) << c.name;
        const int full = list->rowRect(0).height();
        EXPECT_GT(full, 0) << c.name;
        click(first->checkbox());
        advance(int(TaskRow::kCompletionPause.count()) + 90);
        EXPECT_LT(list->rowRect(0).height(), full) << c.name << ": collapsing";
        advance(200);
        settle();
        // The mark of a completion holds for its minimum time, then the row shows the task open.
        timers.advance(std::chrono::milliseconds(1500));
        settle();
        EXPECT_FALSE(first->completing()) << c.name;
        EXPECT_EQ(first->collapseProgress(), 0.0) << c.name;
        // Compared with the height measured before the click, so a wrapper's layout that kept a
        // height from the collapse would show up here.
        EXPECT_EQ(list->rowRect(0).height(), full) << c.name << ": back at its whole height";
        EXPECT_EQ(list->rowRect(1).top(), full) << c.name;
        // The list goes before the model, which is a local of this round: the rows hold callbacks
        // into the model and must not outlive it.
        delete list;
        failing = false;
        writes.clear();
    }
}

// A row widget bound to a task of another height is measured at that height, through every wrapper.
TEST_F(TaskRowTest, ARowBoundToATallerTaskTakesItsHeight) {
    for (const TaskRowWrapping wrapping :
         {TaskRowWrapping::none, TaskRowWrapping::selectable, TaskRowWrapping::selectableDraggable}) {
        const Task plain = makeTask(QStringLiteral("plain"));
        const Task dated = makeTask(QStringLiteral("dated")).copyWith({.dueDate = DateTime::utc(2026, 3, 9)});
        load({plain, dated});
        auto* list = new VirtualListView(&window);
        // Both rows start with the short task, so the height measured first is that of a row
        // without a due date. Row 0 is then replaced by the dated one.
        WrappedRowsModel model(container, {plain, plain}, wrapping);
        list->setGeometry(0, 0, 720, 400);
        list->setModel(&model);
        list->show();
        settle();
        const int shortHeight = list->rowRect(0).height();
        model.replace(0, dated);
        settle();
        // Fetched only after the replacement has settled, so that the row measured is the one the
        // list shows now.
        TaskRow* row = WrappedRowsModel::taskRowOf(list->widgetForRow(0));
        ASSERT_TRUE(row);
        EXPECT_GT(row->fullHeight(720), shortHeight) << "the due date adds the metadata line";
        // Uses the viewport's width and not 720, because the list lays its rows out in the
        // viewport and the height depends on the width.
        EXPECT_EQ(list->rowRect(0).height(), row->fullHeight(list->viewport()->width())) << int(wrapping);
        delete list;
    }
}

} // namespace
} // namespace korvella
