// The multi-select bar's task actions against a live stand-in server.
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/network_transport.h"
#include "core/storage/entity_cache.h"
#include "core/time/zone_provider.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_bulk_actions.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/utils/list_selection.h"
#include "support/korvella_server_fixture.h"
#include "support/machine_zone.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Drives the bulk actions through a provider container whose repository talks to a running server.
// Tests create tasks through the client, run an action to completion with `runSync`, then look at
// both sides: the server's copy by a direct request, and the client's lists and selections through
// the container. Completing, moving and deleting end the selection, while setting a priority or a
// failed write leaves it in place. Deletes wait on manual timers, so their undo window passes only
// when a test advances it.
class BulkActions : public ::testing::Test {
protected:
    // The server and the account come first because the client's options need the base URL and the
    // access token. The repository is then built on that client and handed to the container as an
    // override, so the providers under test use it.
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        cache.setUser(QStringLiteral("u1"));
        ClientOptions options{server.baseUrl().toString()};
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + account.accessToken);
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        auto client = std::make_shared<ApiClient>(options, transport);
        auto repository = std::make_shared<TaskRepository>(
            client, &cache, test::connectivityIn(ConnectivityStatus::online), &test::machineZone());
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            taskRepositoryProvider.overrideWithValue(repository), taskTimersProvider.overrideWithValue(&timers),
            timezoneServiceProvider.overrideWithValue(const_cast<TimezoneService*>(&test::machineZone()))});
        // Both lists are loaded while the account has no tasks that a test made, so tasks found in
        // them later got there through the actions that follow.
        runSync(container->future(tasksProvider));
        runSync(container->future(completedTasksProvider));
    }

    TaskMutations& mutations() { return container->read(taskMutationsProvider.notifier()); }
    TaskBulkActions& bulk() { return container->read(taskBulkActionsProvider.notifier()); }
    ListSelectionsNotifier& selections() { return container->read(listSelectionsProvider.notifier()); }
    // Creates through the client's own mutation rather than a bare request, so the task reaches
    // the client's list as well as the server. Without arguments for the date it has no due date
    // and no time flag.
    Task create(const QString& title, std::optional<DateTime> due = std::nullopt, bool timed = false) {
        return *runSync(
            mutations().createTask(CreateTaskRequest({.title = title, .dueDate = due, .hasDueTime = timed})));
    }
    // Elements of a braced list are evaluated from left to right, so the ids come back in the
    // order one, two, three.
    QStringList createThree() { return {create("one").id(), create("two").id(), create("three").id()}; }
    // Starts the selection with the first id and toggles the others in. The list must not be
    // empty, and its ids must differ, since an id given twice would be toggled twice.
    void select(const QString& key, const QStringList& ids) {
        selections().startSelection(key, "task", ids.first());
        for (qsizetype i = 1; i < ids.size(); ++i)
            selections().toggleSelection(key, ids[i]);
    }
    // Asks the server directly, past the client's cache and lists, so it shows what was really
    // written. A task that is gone fails the expectation; use `statusOf` where a 404 is a valid
    // outcome.
    Json stored(const QString& id) {
        const auto reply = server.request("GET", "/tasks/" + id, {}, account.accessToken);
        EXPECT_EQ(reply.status, 200) << id.toStdString();
        return Json::parse(reply.body.toStdString());
    }
    int statusOf(const QString& id) { return server.request("GET", "/tasks/" + id, {}, account.accessToken).status; }
    // Arms a single 500 answer for the given method on paths that start with `path`. Since the
    // method must match, the GET requests of `stored` don't use up a fault armed for PUT or POST.
    void failNext(const QString& path, const char* method) {
        ASSERT_TRUE(server.injectFault(R"({"path_prefix":")" + path.toUtf8() + R"(","method":")" + method +
                                       R"(","action":"status","count":1,"status":500})"));
    }
    // Looks in the client's list of active tasks, not on the server, so it also sees changes that
    // are not sent yet.
    bool activeHas(const QString& id) {
        for (const Task& t : container->read(tasksProvider.notifier()).currentList())
            if (t.id() == id)
                return true;
        return false;
    }

    // Members are destroyed in reverse order: the container goes first, while the timers and the
    // cache that it reaches through plain pointers still exist, and the server goes last. Keep
    // `container` below them.
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    QTemporaryDir dir;
    EntityCache cache{dir.path() + QStringLiteral("/entity_cache")};
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    ManualTimers timers;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(BulkActions, CompleteThenUncompleteEndEachSelection) {
    const QStringList ids = createThree();
    select("today", ids);
    // The last argument tells which way to go: false completes the tasks, true takes the
    // completion back.
    runSync(bulk().completeSelectedTasks("today", ids, false));
    for (const QString& id : ids)
        EXPECT_FALSE(stored(id)["completed_at"].is_null());
    EXPECT_FALSE(container->read(isSelectingProvider("today")));

    // Selections are kept per list key, so this one under "completed" is separate from the one
    // that just ended under "today".
    select("completed", ids);
    runSync(bulk().completeSelectedTasks("completed", ids, true));
    for (const QString& id : ids) {
        EXPECT_TRUE(stored(id)["completed_at"].is_null());
        EXPECT_TRUE(activeHas(id));
    }
    EXPECT_FALSE(container->read(isSelectingProvider("completed")));
}

