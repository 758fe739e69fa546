#include "features/tasks/task_mutations.h"

#include "core/async/manual_timers.h"
#include "core/async/run_sync.h"
#include "core/network/api_error.h"
#include "core/time/zone_provider.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_organization.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_planner.h"
#include "features/tasks/tasks_notifier.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;
using test::makeTask;
using test::taskJson;

enum class Outcome { success, queued, conflict, failure };

// Records which tasks had their reminders planned or cancelled.
class RecordingPlanner final : public TaskReminderPlanner {
public:
    QCoro::Task<> scheduleReminders(Task task, QList<qint64>, bool) override {
        scheduled << task.id();
        co_return;
    }
    QCoro::Task<> cancelReminders(QString taskId) override {
        cancelled << taskId;
        co_return;
    }
    QStringList scheduled;
    QStringList cancelled;
};


// A server stand-in: GET /tasks lists `active`, GET /tasks/<id> answers `current`, every write
// ends as `outcome`; on success an update changes `current` and answers it, other writes answer `answer`.
class MutationsTest : public ::testing::Test {
protected:
    MutationsTest() {
        rig.transport->setHandler([this](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
            const QString path = request.pathPart();
            if (request.method == QLatin1String("GET")) {
                if (path == QLatin1String("/tasks")) {
                    if (request.pathWithQuery().contains(QStringLiteral("completed")))
                        co_return FakeTransport::answer(200, Json{{"tasks", Json::array()}, {"total", 0}});
                    co_return FakeTransport::answer(200, Json{{"tasks", active}});
                }
                co_return FakeTransport::answer(200, current);
            }
            writes.append(request);
            if (hold)
                co_await held.wait();
            switch (outcome) {
            case Outcome::success:
                if (request.method == QLatin1String("PUT") && !path.endsWith(QLatin1String("/recurrence"))) {
                    // The stored copy takes the change and a new version, as the server does.
                    for (auto it = request.data->begin(); it != request.data->end(); ++it)
                        if (it.key() != "expected_version")
                            current[it.key()] = it.value();
                    current["version"] = current.value("version", 1) + 1;
                    co_return FakeTransport::answer(200, current);
                }
                co_return FakeTransport::answer(200, answer);
            case Outcome::queued:
                throw TransportFailure(request, TransportFailureKind::connectionError, OfflineQueuedMarker::text(),
                                       std::nullopt, OfflineQueuedMarker{});
            case Outcome::conflict:
                co_return FakeTransport::answer(409, Json{{"message", "Version conflict"}});
            case Outcome::failure:
                co_return FakeTransport::answer(500, Json{{"message", "Server error"}});
            }
            co_return FakeTransport::answer(500);
        });
    }

    void load(std::initializer_list<Task> tasks) {
        active = Json::array();
        for (const Task& t : tasks)
            active.push_back(t.toJson());
        runSync(container.future(tasksProvider));
        runSync(container.future(completedTasksProvider));
    }
    TaskMutations& mutations() { return *container.read(taskMutationsProvider); }
    TaskOrganizationNotifier& organization() { return *container.read(taskOrganizationProvider); }
    QList<Task> activeList() { return container.read(tasksProvider.notifier()).currentList(); }
    QStringList activeIds() { return test::taskIds(activeList()); }
    CompletedTasks& completed() { return container.read(completedTasksProvider.notifier()); }
    std::optional<Task> activeTask(const QString& id) {
        for (const Task& t : activeList())
            if (t.id() == id)
                return t;
        return std::nullopt;
    }
    // Runs a write and tells whether it threw an ApiError.
    template <class T>
    bool throws(QCoro::Task<T> task) {
        try {
            runSync(std::move(task));
            return false;
        } catch (const ApiError&) {
            return true;
        }
    }

