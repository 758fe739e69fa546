// The subtasks blocks of the detail panel and the full screen against a scripted server: creation and what a new
// subtask inherits, the typed text coming back after a failed create, the all-done pulse, reordering, the
// completed groups and the panel's progress bar.
#include "core/state/watch.h"
#include "core/time/zone_provider.h"
#include "features/task_detail/task_subtasks.h"
#include "features/tasks/completion_checkbox.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_row.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/utils/motion_settings.h"
#include "support/pending_result.h"
#include "support/task_view_rig.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::makeTask;

// A done subtask differs from an open one only by completedAt; the list it belongs to is chosen by
// the test that passes it to the rig.
Task subtaskOf(const char* id, const char* parent, qint64 sortOrder = 0, bool done = false) {
    Task t = makeTask(QString::fromLatin1(id), sortOrder).copyWith({.parentId = QString::fromLatin1(parent)});
    return done ? t.copyWith({.completedAt = DateTime::utc(2026, 3, 9, 8)}) : t;
}

// Area, project and section are all set, so a subtask that copies one of them can be told from one
// that leaves it null.
const Task kParent = makeTask(QStringLiteral("p"))
                         .copyWith({.title = QStringLiteral("Plan the trip"),
                                    .areaId = QStringLiteral("area-1"),
                                    .projectId = QStringLiteral("proj-1"),
                                    .sectionId = QStringLiteral("sec-1")});

// A rig whose server also takes task creates (answering the task, or failing, or holding them), counts them and
// serves the parent's subtask counts.
class SubtasksRig {
public:
    explicit SubtasksRig(QList<Task> active, QList<Task> completed = {})
        : rig(std::move(active), std::move(completed)) {
        // The rig's own handler is taken before it is replaced. The other way round, base would be
        // serve itself and an unknown request would call it forever. The lambda holds this, so the
        // object must stay where it was built.
        base = rig.rig.transport->handler();
        rig.rig.transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }

    // The request is taken by value because the coroutine may be suspended on held, long after the
    // caller's request is gone.
    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        if (request.method == QLatin1String("POST") && request.pathPart() == QLatin1String("/tasks")) {
            // Recorded before any waiting or failing, so creates counts the attempts and not just
            // the successes.
            creates.append(*request.data);
            // The wait comes before the failure check, so with both flags set the create hangs
            // first and fails once held is resolved.
            if (holdCreates)
                co_await held.wait();
            if (failCreates)
                co_return test::FakeTransport::answer(500, Json{{"message", "Server error"}});
            // The created task gets the id the client sent, so the answer belongs to the row the
            // client has already added.
            Json created = makeTask(QString::fromStdString((*request.data)["id"].get<std::string>())).toJson();
            // Title, parent and place are echoed as sent; the other fields keep the values of the
            // fixture's task.
            for (const char* key : {"title", "parent_id", "area_id", "project_id", "section_id"})
                created[key] = (*request.data)[key];
            co_return test::FakeTransport::answer(201, created);
        }
        if (request.method == QLatin1String("POST") && request.pathPart() == QLatin1String("/tasks/reorder")) {
            reorders.append(*request.data);
            co_return test::FakeTransport::answer(200, Json{{"task_ids", (*request.data)["task_ids"]}});
        }
        co_return co_await base(request);
    }

    // What the server now counts for the parent, read as a refresh would.
    void setCounts(qint64 done, qint64 total) {
        // The server's numbers change first, then the cached read is dropped and run again to its
        // end. Without the invalidation the provider could go on giving the old counts, and the
        // flush passes the new ones to the widgets.
        rig.subtaskCounts.insert(kParent.id(), {done, total});
        rig.container.invalidate(parentTaskCountsProvider(kParent.id()));
        runSync(rig.container.future(parentTaskCountsProvider(kParent.id())));
        rig.container.flush();
    }
    // Handling events can change providers, and flushing them can post new events, so the two take
    // turns. Five rounds put a limit on it instead of looping until nothing is left.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            rig.container.flush();
        }
    }

    test::TaskViewRig rig;
    // The server's counts stay loaded between reads, as while a detail view shows them.
    QObject anchor;
    // Uses rig and anchor in its initializer, so it has to be declared after both. Members are
    // destroyed in reverse, which also ends the subscription before the container goes.
    Subscription keepCounts = watch(rig.container, parentTaskCountsProvider(kParent.id()), &anchor, [](const auto&) {});
    test::FakeTransport::Handler base;
    QList<Json> creates;
    QList<Json> reorders;
    bool failCreates = false;
    bool holdCreates = false;
    // Holds the creates that wait on it. Once resolved it no longer holds anything back, so a test
    // assigns a fresh one to hold the next create.
    test::PendingResult<void> held;
};

