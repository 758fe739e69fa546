/*
 * Runs task, organization, bulk, tag and note writes through real repositories on a fake
 * transport, and checks the requests sent and the lists shown afterwards. A fixture answers reads
 * from JSON members and ends each write as the chosen Outcome, while a manual clock and timers
 * move time by hand. A test usually loads the lists first, since a change shows at once in the
 * loaded lists and is then kept or rolled back by the answer. The parameterized suites run one
 * flow through several outcomes. The last fixture destroys a container while its write is still
 * waiting and expects the flow to end cancelled.
 */
#include "core/async/cancelled_error.h"
#include "core/network/api_error.h"
#include "core/time/zone_provider.h"
#include "features/notes/note_mutations.h"
#include "features/notes/notes_notifier.h"
#include "features/projects/project_providers.h"
#include "features/statistics/gamification_providers.h"
#include "features/tags/tag_mutations.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/completing_task_ids.h"
#include "features/tasks/task_bulk_actions.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_organization.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_planner.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/utils/pending_delete.h"
#include "shared/utils/quit_saves.h"
#include "support/fake_analytics_repository.h"
#include "support/gamification_fixtures.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;
using test::makeTask;
using test::taskJson;

// The ways a write can end, turned into answers by serve(). The case tables treat success and
// queued alike in one respect: the caller sees no exception. Conflict and failure both reach the
// caller as an ApiError, but after a conflict the shown task may come from the server's current
// copy instead of the old local one.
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
    // Ids are kept in call order with duplicates, so a comparison with a list of one id also
    // proves that the planner was called once.
    QStringList scheduled;
    QStringList cancelled;
};

// A server stand-in: GET /tasks lists `active`, GET /tasks/<id> answers `current`, every write
// ends as `outcome`; on success an update changes `current` and answers it, other writes answer `answer`.
class MutationsTest : public ::testing::Test {
protected:
    MutationsTest() {
        // The handler captures this, and it is installed in the constructor body, when the members
        // that serve() reads have all been initialized.
        rig.transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }

    // The request is taken by value because the coroutine can be suspended at the hold below, and
    // its frame must own the data it still reads after that.
    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        const QString path = request.pathPart();
        if (request.method == QLatin1String("GET")) {
            // One path serves both lists, told apart by the word "completed" in the query. The
            // completed list is always answered empty with total 0, so tests that need finished
            // tasks prepend them to the notifier after loading.
            if (path == QLatin1String("/tasks")) {
                if (request.pathWithQuery().contains(QStringLiteral("completed")))
                    co_return FakeTransport::answer(200, Json{{"tasks", Json::array()}, {"total", 0}});
                // Counts reads of the active list alone, which lets a test see whether a write
                // started a reload.
                ++activeReads;
                co_return FakeTransport::answer(200, Json{{"tasks", active}});
            }
            if (path == QLatin1String("/tasks/count"))
                co_return FakeTransport::answer(200, counts);
            if (path == QLatin1String("/notes"))
                co_return FakeTransport::answer(200, Json{{"notes", notes}, {"has_more", false}});
            co_return FakeTransport::answer(200, current);
        }
        // Recorded before the hold, so `writes` shows what has been sent even while no answer has
        // come back.
        writes.append(request);
        // While `hold` is set, a write stops here until held.resolve(). The flag may stay set
        // after that: a later write finds the result already resolved and goes on, as the second
        // of two queued edits does. The outcome is read only after this wait.
        if (hold)
            co_await held.wait();
        switch (outcome) {
        case Outcome::success:
            // Emulates an update: the members of the body are merged into `current`, which is then
            // the answer. The expected version is left out of the merge and is not compared
            // either, so a version conflict comes only from choosing Outcome::conflict. A PUT to a
            // recurrence path is answered with `answer` like the other writes.
            if (request.method == QLatin1String("PUT") && !path.endsWith(QLatin1String("/recurrence"))) {
                // The stored copy takes the change and a new version, as the server does.
                for (auto it = request.data->begin(); it != request.data->end(); ++it)
                    if (it.key() != "expected_version")
                        current[it.key()] = it.value();
                // A copy without a version counts as version 1, so its first update answers
                // version 2 and the next one version 3.
                current["version"] = current.value("version", 1) + 1;
                co_return FakeTransport::answer(200, current);
            }
            co_return FakeTransport::answer(200, answer);
        case Outcome::queued:
            // The marker attached to this exception is what sets a write stored for later apart
            // from a plain connection failure. The queued cases below expect the local change to
            // stay and no exception to reach the caller.
            throw TransportFailure(request, TransportFailureKind::connectionError, OfflineQueuedMarker::text(),
                                   std::nullopt, OfflineQueuedMarker{});
        // A 409 carries no task. A client that wants the winning copy has to read GET /tasks/<id>,
        // which answers `current`; the update and move cases put a different title or project
        // there to make that read visible.
        case Outcome::conflict:
            co_return FakeTransport::answer(409, Json{{"message", "Version conflict"}});
        case Outcome::failure:
            co_return FakeTransport::answer(500, Json{{"message", "Server error"}});
        }
        // Reached only by a value outside the four enumerators, since each case above returns or
        // throws.
        co_return FakeTransport::answer(500);
    }

    // Makes the given tasks the server's active list and waits until both lists are loaded, in the
    // fixture's container or in `into`. The tasks go through toJson() and are parsed again, so
    // tests see what a real load would give. `active` is not touched by later writes: a reload
    // during a test brings back the tasks as they were passed here.
    void load(std::initializer_list<Task> tasks, ProviderContainer* into = nullptr) {
        active = Json::array();
        for (const Task& t : tasks)
            active.push_back(t.toJson());
        ProviderContainer& c = into ? *into : container;
        runSync(c.future(tasksProvider));
        runSync(c.future(completedTasksProvider));
    }
    // Each call builds a new vector, but the entries share the fixture's client, clock, timers and
    // planner. A second container made from it therefore talks to the same transport and logs into
    // the same `writes`. The clock and the timers are passed as raw pointers, so the fixture has
    // to outlive such a container.
    std::vector<ProviderOverride> overrides() {
        return {taskRepositoryProvider.overrideWithValue(rig.repository),
                taskClockProvider.overrideWithValue(&clock),
                taskTimersProvider.overrideWithValue(&timers),
                taskReminderPlannerProvider.overrideWithValue(std::shared_ptr<TaskReminderPlanner>(planner)),
                tagRepositoryProvider.overrideWithValue(std::make_shared<TagRepository>(rig.client)),
                noteRepositoryProvider.overrideWithValue(std::make_shared<NoteRepository>(rig.client)),
                noteTimersProvider.overrideWithValue(&timers)};
    }
    // "METHOD path" of each write, in the order sent.
    QStringList writeLines() const {
        QStringList lines;
        for (const HttpRequest& w : writes)
            lines << w.method + QLatin1Char(' ') + w.pathPart();
        return lines;
    }
    TaskMutations& mutations() { return container.read(taskMutationsProvider.notifier()); }
    TaskOrganizationNotifier& organization() { return container.read(taskOrganizationProvider.notifier()); }
    QList<Task> activeList() { return container.read(tasksProvider.notifier()).currentList(); }
    QStringList activeIds() { return test::taskIds(activeList()); }
    CompletedTasks& completed() { return container.read(completedTasksProvider.notifier()); }
    // Empty when the id is not in the active list. Many tests dereference the result directly,
    // which presumes that the task is listed at that point.
    std::optional<Task> activeTask(const QString& id) {
        for (const Task& t : activeList())
            if (t.id() == id)
                return t;
        return std::nullopt;
    }
    // Runs a write and tells whether it threw an ApiError.
    template <class T> bool throws(QCoro::Task<T> task) {
        // Only ApiError counts as an expected failure. An exception of an unrelated type passes
        // through and fails the test, so a false result means that the write really ended
        // normally.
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
    // Built by overrides() during member initialization, so the rig, clock, timers and planner
    // must be declared above this line. Reversed destruction order also ends the container before
    // the objects it points to.
    ProviderContainer container{overrides()};
    Json active = Json::array();
    // The answer of GET /tasks/count. Tests change it between two reads, so that a fresh read can
    // be told from a value that was kept.
    Json counts = Json{{"completed", 0}, {"total", 0}};
    int activeReads = 0;
    // The server's copy of one task, used for GET of a single task and as the base an update is
    // merged into.
    Json current = Json::object();
    Json notes = Json::array(); // GET /notes
    Json answer = Json::object();
    Outcome outcome = Outcome::success;
    bool hold = false;
    test::PendingResult<void> held;
    QList<HttpRequest> writes;
};

// ---- complete -----------------------------------------------------------------------------------

struct CompleteCase {
    Outcome outcome;
    // Ids of the active list in list order, joined by commas.
    const char* active;
    const char* completedTitle; // the copy on top of the completed list, or "" for none
    qint64 total;
    bool throws;
};

class CompleteOutcomes : public MutationsTest, public ::testing::WithParamInterface<CompleteCase> {};