    test::TaskRepositoryRig rig;
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ManualTimers timers;
    std::shared_ptr<RecordingPlanner> planner = std::make_shared<RecordingPlanner>();
    ProviderContainer container{taskRepositoryProvider.overrideWithValue(rig.repository),
                                taskClockProvider.overrideWithValue(&clock), taskTimersProvider.overrideWithValue(&timers),
                                taskReminderPlannerProvider.overrideWithValue(std::shared_ptr<TaskReminderPlanner>(planner))};
    Json active = Json::array();
    Json current = Json::object();
    Json answer = Json::object();
    Outcome outcome = Outcome::success;
    bool hold = false;
    test::PendingResult<void> held;
    QList<HttpRequest> writes;
};

// ---- complete -----------------------------------------------------------------------------------

struct CompleteCase {
    Outcome outcome;
    const char* active;
    const char* completedTitle; // the copy on top of the completed list, or "" for none
    qint64 total;
    bool throws;
};

class CompleteOutcomes : public MutationsTest, public ::testing::WithParamInterface<CompleteCase> {};

TEST_P(CompleteOutcomes, SettleTheTwoLists) {
    const auto& c = GetParam();
    load({makeTask(QStringLiteral("a")), makeTask(QStringLiteral("t"))});
    outcome = c.outcome;
    Json done = taskJson(QStringLiteral("t"));
    done["title"] = "server copy";
    done["completed_at"] = "2026-03-09T12:00:00.000Z";
    answer = Json{{"task", done}, {"gamification", Json{{"xp_earned", 5}, {"leveled_up", true}}}};
    EXPECT_EQ(throws(mutations().completeTask(QStringLiteral("t"))), c.throws);
    EXPECT_EQ(activeIds().join(','), QString::fromLatin1(c.active));
    EXPECT_EQ(completed().items().isEmpty() ? QString() : completed().items().first().title(), QString::fromLatin1(c.completedTitle));
    EXPECT_EQ(completed().total(), c.total);
    EXPECT_EQ(container.read(pendingXpAwardProvider).has_value(), c.outcome == Outcome::success);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, CompleteOutcomes,
                         ::testing::Values(CompleteCase{Outcome::success, "a", "server copy", 1, false},
                                           CompleteCase{Outcome::queued, "a", "Task t", 1, false},
                                           CompleteCase{Outcome::conflict, "a,t", "", 0, true},
                                           CompleteCase{Outcome::failure, "a,t", "", 0, true}));

// A slow completion is never sent twice: not by a second tap after the 1.5 s mark, nor once the task sits
// in the completed list.
TEST_F(MutationsTest, ASlowCompletionIsSentOnceAndACompletedTaskIsNotCompletedAgain) {
    load({makeTask(QStringLiteral("t"))});
    Json done = taskJson(QStringLiteral("t"));
    done["completed_at"] = "2026-03-09T12:00:00.000Z";
    answer = Json{{"task", done}};
    hold = true;
    auto first = mutations().completeTask(QStringLiteral("t"));
    timers.advance(std::chrono::seconds(2));
    runSync(mutations().completeTask(QStringLiteral("t")));
    EXPECT_EQ(writes.size(), 1);
    held.resolve();
    runSync(std::move(first));
    EXPECT_EQ(test::taskIds(completed().items()), QStringList{"t"});
    runSync(mutations().completeTask(QStringLiteral("t")));
    EXPECT_EQ(writes.size(), 1);
    EXPECT_EQ(completed().total(), 1);
    EXPECT_EQ(planner->cancelled, QStringList{"t"});
}

TEST_F(MutationsTest, ARecurringCompletionAdvancesTheTaskOnceAndListsTheInstance) {
    const Task rec = makeTask(QStringLiteral("r")).copyWith({.dueDate = DateTime::utc(2026, 3, 9), .isRecurring = true});
    load({rec});
    Json advanced = rec.toJson();
    advanced["due_date"] = "2026-03-10T00:00:00.000Z";
    Json instance = taskJson(QStringLiteral("inst"));
    instance["recurring_parent_id"] = "r";
    instance["completed_at"] = "2026-03-09T12:00:00.000Z";
    answer = Json{{"task", advanced}, {"completed_instance", instance}};
    hold = true;
    auto first = mutations().completeTask(QStringLiteral("r"));
    timers.advance(std::chrono::seconds(2)); // past the mark's 1.5 s while the request is still out
    runSync(mutations().completeTask(QStringLiteral("r")));
    held.resolve();
    runSync(std::move(first));
    EXPECT_EQ(writes.size(), 1);
    EXPECT_EQ(writes.at(0).data->dump(), R"({"expected_due_date":"2026-03-09T00:00:00.000Z"})");
    EXPECT_EQ(activeTask(QStringLiteral("r"))->dueDate(), DateTime::utc(2026, 3, 10));
    EXPECT_EQ(test::taskIds(completed().items()), QStringList{"inst"});
}