// The text is set in one go, and the Return key then goes through the field's own key handling, as
// a user's would.
void typeAndEnter(QLineEdit* input, const QString& text) {
    input->setText(text);
    QTest::keyClick(input, Qt::Key_Return);
}

// The local zone is UTC as long as the fixture lives, so dates come out the same on machines in
// other zones.
struct SubtaskViews : ::testing::Test {
    ScopedLocalZone zone{QByteArrayLiteral("UTC")};
};

// ---- creating ---------------------------------------------------------------------------------------------

enum class View { panel, fullScreen };

// creates says whether a request is expected at all, staysOpen whether the input is still there
// afterwards. The two are separate because blanks create nothing in either view but close only one
// of them.
struct CreateCase {
    const char* name;
    View view;
    const char* typed;
    bool creates;
    bool staysOpen;
};

class SubtaskCreation : public SubtaskViews, public ::testing::WithParamInterface<CreateCase> {};

// The two widgets share no interface, so the setup reduces them to an input and an open function,
// and the checks after it run unchanged for both.
TEST_P(SubtaskCreation, SendsOnlyWhatASubtaskInheritsAndLeavesTheInputAsTheViewSays) {
    const CreateCase& c = GetParam();
    SubtasksRig s({kParent});
    QWidget window;
    window.resize(600, 500);
    QLineEdit* input = nullptr;
    std::function<bool()> open;
    // Declared after window, so both are deleted before it and take themselves out of its
    // children. If the window went first, it would delete them and the pointers would do so again.
    std::unique_ptr<AddSubtaskField> panel;
    std::unique_ptr<DetailSubtasksSection> screen;
    if (c.view == View::panel) {
        // Only the parent's id goes in here, while the full screen gets the whole task. The body
        // is expected to carry an area and a project only in the second case.
        panel = std::make_unique<AddSubtaskField>(s.rig.container, kParent.id(), &window);
        panel->startEditing();
        input = panel->input();
        open = [&] { return panel->editing(); };
    } else {
        screen = std::make_unique<DetailSubtasksSection>(s.rig.container, nullptr, &window);
        screen->setParentTask(kParent, QColor(0x33, 0x33, 0x33));
        screen->startAdding();
        input = screen->input();
        open = [&] { return screen->adding(); };
    }
    window.show();
    typeAndEnter(input, QString::fromUtf8(c.typed));
    s.settle();

    EXPECT_EQ(open(), c.staysOpen);
    // After a create the input is empty but still open, ready for the next subtask.
    if (c.creates) {
        EXPECT_TRUE(input->text().isEmpty());
    }
    ASSERT_EQ(s.creates.size(), c.creates ? 1 : 0);
    // A blank title sends nothing, so there is no body to look at.
    if (!c.creates)
        return;
    const Json& sent = s.creates.first();
    // The panel case types the title with blanks around it, so this also shows that it is trimmed
    // before sending.
    EXPECT_EQ(sent["title"], "Book the train");
    EXPECT_EQ(sent["parent_id"], "p");
    EXPECT_EQ(sent["has_due_time"], false);
    EXPECT_EQ(sent["priority"], "none");
    EXPECT_TRUE(sent["reminder_offsets"].is_null()) << "the user's default reminders";
    EXPECT_TRUE(sent["section_id"].is_null()) << "never the parent's section";
    // Left out or null are both fine. The missing key is tested first, so the lookup runs only on
    // one that exists.
    for (const char* unset : {"due_date", "description", "deadline", "goal_id", "recurrence"})
        EXPECT_TRUE(!sent.contains(unset) || sent[unset].is_null()) << unset;
    if (c.view == View::fullScreen) {
        EXPECT_EQ(sent["area_id"], "area-1");
        EXPECT_EQ(sent["project_id"], "proj-1");
    } else {
        EXPECT_TRUE(sent["area_id"].is_null());
        EXPECT_TRUE(sent["project_id"].is_null());
    }
    // The subtask is listed under its parent.
    ASSERT_EQ(s.rig.container.read(subtasksForProvider(kParent.id())).size(), 1);
}

