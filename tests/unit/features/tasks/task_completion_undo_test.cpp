// Taking a completion back: Undo (or a restore) while the completion is still on its way, and restoring a done
// occurrence of a recurring task. Each ends with the task shown once, where the user put it, and the server
// holding the same.
#include "core/network/api_error.h"
#include "core/network/transport_failure.h"
#include "data/session/session_providers.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/completing_task_ids.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_planner.h"
#include "features/tasks/tasks_notifier.h"
#include "support/fake_secure_store.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/task_driver.h"
#include "support/task_view_rig.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::FakeTransport;
using test::makeTask;

// Noon UTC on the day the series is due. The server stamps it on completions, and the rig's view
// gets the same instant.
const DateTime kDoneAt = DateTime::utc(2026, 3, 9, 12);

// Records whose reminders were planned.
class TakeBackPlanner final : public TaskReminderPlanner {
public:
    // Keeps the id alone and finishes without suspending, so planning a reminder adds no wait of
    // its own to the mutation under test.
    QCoro::Task<> scheduleReminders(Task task, QList<qint64>, bool) override {
        scheduled << task.id();
        co_return;
    }
    QCoro::Task<> cancelReminders(QString) override { co_return; }
    QStringList scheduled;
};

// A task server that applies each write as it arrives and holds its answer at a gate named "METHOD path" until
// the test opens it, so a test chooses the order the answers come back in. A recurring task moves on by a day and
// its done occurrence is "<id>-done"; un-advance takes the last move back.
class HeldTaskServer {
public:
    // Keyed by id, so a task given twice would be held once, in its later form.
    explicit HeldTaskServer(const QList<Task>& tasks) {
        for (const Task& t : tasks)
            stored.insert(t.id(), t);
    }

    // Opens a gate, also before its request came: the request then passes at once.
    void open(const QString& line) { gate(line)->resolve(); }
    // Gives -1 for an event that was not recorded, which compares as earlier than any recorded
    // one.
    int indexOf(const QString& event) const { return int(events.indexOf(event)); }

    // Makes apply() answer a completion with 500 before it touches the stored tasks.
    bool refuseCompletion = false;
    // Checked after the completion branch, so it refuses uncomplete and un-advance alike and
    // leaves completions alone.
    bool refuseTakeBack = false;
    // Makes each write fail as queued offline: it is logged as sent, but nothing is applied, no
    // gate is waited for and no "answered" event follows.
    bool queueEverything = false;
    QStringList events; // "sent METHOD path" and "answered METHOD path", in order
    QStringList writes; // "METHOD path" of each write
    // What the server holds right now, changed when a write arrives and not when its answer is let
    // through.
    QHash<QString, Task> stored;