// ---- uncomplete and create ---------------------------------------------------------------------

struct CreateCase {
    Outcome outcome;
    const char* title; // of the task in the active list, "" when none
    bool throws;
};

class CreateOutcomes : public MutationsTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateOutcomes, ShowTheTaskAtOnceAndSettleIt) {
    load({});
    outcome = GetParam().outcome;
    answer = taskJson(QStringLiteral("from-server"));
    answer["title"] = "server";
    std::optional<Task> created;
    bool failed = false;
    try {
        created = runSync(mutations().createTask(CreateTaskRequest({.title = QStringLiteral("local")})));
    } catch (const ApiError&) {
        failed = true;
    }
    EXPECT_EQ(failed, GetParam().throws);
    const QList<Task> list = activeList();
    EXPECT_EQ(list.isEmpty() ? QString() : list.first().title(), QString::fromLatin1(GetParam().title));
    if (GetParam().outcome == Outcome::queued) {
        EXPECT_EQ(created->version(), 1);
        EXPECT_EQ(created->sortOrder(), 0);
        EXPECT_EQ(QString::fromStdString(writes.at(0).data->at("id").get<std::string>()), created->id());
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, CreateOutcomes,
                         ::testing::Values(CreateCase{Outcome::success, "server", false},
                                           CreateCase{Outcome::queued, "local", false},
                                           CreateCase{Outcome::conflict, "", true},
                                           CreateCase{Outcome::failure, "", true}));

struct UncompleteCase {
    Outcome outcome;
    const char* active;
    const char* completed;
    bool throws;
};

class UncompleteOutcomes : public MutationsTest, public ::testing::WithParamInterface<UncompleteCase> {};

TEST_P(UncompleteOutcomes, MoveTheTaskBackOrRestoreIt) {
    load({makeTask(QStringLiteral("a"))});
    completed().prepend(makeTask(QStringLiteral("d")).copyWith({.completedAt = DateTime::utc(2026, 3, 8)}));
    outcome = GetParam().outcome;
    answer = taskJson(QStringLiteral("d"));
    EXPECT_EQ(throws(mutations().uncompleteTask(QStringLiteral("d"))), GetParam().throws);
    EXPECT_EQ(activeIds().join(','), QString::fromLatin1(GetParam().active));
    EXPECT_EQ(test::taskIds(completed().items()).join(','), QString::fromLatin1(GetParam().completed));
    // Completing cancelled the reminders: a task that is open again has them planned again.
    EXPECT_EQ(planner->scheduled, GetParam().throws ? QStringList{} : QStringList{"d"});
}

INSTANTIATE_TEST_SUITE_P(Outcomes, UncompleteOutcomes,
                         ::testing::Values(UncompleteCase{Outcome::success, "a,d", "", false},
                                           UncompleteCase{Outcome::queued, "a,d", "", false},
                                           UncompleteCase{Outcome::conflict, "a", "d", true},
                                           UncompleteCase{Outcome::failure, "a", "d", true}));

// ---- update ---------------------------------------------------------------------------------------

struct UpdateCase {
    Outcome outcome;
    const char* shownTitle;
    bool throws;
};

class UpdateOutcomes : public MutationsTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateOutcomes, ShowTheEditAtOnceAndSettleIt) {
    load({makeTask(QStringLiteral("t")).copyWith({.version = 3})});
    outcome = GetParam().outcome;
    current = taskJson(QStringLiteral("t"));
    current["title"] = "theirs"; // what another client saved meanwhile
    current["version"] = 3;
    EXPECT_EQ(throws(mutations().updateTask(QStringLiteral("t"), UpdateTaskRequest({.title = QStringLiteral("mine")}))),
              GetParam().throws);
    EXPECT_EQ(activeTask(QStringLiteral("t"))->title(), QString::fromLatin1(GetParam().shownTitle));
    EXPECT_EQ(writes.at(0).data->at("expected_version"), 3);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, UpdateOutcomes,
                         ::testing::Values(UpdateCase{Outcome::success, "mine", false}, UpdateCase{Outcome::queued, "mine", false},
                                           UpdateCase{Outcome::conflict, "theirs", true},
                                           UpdateCase{Outcome::failure, "Task t", true}));