TEST_F(BulkActions, SetPriorityKeepsTheSelection) {
    const QStringList ids = createThree();
    select("inbox", ids);
    runSync(bulk().setPriority(ids, TaskPriority::high));
    for (const QString& id : ids)
        EXPECT_EQ(stored(id)["priority"], "high");
    // Compares the whole list, so the order in which the ids were selected has to survive too.
    EXPECT_EQ(container->read(selectedIdsProvider("inbox")), ids);
}

TEST_F(BulkActions, AFailingWriteStopsTheActionAndKeepsTheSelection) {
    const QStringList ids = createThree();
    select("inbox", ids);
    // Only the middle task's write fails, which shows that neither the one before it nor the one
    // after it depends on its success.
    failNext("/tasks/" + ids[1], "PUT");
    EXPECT_THROW(runSync(bulk().setPriority(ids, TaskPriority::low)), ApiError);
    EXPECT_EQ(stored(ids[0])["priority"], "low"); // the writes ran together; the others landed
    // "none" is the priority the task was created with, so the failed write left no trace.
    EXPECT_EQ(stored(ids[1])["priority"], "none");
    EXPECT_EQ(stored(ids[2])["priority"], "low");
    // The selection stays whole, with the two tasks whose writes succeeded still in it.
    EXPECT_EQ(container->read(selectedIdsProvider("inbox")), ids);

    // Completing is sent as a POST, while the priority was a PUT. The earlier fault was good for
    // one request and is used up, so this one has to be armed anew.
    failNext("/tasks/" + ids[2], "POST");
    EXPECT_THROW(runSync(bulk().completeSelectedTasks("inbox", ids, false)), ApiError);
    EXPECT_TRUE(stored(ids[2])["completed_at"].is_null());
    EXPECT_TRUE(activeHas(ids[2])); // its own write put it back
    EXPECT_TRUE(container->read(isSelectingProvider("inbox")));
}