    // The request is taken by value because the coroutine's frame outlives the call while it waits
    // at its gate.
    QCoro::Task<HttpResponse> handle(HttpRequest request) {
        const QString line = request.method + QLatin1Char(' ') + request.pathPart();
        // Logged before anything can throw or suspend, so a write that ends up queued or refused
        // still counts as sent.
        events << QStringLiteral("sent ") + line;
        writes << line;
        if (queueEverything)
            throw TransportFailure(request, TransportFailureKind::connectionError, OfflineQueuedMarker::text(),
                                   std::nullopt, OfflineQueuedMarker{});
        // Applied before the wait: a held answer tells of the state at arrival, and a write sent
        // in the meantime already meets the changed tasks.
        const HttpResponse answer = apply(request.pathPart());
        std::shared_ptr<test::PendingResult<void>> held = gate(line);
        auto waiting = held->wait();
        co_await waiting;
        // Logged once the gate is open, so the place in events shows when the answer was released.
        // The test compares it with the next "sent".
        events << QStringLiteral("answered ") + line;
        co_return answer;
    }

private:
    // Turns a path into a state change and an answer. "/tasks/r/complete" splits into "tasks", "r"
    // and "complete" because the empty part before the first slash is skipped; value() gives an
    // empty string for a part that is absent.
    HttpResponse apply(const QString& path) {
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts); // tasks, id, action
        const QString id = parts.value(1);
        const QString action = parts.value(2);
        const Task task = stored.value(id);
        if (action == QLatin1String("complete")) {
            if (refuseCompletion)
                return FakeTransport::answer(500, Json{{"message", "Server error"}});
            // Remembers the record as it was before the move, for un-advance. A second completion
            // of the same id overwrites it, so one step back is the most it can undo.
            m_before.insert(id, task);
            // A task that does not recur keeps its id and gains a completion time; no second
            // record appears.
            if (!task.isRecurring()) {
                stored.insert(id, task.copyWith({.completedAt = kDoneAt}));
                return FakeTransport::answer(200, Json{{"task", stored.value(id).toJson()}});
            }
            // The done occurrence is a copy under its own id. For "r" due 9 March it becomes
            // "r-done", still due 9 March, no longer recurring and pointing back to "r" as its
            // series.
            const Task done = task.copyWith({.id = id + QStringLiteral("-done"),
                                             .completedAt = kDoneAt,
                                             .isRecurring = false,
                                             .originalDueDate = task.dueDate(),
                                             .recurringParentId = id});
            stored.insert(done.id(), done);
            // The series must have a due date, since it is dereferenced here. A day of 86400
            // seconds takes 9 March 00:00 UTC to 10 March 00:00 UTC.
            stored.insert(id, task.copyWith({.dueDate = task.dueDate()->addSeconds(86400)}));
            return FakeTransport::answer(
                200, Json{{"task", stored.value(id).toJson()}, {"completed_instance", done.toJson()}});
        }
        if (refuseTakeBack)
            return FakeTransport::answer(500, Json{{"message", "Server error"}});
        // Naming completedAt as cleared empties it, whereas a field left out of the patch keeps
        // its value. The answer is the bare task, not wrapped under "task" as a completion's is.
        if (action == QLatin1String("uncomplete")) {
            stored.insert(id, task.copyWith({.completedAt = cleared}));
            return FakeTransport::answer(200, stored.value(id).toJson());
        }
        // Removes the done occurrence and puts back the record from before the completion, due
        // date included. Without a completion to undo, the current record stays.
        if (action == QLatin1String("un-advance")) {
            stored.remove(id + QStringLiteral("-done"));
            stored.insert(id, m_before.value(id, task));
            return FakeTransport::answer(200, stored.value(id).toJson());
        }
        return FakeTransport::answer(404, Json{{"message", "Not found"}});
    }

    // Whoever asks first creates the gate, the test through open() or the request through
    // handle(). Both then share one object, which is why a gate can be opened ahead of its
    // request.
    std::shared_ptr<test::PendingResult<void>> gate(const QString& line) {
        auto& held = m_gates[line];
        if (!held)
            held = std::make_shared<test::PendingResult<void>>();
        return held;
    }

    QHash<QString, Task> m_before;
    QHash<QString, std::shared_ptr<test::PendingResult<void>>> m_gates;
};

// The task lists over the held server, with the real mutations.
struct TakeBackRig {
    // Server and view start from the same tasks, so a difference at the end comes from the
    // mutations. The members are initialised in declaration order, and the planner has to exist
    // before it is handed to the view's overrides.
    explicit TakeBackRig(QList<Task> active, QList<Task> completed = {})
        : server(active + completed)
        , view(active, completed, kDoneAt,
               {taskReminderPlannerProvider.overrideWithValue(std::shared_ptr<TaskReminderPlanner>(planner)),
                secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>())}) {
        // The handler keeps a pointer to this rig, so the rig has to stay where it was built.
        view.writes = [this](const HttpRequest& request) { return server.handle(request); };
    }

    TaskMutations& mutations() { return view.container.read(taskMutationsProvider.notifier()); }
    QList<Task> active() { return view.container.read(tasksProvider.notifier()).currentList(); }
    CompletedTasks& completed() { return view.container.read(completedTasksProvider.notifier()); }
    QString activeIds() { return test::taskIds(active()).join(QLatin1Char(',')); }
    QString completedIds() { return test::taskIds(completed().items()).join(QLatin1Char(',')); }
    // Looks in the open list alone; a task shown as completed gives nullopt.
    std::optional<Task> shown(const QString& id) {
        for (const Task& t : active())
            if (t.id() == id)
                return t;
        return std::nullopt;
    }
    // Several rounds, because a step that resumes in one round may post the next one. It opens no
    // gate, so an answer that is held stays held.
    void settle() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<TakeBackPlanner> planner = std::make_shared<TakeBackPlanner>();
    // Declared before the view, so it is destroyed after it and the view's write handler does not
    // outlive the server it calls.
    HeldTaskServer server;
    test::TaskViewRig view;
};