TEST_F(MutationsTest, TwoQuickEditsOfOneTaskBothSurvive) {
    load({makeTask(QStringLiteral("t")).copyWith({.version = 1})});
    hold = true;
    current = taskJson(QStringLiteral("t"));
    auto first = mutations().updateTask(QStringLiteral("t"), UpdateTaskRequest({.title = QStringLiteral("first")}));
    auto second = mutations().updateTask(QStringLiteral("t"), UpdateTaskRequest({.priority = TaskPriority::high}));
    EXPECT_EQ(activeTask(QStringLiteral("t"))->priority(), TaskPriority::high);
    EXPECT_EQ(activeTask(QStringLiteral("t"))->title(), QStringLiteral("first"));
    EXPECT_EQ(writes.size(), 1); // the second waits for the first
    held.resolve();
    runSync(std::move(first));
    runSync(std::move(second));
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes.at(1).data->dump(), R"({"priority":"high","expected_version":2})");
    EXPECT_EQ(activeTask(QStringLiteral("t"))->version(), 3);
    EXPECT_EQ(activeTask(QStringLiteral("t"))->title(), QStringLiteral("first"));
}

TEST_F(MutationsTest, ADateWithoutTimeFlagKeepsTheTasksAllDayFlag) {
    ScopedLocalZone zone(QByteArrayLiteral("Asia/Tokyo"));
    load({makeTask(QStringLiteral("t")).copyWith({.dueDate = DateTime::utc(2026, 3, 9)})});
    current = taskJson(QStringLiteral("t"));
    runSync(mutations().updateTask(QStringLiteral("t"), UpdateTaskRequest({.dueDate = DateTime::local(2026, 3, 12)})));
    EXPECT_EQ(writes.at(0).data->dump(), R"({"due_date":"2026-03-12T00:00:00.000Z","has_due_time":false,"expected_version":1})");
}

// Every member an update carries reaches the shown task; a clear flag wins over a value beside it.
struct ApplyUpdateCase {
    const char* name;
    UpdateTaskRequest request;
    Task::Patch expected;
};

class ApplyUpdate : public ::testing::TestWithParam<ApplyUpdateCase> {};

