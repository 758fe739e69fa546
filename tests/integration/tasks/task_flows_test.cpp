// Task lists and writes against a live stand-in server.
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/network_transport.h"
#include "core/storage/entity_cache.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_organization.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_selection.h"
#include "features/tasks/task_view_options.h"
#include "features/tasks/tasks_notifier.h"
#include "support/korvella_server_fixture.h"
#include "support/machine_zone.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Runs the task notifiers and mutations over a real repository, API client and transport against a
// server started for each test. Setup registers an account, builds the repository with its token
// and loads the open and completed lists, so every test body starts from loaded state. Tests then
// act through the mutations and compare what the lists show with what the server stores. A further
// container over the same cache plays the part of a restarted app. Timers are driven by hand, so
// time windows pass only when a test advances them.
class TaskFlows : public ::testing::Test {
protected:
    // The order matters: the server must run before a user can be registered, the repository's
    // headers need that user's token, and the cache gets its user before the first list is read
    // through it.
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        cache.setUser(QStringLiteral("u1"));
        repository = repositoryWith(ConnectivityStatus::online);
        // The container gets this repository and the manual timers in place of its own, so its
        // requests go to the test server and its delays wait for `advance`.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            taskRepositoryProvider.overrideWithValue(repository), taskTimersProvider.overrideWithValue(&timers)});
        runSync(container->future(tasksProvider));
        runSync(container->future(completedTasksProvider));
    }

    // Repositories made here share the server, account, transport and cache, and differ only in
    // the connectivity they are told. That lets a test read the same cached data once as an online
    // client and once as an offline one.
    std::shared_ptr<TaskRepository> repositoryWith(ConnectivityStatus status) {
        ClientOptions options{server.baseUrl().toString()};
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + account.accessToken);
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        auto client = std::make_shared<ApiClient>(options, transport);
        return std::make_shared<TaskRepository>(client, &cache, test::connectivityIn(status), &test::machineZone());
    }

    TaskMutations& mutations() { return container->read(taskMutationsProvider.notifier()); }
    TasksNotifier& tasks() { return container->read(tasksProvider.notifier()); }
    // Returns a copy of the first match, so a value taken earlier does not follow later changes to
    // the list.
    std::optional<Task> shown(const QString& id) {
        for (const Task& t : tasks().currentList())
            if (t.id() == id)
                return t;
        return std::nullopt;
    }
    // Goes through the mutations and not straight to the server, so the new task is in the shown
    // list as well when this returns.
    Task create(const QString& title, std::optional<SetRecurrenceRequest> rule = std::nullopt,
                std::optional<DateTime> due = std::nullopt) {
        return *runSync(
            mutations().createTask(CreateTaskRequest({.title = title, .dueDate = due, .recurrence = rule})));
    }
    // Asks the server directly, past the repository and its cache: 200 while the task exists, 404
    // once it is gone.
    int statusOf(const QString& id) {
        return server.request("GET", QStringLiteral("/tasks/") + id, {}, account.accessToken).status;
    }
    // Fails one request whose method matches and whose path begins with /tasks. Call it after the
    // task is created: `failNext("POST", 503)` set earlier would be used up by the create and not
    // by the completion it is meant for.
    void failNext(const char* method, int status) {
        ASSERT_TRUE(server.injectFault(QByteArray(R"({"path_prefix":"/tasks","method":")") + method +
                                       R"(","action":"status","count":1,"status":)" + QByteArray::number(status) +
                                       "}"));
    }

    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    QTemporaryDir dir;
    // The cache lives inside `dir`, so `dir` has to be declared first: members are built in order
    // and destroyed in reverse.
    EntityCache cache{dir.path() + QStringLiteral("/entity_cache")};
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    std::shared_ptr<TaskRepository> repository;
    ManualTimers timers;
    // Declared last so that it is destroyed first, while the repository, timers and cache its
    // providers use still exist.
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(TaskFlows, ListsLoadFromTheCacheOfflineAndFromTheServerOnline) {
    create(QStringLiteral("one"));
    create(QStringLiteral("two"));
    // Offline: the cached copy, without asking the server.
    ProviderContainer offline{taskRepositoryProvider.overrideWithValue(repositoryWith(ConnectivityStatus::offline))};
    EXPECT_EQ(runSync(offline.future(tasksProvider)).size(), 2);
    // A list that came from the cache alone has no refresh time; the online half below relies on
    // this to tell the server's answer from the cached copy.
    EXPECT_FALSE(offline.read(tasksProvider.notifier()).lastRefreshedAt());
    // Another client adds a task; online the cached copy shows at once and the server's list replaces it.
    server.request("POST", QStringLiteral("/tasks"), R"({"id":"9b0c8f7e-2d7c-4a51-9d7e-1c2b3a4d5e6f","title":"three"})",
                   account.accessToken);
    ProviderContainer online{taskRepositoryProvider.overrideWithValue(repositoryWith(ConnectivityStatus::online))};
    test::PendingResult<void> answered;
    // Subscribed before the first read so that the server's answer can't slip by unseen. The
    // listener may run several times, with the cached list too, so it resolves only once a refresh
    // time is set and only if it has not done so already.
    auto sub = online.listen(tasksProvider, [&online, &answered](const auto&) {
        if (online.read(tasksProvider.notifier()).lastRefreshedAt() && !answered.isDone())
            answered.resolve();
    });
    // The first value is the cached pair, although the server already holds three tasks.
    EXPECT_EQ(runSync(online.future(tasksProvider)).size(), 2);
    runSync(answered.wait());
    EXPECT_EQ(online.read(tasksProvider.notifier()).currentList().size(), 3);
    // The server's list must reach the cache as well, or the next offline start would still show
    // two.
    EXPECT_EQ(runSync(cache.read(QStringLiteral("task"))).size(), 3u);
}