// A new due date keeps each task's kind: all-day stays all-day on the picked day in every zone, a timed task
// keeps its time of day in the user's zone across a change of offset.
TEST_F(BulkActions, SetDueDateKeepsTheTimeFlagAndTheTimeOfDay) {
    // `due` and `wantDue` are UTC instants, and no `due` means a task without a date. An all-day
    // date is written as midnight UTC of its day, whatever the zone.
    struct Case {
        const char* zone;
        std::optional<DateTime> due;
        bool timed;
        const char* wantDue;
        bool wantTimed;
    };
    // Each row moves its task to 2 April 2026. In the last one 15:30 UTC on 9 March is 00:30 on 10
    // March in Tokyo (UTC+9); 00:30 there on 2 April is 15:30 UTC on 1 April, so the stored UTC
    // day is one before the picked day. Keeping the UTC time on the picked UTC day would land on 3
    // April in Tokyo.
    const Case cases[] = {
        {"Asia/Tokyo", std::nullopt, false, "2026-04-02T00:00:00.000Z", false},
        {"Asia/Tokyo", DateTime::utc(2026, 3, 10), false, "2026-04-02T00:00:00.000Z", false},
        {"Asia/Tokyo", DateTime::utc(2026, 3, 10, 5, 30), true, "2026-04-02T05:30:00.000Z", true}, // 14:30 there
        {"America/New_York", DateTime::utc(2026, 3, 10), false, "2026-04-02T00:00:00.000Z", false},
        // 09:00 in winter (UTC-5) is 09:00 in April too (UTC-4).
        {"America/New_York", DateTime::utc(2026, 1, 5, 14, 0), true, "2026-04-02T13:00:00.000Z", true},
        // Late evening east of UTC is the day before in UTC; the time of day is read in the user's zone.
        {"Asia/Tokyo", DateTime::utc(2026, 3, 9, 15, 30), true, "2026-04-01T15:30:00.000Z", true}, // 00:30 there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + (c.timed ? " timed" : " all-day"));
        // The zone lasts for one pass of the loop and must be set before the task is created and
        // moved, as the time of day is read in it.
        ScopedLocalZone zone{QByteArray(c.zone)};
        const Task task = create("due", c.due, c.timed);
        // The picked value is a plain calendar day with no time or zone; the time of day can come
        // only from the task's old due date.
        runSync(bulk().setDueDate({task.id()}, Date::fromYmd(2026, 4, 2)));
        const Json answer = stored(task.id());
        EXPECT_EQ(answer["due_date"], c.wantDue);
        EXPECT_EQ(answer["has_due_time"], c.wantTimed);
        // The list shows the server's copy, on the picked day.
        for (const Task& t : container->read(tasksProvider.notifier()).currentList())
            if (t.id() == task.id()) {
                // Tasks of earlier rows are still in the list, which is why the task is looked up
                // by its id and not by position.
                EXPECT_EQ(t.dueDate()->toIso8601(), QString::fromLatin1(c.wantDue));
                EXPECT_EQ(t.hasDueTime(), c.wantTimed);
            }
    }
}

TEST_F(BulkActions, DeleteWithUndoBringsBackTheSameTasks) {
    const QStringList ids = createThree();
    select("inbox", ids);
    runSync(bulk().deleteSelectedTasks("inbox", ids));
    EXPECT_FALSE(container->read(isSelectingProvider("inbox")));
    for (const QString& id : ids)
        EXPECT_FALSE(activeHas(id));
    // The manual timers have not moved, so the window is still open. The result is the number of
    // tasks brought back.
    EXPECT_EQ(bulk().restoreDeletedTasks(ids), 3);
    for (const QString& id : ids) {
        EXPECT_TRUE(activeHas(id)); // the very same ids, never re-created
        EXPECT_EQ(statusOf(id), 200);
    }
    // The count rules out a restored task being listed twice.
    EXPECT_EQ(container->read(tasksProvider.notifier()).currentList().size(), 3);

    // Without Undo the deletes reach the server once the window has passed.
    runSync(bulk().deleteSelectedTasks("inbox", ids));
    // Passes the undo window at once, without real waiting.
    timers.advance(TaskMutations::kUndoDeleteWindow);
    // Advancing the timers only sets the deletes going; their network traffic needs the event
    // loop. The loop polls the last id until it stops answering 200, for at most 300 rounds, so a
    // delete that never arrives fails the checks below instead of hanging the test.
    for (int i = 0; i < 300 && statusOf(ids.last()) == 200; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (const QString& id : ids)
        EXPECT_EQ(statusOf(id), 404);
    // Once the window has passed there is nothing left to undo, so the same call brings back none.
    EXPECT_EQ(bulk().restoreDeletedTasks(ids), 0);
}

TEST_F(BulkActions, UndoOfADeletedCompletedTaskBringsItBackCompleted) {
    const Task task = create("done already");
    // Completing first puts the task in the completed list, so the delete and the undo below have
    // to work on that list and not on the active one.
    runSync(mutations().completeTask(task.id()));
    select("completed", {task.id()});
    runSync(bulk().deleteSelectedTasks("completed", {task.id()}));
    // The task leaves the list at once, while its delete is still waiting for the timers.
    EXPECT_TRUE(container->read(completedTasksProvider.notifier()).items().isEmpty());
    EXPECT_EQ(bulk().restoreDeletedTasks({task.id()}), 1);
    const auto& done = container->read(completedTasksProvider.notifier()).items();
    // Exactly one entry: the undo neither loses the task nor adds a second copy.
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.first().id(), task.id());
}