// The completion moves t between the lists at once and the answer settles it. With success the
// completed copy is replaced by the server's. When queued there is no answer, so the local copy
// "Task t" stays on top and the total still goes from 0 to 1. After a conflict or a failure t is
// back behind a and the total is 0 again.
TEST_P(CompleteOutcomes, SettleTheTwoLists) {
    const auto& c = GetParam();
    load({makeTask(QStringLiteral("a")), makeTask(QStringLiteral("t"))});
    outcome = c.outcome;
    Json done = taskJson(QStringLiteral("t"));
    // Differs from the local title "Task t", so the assertion can tell which copy the completed
    // list shows.
    done["title"] = "server copy";
    done["completed_at"] = "2026-03-09T12:00:00.000Z";
    answer = Json{{"task", done}, {"gamification", test::xpAwardJson(5, true)}};
    EXPECT_EQ(throws(mutations().completeTask(QStringLiteral("t"))), c.throws);
    EXPECT_EQ(activeIds().join(','), QString::fromLatin1(c.active));
    EXPECT_EQ(completed().items().isEmpty() ? QString() : completed().items().first().title(),
              QString::fromLatin1(c.completedTitle));
    EXPECT_EQ(completed().total(), c.total);
    // The award in the answer is a level-up, which is announced, so its absence in the other cases
    // shows that no award is made up without an answer.
    EXPECT_EQ(container.read(pendingXpAwardProvider).has_value(), c.outcome == Outcome::success);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, CompleteOutcomes,
                         ::testing::Values(CompleteCase{Outcome::success, "a", "server copy", 1, false},
                                           CompleteCase{Outcome::queued, "a", "Task t", 1, false},
                                           CompleteCase{Outcome::conflict, "a,t", "", 0, true},
                                           CompleteCase{Outcome::failure, "a,t", "", 0, true}));

// Every award refreshes the Orvane standing; only a level-up or a new achievement is announced. An award that
// does not read is no award: the completion the server applied stands.
TEST_F(MutationsTest, EveryAwardRefreshesTheStandingAndOnlyANoticeableOneIsAnnounced) {
    // The request count includes the first read of the standing: 1 means no refresh followed the
    // completion, 2 means one did.
    const struct {
        const char* label;
        Json award;
        bool announced;
        int standingRequests;
    } cases[] = {
        {"no award", Json(nullptr), false, 1},
        {"5 XP", test::xpAwardJson(5), false, 2},
        {"a level-up", test::xpAwardJson(5, true), true, 2},
        {"an achievement", test::xpAwardJson(5, false, Json::array({test::achievementJson("first")})), true, 2},
        {"an award that does not read", Json::object(), false, 1},
    };
    for (const auto& c : cases) {
        auto standing = std::make_shared<test::FakeGamificationRepository>();
        std::vector<ProviderOverride> with = overrides();
        with.push_back(gamificationRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<GamificationRepository>(standing)));
        // A container for each case keeps an announced award or a loaded standing from leaking
        // into the next one.
        ProviderContainer own(with);
        auto watching = own.listen(gamificationProgressProvider, [](const AsyncValue<GamificationProgress>&) {});
        // The first read has to be over before the task is completed. Otherwise a refresh could
        // not be told from the initial load by counting requests.
        ASSERT_TRUE(test::pumpUntil([&] { return standing->requests == 1; })) << c.label;
        load({makeTask(QStringLiteral("t"))}, &own);
        Json done = taskJson(QStringLiteral("t"));
        done["completed_at"] = "2026-03-09T12:00:00.000Z";
        answer = Json{{"task", done}, {"gamification", c.award}};
        runSync(own.read(taskMutationsProvider.notifier()).completeTask(QStringLiteral("t")));
        // Holds for the unreadable award as well: the task leaves the active list although the
        // award part of the answer is of no use.
        EXPECT_TRUE(own.read(tasksProvider.notifier()).currentList().isEmpty()) << c.label;
        EXPECT_EQ(own.read(pendingXpAwardProvider).has_value(), c.announced) << c.label;
        // Waiting for the expected count proves that a refresh comes. The ten passes of the event
        // loop after it give a surplus request the chance to show, which the final equality would
        // then catch.
        if (c.standingRequests > 1) {
            EXPECT_TRUE(test::pumpUntil([&] { return standing->requests == c.standingRequests; })) << c.label;
        }
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(standing->requests, c.standingRequests) << c.label;
    }
}

// A slow completion is never sent twice: not by a second tap after the 1.5 s mark, nor once the task sits
// in the completed list.
TEST_F(MutationsTest, ASlowCompletionIsSentOnceAndACompletedTaskIsNotCompletedAgain) {
    load({makeTask(QStringLiteral("t"))});
    Json done = taskJson(QStringLiteral("t"));
    done["completed_at"] = "2026-03-09T12:00:00.000Z";
    answer = Json{{"task", done}};
    hold = true;
    // Started but not awaited: the task runs up to the hold and stays suspended there with its
    // request already recorded.
    auto first = mutations().completeTask(QStringLiteral("t"));
    timers.advance(std::chrono::seconds(2));
    // The mark has run out by now, so something other than the mark has to stop this second call.
    // It returns without a request, while the first one is still unanswered.
    runSync(mutations().completeTask(QStringLiteral("t")));
    EXPECT_EQ(writes.size(), 1);
    held.resolve();
    runSync(std::move(first));
    EXPECT_EQ(test::taskIds(completed().items()), QStringList{"t"});
    // The task now sits in the completed list alone, and a third call sends nothing and leaves the
    // total at 1. The reminders were also cancelled once for the three calls.
    runSync(mutations().completeTask(QStringLiteral("t")));
    EXPECT_EQ(writes.size(), 1);
    EXPECT_EQ(completed().total(), 1);
    EXPECT_EQ(planner->cancelled, QStringList{"t"});
}

TEST_F(MutationsTest, ARecurringCompletionAdvancesTheTaskOnceAndListsTheInstance) {
    const Task rec =
        makeTask(QStringLiteral("r")).copyWith({.dueDate = DateTime::utc(2026, 3, 9), .isRecurring = true});
    load({rec});
    // The answer to a recurring completion has two parts: the same task moved to its next due
    // date, and a separate finished instance that points back to it through recurring_parent_id.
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
    // Has to stop the test on a mismatch, because the next line reads the first write.
    ASSERT_EQ(writes.size(), 1);
    // The body carries the due date from before the advance, 9 March, although the task shown
    // afterwards is due on 10 March.
    EXPECT_EQ(writes.at(0).data->dump(), R"({"expected_due_date":"2026-03-09T00:00:00.000Z"})");
    EXPECT_EQ(activeTask(QStringLiteral("r"))->dueDate(), DateTime::utc(2026, 3, 10));
    // The finished instance is what gets listed. The recurring task itself stays active and does
    // not appear under its own id.
    EXPECT_EQ(test::taskIds(completed().items()), QStringList{"inst"});
}

// ---- uncomplete and create ---------------------------------------------------------------------

struct CreateCase {
    Outcome outcome;
    const char* title; // of the task in the active list, "" when none
    bool throws;
};

class CreateOutcomes : public MutationsTest, public ::testing::WithParamInterface<CreateCase> {};

// The title tells the copies apart: "local" is the task shown before any answer, "server" the one
// that replaces it. After a conflict or a failure the local task is taken away again, which leaves
// the list empty.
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
    // With no answer the returned task is the local one, with version 1 and sort order 0. Its id
    // must equal the id in the request body, so that the stored request and the task on screen
    // mean the same record once it is sent.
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

// The reopened task is appended behind a and leaves the completed list, both on success and when
// the write is queued. If the server refuses, the active list is "a" again, d is back among the
// completed tasks and no reminder is planned.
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
    // Names the source of the copy shown at the end: "mine" is the edit, "theirs" the server's
    // current copy, and "Task t" the local task from before the edit.
    const char* shownTitle;
    bool throws;
};

class UpdateOutcomes : public MutationsTest, public ::testing::WithParamInterface<UpdateCase> {};

// A conflict and a plain failure end differently. After a 409 the task is read again and shows
// "theirs"; after a 500 nothing newer is known, so the edit is rolled back to "Task t".
TEST_P(UpdateOutcomes, ShowTheEditAtOnceAndSettleIt) {
    // Version 3 differs from the default of 1, so the check of expected_version below shows that
    // the loaded version is sent and not a constant.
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
                         ::testing::Values(UpdateCase{Outcome::success, "mine", false},
                                           UpdateCase{Outcome::queued, "mine", false},
                                           UpdateCase{Outcome::conflict, "theirs", true},
                                           UpdateCase{Outcome::failure, "Task t", true}));

TEST_F(MutationsTest, TwoQuickEditsOfOneTaskBothSurvive) {
    load({makeTask(QStringLiteral("t")).copyWith({.version = 1})});
    hold = true;
    current = taskJson(QStringLiteral("t"));
    auto first = mutations().updateTask(QStringLiteral("t"), UpdateTaskRequest({.title = QStringLiteral("first")}));
    // The edit shows at once although its request has to wait. Both edits are visible together
    // before the server has answered either of them.
    auto second = mutations().updateTask(QStringLiteral("t"), UpdateTaskRequest({.priority = TaskPriority::high}));
    EXPECT_EQ(activeTask(QStringLiteral("t"))->priority(), TaskPriority::high);
    EXPECT_EQ(activeTask(QStringLiteral("t"))->title(), QStringLiteral("first"));
    EXPECT_EQ(writes.size(), 1); // the second waits for the first
    held.resolve();
    runSync(std::move(first));
    runSync(std::move(second));
    ASSERT_EQ(writes.size(), 2);
    // The first answer raised the version from 1 to 2, and the waiting edit picks that up: sent
    // with version 1 it would be out of date. Its own answer then gives version 3, and the title
    // survives because this body carries the priority alone.
    EXPECT_EQ(writes.at(1).data->dump(), R"({"priority":"high","expected_version":2})");
    EXPECT_EQ(activeTask(QStringLiteral("t"))->version(), 3);
    EXPECT_EQ(activeTask(QStringLiteral("t"))->title(), QStringLiteral("first"));
}