Task oneOff() {
    return makeTask(QStringLiteral("t"));
}
// Due 9 March so that the server has a date to move on; after a completion the series stands on 10
// March.
Task series() {
    return makeTask(QStringLiteral("r")).copyWith({.dueDate = DateTime::utc(2026, 3, 9), .isRecurring = true});
}

// ---- Undo while the completion is on its way ---------------------------------------------------

enum class CompletionEnd { answered, refused, queued };

// One way for the two answers to meet, with the writes and lists it must end in. The lists are ids
// joined by commas, so they fix the order as well as the content.
struct InFlightUndoCase {
    const char* name;
    // Chooses the series "r", taken back by un-advance, or the single task "t", taken back by
    // uncomplete.
    bool recurring;
    bool undoGateFirst; // the take-back's answer is let through before the completion's
    CompletionEnd completion;
    // The take-back is answered with 500. The undo must then report an ApiError, and the lists
    // must show the completion again.
    bool takeBackRefused;
    const char* writes;    // every write sent, in order
    const char* active;    // the open list at the end
    const char* completed; // the completed list at the end
};

// Lets GoogleTest print the case by its readable name when it fails.
std::ostream& operator<<(std::ostream& os, const InFlightUndoCase& c) {
    return os << c.name;
}

class UndoWhileCompleting : public ::testing::TestWithParam<InFlightUndoCase> {};