TEST_F(BulkActions, CompletedTasksMoveByAnUpdateOfTheirPlace) {
    // The project is made by a bare request with an id chosen here, so the same id can be passed
    // to the move and compared with the server's answer.
    const auto project = server.request(
        "POST", "/projects", R"({"id":"5b0c8f7e-2d7c-4a51-9d7e-1c2b3a4d5e61","name":"P"})", account.accessToken);
    ASSERT_EQ(project.status, 201) << project.body.toStdString();
    const QString projectId = "5b0c8f7e-2d7c-4a51-9d7e-1c2b3a4d5e61";
    const QStringList ids = createThree();
    for (const QString& id : ids)
        runSync(mutations().completeTask(id));
    select("completed", ids);
    runSync(bulk().moveCompletedTasks("completed", ids, std::nullopt, projectId));
    for (const QString& id : ids) {
        EXPECT_EQ(stored(id)["project_id"], projectId.toStdString());
        EXPECT_FALSE(stored(id)["completed_at"].is_null()); // still completed
    }
    // The move back below is given the same ids after this selection has ended: the action works
    // on the ids passed to it, not on what is currently selected. With both places empty, the
    // project is cleared.
    EXPECT_FALSE(container->read(isSelectingProvider("completed")));
    // Back to the Inbox.
    runSync(bulk().moveCompletedTasks("completed", ids, std::nullopt, std::nullopt));
    for (const QString& id : ids)
        EXPECT_TRUE(stored(id)["project_id"].is_null());
}

TEST_F(BulkActions, ActiveTasksMoveIntoAProjectAnAreaAndBackToTheInbox) {
    const QString project = "5b0c8f7e-2d7c-4a51-9d7e-1c2b3a4d5e62";
    const QString area = "5b0c8f7e-2d7c-4a51-9d7e-1c2b3a4d5e63";
    ASSERT_EQ(
        server.request("POST", "/projects", R"({"id":")" + project.toUtf8() + R"(","name":"P"})", account.accessToken)
            .status,
        201);
    ASSERT_EQ(
        server.request("POST", "/areas", R"({"id":")" + area.toUtf8() + R"(","name":"A"})", account.accessToken).status,
        201);
    // Unlike the project and the area, the section is sent without an id, so its id has to be read
    // from the answer.
    const auto section = server.request(
        "POST", "/sections", R"({"name":"S","project_id":")" + project.toUtf8() + R"("})", account.accessToken);
    ASSERT_EQ(section.status, 201) << section.body.toStdString();
    const QString sectionId = QString::fromStdString(Json::parse(section.body.toStdString())["id"]);
    const QStringList ids = createThree();

    select("inbox", ids);
    runSync(bulk().moveSelectedTasks("inbox", ids, LocationChoice::project(project), false));
    for (const QString& id : ids)
        EXPECT_EQ(stored(id)["project_id"], project.toStdString());
    EXPECT_FALSE(container->read(isSelectingProvider("inbox")));

    // A task in a section of the project leaves the section with the project.
    runSync(mutations().updateTask(ids[0], UpdateTaskRequest({.sectionId = sectionId})));
    // Makes sure the first task really is in the section; otherwise the later check that
    // `section_id` is null would prove nothing.
    EXPECT_EQ(stored(ids[0])["section_id"], sectionId.toStdString());
    select("project", ids);
    runSync(bulk().moveSelectedTasks("project", ids, LocationChoice::area(area), false));
    // A task has one place at a time here: setting the area must also clear the project, and for
    // the first task the section that belonged to it.
    for (const QString& id : ids) {
        const Json t = stored(id);
        EXPECT_EQ(t["area_id"], area.toStdString());
        EXPECT_TRUE(t["project_id"].is_null());
        EXPECT_TRUE(t["section_id"].is_null());
    }

    select("area", ids);
    runSync(bulk().moveSelectedTasks("area", ids, LocationChoice::inbox(), false));
    // The Inbox has no id of its own: a task is there when both its area and its project are null.
    for (const QString& id : ids) {
        const Json t = stored(id);
        EXPECT_TRUE(t["area_id"].is_null());
        EXPECT_TRUE(t["project_id"].is_null());
    }
    EXPECT_FALSE(container->read(isSelectingProvider("area")));
}

} // namespace
} // namespace korvella