TEST_F(MutationsTest, ADateWithoutTimeFlagKeepsTheTasksAllDayFlag) {
    // Tokyo is nine hours ahead of UTC, so local midnight on 12 March is 15:00 on 11 March in UTC.
    // A plain conversion would move the due day back by one. The expected body keeps the calendar
    // day, written as midnight UTC on 12 March.
    ScopedLocalZone zone(QByteArrayLiteral("Asia/Tokyo"));
    load({makeTask(QStringLiteral("t")).copyWith({.dueDate = DateTime::utc(2026, 3, 9)})});
    current = taskJson(QStringLiteral("t"));
    runSync(mutations().updateTask(QStringLiteral("t"), UpdateTaskRequest({.dueDate = DateTime::local(2026, 3, 12)})));
    // The request did not mention has_due_time. The flag is added from the task, so the server
    // cannot read the midnight as a time of day.
    EXPECT_EQ(writes.at(0).data->dump(),
              R"({"due_date":"2026-03-12T00:00:00.000Z","has_due_time":false,"expected_version":1})");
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
    // The base has a start date, a parent and a goal, because clearing a member that is already
    // empty would prove nothing. Its sort order 4 makes both 9 and 0 a visible change.
    const Task base = makeTask(QStringLiteral("t"), 4)
                          .copyWith({.startDate = DateTime::utc(2026, 3, 1),
                                     .parentId = QStringLiteral("p"),
                                     .goalId = QStringLiteral("g")});
    const Task shown = TaskMutations::applyUpdateToTask(base, GetParam().request, at);
    Task::Patch expected = GetParam().expected;
    // The time stamp is set in each case, so it is added here and not repeated in the table.
    expected.updatedAt = at;
    const Task want = base.copyWith(std::move(expected));
    // Comparing whole tasks also catches a member that changed without being in the request.
    EXPECT_EQ(shown, want) << shown.toString().toStdString() << "\n" << want.toString().toStdString();
}

// Two rows guard easy mistakes: "sortOrderZero" shows that 0 is a value and not the absence of
// one, and "nothingCarried" that an expected version alone changes no member of the task except
// its time of update.
INSTANTIATE_TEST_SUITE_P(
    Members, ApplyUpdate,
    ::testing::Values(
        ApplyUpdateCase{"startDateSet",
                        UpdateTaskRequest({.startDate = DateTime::utc(2026, 3, 5)}),
                        {.startDate = DateTime::utc(2026, 3, 5)}},
        ApplyUpdateCase{"startDateCleared", UpdateTaskRequest({.clearStartDate = true}), {.startDate = cleared}},
        ApplyUpdateCase{"startDateClearWins",
                        UpdateTaskRequest({.startDate = DateTime::utc(2026, 3, 5), .clearStartDate = true}),
                        {.startDate = cleared}},
        ApplyUpdateCase{
            "parentSet", UpdateTaskRequest({.parentId = QStringLiteral("q")}), {.parentId = QStringLiteral("q")}},
        ApplyUpdateCase{"parentCleared", UpdateTaskRequest({.clearParentId = true}), {.parentId = cleared}},
        ApplyUpdateCase{"sortOrderSet", UpdateTaskRequest({.sortOrder = 9}), {.sortOrder = 9}},
        ApplyUpdateCase{"sortOrderZero", UpdateTaskRequest({.sortOrder = 0}), {.sortOrder = 0}},
        ApplyUpdateCase{"goalCleared", UpdateTaskRequest({.clearGoalId = true}), {.goalId = cleared}},
        ApplyUpdateCase{"titleAndPriority",
                        UpdateTaskRequest({.title = QStringLiteral("x"), .priority = TaskPriority::low}),
                        {.title = QStringLiteral("x"), .priority = TaskPriority::low}},
        ApplyUpdateCase{"nothingCarried", UpdateTaskRequest({.expectedVersion = 1}), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- delete -------------------------------------------------------------------------------------------

TEST_F(MutationsTest, UndoWithinTheWindowRestoresTheSameTaskAndSendsNothing) {
    load({makeTask(QStringLiteral("p")), makeTask(QStringLiteral("s")).copyWith({.parentId = QStringLiteral("p")})});
    runSync(mutations().deleteTaskWithUndo(QStringLiteral("p")));
    // Deleting the parent hides it at once and turns its subtask into a top-level task, before
    // anything has been sent.
    EXPECT_EQ(activeIds(), QStringList{"s"});
    EXPECT_FALSE(activeTask(QStringLiteral("s"))->parentId());
    timers.advance(std::chrono::seconds(3));
    EXPECT_TRUE(mutations().undoDelete(QStringLiteral("p")));
    // The restored task is appended at the end instead of returning to its old place, so p now
    // follows s. The link from s to p is restored with it.
    EXPECT_EQ(activeIds(), (QStringList{"s", "p"}));
    EXPECT_EQ(activeTask(QStringLiteral("s"))->parentId(), QStringLiteral("p"));
    // Time goes on after the undo, since a delete that is sent late would still be a delete.
    timers.advance(std::chrono::seconds(5));
    EXPECT_TRUE(writes.isEmpty());
}

struct TaskMutationsDeleteCase {
    Outcome outcome;
    const char* active;
};

class DeferredDeleteOutcomes : public MutationsTest, public ::testing::WithParamInterface<TaskMutationsDeleteCase> {};

// The request goes out when the window runs out, not when the user deletes. Success and queued
// leave "a"; conflict and failure append t again. In each case undoDelete() returns false
// afterwards, as there is no waiting delete left to take back.
TEST_P(DeferredDeleteOutcomes, SendTheDeleteWhenTheWindowEnds) {
    load({makeTask(QStringLiteral("a")), makeTask(QStringLiteral("t"))});
    outcome = GetParam().outcome;
    runSync(mutations().deleteTaskWithUndo(QStringLiteral("t")));
    timers.advance(TaskMutations::kUndoDeleteWindow);
    // Advancing the timers only starts the write. The coroutine needs a pass of the event loop to
    // send its request and handle the answer.
    QCoreApplication::processEvents();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes.at(0).method, QStringLiteral("DELETE"));
    EXPECT_EQ(activeIds().join(','), QString::fromLatin1(GetParam().active));
    EXPECT_FALSE(mutations().undoDelete(QStringLiteral("t")));
}

// "Task deleted" was said when the window opened; a delete the server refuses later brings the task back and
// says so. The detail views see the id as going for the whole window.
TEST_P(DeferredDeleteOutcomes, TellTheUserWhenTheDeleteFailsAfterTheToast) {
    load({makeTask(QStringLiteral("t"))});
    outcome = GetParam().outcome;
    runSync(mutations().deleteTaskWithUndo(QStringLiteral("t")));
    EXPECT_TRUE(container.read(pendingDeleteIdsProvider).contains(QStringLiteral("t")));
    // Shown after the delete started, as a view would do it. A later failure therefore has to
    // replace this message, while success and an offline queue must leave it as it is.
    showToast(container, QStringLiteral("Task deleted"));
    timers.advance(TaskMutations::kUndoDeleteWindow);
    QCoreApplication::processEvents();
    const bool refused = GetParam().outcome == Outcome::conflict || GetParam().outcome == Outcome::failure;
    EXPECT_EQ(container.read(toastProvider)->message(),
              refused ? QStringLiteral("Could not delete task. Please try again.") : QStringLiteral("Task deleted"));
    // The mark ends whatever the outcome was; a mark that stayed would keep the detail views
    // treating a restored task as going away.
    EXPECT_FALSE(container.read(pendingDeleteIdsProvider).contains(QStringLiteral("t")));
}

TEST_F(MutationsTest, QuittingInsideTheUndoWindowSendsTheDeletesAtOnce) {
    load({makeTask(QStringLiteral("a")), makeTask(QStringLiteral("b")), makeTask(QStringLiteral("c"))});
    runSync(mutations().deleteTaskWithUndo(QStringLiteral("a")));
    runSync(mutations().deleteTaskWithUndo(QStringLiteral("b")));
    runSync(mutations().deleteTaskWithUndo(QStringLiteral("c")));
    // One of the three deletes is taken back, so the flush has to send two and skip c.
    EXPECT_TRUE(mutations().undoDelete(QStringLiteral("c")));
    const auto quitSaves = container.read(quitSavesProvider);
    ASSERT_FALSE(quitSaves->isEmpty());
    // The timers are not advanced before this call, so the requests can only come from the flush.
    runSync(quitSaves->flushAll(std::chrono::seconds(5)));
    QStringList sent;
    for (const auto& write : writes)
        sent << write.method + QLatin1Char(' ') + write.pathPart();
    // The two deletes are independent of each other, so their order is not checked.
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"DELETE /tasks/a", "DELETE /tasks/b"}));
    EXPECT_TRUE(quitSaves->isEmpty());
    // Moves far ahead to show that the timers of the flushed deletes no longer send anything.
    timers.advance(std::chrono::seconds(30));
    QCoreApplication::processEvents();
    EXPECT_EQ(writes.size(), 2) << "not sent again when the window would have ended";
}