// Blanks are where the views part: the panel's input stays open after Return and the full screen's
// closes.
INSTANTIATE_TEST_SUITE_P(
    Views, SubtaskCreation,
    ::testing::Values(CreateCase{"panelCopiesNoPlace", View::panel, "  Book the train ", true, true},
                      CreateCase{"fullScreenCopiesAreaAndProject", View::fullScreen, "Book the train", true, true},
                      CreateCase{"panelKeepsOpenOnBlanks", View::panel, "  ", false, true},
                      CreateCase{"fullScreenClosesOnBlanks", View::fullScreen, "  ", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Creates are both held and failing, so the test can look at the input while the request is on its
// way and decide what is in it when the failure arrives.
TEST_F(SubtaskViews, AFailedCreateGivesTheTypedTextBackUnlessSomethingNewWasTyped) {
    for (const View view : {View::panel, View::fullScreen}) {
        SCOPED_TRACE(view == View::panel ? "panel" : "full screen");
        SubtasksRig s({kParent});
        s.failCreates = true;
        s.holdCreates = true;
        QWidget window;
        window.resize(600, 500);
        // Owns the widget of either kind. It goes out of scope before window, so the widget is
        // deleted once, by this pointer.
        std::unique_ptr<QWidget> owner;
        QLineEdit* input = nullptr;
        if (view == View::panel) {
            auto* field = new AddSubtaskField(s.rig.container, kParent.id(), &window);
            field->startEditing();
            input = field->input();
            owner.reset(field);
        } else {
            auto* section = new DetailSubtasksSection(s.rig.container, nullptr, &window);
            section->setParentTask(kParent, Qt::black);
            section->startAdding();
            input = section->input();
            owner.reset(section);
        }
        window.show();

        typeAndEnter(input, QStringLiteral("Pack"));
        // The create is still held at this point, so the clearing can't depend on the answer.
        EXPECT_TRUE(input->text().isEmpty()) << "cleared at once";
        s.held.resolve();
        s.settle();
        EXPECT_EQ(input->text(), QStringLiteral("Pack"));
        EXPECT_TRUE(s.rig.container.read(subtasksForProvider(kParent.id())).isEmpty()) << "rolled back";

        // Typed again while the second one was on its way: the new text stays.
        s.held = test::PendingResult<void>();
        // No typing is needed: "Pack" is back in the field, so Return alone sends it a second
        // time.
        QTest::keyClick(input, Qt::Key_Return);
        // Set before the failure is let through. Giving "Pack" back now would overwrite what the
        // user is typing.
        input->setText(QStringLiteral("Tickets"));
        s.held.resolve();
        s.settle();
        EXPECT_EQ(input->text(), QStringLiteral("Tickets"));
        // Both creates are "Pack"; "Tickets" was only typed and never sent.
        EXPECT_EQ(s.creates.size(), 2);
    }
}

TEST_F(SubtaskViews, ATapOutsideShutsAnEmptyInputOnly) {
    SubtasksRig s({kParent});
    QWidget window;
    window.resize(600, 500);
    auto* field = new AddSubtaskField(s.rig.container, kParent.id(), &window);
    auto* elsewhere = new QWidget(&window);
    // The two areas don't overlap: the field ends at y 40 and this one begins at 300. The click
    // point is in this widget's own coordinates, so it lands at y 310 of the window.
    elsewhere->setGeometry(0, 300, 600, 200);
    field->setGeometry(0, 0, 600, 40);
    window.show();
    field->startEditing();
    field->input()->setText(QStringLiteral("half"));
    QTest::mouseClick(elsewhere, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(field->editing()) << "text in it keeps it open";
    // A lone blank counts as empty, so the same click now closes the input.
    field->input()->setText(QStringLiteral(" "));
    QTest::mouseClick(elsewhere, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(field->editing());
}

// ---- the all-done pulse -----------------------------------------------------------------------------------

struct PulseCase {
    const char* name;
    // Pairs are done and total. start is in place before the section exists, and then holds the
    // changes it lives through, in order.
    std::pair<qint64, qint64> start;
    std::vector<std::pair<qint64, qint64>> then;
    int pulses;
};

class AllDonePulse : public SubtaskViews, public ::testing::WithParamInterface<PulseCase> {};

// A pulse belongs to the change from not all done to all done, not to the state. The section
// therefore has to remember what it saw last, and the counts it opens with are no change.
TEST_P(AllDonePulse, GreetsOnlyTheStepIntoAllDone) {
    const PulseCase& c = GetParam();
    // One subtask is listed whatever counts the case sets, so the pulses must follow the counts
    // and not the length of the list.
    SubtasksRig s({kParent, subtaskOf("a", "p")});
    s.setCounts(c.start.first, c.start.second);
    DetailSubtasksSection section(s.rig.container, nullptr);
    section.setParentTask(kParent, Qt::black);
    // setCounts flushes each time, so every step reaches the section by itself and none is merged
    // with the next.
    for (const auto& [done, total] : c.then)
        s.setCounts(done, total);
    EXPECT_EQ(section.pulseCount(), c.pulses);
}

// In undoneAndDoneAgain 1/2 to 2/2 pulses, back to 1/2 is silent and 2/2 pulses again, which makes
// 2. From 2/2 to 3/3 it was all done before, so 0. 0/0 doesn't count as all done although the
// numbers are equal, so the step to 1/1 is a real one and pulses.
INSTANTIATE_TEST_SUITE_P(Progress, AllDonePulse,
                         ::testing::Values(PulseCase{"lastSubtaskDone", {1, 2}, {{2, 2}}, 1},
                                           PulseCase{"undoneAndDoneAgain", {1, 2}, {{2, 2}, {1, 2}, {2, 2}}, 2},
                                           PulseCase{"openingAllDoneIsNoChange", {2, 2}, {}, 0},
                                           PulseCase{"refreshKeepingAllDone", {2, 2}, {{3, 3}, {3, 3}}, 0},
                                           PulseCase{"noSubtasksIsNotAllDone", {0, 0}, {{0, 0}, {0, 1}}, 0},
                                           PulseCase{"firstSubtaskBornDone", {0, 0}, {{1, 1}}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- reordering and the drag affordance -------------------------------------------------------------------

TEST_F(SubtaskViews, OpenSubtasksBecomeDraggableFromTwoAndADropReordersThem) {
    SubtasksRig s({kParent, subtaskOf("a", "p", 0)});
    QWidget window;
    window.resize(700, 600);
    auto* section = new DetailSubtasksSection(s.rig.container, nullptr, &window);
    section->setGeometry(0, 0, 700, 600);
    section->setParentTask(kParent, Qt::black);
    window.show();
    // With a single subtask there is nothing to reorder, so the row keeps the plain arrow.
    ASSERT_EQ(section->openRows().size(), 1);
    EXPECT_FALSE(section->reorderable());
    EXPECT_EQ(section->openRows().first()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(section->openRows().first()->objectName(), QStringLiteral("detail_subtask_a"));

    // Put straight into the list without a request. Sort orders 1 and 2 place them after "a".
    auto& active = s.rig.container.read(tasksProvider.notifier());
    active.appendTask(subtaskOf("b", "p", 1));
    active.appendTask(subtaskOf("c", "p", 2));
    s.settle();
    ASSERT_TRUE(section->reorderable());
    ASSERT_EQ(section->openRows().size(), 3);
    EXPECT_EQ(section->openRows().first()->cursor().shape(), Qt::OpenHandCursor);
    // Lets the new rows get their places before the drag reads their positions.
    QCoreApplication::processEvents();

    // "a" dragged below the last row: the list reports slot 3 for it.
    SubtaskReorderList* list = section->reorderList();
    TaskRow* first = list->rows().first();
    list->startDrag(0, first->mapToGlobal(first->rect().center()));
    DragSession* session = DragController::of(list)->active();
    ASSERT_NE(session, nullptr);
    TaskRow* last = list->rows().last();
    // Two pixels above the last row's bottom edge, so in its lower half: the drop counts as after
    // it, not before it.
    const QPoint below = last->mapToGlobal(QPoint(last->width() / 2, last->height() - 2));
    // The session is moved to the point before it is dropped there, as a real drag would be.
    session->moveTo(below);
    session->dropAt(below);
    s.settle();
    ASSERT_EQ(s.reorders.size(), 1);
    // Slot 3 is counted with "a" still in its old place. Taken out of a, b, c it leaves b, c, and
    // "a" goes to the end.
    EXPECT_EQ(s.reorders.first()["task_ids"], Json::array({"b", "c", "a"}));
    EXPECT_FALSE(s.reorders.first().contains("project_id")) << "the subtasks stay where they are";

    // What the list reports as "before the task was taken out": to slot 1 from 2 moves "a" (now last) up one.
    section->reorder(2, 1);
    s.settle();
    ASSERT_EQ(s.reorders.size(), 2);
    // The list is b, c, a by now. Taking "a" from 2 and putting it at 1 gives b, a, c.
    EXPECT_EQ(s.reorders.last()["task_ids"], Json::array({"b", "a", "c"}));
}

// ---- completed groups ---------------------------------------------------------------------------------------

TEST_F(SubtaskViews, CompletedSubtasksStayFoldedUntilTappedInBothViews) {
    // Without animations the body has its final height as soon as the events are handled, so the
    // height checks don't catch it half open.
    MotionSettings::instance().setDisableAnimations(true);
    SubtasksRig s({kParent, subtaskOf("a", "p")},
                  {subtaskOf("x", "p", 0, true), subtaskOf("y", "p", 0, true), subtaskOf("z", "p", 0, true)});
    QWidget window;
    window.resize(600, 800);
    auto* column = new QVBoxLayout(&window);
    auto* panel = new SubtasksSection(s.rig.container, kParent.id(), &window);
    auto* screen = new DetailSubtasksSection(s.rig.container, nullptr, &window);
    screen->setParentTask(kParent, Qt::black);
    column->addWidget(panel);
    column->addWidget(screen);
    window.show();
    s.settle();

    CompletedSubtasksGroup* group = panel->completedGroup();
    EXPECT_FALSE(group->expanded());
    // The two views fold differently: the panel's group shrinks its body to nothing, the full
    // screen hides its rows.
    EXPECT_EQ(group->body()->height(), 0);
    EXPECT_EQ(group->header()->accessibleName(), QStringLiteral("3 completed"));
    EXPECT_FALSE(screen->showCompleted());
    EXPECT_EQ(screen->completedToggle()->accessibleName(), QStringLiteral("3 completed"));
    // Also passes if the folded rows have not been built; their number is asserted after the tap.
    for (TaskRow* row : screen->completedRows())
        EXPECT_FALSE(row->isVisibleTo(&window));

    // Each view keeps its own folded state, so both have to be tapped.
    QTest::mouseClick(group->header(), Qt::LeftButton);
    QTest::mouseClick(screen->completedToggle(), Qt::LeftButton);
    s.settle();
    EXPECT_TRUE(group->expanded());
    EXPECT_GT(group->body()->height(), 0);
    ASSERT_EQ(screen->completedRows().size(), 3);
    // The three share sort order 0, and "x" comes first as it did in the list given to the rig.
    EXPECT_EQ(screen->completedRows().first()->objectName(), QStringLiteral("completed_subtask_x"));
    for (TaskRow* row : screen->completedRows()) {
        EXPECT_TRUE(row->isVisibleTo(&window));
        EXPECT_TRUE(row->options().completedStyle);
    }
    // The setting belongs to the whole process, so it is put back for the tests that follow.
    MotionSettings::instance().setDisableAnimations(false);
}

// ---- the panel's block --------------------------------------------------------------------------------------

TEST_F(SubtaskViews, ThePanelBlockShowsProgressFromTheMiddleAndGoesWithTheLastSubtask) {
    SubtasksRig s({kParent, subtaskOf("a", "p", 0), subtaskOf("b", "p", 1), subtaskOf("c", "p", 2)},
                  {subtaskOf("d", "p", 0, true)});
    // Matches the lists, with one done out of three open and one completed. It is set before the
    // section is built, so the section starts with these counts.
    s.setCounts(1, 4);
    SubtasksSection section(s.rig.container, kParent.id());
    section.resize(400, 300);
    section.show();
    s.settle();
    EXPECT_TRUE(section.isVisible());
    EXPECT_EQ(section.countsText(), QStringLiteral("1/4"));
    SubtaskProgressBar* bar = section.progressBar();
    // The fill below is worked out from this width, so another width would make its numbers
    // meaningless.
    ASSERT_EQ(bar->width(), 400);
    // A quarter of 400 is 100, and the rest is split evenly: (400 - 100) / 2 = 150 on the left.
    // Filling from the left edge would start at 0.
    EXPECT_EQ(bar->fillRect(), QRectF(150, 0, 100, 3)) << "a quarter of the track, in its middle";
    ASSERT_NE(section.rowFor(QStringLiteral("a")), nullptr);
    EXPECT_FALSE(section.rowFor(QStringLiteral("a"))->checkbox()->value());

    // Every subtask deleted: the block goes.
    auto& active = s.rig.container.read(tasksProvider.notifier());
    // Open and completed subtasks are kept in separate lists, so emptying the block takes both
    // notifiers.
    auto& completed = s.rig.container.read(completedTasksProvider.notifier());
    for (const char* id : {"a", "b", "c"})
        active.removeById(QString::fromLatin1(id));
    // The last one to go is the completed subtask. The rig's counts still say 1 of 4, so the block
    // has to hide because the lists are empty and not because of the counts.
    completed.removeById(QStringLiteral("d"));
    s.settle();
    EXPECT_FALSE(section.isVisible());
}

} // namespace
} // namespace korvella