// Starts a completion, takes it back before its answer, then opens the gates in the case's order
// and compares writes, lists and server. The lists are checked at three points: after the tick,
// right after the undo, and at the end.
TEST_P(UndoWhileCompleting, EndsWithTheTaskOpenOnceAndTheServerAgreeing) {
    const InFlightUndoCase& c = GetParam();
    const Task task = c.recurring ? series() : oneOff();
    const QString id = task.id();
    TakeBackRig rig({makeTask(QStringLiteral("a")), task});
    // The three switches are set before the first write because the server reads them as a write
    // arrives.
    rig.server.refuseCompletion = c.completion == CompletionEnd::refused;
    rig.server.queueEverything = c.completion == CompletionEnd::queued;
    rig.server.refuseTakeBack = c.takeBackRefused;
    const QString completeLine = QStringLiteral("POST /tasks/") + id + QStringLiteral("/complete");
    const QString takeBackLine = QStringLiteral("POST /tasks/") + id +
                                 (c.recurring ? QStringLiteral("/un-advance") : QStringLiteral("/uncomplete"));

    auto completing = test::start(rig.mutations().completeTask(id));
    rig.settle();
    // Everything after this relies on the completion being shown before its answer, hence the
    // assert: without it there would be nothing to undo.
    ASSERT_EQ(rig.completedIds(), id) << "shown completed while the server has not answered";
    // The toast's Undo: a series goes back to its occurrence, a task is reopened.
    auto undoing =
        test::start(c.recurring ? rig.mutations().undoRecurringCompletion(id) : rig.mutations().uncompleteTask(id));
    rig.settle();
    // The task must return to its place behind "a" while both gates are still closed.
    EXPECT_EQ(rig.activeIds(), QStringLiteral("a,") + id) << "open again at once";
    EXPECT_EQ(rig.completedIds(), QString());

    // With the undo's gate first, that gate opens while the completion is still held. The
    // take-back must not have been sent yet; it passes later without another opening.
    const QStringList gates =
        c.undoGateFirst ? QStringList{takeBackLine, completeLine} : QStringList{completeLine, takeBackLine};
    for (const QString& line : gates) {
        rig.server.open(line);
        // Lets what follows from one answer finish before the next gate opens, so the order of the
        // gates is really the order tested.
        rig.settle();
    }
    test::drive(completing, rig.view.timers);
    test::drive(undoing, rig.view.timers);
    ASSERT_TRUE(completing->done && undoing->done);
    EXPECT_FALSE(completing->error) << "a completion taken back reports nothing";
    // Just the refused take-back may surface as an error. When the completion itself was refused
    // there is nothing left to undo, and the undo ends quietly.
    EXPECT_EQ(undoing->errorAs<ApiError>().has_value(), c.takeBackRefused);

    EXPECT_EQ(rig.server.writes.join(QLatin1Char(',')), QString::fromLatin1(c.writes));
    // The order is compared where both writes went out and the completion was answered. A queued
    // completion throws before its gate and has no "answered" event to compare.
    if (rig.server.writes.size() == 2 && c.completion == CompletionEnd::answered)
        EXPECT_LT(rig.server.indexOf(QStringLiteral("answered ") + completeLine),
                  rig.server.indexOf(QStringLiteral("sent ") + takeBackLine))
            << "the take-back never overtakes the completion on the wire";
    EXPECT_EQ(rig.activeIds(), QString::fromLatin1(c.active));
    EXPECT_EQ(rig.completedIds(), QString::fromLatin1(c.completed));
    // The total is kept beside the items, so a take-back has to correct both.
    EXPECT_EQ(rig.completed().total(), qint64(rig.completed().items().size()));
    // A refused take-back leaves the server with the completion, and a queued write never reaches
    // its stored tasks, so those cases are judged by the lists alone.
    if (c.completion == CompletionEnd::answered && !c.takeBackRefused) {
        // The server holds what the lists show.
        EXPECT_FALSE(rig.server.stored.value(id).completedAt());
        // For the series this proves the move was undone: back on 9 March, not left on 10 March.
        EXPECT_EQ(rig.server.stored.value(id).dueDate(), task.dueDate());
        EXPECT_FALSE(rig.server.stored.contains(id + QStringLiteral("-done")));
        EXPECT_EQ(rig.shown(id)->dueDate(), task.dueDate());
        EXPECT_TRUE(rig.planner->scheduled.contains(id)) << "taken back, its reminders are planned again";
    }
}