TEST_F(MutationsTest, UndoingADeleteEndsItsPendingMark) {
    load({makeTask(QStringLiteral("t"))});
    runSync(mutations().deleteTaskWithUndo(QStringLiteral("t")));
    EXPECT_TRUE(mutations().undoDelete(QStringLiteral("t")));
    // The other way for the mark to end: here no window runs out and no answer arrives, so the
    // undo itself has to remove the id.
    EXPECT_FALSE(container.read(pendingDeleteIdsProvider).contains(QStringLiteral("t")));
}

// Applies to both parameterized tests of this fixture, which makes eight tests from four rows.
INSTANTIATE_TEST_SUITE_P(Outcomes, DeferredDeleteOutcomes,
                         ::testing::Values(TaskMutationsDeleteCase{Outcome::success, "a"},
                                           TaskMutationsDeleteCase{Outcome::queued, "a"},
                                           TaskMutationsDeleteCase{Outcome::conflict, "a,t"},
                                           TaskMutationsDeleteCase{Outcome::failure, "a,t"}));

// ---- move and reorder ------------------------------------------------------------------------------

struct ReorderCase {
    Outcome outcome;
    const char* orders; // sort orders of a..e after the reorder settled
    bool throws;
};

class ReorderOutcomes : public MutationsTest, public ::testing::WithParamInterface<ReorderCase> {};

// Moving c from index 2 to index 0 gives the order c, a, b, d, e, and each task gets its index
// times 1000: c=0, a=1000, b=2000, d=3000, e=4000. The positions in the active list do not change,
// which is why the expected text still starts with a.
TEST_P(ReorderOutcomes, KeepOrRestoreOnlyTheReorderedPlacement) {
    load({makeTask("a", 0), makeTask("b", 1), makeTask("c", 2), makeTask("d", 3), makeTask("e", 4)});
    outcome = GetParam().outcome;
    hold = true;
    const QList<Task> visible = activeList();
    auto reorder = organization().reorderTaskInList(visible.at(2), 0, visible);
    // A change made while the reorder is out is not undone by its rollback.
    container.read(tasksProvider.notifier()).appendTask(makeTask(QStringLiteral("new"), 9));
    // Released only after the extra task was added. The rollback must put back the sort orders of
    // the five reordered tasks and leave new=9 alone, so restoring a saved copy of the whole list
    // would fail here.
    held.resolve();
    EXPECT_EQ(throws(std::move(reorder)), GetParam().throws);
    QStringList orders;
    for (const Task& t : activeList())
        orders << t.id() + QLatin1Char('=') + QString::number(t.sortOrder());
    EXPECT_EQ(orders.join(','), QString::fromLatin1(GetParam().orders));
    EXPECT_EQ(writes.at(0).data->dump(), R"({"task_ids":["c","a","b","d","e"]})");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ReorderOutcomes,
                         ::testing::Values(ReorderCase{Outcome::success, "a=1000,b=2000,c=0,d=3000,e=4000,new=9",
                                                       false},
                                           ReorderCase{Outcome::queued, "a=1000,b=2000,c=0,d=3000,e=4000,new=9", false},
                                           ReorderCase{Outcome::conflict, "a=0,b=1,c=2,d=3,e=4,new=9", true},
                                           ReorderCase{Outcome::failure, "a=0,b=1,c=2,d=3,e=4,new=9", true}));

// The tasks already in the project come first by sort order, y(0), z(1), x(2), followed by the
// moved ones by theirs, m2(3), m1(5), although they are passed as m1, m2. The fifth place, index
// 4, gives m1 the sort order 4000.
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
    // A section belongs to a project, so m1 loses its section when it leaves "old", and m2 loses
    // its area when it joins the project.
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

// The body clears the project and the section with explicit nulls, because an omitted member would
// leave the server's value as it is. On success the answer is `current` with these members merged
// in. A conflict shows that copy unchanged, with project "elsewhere" and no area, and a failure
// brings back the local project "p".
TEST_P(MoveToAreaOutcomes, SendTheVersionAndSettleTheOneTask) {
    load({makeTask(QStringLiteral("t")).copyWith({.projectId = QStringLiteral("p"), .version = 7})});
    outcome = GetParam().outcome;
    current = taskJson(QStringLiteral("t"));
    current["project_id"] = "elsewhere";
    EXPECT_EQ(throws(organization().moveTaskToArea(activeList().first(), QStringLiteral("area"))), GetParam().throws);
    EXPECT_EQ(writes.at(0).data->dump(),
              R"({"area_id":"area","project_id":null,"section_id":null,"expected_version":7})");
    const Task t = *activeTask(QStringLiteral("t"));
    EXPECT_EQ(t.areaId().value_or(QString()), QString::fromLatin1(GetParam().area));
    EXPECT_EQ(t.projectId().value_or(QString()), QString::fromLatin1(GetParam().project));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, MoveToAreaOutcomes,
                         ::testing::Values(MoveCase{Outcome::success, "area", "", false},
                                           MoveCase{Outcome::queued, "area", "", false},
                                           MoveCase{Outcome::conflict, "", "elsewhere", true},
                                           MoveCase{Outcome::failure, "", "p", true}));

// ---- flows built on the single writes ------------------------------------------------------------

struct SubtasksCase {
    Outcome outcome;
    const char* sent; // the completions sent, in order
    bool throws;
};

class CompleteWithSubtasksOutcomes : public MutationsTest, public ::testing::WithParamInterface<SubtasksCase> {};

// The subtasks are sent in list order and the parent last. "other" has no parent and is not sent.
// When s1 fails, neither s2 nor the parent follows, so a parent is not completed while one of its
// subtasks was refused.
TEST_P(CompleteWithSubtasksOutcomes, CompleteTheOpenSubtasksFirstAndStopAtAFailure) {
    const auto sub = [](const char* id) {
        return makeTask(QString::fromLatin1(id)).copyWith({.parentId = QStringLiteral("p")});
    };
    load({sub("s1"), makeTask(QStringLiteral("p")), makeTask(QStringLiteral("other")), sub("s2")});
    outcome = GetParam().outcome;
    // One fixed answer serves the three requests, so this test checks only what is sent and
    // whether the call throws.
    answer = Json{{"task", taskJson(QStringLiteral("x"))}};
    EXPECT_EQ(throws(mutations().completeWithSubtasks(QStringLiteral("p"))), GetParam().throws);
    EXPECT_EQ(writeLines().join(','), QString::fromLatin1(GetParam().sent));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CompleteWithSubtasksOutcomes,
    ::testing::Values(
        SubtasksCase{Outcome::success, "POST /tasks/s1/complete,POST /tasks/s2/complete,POST /tasks/p/complete", false},
        SubtasksCase{Outcome::queued, "POST /tasks/s1/complete,POST /tasks/s2/complete,POST /tasks/p/complete", false},
        SubtasksCase{Outcome::failure, "POST /tasks/s1/complete", true}));

// A completion a view began under its own mark, after it had said "Task completed": a failure takes that
// toast's place and ends the mark, success and an offline queue leave the toast alone.
struct MarkedCase {
    const char* name;
    Outcome outcome;
    bool withSubtasks;
    const char* sent;
    bool errorToast;
};

class CompleteMarkedOutcomes : public MutationsTest, public ::testing::WithParamInterface<MarkedCase> {};