enum class Outcome { success, conflict, failure };

class UpdateAgainstServer : public TaskFlows, public ::testing::WithParamInterface<Outcome> {};

TEST_P(UpdateAgainstServer, SettlesTheListAsTheServerAnswers) {
    const Task task = create(QStringLiteral("original"));
    // This edit goes past the client, so the list keeps the older version and the update below
    // starts from a stale copy.
    if (GetParam() == Outcome::conflict) // another client edits first
        server.request("PUT", QStringLiteral("/tasks/") + task.id(), R"({"title":"theirs"})", account.accessToken);
    if (GetParam() == Outcome::failure)
        failNext("PUT", 500);
    // Stays empty unless an `ApiError` is caught, so the success case can use it to check that
    // nothing was thrown.
    std::optional<int> status;
    try {
        runSync(mutations().updateTask(task.id(), UpdateTaskRequest({.title = QStringLiteral("mine")})));
    } catch (const ApiError& error) {
        status = error.statusCode();
    }
    switch (GetParam()) {
    case Outcome::success:
        EXPECT_FALSE(status);
        EXPECT_EQ(shown(task.id())->title(), QStringLiteral("mine"));
        // One update raises the version by exactly one, and the list must carry the new number for
        // its next edit.
        EXPECT_EQ(shown(task.id())->version(), task.version() + 1);
        break;
    case Outcome::conflict:
        EXPECT_EQ(status, 409);
        // After a conflict the list takes over the server's record; going back to "original" would
        // leave it stale.
        EXPECT_EQ(shown(task.id())->title(), QStringLiteral("theirs"));
        break;
    case Outcome::failure:
        EXPECT_EQ(status, 500);
        // The server stored nothing here, so the list must drop "mine" and show the title it had
        // before.
        EXPECT_EQ(shown(task.id())->title(), QStringLiteral("original"));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, UpdateAgainstServer,
                         ::testing::Values(Outcome::success, Outcome::conflict, Outcome::failure));

TEST_F(TaskFlows, TwoQuickEditsOfOneTaskBothReachTheServer) {
    const Task task = create(QStringLiteral("draft"));
    // Both edits are started before either is run to its end, so the second is made while the
    // first has no answer yet. Each sets a different field, and a lost edit would show as a
    // missing title or priority.
    auto first = mutations().updateTask(task.id(), UpdateTaskRequest({.title = QStringLiteral("final")}));
    auto second = mutations().updateTask(task.id(), UpdateTaskRequest({.priority = TaskPriority::high}));
    runSync(std::move(first));
    runSync(std::move(second));
    const Task stored = runSync(repository->getTask(task.id()));
    EXPECT_EQ(stored.title(), QStringLiteral("final"));
    EXPECT_EQ(stored.priority(), TaskPriority::high);
    // The list must end on the version the server reached after both edits, not on the one after
    // the first.
    EXPECT_EQ(shown(task.id())->version(), stored.version());
}

TEST_F(TaskFlows, ARecurringTaskAdvancesOnceForTwoQuickCompletions) {
    const Task task = create(QStringLiteral("water plants"),
                             SetRecurrenceRequest({.frequency = RecurrenceFrequency::daily, .interval = 1}),
                             DateTime::utc(2026, 3, 9));
    // The second completion starts before the first is settled. The daily task due on 9 March must
    // move to the 10th; the 11th would mean that both were counted.
    auto first = mutations().completeTask(task.id());
    auto second = mutations().completeTask(task.id());
    runSync(std::move(first));
    runSync(std::move(second));
    const Task stored = runSync(repository->getTask(task.id()));
    EXPECT_EQ(stored.dueDate(), DateTime::utc(2026, 3, 10));
    EXPECT_EQ(shown(task.id())->dueDate(), DateTime::utc(2026, 3, 10));
    const auto& done = container->read(completedTasksProvider.notifier()).items();
    ASSERT_EQ(done.size(), 1);
    // The completed list holds an occurrence with an id of its own that points back to the series,
    // while the series itself stays open.
    EXPECT_EQ(done.first().recurringParentId(), task.id());
}

// The ids of the open tasks with that title, as the lists show them.
QStringList openTitled(const QList<Task>& tasks, const QString& title) {
    // The ids keep the order of the list, so comparing the result checks the order of the open
    // tasks as well as their number.
    QStringList ids;
    for (const Task& t : tasks)
        if (t.title() == title)
            ids << t.id();
    return ids;
}

// Ticking the done occurrence in a Completed group: the series goes back to it, one open task, as on the server.
TEST_F(TaskFlows, RestoringTheLastDoneOccurrenceTakesTheSeriesBackToIt) {
    const QString title = QStringLiteral("water plants");
    const Task task = create(title, SetRecurrenceRequest({.frequency = RecurrenceFrequency::daily, .interval = 1}),
                             DateTime::utc(2026, 3, 9));
    auto& completed = container->read(completedTasksProvider.notifier());
    runSync(mutations().completeTask(task.id()));
    ASSERT_EQ(completed.items().size(), 1);
    // Copied now because restoring the occurrence removes it from the completed list.
    const QString occurrence = completed.items().first().id();

    runSync(mutations().uncompleteTask(occurrence));
    EXPECT_EQ(openTitled(tasks().currentList(), title), QStringList{task.id()});
    EXPECT_EQ(shown(task.id())->dueDate(), DateTime::utc(2026, 3, 9));
    EXPECT_TRUE(completed.items().isEmpty());
    const Task stored = runSync(repository->getTask(task.id()));
    EXPECT_EQ(stored.dueDate(), DateTime::utc(2026, 3, 9));
    // Restoring takes back the completion itself and not just the date: the count returns to 0 and
    // the occurrence's own record is gone from the server.
    EXPECT_EQ(stored.recurrenceCompletedCount(), 0);
    EXPECT_EQ(statusOf(occurrence), 404);
    EXPECT_TRUE(runSync(tasks().silentRefresh()));
    EXPECT_EQ(openTitled(tasks().currentList(), title), QStringList{task.id()}) << "the server's list agrees";

    // Two days done; the older one restored opens by itself and the series stays on its next day.
    timers.advance(std::chrono::seconds(2)); // past the last completion's mark
    // The series is due on the 9th again, so these two completions take it to the 10th and then
    // the 11th, leaving one done occurrence for each day.
    runSync(mutations().completeTask(task.id()));
    timers.advance(std::chrono::seconds(2));
    runSync(mutations().completeTask(task.id()));
    ASSERT_EQ(completed.items().size(), 2);
    // The completed list runs from newest to oldest, so the last item is the occurrence of the
    // 9th.
    const QString older = completed.items().last().id();
    runSync(mutations().uncompleteTask(older));
    // Unlike the restore above, this one leaves two open tasks of the same title: the series,
    // still due on the 11th, and the older occurrence as a task of its own.
    EXPECT_EQ(openTitled(tasks().currentList(), title), (QStringList{task.id(), older}));
    EXPECT_EQ(shown(task.id())->dueDate(), DateTime::utc(2026, 3, 11));
    EXPECT_FALSE(runSync(repository->getTask(older)).completedAt());
}

class UndoWhileCompletingAgainstServer : public TaskFlows, public ::testing::WithParamInterface<bool> {};

// Undo pressed while the server still holds the completion: the task ends open there and here, once.
TEST_P(UndoWhileCompletingAgainstServer, LeavesTheTaskOpenOnTheServer) {
    const bool recurring = GetParam();
    const Task task = recurring ? create(QStringLiteral("stretch"),
                                         SetRecurrenceRequest({.frequency = RecurrenceFrequency::daily, .interval = 1}),
                                         DateTime::utc(2026, 3, 9))
                                : create(QStringLiteral("report"));
    // Holds back just this task's completion, once and for 300 ms, so that the undo started below
    // overtakes its answer.
    ASSERT_TRUE(server.injectFault(R"({"path_prefix":"/tasks/)" + task.id().toUtf8() +
                                   R"(/complete","action":"delay","delay_ms":300,"count":1})"));
    auto completing = mutations().completeTask(task.id());
    // A series is undone by its own id, since the occurrence made by the completion is not known
    // here until the answer arrives.
    auto undoing = recurring ? mutations().undoRecurringCompletion(task.id()) : mutations().uncompleteTask(task.id());
    runSync(std::move(completing));
    runSync(std::move(undoing));
    const Task stored = runSync(repository->getTask(task.id()));
    EXPECT_FALSE(stored.completedAt());
    // Covers both kinds: the series must be back on 9 March, and the plain task, made without a
    // date, must still have none.
    EXPECT_EQ(stored.dueDate(), task.dueDate());
    EXPECT_EQ(openTitled(tasks().currentList(), task.title()), QStringList{task.id()});
    EXPECT_TRUE(container->read(completedTasksProvider.notifier()).items().isEmpty());
    // The check before this refresh covers the client's own bookkeeping; the one after it covers
    // what the server lists as completed.
    EXPECT_TRUE(runSync(container->read(completedTasksProvider.notifier()).silentRefresh()));
    EXPECT_TRUE(container->read(completedTasksProvider.notifier()).items().isEmpty()) << "no occurrence left behind";
}