// A refused completion leaves one write, as no take-back may follow it. A refused take-back of the
// series keeps what the server did: "r" stays open on its next date and "r-done" is listed as
// completed. The names hold spaces and commas, which test names may not, so tests are named by
// index, as in "case0".
INSTANTIATE_TEST_SUITE_P(
    Orders, UndoWhileCompleting,
    ::testing::Values(
        InFlightUndoCase{"task, completion answered first", false, false, CompletionEnd::answered, false,
                         "POST /tasks/t/complete,POST /tasks/t/uncomplete", "a,t", ""},
        InFlightUndoCase{"task, undo's gate opened first", false, true, CompletionEnd::answered, false,
                         "POST /tasks/t/complete,POST /tasks/t/uncomplete", "a,t", ""},
        InFlightUndoCase{"series, completion answered first", true, false, CompletionEnd::answered, false,
                         "POST /tasks/r/complete,POST /tasks/r/un-advance", "a,r", ""},
        InFlightUndoCase{"series, undo's gate opened first", true, true, CompletionEnd::answered, false,
                         "POST /tasks/r/complete,POST /tasks/r/un-advance", "a,r", ""},
        InFlightUndoCase{"task, completion refused: nothing to take back", false, false, CompletionEnd::refused, false,
                         "POST /tasks/t/complete", "a,t", ""},
        InFlightUndoCase{"series, completion refused: nothing to take back", true, false, CompletionEnd::refused, false,
                         "POST /tasks/r/complete", "a,r", ""},
        InFlightUndoCase{"task, completion queued offline, then its undo", false, false, CompletionEnd::queued, false,
                         "POST /tasks/t/complete,POST /tasks/t/uncomplete", "a,t", ""},
        InFlightUndoCase{"task, take-back refused: completed again", false, false, CompletionEnd::answered, true,
                         "POST /tasks/t/complete,POST /tasks/t/uncomplete", "a", "t"},
        InFlightUndoCase{"series, take-back refused: on its next occurrence", true, false, CompletionEnd::answered,
                         true, "POST /tasks/r/complete,POST /tasks/r/un-advance", "a,r", "r-done"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The row's Undo and a tick in the Completed group for the same completion: one take-back.
TEST(UndoWhileCompleting, ASecondTakeBackSendsNothingMore) {
    TakeBackRig rig({oneOff()});
    auto completing = test::start(rig.mutations().completeTask(QStringLiteral("t")));
    rig.settle();
    // Both take-backs start while the completion is held, so the second one finds the first still
    // pending.
    auto undo = test::start(rig.mutations().uncompleteTask(QStringLiteral("t")));
    auto restore = test::start(rig.mutations().uncompleteTask(QStringLiteral("t")));
    rig.server.open(QStringLiteral("POST /tasks/t/complete"));
    rig.server.open(QStringLiteral("POST /tasks/t/uncomplete"));
    test::drive(completing, rig.view.timers);
    test::drive(undo, rig.view.timers);
    test::drive(restore, rig.view.timers);
    // One uncomplete for two requests to undo, and both of them still have to finish.
    EXPECT_EQ(rig.server.writes, (QStringList{"POST /tasks/t/complete", "POST /tasks/t/uncomplete"}));
    EXPECT_EQ(rig.activeIds(), QStringLiteral("t"));
    EXPECT_EQ(rig.completedIds(), QString());
}

// Undo while the open subtasks are completed first: the task itself is never sent.
TEST(UndoWhileCompleting, UndoBeforeTheTasksOwnTurnKeepsItOpenAndUnsent) {
    const Task child = makeTask(QStringLiteral("s")).copyWith({.parentId = QStringLiteral("t")});
    TakeBackRig rig({oneOff(), child});
    // completeMarked() is called here for an id already marked as completing, so the test marks it
    // first.
    ASSERT_TRUE(rig.view.container.read(completingTaskIdsProvider.notifier()).tryBegin(QStringLiteral("t")));
    auto completing = test::start(rig.mutations().completeMarked(QStringLiteral("t"), true));
    rig.settle();
    // The subtask's write is held and the parent's has not been sent, which is the moment the undo
    // has to hit.
    ASSERT_EQ(rig.server.writes, QStringList{"POST /tasks/s/complete"});
    auto undo = test::start(rig.mutations().uncompleteTask(QStringLiteral("t")));
    // Releasing the subtask lets the completion go on to the parent's turn, where it has to notice
    // the undo and stop.
    rig.server.open(QStringLiteral("POST /tasks/s/complete"));
    test::drive(completing, rig.view.timers);
    test::drive(undo, rig.view.timers);
    ASSERT_TRUE(undo->done);
    EXPECT_FALSE(undo->error);
    EXPECT_EQ(rig.server.writes, QStringList{"POST /tasks/s/complete"});
    EXPECT_EQ(rig.activeIds(), QStringLiteral("t"));
    // The undo concerns the parent alone; the subtask, already completed on the server, stays
    // completed.
    EXPECT_EQ(rig.completedIds(), QStringLiteral("s"));
}

// ---- restoring a done occurrence -----------------------------------------------------------------

struct RestoreOccurrenceCase {
    const char* name;
    const char* answer; // what the server answers the uncomplete of the occurrence: "series", "occurrence", "500"
    const char* active;
    const char* completed;
    // The due date "r" must show at the end: 9 March if the server took the series back, 10 March
    // if it stayed on its next occurrence.
    DateTime seriesDue;
};

std::ostream& operator<<(std::ostream& os, const RestoreOccurrenceCase& c) {
    return os << c.name;
}

// The server's answer to the uncomplete of the occurrence "r-done", held until the test lets it through.
QCoro::Task<HttpResponse> answerOccurrenceRestore(HttpRequest request, QByteArray answer, Task seriesBefore, Task done,
                                                  test::PendingResult<void>* held) {
    // Waits before looking at the request, so the test can read the lists while the answer is
    // open. The gate is passed as a pointer and has to outlive this coroutine.
    auto waiting = held->wait();
    co_await waiting;
    // Any other path gets 404, so a restore sent to the wrong task or action fails the case.
    if (request.pathPart() != QLatin1String("/tasks/r-done/uncomplete"))
        co_return FakeTransport::answer(404, Json{{"message", "Not found"}});
    // The answer carries the id "r" although "r-done" was asked for; the client has to go by the
    // returned record.
    if (answer == "series")
        co_return FakeTransport::answer(200, seriesBefore.toJson());
    if (answer == "occurrence")
        co_return FakeTransport::answer(200, done.copyWith({.completedAt = cleared}).toJson());
    co_return FakeTransport::answer(500, Json{{"message", "Server error"}});
}

class RestoreOccurrence : public ::testing::TestWithParam<RestoreOccurrenceCase> {};

TEST_P(RestoreOccurrence, ShowsTheSeriesOnceAndNoSecondOpenCopy) {
    const RestoreOccurrenceCase& c = GetParam();
    // The state after the 9 March occurrence was completed: the series is on 10 March and the done
    // copy keeps 9 March.
    const Task onNext = series().copyWith({.dueDate = DateTime::utc(2026, 3, 10)});
    const Task done = makeTask(QStringLiteral("r-done"))
                          .copyWith({.dueDate = DateTime::utc(2026, 3, 9),
                                     .completedAt = kDoneAt,
                                     .originalDueDate = DateTime::utc(2026, 3, 9),
                                     .recurringParentId = QStringLiteral("r")});
    test::TaskViewRig rig({makeTask(QStringLiteral("a")), onNext}, {done});
    test::PendingResult<void> held;
    // series() is the record from before the completion, due 9 March, which the "series" answer
    // gives back.
    rig.writes = [&c, &done, &held](const HttpRequest& request) {
        return answerOccurrenceRestore(request, QByteArray(c.answer), series(), done, &held);
    };
    auto& mutations = rig.container.read(taskMutationsProvider.notifier());
    auto restoring = test::start(mutations.uncompleteTask(QStringLiteral("r-done")));
    const auto ids = [&rig] {
        return test::taskIds(rig.container.read(tasksProvider.notifier()).currentList()).join(QLatin1Char(','));
    };
    // Opening "r-done" at once, as for a plain task, would show the same work twice until the
    // server says which record is open.
    EXPECT_EQ(ids(), QStringLiteral("a,r")) << "no second open copy beside the series while the server answers";
    held.resolve();
    test::drive(restoring, rig.timers);
    ASSERT_TRUE(restoring->done);
    EXPECT_EQ(restoring->errorAs<ApiError>().has_value(), QByteArray(c.answer) == "500");
    EXPECT_EQ(ids(), QString::fromLatin1(c.active));
    auto& completed = rig.container.read(completedTasksProvider.notifier());
    EXPECT_EQ(test::taskIds(completed.items()).join(QLatin1Char(',')), QString::fromLatin1(c.completed));
    for (const Task& t : rig.container.read(tasksProvider.notifier()).currentList())
        if (t.id() == QLatin1String("r"))
            EXPECT_EQ(t.dueDate(), c.seriesDue);
}

// One request, three outcomes. With "occurrence" the reopened copy joins the open list behind the
// series, which keeps 10 March; with "500" both lists end as they began.
INSTANTIATE_TEST_SUITE_P(Answers, RestoreOccurrence,
                         ::testing::Values(RestoreOccurrenceCase{"the series taken back to it", "series", "a,r", "",
                                                                 DateTime::utc(2026, 3, 9)},
                                           RestoreOccurrenceCase{"an older occurrence opened by itself", "occurrence",
                                                                 "a,r,r-done", "", DateTime::utc(2026, 3, 10)},
                                           RestoreOccurrenceCase{"refused: the occurrence stays done", "500", "a,r",
                                                                 "r-done", DateTime::utc(2026, 3, 10)}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace korvella