TEST_P(CompleteMarkedOutcomes, ReplaceTheViewsToastOnlyWhenTheCompletionFails) {
    const MarkedCase& c = GetParam();
    load({makeTask(QStringLiteral("s1")).copyWith({.parentId = QStringLiteral("p")}), makeTask(QStringLiteral("p"))});
    outcome = c.outcome;
    answer = Json{{"task", taskJson(QStringLiteral("x"))}};
    auto& marks = container.read(completingTaskIdsProvider.notifier());
    // Takes the mark as the view would. completeMarked() must therefore go on with a task that is
    // already marked, where a second completeTask() would send nothing.
    ASSERT_TRUE(marks.tryBegin(QStringLiteral("p")));
    showToast(container, QStringLiteral("Task completed"));
    // Unlike completeTask(), a failure does not reach the caller here: the view has moved on by
    // then, and the toast is the only place left to report it.
    runSync(mutations().completeMarked(QStringLiteral("p"), c.withSubtasks)); // never fails
    EXPECT_EQ(writeLines().join(','), QString::fromLatin1(c.sent));
    const std::optional<Toast> shown = container.read(toastProvider);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->tone() == ToastTone::error, c.errorToast) << shown->message().toStdString();
    EXPECT_EQ(shown->message() == QStringLiteral("Task completed"), !c.errorToast);
    // After a success the mark is left to run out, so time has to pass before it can be checked
    // for each outcome.
    timers.advance(std::chrono::seconds(2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(container.read(completingTaskIdsProvider).contains(QStringLiteral("p"))) << "the mark ends";
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CompleteMarkedOutcomes,
    ::testing::Values(MarkedCase{"Success", Outcome::success, false, "POST /tasks/p/complete", false},
                      MarkedCase{"Queued", Outcome::queued, false, "POST /tasks/p/complete", false},
                      MarkedCase{"Failure", Outcome::failure, false, "POST /tasks/p/complete", true},
                      MarkedCase{"SubtasksFirst", Outcome::success, true,
                                 "POST /tasks/s1/complete,POST /tasks/p/complete", false},
                      MarkedCase{"SubtaskFailure", Outcome::failure, true, "POST /tasks/s1/complete", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct SkipCase {
    const char* name;
    bool recurring;
    Outcome outcome;
    const char* sent;
    DateTime shownDue; // of the task in the active list afterwards
    bool throws;
};

class SkipOccurrenceOutcomes : public MutationsTest, public ::testing::WithParamInterface<SkipCase> {};

// A task that does not recur sends nothing and is returned as it stands. A queued skip sends the
// request but keeps 9 March on screen, and a refusal does the same and throws.
TEST_P(SkipOccurrenceOutcomes, MoveARecurringTaskToItsNextOccurrence) {
    const SkipCase& c = GetParam();
    const Task task =
        makeTask(QStringLiteral("r")).copyWith({.dueDate = DateTime::utc(2026, 3, 9), .isRecurring = c.recurring});
    load({task});
    outcome = c.outcome;
    // The answer is due a week later, on 16 March, in each case. A date that stays at 9 March thus
    // shows that the answer was not used or did not arrive.
    answer = task.copyWith({.dueDate = DateTime::utc(2026, 3, 16)}).toJson();
    std::optional<Task> answered;
    bool failed = false;
    try {
        answered = runSync(mutations().skipOccurrence(QStringLiteral("r")));
    } catch (const ApiError&) {
        failed = true;
    }
    EXPECT_EQ(failed, c.throws);
    EXPECT_EQ(writeLines().join(','), QString::fromLatin1(c.sent));
    EXPECT_EQ(activeTask(QStringLiteral("r"))->dueDate(), c.shownDue);
    // Without a failure the returned task must equal the one in the active list, including the
    // cases where nothing moved.
    if (!failed) {
        EXPECT_EQ(answered, activeTask(QStringLiteral("r")));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipOccurrenceOutcomes,
                         ::testing::Values(SkipCase{"NotRecurringSendsNothing", false, Outcome::success, "",
                                                    DateTime::utc(2026, 3, 9), false},
                                           SkipCase{"Skipped", true, Outcome::success, "POST /tasks/r/skip",
                                                    DateTime::utc(2026, 3, 16), false},
                                           SkipCase{"QueuedKeepsTheOccurrence", true, Outcome::queued,
                                                    "POST /tasks/r/skip", DateTime::utc(2026, 3, 9), false},
                                           SkipCase{"Refused", true, Outcome::failure, "POST /tasks/r/skip",
                                                    DateTime::utc(2026, 3, 9), true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UndoRecurringCase {
    const char* name;
    bool withInstances;
    Outcome outcome;
    const char* completed; // ids of the completed list afterwards
    bool advancedBack;     // the active task shows the answer's due day
    bool throws;
};

class UndoRecurringOutcomes : public MutationsTest, public ::testing::WithParamInterface<UndoRecurringCase> {};

// The prepends build the list unrelated, early, late, r. The instance to take back is the one
// finished last, "late" at 11:00, although "early" stands above it. Together with the task's own
// copy that leaves "unrelated,early".
TEST_P(UndoRecurringOutcomes, TakeBackTheLatestInstanceAndTheTasksOwnCopy) {
    const UndoRecurringCase& c = GetParam();
    const Task rec =
        makeTask(QStringLiteral("r")).copyWith({.dueDate = DateTime::utc(2026, 3, 10), .isRecurring = true});
    load({rec});
    const auto instance = [](const char* id, int hour) {
        return makeTask(QString::fromLatin1(id))
            .copyWith({.completedAt = DateTime::utc(2026, 3, 9, hour), .recurringParentId = QStringLiteral("r")});
    };
    completed().prepend(makeTask(QStringLiteral("r")).copyWith({.completedAt = DateTime::utc(2026, 3, 1)}));
    if (c.withInstances) {
        completed().prepend(instance("late", 11));
        completed().prepend(instance("early", 8));
    }
    completed().prepend(makeTask(QStringLiteral("unrelated")).copyWith({.completedAt = DateTime::utc(2026, 3, 9, 12)}));
    // Read after the prepends, so the check below is about the change and not about the absolute
    // total.
    const qint64 totalBefore = completed().total();
    outcome = c.outcome;
    answer = rec.copyWith({.dueDate = DateTime::utc(2026, 3, 9)}).toJson();
    EXPECT_EQ(throws(mutations().undoRecurringCompletion(QStringLiteral("r"))), c.throws);
    EXPECT_EQ(writeLines(), QStringList{"POST /tasks/r/un-advance"});
    EXPECT_EQ(test::taskIds(completed().items()).join(','), QString::fromLatin1(c.completed));
    // The number of entries taken from the completed list: the latest instance and the task's own
    // copy make 2, the copy alone makes 1, and after a refusal both are back, so 0.
    const qint64 taken = c.throws ? 0 : (c.withInstances ? 2 : 1);
    EXPECT_EQ(completed().total(), totalBefore - taken);
    // Only an answer moves the due date back to 9 March. A queued undo removes the entries from
    // the completed list at once but leaves the active task at 10 March.
    EXPECT_EQ(activeTask(QStringLiteral("r"))->dueDate(),
              c.advancedBack ? DateTime::utc(2026, 3, 9) : DateTime::utc(2026, 3, 10));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoRecurringOutcomes,
    ::testing::Values(UndoRecurringCase{"Undone", true, Outcome::success, "unrelated,early", true, false},
                      // No instance loaded: the task's own completed copy still goes and the request is sent.
                      UndoRecurringCase{"WithoutAnInstance", false, Outcome::success, "unrelated", true, false},
                      UndoRecurringCase{"Queued", true, Outcome::queued, "unrelated,early", false, false},
                      // Put back on top in the order taken: the latest instance, then the task's own copy on top of it.
                      UndoRecurringCase{"Refused", true, Outcome::failure, "r,late,unrelated,early", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ImmediateDeleteCase {
    Outcome outcome;
    const char* active;
    const char* subtaskParent; // of the subtask afterwards, "" when detached
    int reloads;               // silent reloads of the active list started
    bool replanned;
    bool throws;
};

class ImmediateDeleteOutcomes : public MutationsTest, public ::testing::WithParamInterface<ImmediateDeleteCase> {};

TEST_P(ImmediateDeleteOutcomes, DetachTheSubtasksAndSettleTheDelete) {
    const ImmediateDeleteCase& c = GetParam();
    load({makeTask(QStringLiteral("p")), makeTask(QStringLiteral("s")).copyWith({.parentId = QStringLiteral("p")})});
    // Loading has already read the active list, so reloads are counted from here.
    const int readsBefore = activeReads;
    outcome = c.outcome;
    EXPECT_EQ(throws(mutations().deleteTask(QStringLiteral("p"))), c.throws);
    // The reload runs in the background after deleteTask() has finished, so it needs the event
    // loop to complete.
    QCoreApplication::processEvents();
    EXPECT_EQ(writeLines(), QStringList{"DELETE /tasks/p"});
    // The reminders are cancelled whatever the outcome. Only the refused delete plans them again,
    // because then the task is still there.
    EXPECT_EQ(planner->cancelled, QStringList{"p"});
    if (c.outcome != Outcome::success) { // a reload answers with the list as the server still has it
        EXPECT_EQ(activeIds().join(','), QString::fromLatin1(c.active));
    }
    EXPECT_EQ(activeTask(QStringLiteral("s"))->parentId().value_or(QString()), QString::fromLatin1(c.subtaskParent));
    EXPECT_EQ(activeReads - readsBefore, c.reloads);
    EXPECT_EQ(planner->scheduled, c.replanned ? QStringList{"p"} : QStringList{});
}

// On success the subtask's parent is "p" again because the one reload answers with the list as it
// was loaded; that is also why the ids are not compared for this row. Queued has no reload and
// shows the detached subtask. On failure the parent task is appended again, giving "s,p", and the
// link is restored.
INSTANTIATE_TEST_SUITE_P(Outcomes, ImmediateDeleteOutcomes,
                         ::testing::Values(ImmediateDeleteCase{Outcome::success, "s", "p", 1, false, false},
                                           ImmediateDeleteCase{Outcome::queued, "s", "", 0, false, false},
                                           ImmediateDeleteCase{Outcome::failure, "s,p", "p", 0, true, true}));

TEST_F(MutationsTest, DeletingACompletedTaskLowersTheTotalAndAFailurePutsItBackOnTop) {
    load({});
    completed().prepend(makeTask(QStringLiteral("old")).copyWith({.completedAt = DateTime::utc(2026, 3, 1)}));
    completed().prepend(makeTask(QStringLiteral("d")).copyWith({.completedAt = DateTime::utc(2026, 3, 8)}));
    // Each prepend goes on top, so the list reads new, d, old with a total of 3.
    completed().prepend(makeTask(QStringLiteral("new")).copyWith({.completedAt = DateTime::utc(2026, 3, 9)}));
    runSync(mutations().deleteTask(QStringLiteral("d")));
    EXPECT_EQ(test::taskIds(completed().items()).join(','), QStringLiteral("new,old"));
    EXPECT_EQ(completed().total(), 2);
    outcome = Outcome::failure;
    // "new" is taken from the top and put back there, and the total of 2 that the refused delete
    // had lowered is raised again.
    EXPECT_TRUE(throws(mutations().deleteTask(QStringLiteral("new"))));
    EXPECT_EQ(test::taskIds(completed().items()).join(','), QStringLiteral("new,old"));
    EXPECT_EQ(completed().total(), 2);
}

// ---- restore a version -------------------------------------------------------------------------------

// The restored task goes to the list its completion time says; a list that does not hold it stays as it is.
struct RestoreVersionCase {
    const char* name;
    const char* taskId;
    bool answerCompleted; // the server's task has a completion time
    Outcome outcome;
    const char* activeTitles;
    const char* completedTitles;
};

class RestoreVersionOutcomes : public MutationsTest, public ::testing::WithParamInterface<RestoreVersionCase> {};

// The id picks the task to restore, and the completion time in the answer picks the list to
// update. With id a and an answer that is completed, the completed list is the target but holds
// only d, so neither list changes.
TEST_P(RestoreVersionOutcomes, ReplaceTheTaskInItsOwnList) {
    const RestoreVersionCase& c = GetParam();
    load({makeTask(QStringLiteral("a")).copyWith({.title = QStringLiteral("Active now")})});
    completed().prepend(makeTask(QStringLiteral("d"))
                            .copyWith({.title = QStringLiteral("Done now"), .completedAt = DateTime::utc(2026, 3, 8)}));
    answer = taskJson(QString::fromLatin1(c.taskId));
    answer["title"] = "Restored";
    // Left out otherwise, which makes the answer an open task.
    if (c.answerCompleted)
        answer["completed_at"] = "2026-03-08T00:00:00.000Z";
    outcome = c.outcome;
    EXPECT_EQ(throws(mutations().restoreVersion(QString::fromLatin1(c.taskId), QStringLiteral("v1"))),
              c.outcome != Outcome::success);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].method + QLatin1Char(' ') + writes[0].pathPart(),
              QStringLiteral("POST /tasks/%1/versions/v1/restore").arg(QString::fromLatin1(c.taskId)));
    // The version is named in the path alone; the request has no body.
    EXPECT_FALSE(writes[0].data.has_value());
    const auto titles = [](const QList<Task>& tasks) {
        QStringList out;
        for (const Task& t : tasks)
            out << t.title();
        return out.join(',');
    };
    EXPECT_EQ(titles(activeList()), QString::fromLatin1(c.activeTitles));
    EXPECT_EQ(titles(completed().items()), QString::fromLatin1(c.completedTitles));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, RestoreVersionOutcomes,
    ::testing::Values(RestoreVersionCase{"ActiveTask", "a", false, Outcome::success, "Restored", "Done now"},
                      RestoreVersionCase{"CompletedTask", "d", true, Outcome::success, "Active now", "Restored"},
                      // An answer with a completion time for a task shown as open: the completed list does not hold it.
                      RestoreVersionCase{"ActiveTaskAnsweredCompleted", "a", true, Outcome::success, "Active now",
                                         "Done now"},
                      RestoreVersionCase{"Refused", "a", false, Outcome::failure, "Active now", "Done now"}),
    [](const auto& info) { return std::string(info.param.name); });

// A project's progress counts and a parent's subtask counts are read again after each write that changes them.
struct ProgressCase {
    const char* name;
    // A function instead of a value, so that one test body can run writes with different arguments
    // and answers.
    std::function<QCoro::Task<>(TaskMutations&)> write;
};

class ProgressRefresh : public MutationsTest, public ::testing::WithParamInterface<ProgressCase> {};

// Gives a write that returns a task the same type as one that returns nothing. The inner task is
// taken by value, so this coroutine's frame owns it while it waits, and an exception from it
// passes on to the caller.
QCoro::Task<> discardAnswer(QCoro::Task<std::optional<Task>> write) {
    co_await write;
}

// The same for any answer type, which the note writes and restoreVersion() need.
template <class T> QCoro::Task<> discardNoteAnswer(QCoro::Task<T> write) {
    co_await write;
}

TEST_P(ProgressRefresh, RereadsTheProjectAndParentCounts) {
    const Task sub =
        makeTask(QStringLiteral("t")).copyWith({.projectId = QStringLiteral("p"), .parentId = QStringLiteral("par")});
    load({sub});
    // A finished task in the same project and under the same parent, for the case that reopens
    // one.
    completed().prepend(makeTask(QStringLiteral("d"))
                            .copyWith({.projectId = QStringLiteral("p"),
                                       .completedAt = DateTime::utc(2026, 3, 8),
                                       .parentId = QStringLiteral("par")}));
    // The subscriptions keep both count providers in use during the write, as a visible view
    // would.
    auto project = container.listen(projectProgressCountsProvider(QStringLiteral("p")), [](const auto&) {});
    auto parent = container.listen(parentTaskCountsProvider(QStringLiteral("par")), [](const auto&) {});
    EXPECT_EQ(runSync(container.future(projectProgressCountsProvider(QStringLiteral("p")))), (TaskCounts{0, 0}));
    EXPECT_EQ(runSync(container.future(parentTaskCountsProvider(QStringLiteral("par")))), (TaskCounts{0, 0}));
    // The server answers the write with a task of the same project and parent.
    answer = sub.toJson();
    // The answer has to suit each write: some read the task from the top level, completing reads
    // it from the "task" member. This JSON offers both, with the same project and parent.
    answer["task"] = sub.copyWith({.completedAt = DateTime::utc(2026, 3, 9)}).toJson();
    // Changed only after both counts were read as 0 of 0. The expected 1 of 2 can therefore come
    // from nothing but a new request after the write.
    counts = Json{{"completed", 1}, {"total", 2}};
    runSync(GetParam().write(mutations()));
    EXPECT_EQ(runSync(container.future(projectProgressCountsProvider(QStringLiteral("p")))), (TaskCounts{1, 2}));
    EXPECT_EQ(runSync(container.future(parentTaskCountsProvider(QStringLiteral("par")))), (TaskCounts{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ProgressRefresh,
    ::testing::Values(ProgressCase{"Complete", [](TaskMutations& m) { return m.completeTask(QStringLiteral("t")); }},
                      ProgressCase{"Uncomplete",
                                   [](TaskMutations& m) { return m.uncompleteTask(QStringLiteral("d")); }},
                      ProgressCase{"Create",
                                   [](TaskMutations& m) {
                                       return discardAnswer(
                                           m.createTask(CreateTaskRequest({.title = QStringLiteral("n"),
                                                                           .projectId = QStringLiteral("p"),
                                                                           .parentId = QStringLiteral("par")})));
                                   }},
                      ProgressCase{"Delete", [](TaskMutations& m) { return m.deleteTask(QStringLiteral("t")); }},
                      ProgressCase{"UndoRecurringCompletion",
                                   [](TaskMutations& m) { return m.undoRecurringCompletion(QStringLiteral("t")); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A task that changes project is counted again in the project it left and in the one it joined.
struct ProjectMoveCase {
    const char* name;
    std::function<QCoro::Task<>(TaskMutations&, TaskOrganizationNotifier&, const Task&)> move;
};

class ProjectMoveRecount : public MutationsTest, public ::testing::WithParamInterface<ProjectMoveCase> {};

TEST_P(ProjectMoveRecount, RereadsTheCountsOfBothProjects) {
    const Task task = makeTask(QStringLiteral("t")).copyWith({.projectId = QStringLiteral("p")});
    load({task});
    // An update answers this copy with the new project merged in, so it must start as the task
    // that was loaded.
    current = task.toJson();
    auto from = container.listen(projectProgressCountsProvider(QStringLiteral("p")), [](const auto&) {});
    auto to = container.listen(projectProgressCountsProvider(QStringLiteral("q")), [](const auto&) {});
    EXPECT_EQ(runSync(container.future(projectProgressCountsProvider(QStringLiteral("p")))), (TaskCounts{0, 0}));
    EXPECT_EQ(runSync(container.future(projectProgressCountsProvider(QStringLiteral("q")))), (TaskCounts{0, 0}));
    // One answer serves both projects, so the test shows that both are read again and not how the
    // task is shared out between them.
    counts = Json{{"completed", 0}, {"total", 1}};
    runSync(GetParam().move(mutations(), organization(), task));
    EXPECT_EQ(runSync(container.future(projectProgressCountsProvider(QStringLiteral("p")))), (TaskCounts{0, 1}));
    EXPECT_EQ(runSync(container.future(projectProgressCountsProvider(QStringLiteral("q")))), (TaskCounts{0, 1}));
}

// A coroutine of its own with the task by value, so the task lives in the frame for as long as the
// update runs. The mutations are a reference and have to outlive it.
QCoro::Task<> updateToProjectQ(TaskMutations& m, Task task) {
    co_await discardAnswer(m.updateTask(task.id(), UpdateTaskRequest({.projectId = QStringLiteral("q")})));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ProjectMoveRecount,
    ::testing::Values(ProjectMoveCase{"Update", [](TaskMutations& m, TaskOrganizationNotifier&,
                                                   const Task& t) { return updateToProjectQ(m, t); }},
                      ProjectMoveCase{"MoveToProject",
                                      [](TaskMutations&, TaskOrganizationNotifier& o, const Task& t) {
                                          return o.moveTasksToProject({t}, QStringLiteral("q"));
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- moves into sections -----------------------------------------------------------------------------

struct SectionMoveCase {
    const char* name;
    // Without a value the task leaves its section. The body then carries an explicit null, because
    // a missing member would leave the section on the server unchanged.
    std::optional<QString> target;
    Outcome outcome;
    const char* body;
    const char* section; // of the task once settled, "" for none
    bool throws;
};

class MoveToSectionOutcomes : public MutationsTest, public ::testing::WithParamInterface<SectionMoveCase> {};

// The body names the section and the expected version 4 and nothing else, so the project is not
// touched and is checked to be still "p". A queued move keeps the new section on screen, and a
// refused one goes back to "s1".
TEST_P(MoveToSectionOutcomes, SendTheSectionAndSettleTheTask) {
    const SectionMoveCase& c = GetParam();
    load({makeTask(QStringLiteral("t"))
              .copyWith({.projectId = QStringLiteral("p"), .sectionId = QStringLiteral("s1"), .version = 4})});
    current = activeList().first().toJson();
    outcome = c.outcome;
    EXPECT_EQ(throws(organization().moveTaskToSection(activeList().first(), c.target)), c.throws);
    EXPECT_EQ(writes.at(0).data->dump(), c.body);
    EXPECT_EQ(activeTask(QStringLiteral("t"))->sectionId().value_or(QString()), QString::fromLatin1(c.section));
    EXPECT_EQ(activeTask(QStringLiteral("t"))->projectId(), QStringLiteral("p"));
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveToSectionOutcomes,
                         ::testing::Values(SectionMoveCase{"IntoASection", QStringLiteral("s2"), Outcome::success,
                                                           R"({"section_id":"s2","expected_version":4})", "s2", false},
                                           SectionMoveCase{"OutOfItsSection", std::nullopt, Outcome::success,
                                                           R"({"section_id":null,"expected_version":4})", "", false},
                                           SectionMoveCase{"Queued", QStringLiteral("s2"), Outcome::queued,
                                                           R"({"section_id":"s2","expected_version":4})", "s2", false},
                                           SectionMoveCase{"Refused", QStringLiteral("s2"), Outcome::failure,
                                                           R"({"section_id":"s2","expected_version":4})", "s1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DropCase {
    const char* name;
    const char* into;
    qsizetype index;
    const char* sent; // the bodies of the writes, in order
};

class DropIntoSection : public MutationsTest, public ::testing::WithParamInterface<DropCase> {};

// Dropping c into s2 takes two writes, and their order matters: the move must come first, because
// the reorder that follows lists c among the tasks of s2. Inside its own section the move is
// skipped and one reorder is sent.
TEST_P(DropIntoSection, MovesWhenNeededThenPlacesTheTaskAtTheDropIndex) {
    const auto inSection = [](const char* id, const char* section, qint64 order) {
        return makeTask(QString::fromLatin1(id), order)
            .copyWith({.projectId = QStringLiteral("p"), .sectionId = QString::fromLatin1(section), .version = 2});
    };
    load({inSection("a", "s1", 0), inSection("b", "s1", 1), inSection("c", "s1", 2), inSection("x", "s2", 0),
          inSection("y", "s2", 1)});
    const Task dragged = *activeTask(QStringLiteral("c"));
    current = dragged.toJson();
    const QString into = QString::fromLatin1(GetParam().into);
    // The section as the user sees it at the time of the drop. For s1 it includes the dragged task
    // itself; for s2 it holds x and y.
    QList<Task> sectionTasks;
    for (const Task& t : activeList())
        if (t.sectionId() == into)
            sectionTasks << t;
    runSync(organization().dropTaskIntoSection(dragged, into, sectionTasks, GetParam().index));
    QStringList bodies;
    for (const HttpRequest& w : writes)
        bodies << QString::fromStdString(w.data->dump());
    EXPECT_EQ(bodies.join(' '), QString::fromLatin1(GetParam().sent));
    EXPECT_EQ(activeTask(QStringLiteral("c"))->sectionId(), into);
}

// In s2, index 1 puts c between x and y. Index 9 lies beyond the two tasks and counts as the end,
// which gives x, y, c. The two bodies are joined by a space in the order sent.
INSTANTIATE_TEST_SUITE_P(Cases, DropIntoSection,
                         ::testing::Values(
                             // Within its own section only the order changes.
                             DropCase{"WithinItsSection", "s1", 0, R"({"task_ids":["c","a","b"]})"},
                             DropCase{"IntoAnotherSection", "s2", 1,
                                      R"({"section_id":"s2","expected_version":2} {"task_ids":["x","c","y"]})"},
                             DropCase{"PastTheEndOfAnotherSection", "s2", 9,
                                      R"({"section_id":"s2","expected_version":2} {"task_ids":["x","y","c"]})"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a container destroyed while a write waits on the server -----------------------------------------

// Both writes must end cancelled, whatever each of them answers.
template <typename First, typename Second>
QCoro::Task<> bothCancelled(QCoro::Task<First> first, QCoro::Task<Second> second) {
    // Both tasks are already running when they come in here, since a QCoro task starts when it is
    // called. Awaiting them one after the other therefore only collects the results.
    int cancelled = 0;
    try {
        co_await first;
    } catch (const CancelledError&) {
        ++cancelled;
    }
    try {
        co_await second;
    } catch (const CancelledError&) {
        ++cancelled;
    }
    // Passes the cancellation on only if both writes ended that way. With one or none it returns
    // normally, and the test that expects CancelledError fails.
    if (cancelled == 2)
        throw CancelledError();
}

QCoro::Task<> reorderFirstToLast(ProviderContainer& c) {
    // The target index equals the length of the list, one past the last task, which moves the
    // first one to the end.
    const QList<Task> visible = c.read(tasksProvider.notifier()).currentList();
    return c.read(taskOrganizationProvider.notifier()).reorderTaskInList(visible.first(), visible.size(), visible);
}

// Starts one flow in `c`; every write's answer is held until the container is gone.
struct TeardownCase {
    const char* name;
    std::function<QCoro::Task<>(ProviderContainer&)> start;
};

class TeardownMidWrite : public MutationsTest, public ::testing::WithParamInterface<TeardownCase> {};

// The containers share the fixture's transport, so the answer can still arrive after `own` is
// gone. The outcome stays success: even a good answer must end in CancelledError, because there is
// no longer a list to apply it to.
TEST_P(TeardownMidWrite, TheFlowResumesCancelledAndTouchesNothingOfTheContainer) {
    // On the heap, so that the test can destroy it in the middle of a flow.
    auto own = std::make_unique<ProviderContainer>(overrides());
    const Task rec =
        makeTask(QStringLiteral("r")).copyWith({.dueDate = DateTime::utc(2026, 3, 9), .isRecurring = true});
    // Between them the loaded entries serve the flows below: t as a plain open task, r as a
    // recurring one, u to give the reorder something to move past, and d, added next, as a
    // finished one.
    load({makeTask(QStringLiteral("t")), rec, makeTask(QStringLiteral("u"), 1)}, own.get());
    own->read(completedTasksProvider.notifier())
        .prepend(makeTask(QStringLiteral("d")).copyWith({.completedAt = DateTime::utc(2026, 3, 8)}));
    for (const char* id : {"n1", "n2"}) {
        // The task fixture is reused as the note's JSON and only the title is set to the id.
        Json note = taskJson(QString::fromLatin1(id));
        note["title"] = id;
        notes.push_back(note);
    }
    // The note flows work on loaded notes, so the list has to be there before the flow starts.
    runSync(own->future(notesProvider));
    current = taskJson(QStringLiteral("t"));
    hold = true;
    QCoro::Task<> flow = GetParam().start(*own);
    // Proves that the flow is suspended at the hold. With no write it would have ended early or
    // stuck elsewhere, and the destruction below would not happen in the middle of a write.
    ASSERT_EQ(writes.size(), 1) << "the flow is not waiting on the server";
    // Destroyed before the answer is released. The other way round, the flow could finish normally
    // while its container still exists.
    own.reset();
    held.resolve();
    EXPECT_THROW(runSync(std::move(flow)), CancelledError);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, TeardownMidWrite,
    ::testing::Values(
        TeardownCase{"Complete",
                     [](ProviderContainer& c) {
                         return c.read(taskMutationsProvider.notifier()).completeTask(QStringLiteral("t"));
                     }},
        TeardownCase{"Uncomplete",
                     [](ProviderContainer& c) {
                         return c.read(taskMutationsProvider.notifier()).uncompleteTask(QStringLiteral("d"));
                     }},
        // The Undo waits for the completion still on its way, not on the server.
        TeardownCase{"UncompleteWaitingForTheCompletion",
                     [](ProviderContainer& c) {
                         auto& m = c.read(taskMutationsProvider.notifier());
                         // Started in a statement of its own, so its request is out before the
                         // reopening begins. Inside one call the order of the two arguments would
                         // be up to the compiler. The reopening then waits for this completion,
                         // which keeps the number of writes at one.
                         auto completing = m.completeTask(QStringLiteral("t"));
                         return bothCancelled(std::move(completing), m.uncompleteTask(QStringLiteral("t")));
                     }},
        TeardownCase{"Create",
                     [](ProviderContainer& c) {
                         return discardAnswer(c.read(taskMutationsProvider.notifier())
                                                  .createTask(CreateTaskRequest({.title = QStringLiteral("n")})));
                     }},
        TeardownCase{"Update",
                     [](ProviderContainer& c) {
                         return discardAnswer(
                             c.read(taskMutationsProvider.notifier())
                                 .updateTask(QStringLiteral("t"), UpdateTaskRequest({.title = QStringLiteral("x")})));
                     }},
        // The second write waits for its turn behind the first, not on the server.
        TeardownCase{"UpdateWaitingItsTurn",
                     [](ProviderContainer& c) {
                         auto& m = c.read(taskMutationsProvider.notifier());
                         // Separate for the same reason: this edit must be the one holding the
                         // turn when the second edit of the same task arrives.
                         auto first =
                             m.updateTask(QStringLiteral("t"), UpdateTaskRequest({.title = QStringLiteral("x")}));
                         return bothCancelled(
                             std::move(first),
                             m.updateTask(QStringLiteral("t"), UpdateTaskRequest({.priority = TaskPriority::high})));
                     }},
        TeardownCase{"Delete",
                     [](ProviderContainer& c) {
                         return c.read(taskMutationsProvider.notifier()).deleteTask(QStringLiteral("t"));
                     }},
        TeardownCase{"SkipOccurrence",
                     [](ProviderContainer& c) {
                         // Uses the recurring task, since skipping a task that does not recur
                         // sends nothing and would fail the check for one write.
                         return discardAnswer(
                             c.read(taskMutationsProvider.notifier()).skipOccurrence(QStringLiteral("r")));
                     }},
        TeardownCase{"UndoRecurringCompletion",
                     [](ProviderContainer& c) {
                         return c.read(taskMutationsProvider.notifier()).undoRecurringCompletion(QStringLiteral("r"));
                     }},
        TeardownCase{"SetRecurrence",
                     [](ProviderContainer& c) {
                         return discardAnswer(
                             c.read(taskMutationsProvider.notifier())
                                 .setRecurrence(QStringLiteral("t"),
                                                SetRecurrenceRequest({.frequency = RecurrenceFrequency::daily})));
                     }},
        TeardownCase{"Reorder", [](ProviderContainer& c) { return reorderFirstToLast(c); }},
        TeardownCase{
            "RestoreVersion",
            [](ProviderContainer& c) {
                // d is in the completed list, so this flow has a finished entry to replace when
                // its answer arrives.
                return discardNoteAnswer(
                    c.read(taskMutationsProvider.notifier()).restoreVersion(QStringLiteral("d"), QStringLiteral("v1")));
            }},
        TeardownCase{"MoveToSection",
                     [](ProviderContainer& c) {
                         const Task t = c.read(tasksProvider.notifier()).currentList().first();
                         return discardAnswer(
                             c.read(taskOrganizationProvider.notifier()).moveTaskToSection(t, QStringLiteral("s")));
                     }},
        TeardownCase{
            "DropIntoAnotherSection",
            [](ProviderContainer& c) {
                const Task t = c.read(tasksProvider.notifier()).currentList().first();
                // The task is not in section "s", so the first request is the move and the flow is
                // held there, before its reorder.
                return c.read(taskOrganizationProvider.notifier()).dropTaskIntoSection(t, QStringLiteral("s"), {}, 0);
            }},
        // The bulk actions wait for every write they started; one task keeps the case to one held answer.
        TeardownCase{"BulkComplete",
                     [](ProviderContainer& c) {
                         return c.read(taskBulkActionsProvider.notifier())
                             .completeSelectedTasks(QStringLiteral("today"), {QStringLiteral("t")}, false);
                     }},
        TeardownCase{"BulkSetDueDate",
                     [](ProviderContainer& c) {
                         return c.read(taskBulkActionsProvider.notifier())
                             .setDueDate({QStringLiteral("t")}, Date::fromYmd(2026, 4, 2));
                     }},
        TeardownCase{"BulkMoveToArea",
                     [](ProviderContainer& c) {
                         return c.read(taskBulkActionsProvider.notifier())
                             .moveSelectedTasks(QStringLiteral("today"), {QStringLiteral("t")},
                                                LocationChoice::area(QStringLiteral("a")), false);
                     }},
        TeardownCase{"SetTaskTags",
                     [](ProviderContainer& c) {
                         auto& tags = c.read(tagMutationsProvider.notifier());
                         tags.noteNewTask(QStringLiteral("t")); // its tags are known, so the write is the first request
                         return tags.setTaskTags(QStringLiteral("t"), {QStringLiteral("a")});
                     }},
        // The note writes, on notes n1 and n2 of the loaded list.
        TeardownCase{"NoteCreate",
                     [](ProviderContainer& c) {
                         return discardNoteAnswer(c.read(noteMutationsProvider.notifier())
                                                      .createNote(CreateNoteRequest({.title = QStringLiteral("n")})));
                     }},
        TeardownCase{"NoteUpdate",
                     [](ProviderContainer& c) {
                         return discardNoteAnswer(
                             c.read(noteMutationsProvider.notifier())
                                 .updateNote(QStringLiteral("n1"), UpdateNoteRequest({.title = QStringLiteral("x")})));
                     }},
        TeardownCase{"NoteUpdateUnlisted",
                     [](ProviderContainer& c) {
                         // No loaded note has this id, so the update runs without a copy in the
                         // list to change first.
                         return discardNoteAnswer(c.read(noteMutationsProvider.notifier())
                                                      .updateNote(QStringLiteral("elsewhere"),
                                                                  UpdateNoteRequest({.title = QStringLiteral("x")})));
                     }},
        TeardownCase{"NoteMoveToInbox",
                     [](ProviderContainer& c) {
                         // Copied out of the list before the write. The dereference relies on n1
                         // having been loaded by the test body.
                         const Note n = *c.read(notesProvider.notifier()).noteById(QStringLiteral("n1"));
                         return c.read(noteMutationsProvider.notifier()).moveToProject(n, std::nullopt);
                     }},
        TeardownCase{"NoteTogglePin",
                     [](ProviderContainer& c) {
                         return c.read(noteMutationsProvider.notifier()).togglePin(QStringLiteral("n1"));
                     }},
        TeardownCase{"NoteArchive",
                     [](ProviderContainer& c) {
                         return c.read(noteMutationsProvider.notifier()).archiveNote(QStringLiteral("n1"));
                     }},
        TeardownCase{"NoteDelete",
                     [](ProviderContainer& c) {
                         return c.read(noteMutationsProvider.notifier()).deleteNote(QStringLiteral("n1"));
                     }},
        TeardownCase{"NoteDeleteAfterItsUndoWindow",
                     [](ProviderContainer& c) {
                         auto& notes = c.read(noteMutationsProvider.notifier());
                         // Only opens the undo window and sends nothing yet. The next call sends
                         // the waiting delete without the timers being advanced, so it has to come
                         // second.
                         notes.deleteNoteWithUndo(QStringLiteral("n1"));
                         return notes.sendWaitingDeletesNow();
                     }},
        TeardownCase{"NoteRestoreVersion",
                     [](ProviderContainer& c) {
                         return discardNoteAnswer(c.read(noteMutationsProvider.notifier())
                                                      .restoreVersion(QStringLiteral("n1"), QStringLiteral("v1")));
                     }},
        TeardownCase{"NoteReorder",
                     [](ProviderContainer& c) {
                         const QList<Note> shown = c.read(notesProvider.notifier()).currentList();
                         // Moves the first of the two notes to index 1.
                         return noteReorder(c.read(noteMutationsProvider.notifier()), shown.first(), 1, shown);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DuplicateRequest, IsANewTopLevelTaskWithoutRecurrence) {
    // Has a parent and a recurrence, the members that the copy must drop. With neither set, the
    // checks below would pass for a plain copy of the members.
    const Task sub = makeTask(QStringLiteral("s"))
                         .copyWith({.isRecurring = true,
                                    .recurrenceFrequency = RecurrenceFrequency::daily,
                                    .parentId = QStringLiteral("p")});
    const CreateTaskRequest copy = duplicateTaskRequest(sub);
    EXPECT_EQ(copy.title(), QStringLiteral("Task s (copy)"));
    EXPECT_FALSE(copy.parentId());
    EXPECT_FALSE(copy.recurrence());
    // No id is carried over, because the id of the source would make the copy stand for the same
    // task.
    EXPECT_FALSE(copy.id());
    // The second argument decides about the suffix: false keeps the title as it is.
    EXPECT_EQ(duplicateTaskRequest(sub, false).title(), QStringLiteral("Task s"));
}

} // namespace
} // namespace korvella