TEST_P(ApplyUpdate, ChangesExactlyTheMembersTheRequestCarries) {
    const DateTime at = DateTime::utc(2026, 3, 9, 12);
    const Task base = makeTask(QStringLiteral("t"), 4).copyWith({.startDate = DateTime::utc(2026, 3, 1),
                                                                 .parentId = QStringLiteral("p"),
                                                                 .goalId = QStringLiteral("g")});
    const Task shown = TaskMutations::applyUpdateToTask(base, GetParam().request, at);
    Task::Patch expected = GetParam().expected;
    expected.updatedAt = at;
    const Task want = base.copyWith(std::move(expected));
    EXPECT_EQ(shown, want) << shown.toString().toStdString() << "\n" << want.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Members, ApplyUpdate,
    ::testing::Values(
        ApplyUpdateCase{"startDateSet", UpdateTaskRequest({.startDate = DateTime::utc(2026, 3, 5)}),
                        {.startDate = DateTime::utc(2026, 3, 5)}},
        ApplyUpdateCase{"startDateCleared", UpdateTaskRequest({.clearStartDate = true}), {.startDate = cleared}},
        ApplyUpdateCase{"startDateClearWins",
                        UpdateTaskRequest({.startDate = DateTime::utc(2026, 3, 5), .clearStartDate = true}),
                        {.startDate = cleared}},
        ApplyUpdateCase{"parentSet", UpdateTaskRequest({.parentId = QStringLiteral("q")}), {.parentId = QStringLiteral("q")}},
        ApplyUpdateCase{"parentCleared", UpdateTaskRequest({.clearParentId = true}), {.parentId = cleared}},
        ApplyUpdateCase{"sortOrderSet", UpdateTaskRequest({.sortOrder = 9}), {.sortOrder = 9}},
        ApplyUpdateCase{"sortOrderZero", UpdateTaskRequest({.sortOrder = 0}), {.sortOrder = 0}},
        ApplyUpdateCase{"goalCleared", UpdateTaskRequest({.clearGoalId = true}), {.goalId = cleared}},
        ApplyUpdateCase{"titleAndPriority", UpdateTaskRequest({.title = QStringLiteral("x"), .priority = TaskPriority::low}),
                        {.title = QStringLiteral("x"), .priority = TaskPriority::low}},
        ApplyUpdateCase{"nothingCarried", UpdateTaskRequest({.expectedVersion = 1}), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- delete -------------------------------------------------------------------------------------------

TEST_F(MutationsTest, UndoWithinTheWindowRestoresTheSameTaskAndSendsNothing) {
    load({makeTask(QStringLiteral("p")), makeTask(QStringLiteral("s")).copyWith({.parentId = QStringLiteral("p")})});
    runSync(mutations().deleteTaskWithUndo(QStringLiteral("p")));
    EXPECT_EQ(activeIds(), QStringList{"s"});
    EXPECT_FALSE(activeTask(QStringLiteral("s"))->parentId());
    timers.advance(std::chrono::seconds(3));
    EXPECT_TRUE(mutations().undoDelete(QStringLiteral("p")));
    EXPECT_EQ(activeIds(), (QStringList{"s", "p"}));
    EXPECT_EQ(activeTask(QStringLiteral("s"))->parentId(), QStringLiteral("p"));
    timers.advance(std::chrono::seconds(5));
    EXPECT_TRUE(writes.isEmpty());
}

struct DeleteCase {
    Outcome outcome;
    const char* active;
};

class DeferredDeleteOutcomes : public MutationsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeferredDeleteOutcomes, SendTheDeleteWhenTheWindowEnds) {
    load({makeTask(QStringLiteral("a")), makeTask(QStringLiteral("t"))});
    outcome = GetParam().outcome;
    runSync(mutations().deleteTaskWithUndo(QStringLiteral("t")));
    timers.advance(TaskMutations::kUndoDeleteWindow);
    QCoreApplication::processEvents();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes.at(0).method, QStringLiteral("DELETE"));
    EXPECT_EQ(activeIds().join(','), QString::fromLatin1(GetParam().active));
    EXPECT_FALSE(mutations().undoDelete(QStringLiteral("t")));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DeferredDeleteOutcomes,
                         ::testing::Values(DeleteCase{Outcome::success, "a"}, DeleteCase{Outcome::queued, "a"},
                                           DeleteCase{Outcome::conflict, "a,t"}, DeleteCase{Outcome::failure, "a,t"}));

// ---- move and reorder ------------------------------------------------------------------------------

struct ReorderCase {
    Outcome outcome;
    const char* orders; // sort orders of a..e after the reorder settled
    bool throws;
};

class ReorderOutcomes : public MutationsTest, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(ReorderOutcomes, KeepOrRestoreOnlyTheReorderedPlacement) {
    load({makeTask("a", 0), makeTask("b", 1), makeTask("c", 2), makeTask("d", 3), makeTask("e", 4)});
    outcome = GetParam().outcome;
    hold = true;
    const QList<Task> visible = activeList();
    auto reorder = organization().reorderTaskInList(visible.at(2), 0, visible);
    // A change made while the reorder is out is not undone by its rollback.
    container.read(tasksProvider.notifier()).appendTask(makeTask(QStringLiteral("new"), 9));
    held.resolve();
    EXPECT_EQ(throws(std::move(reorder)), GetParam().throws);
    QStringList orders;
    for (const Task& t : activeList())
        orders << t.id() + QLatin1Char('=') + QString::number(t.sortOrder());
    EXPECT_EQ(orders.join(','), QString::fromLatin1(GetParam().orders));
    EXPECT_EQ(writes.at(0).data->dump(), R"({"task_ids":["c","a","b","d","e"]})");
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ReorderOutcomes,
    ::testing::Values(ReorderCase{Outcome::success, "a=1000,b=2000,c=0,d=3000,e=4000,new=9", false},
                      ReorderCase{Outcome::queued, "a=1000,b=2000,c=0,d=3000,e=4000,new=9", false},
                      ReorderCase{Outcome::conflict, "a=0,b=1,c=2,d=3,e=4,new=9", true},
                      ReorderCase{Outcome::failure, "a=0,b=1,c=2,d=3,e=4,new=9", true}));

TEST_F(MutationsTest, MovingIntoAProjectPutsTheMovedTasksLastAndLeavesTheirSection) {
    const auto inProject = [](const char* id, qint64 order) {
        return makeTask(QString::fromLatin1(id), order).copyWith({.projectId = QStringLiteral("p")});
    };
    load({inProject("x", 2), inProject("y", 0), inProject("z", 1),
          makeTask("m1", 5).copyWith({.projectId = QStringLiteral("old"), .sectionId = QStringLiteral("s")}),
          makeTask("m2", 3).copyWith({.areaId = QStringLiteral("area")})});
    const QList<Task> all = activeList();
    runSync(organization().moveTasksToProject({all.at(3), all.at(4)}, QStringLiteral("p")));
    EXPECT_EQ(writes.at(0).data->dump(), R"({"task_ids":["y","z","x","m2","m1"],"project_id":"p"})");
    EXPECT_FALSE(activeTask(QStringLiteral("m1"))->sectionId());
    EXPECT_FALSE(activeTask(QStringLiteral("m2"))->areaId());
    EXPECT_EQ(activeTask(QStringLiteral("m1"))->sortOrder(), 4000);
}

struct MoveCase {
    Outcome outcome;
    const char* area; // of the task once settled
    const char* project;
    bool throws;
};

class MoveToAreaOutcomes : public MutationsTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveToAreaOutcomes, SendTheVersionAndSettleTheOneTask) {
    load({makeTask(QStringLiteral("t")).copyWith({.projectId = QStringLiteral("p"), .version = 7})});
    outcome = GetParam().outcome;
    current = taskJson(QStringLiteral("t"));
    current["project_id"] = "elsewhere";
    EXPECT_EQ(throws(organization().moveTaskToArea(activeList().first(), QStringLiteral("area"))), GetParam().throws);
    EXPECT_EQ(writes.at(0).data->dump(), R"({"area_id":"area","project_id":null,"section_id":null,"expected_version":7})");
    const Task t = *activeTask(QStringLiteral("t"));
    EXPECT_EQ(t.areaId().value_or(QString()), QString::fromLatin1(GetParam().area));
    EXPECT_EQ(t.projectId().value_or(QString()), QString::fromLatin1(GetParam().project));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, MoveToAreaOutcomes,
                         ::testing::Values(MoveCase{Outcome::success, "area", "", false},
                                           MoveCase{Outcome::queued, "area", "", false},
                                           MoveCase{Outcome::conflict, "", "elsewhere", true},
                                           MoveCase{Outcome::failure, "", "p", true}));

TEST(DuplicateRequest, IsANewTopLevelTaskWithoutRecurrence) {
    const Task sub = makeTask(QStringLiteral("s")).copyWith({.isRecurring = true,
                                                             .recurrenceFrequency = RecurrenceFrequency::daily,
                                                             .parentId = QStringLiteral("p")});
    const CreateTaskRequest copy = duplicateTaskRequest(sub);
    EXPECT_EQ(copy.title(), QStringLiteral("Task s (copy)"));
    EXPECT_FALSE(copy.parentId());
    EXPECT_FALSE(copy.recurrence());
    EXPECT_FALSE(copy.id());
    EXPECT_EQ(duplicateTaskRequest(sub, false).title(), QStringLiteral("Task s"));
}

} // namespace
} // namespace korvella