INSTANTIATE_TEST_SUITE_P(Kinds, UndoWhileCompletingAgainstServer, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "series" : "task"; });

TEST_F(TaskFlows, UndoOfADeleteKeepsTheSameTaskOnTheServer) {
    const Task task = create(QStringLiteral("keep me"));
    runSync(mutations().deleteTaskWithUndo(task.id()));
    // The mutation has finished and the task is hidden, but it can still be brought back under the
    // same id until the undo window runs out.
    EXPECT_FALSE(shown(task.id()));
    EXPECT_TRUE(mutations().undoDelete(task.id()));
    EXPECT_EQ(shown(task.id())->id(), task.id());
    EXPECT_EQ(statusOf(task.id()), 200);

    runSync(mutations().deleteTaskWithUndo(task.id()));
    // Passing the whole window on the manual clock lets the second delete go through.
    timers.advance(TaskMutations::kUndoDeleteWindow);
    // The manual clock does not move the network, so Qt's events are processed until the server
    // stops answering 200. The limit of 200 rounds ends the test if the delete never arrives.
    for (int i = 0; i < 200 && statusOf(task.id()) == 200; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(statusOf(task.id()), 404);
}

TEST_F(TaskFlows, AFailedCompletionPutsTheTaskBack) {
    const Task task = create(QStringLiteral("report"));
    // Set after the create, which is a POST as well, so the completion is the request that fails.
    failNext("POST", 503);
    EXPECT_THROW(runSync(mutations().completeTask(task.id())), ApiError);
    EXPECT_TRUE(shown(task.id()));
    EXPECT_TRUE(container->read(completedTasksProvider.notifier()).items().isEmpty());
}

TEST_F(TaskFlows, AReorderIsKeptByTheServer) {
    create(QStringLiteral("a"));
    create(QStringLiteral("b"));
    create(QStringLiteral("c"));
    // The reorder takes positions from this list: the row at index 2 is "c", and moving it to 0
    // gives c, a, b with the sort orders 0, 1 and 2.
    const QList<Task> visible = tasks().currentList();
    runSync(container->read(taskOrganizationProvider.notifier()).reorderTaskInList(visible.at(2), 0, visible));
    // Replaces the list with the server's, so the numbers checked below are stored ones and not
    // those the client set for itself.
    EXPECT_TRUE(runSync(tasks().silentRefresh()));
    // The lists show the server's sort orders.
    QStringList titles;
    for (const Task& t : selectInbox(tasks().currentList()))
        titles << t.title() + QLatin1Char('=') + QString::number(t.sortOrder());
    EXPECT_EQ(titles, (QStringList{"c=0", "a=1", "b=2"}));
}

// The Inbox as a manually sorted list shows it, by title, after a restart that reads the lists afresh.
QStringList inboxAfterRestart(const std::shared_ptr<TaskRepository>& repository) {
    // A new container holds no lists in memory, so what it shows comes from the cache or the
    // server behind the given repository.
    ProviderContainer restarted{taskRepositoryProvider.overrideWithValue(repository)};
    // The start shows the cached copies first; a read of its own makes sure the list is the server's when online.
    runSync(restarted.future(tasksProvider));
    auto& tasks = restarted.read(tasksProvider.notifier());
    EXPECT_TRUE(runSync(tasks.silentRefresh()));
    QStringList titles;
    // Sorting by the manual option makes the result depend on the stored sort orders and not on
    // the order the records arrived in.
    for (const Task& t : sortTasks(selectInbox(tasks.currentList()), TaskSortOption::manual))
        titles << t.title();
    return titles;
}

QStringList titlesOf(const QList<Task>& tasks) {
    QStringList titles;
    for (const Task& t : tasks)
        titles << t.title();
    return titles;
}

TEST_F(TaskFlows, RowsDroppedOnTheFirstAndTheLastZoneStayPutAfterARestart) {
    for (const char* title : {"a", "b", "c", "d"})
        create(QString::fromLatin1(title));
    auto& organization = container->read(taskOrganizationProvider.notifier());
    // Worked out anew on each call, so the second drop below takes its row and its list from the
    // result of the first.
    const auto inbox = [&] { return sortTasks(selectInbox(tasks().currentList()), TaskSortOption::manual); };
    // d onto zone 0, then a onto the zone after the last row.
    runSync(organization.reorderTaskInList(inbox().at(3), 0, inbox()));
    EXPECT_EQ(titlesOf(inbox()), (QStringList{"d", "a", "b", "c"}));
    // Zones are the gaps around the rows, so four rows have zones 0 to 4. "a" leaves index 1, the
    // rows behind it move up, and zone 4 puts it at index 3, the end.
    runSync(organization.reorderTaskInList(inbox().at(1), 4, inbox()));
    EXPECT_EQ(titlesOf(inbox()), (QStringList{"d", "b", "c", "a"}));
    // The online restart shows that the server kept the order, the offline one that the cache did.
    EXPECT_EQ(inboxAfterRestart(repositoryWith(ConnectivityStatus::online)), (QStringList{"d", "b", "c", "a"}));
    EXPECT_EQ(inboxAfterRestart(repositoryWith(ConnectivityStatus::offline)), (QStringList{"d", "b", "c", "a"}))
        << "an offline start orders the cached copies the same way";
}

TEST_F(TaskFlows, ATaskDroppedIntoTheInboxFromAProjectLosesItsPlaceThereOnTheServer) {
    ASSERT_EQ(server.request("POST", QStringLiteral("/projects"), R"({"id":"p1"})", account.accessToken).status, 201);
    const auto section =
        server.request("POST", QStringLiteral("/sections"), R"({"name":"S","project_id":"p1"})", account.accessToken);
    ASSERT_EQ(section.status, 201);
    const QString sectionId = QString::fromStdString(Json::parse(section.body.toStdString())["id"]);
    create(QStringLiteral("a"));
    create(QStringLiteral("b"));
    const Task filed = *runSync(mutations().createTask(CreateTaskRequest(
        {.title = QStringLiteral("filed"), .projectId = QStringLiteral("p1"), .sectionId = sectionId})));

    // What the Inbox does with a task from elsewhere dropped on its zone 1: the list with the task put in,
    // filed into the Inbox (the empty project).
    QList<Task> shown = sortTasks(selectInbox(tasks().currentList()), TaskSortOption::manual);
    // The task put in still carries its project and section. It is the empty project passed to
    // `reorderTasks` that files it into the Inbox.
    shown.insert(1, filed);
    runSync(container->read(taskOrganizationProvider.notifier()).reorderTasks(shown, QString()));
    EXPECT_EQ(titlesOf(sortTasks(selectInbox(tasks().currentList()), TaskSortOption::manual)),
              (QStringList{"a", "filed", "b"}));

    const auto stored = server.request("GET", QStringLiteral("/tasks/") + filed.id(), {}, account.accessToken);
    ASSERT_EQ(stored.status, 200);
    // The raw answer is read instead of a `Task` so that a field stored as null is seen as exactly
    // that.
    const Json task = Json::parse(stored.body.toStdString());
    EXPECT_TRUE(task["project_id"].is_null());
    EXPECT_TRUE(task["section_id"].is_null()) << "leaving the project leaves its section";
    EXPECT_TRUE(task["area_id"].is_null());
    // The sort order is the task's index in the list handed over: "a" is 0, "filed" 1 and "b" 2.
    EXPECT_EQ(task["sort_order"], 1);
    EXPECT_EQ(inboxAfterRestart(repositoryWith(ConnectivityStatus::online)), (QStringList{"a", "filed", "b"}));
    EXPECT_EQ(inboxAfterRestart(repositoryWith(ConnectivityStatus::offline)), (QStringList{"a", "filed", "b"}));
}

} // namespace
} // namespace korvella
