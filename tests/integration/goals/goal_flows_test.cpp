// Goals written by the client against a live stand-in server, then read back from the server itself.
#include "core/json/json_bridge.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/network_transport.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/goal_repository.h"
#include "data/repositories/task_repository.h"
#include "features/goals/goal_celebration.h"
#include "features/goals/goal_mutations.h"
#include "features/goals/goal_providers.h"
#include "features/goals/goals_notifier.h"
#include "support/korvella_server_fixture.h"
#include "support/machine_zone.h"
#include "support/manual_timers.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Sends goal changes through GoalMutations, a real repository and an API client to a server
// started for each test, then checks them in the client's list and in a direct GET. SetUp builds
// that chain from the server upwards and finishes the first load of the list, so tests begin with
// an empty, loaded one. The undo window runs on ManualTimers and passes only when a test calls
// advance(). Tests about linked tasks add a TaskRepository on the same client and cache.
class GoalFlows : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null client or container.
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        cache.setUser(QStringLiteral("u1"));
        client = clientFor(account.accessToken);
        goals = std::make_shared<GoalRepository>(client, &cache, test::connectivityIn(ConnectivityStatus::online));
        // The container gets the very repository and timers the fixture holds, so a test can query
        // `goals` or move `timers` and act on the same objects the mutations use.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            goalRepositoryProvider.overrideWithValue(goals), goalTimersProvider.overrideWithValue(&timers)});
        // Held as a member so that the list has a listener for the whole test.
        sub = container->listen(goalsProvider, [](const auto&) {});
        runSync(container->future(goalsProvider));
    }

    // The token is fixed in the headers when the client is made, so a second user needs a client
    // of their own. The transport is shared between them.
    std::shared_ptr<ApiClient> clientFor(const QString& token) {
        ClientOptions options{server.baseUrl().toString()};
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        return std::make_shared<ApiClient>(options, transport);
    }

    GoalMutations& mutations() { return container->read(goalMutationsProvider.notifier()); }
    // Looks only at the client's list and asks the server nothing. A goal that is not in the list
    // gives an empty optional.
    std::optional<Goal> listed(const QString& id) { return container->read(goalsProvider.notifier()).goalById(id); }
    // The goal as the server holds it now.
    Json serverGoal(const QString& id) {
        const auto reply = server.request("GET", QStringLiteral("/goals/") + id, {}, account.accessToken);
        // Anything but a 200 becomes a null Json, which the delete test reads as the goal being
        // gone.
        return reply.status == 200 ? Json::parse(reply.body.toStdString()) : Json();
    }
    Goal createMoneyGoal(const QString& title) {
        return runSync(mutations().createGoal(CreateGoalRequest({.title = title,
                                                                 .goalType = QStringLiteral("currency"),
                                                                 .status = QStringLiteral("active"),
                                                                 .targetValue = 5000,
                                                                 .unit = QStringLiteral("USD")})));
    }

    // Members are destroyed in reverse order, and the order here relies on it: the subscription
    // goes before the container, the container before the timers it points to, the repository
    // before the cache, and the cache before its folder.
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    QTemporaryDir dir;
    EntityCache cache{dir.path() + QStringLiteral("/entity_cache")};
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<GoalRepository> goals;
    ManualTimers timers;
    std::unique_ptr<ProviderContainer> container;
    Subscription sub;
};

TEST_F(GoalFlows, CreateRecordProgressCompleteAndReopen) {
    const Goal created = createMoneyGoal(QStringLiteral("Emergency fund"));
    EXPECT_EQ(serverGoal(created.id())["title"], "Emergency fund") << "the server keeps the client's id";

    const std::optional<Goal> progressed = runSync(
        mutations().updateProgress(created.id(), GoalProgressRequest({.value = 1250, .note = QStringLiteral("May")})));
    ASSERT_TRUE(progressed);
    EXPECT_EQ(progressed->currentValue(), 1250.0);
    const QList<GoalProgressEntry> log = runSync(goals->getProgressHistory(created.id()));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].note(), QStringLiteral("May"));

    // The card is up before the server answered the completion.
    auto completing = completeGoalWithCelebration(*container, *listed(created.id()));
    // These checks have to stand before runSync() finishes the completion; after it they would
    // also pass for a card shown only on the server's answer.
    ASSERT_TRUE(container->read(goalCelebrationProvider));
    EXPECT_EQ(container->read(goalCelebrationProvider)->goalTitle(), QStringLiteral("Emergency fund"));
    runSync(std::move(completing));
    EXPECT_EQ(serverGoal(created.id())["status"], "completed");
    EXPECT_TRUE(listed(created.id())->completedAt());

    const std::optional<Goal> reopened = runSync(mutations().uncompleteGoal(created.id()));
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->completedAt());
    EXPECT_EQ(serverGoal(created.id())["status"], "active");
}

TEST_F(GoalFlows, TwoQuickEditsBothReachTheServer) {
    const Goal created = createMoneyGoal(QStringLiteral("Car"));
    // Both edits are started before either is waited for. Each names a single field, so an edit
    // that sent a stale copy of the whole goal would undo the other and fail the checks below.
    auto first = mutations().updateGoal(created.id(), UpdateGoalRequest({.title = QStringLiteral("New car")}));
    auto second = mutations().updateGoal(created.id(), UpdateGoalRequest({.description = QStringLiteral("By summer")}));
    runSync(std::move(first));
    runSync(std::move(second));
    const Json stored = serverGoal(created.id());
    EXPECT_EQ(stored["title"], "New car");
    EXPECT_EQ(stored["description"], "By summer");
    // Clearing goes as "" and sticks.
    runSync(mutations().updateGoal(created.id(), UpdateGoalRequest({.description = QString()})));
    // A field given as QString() is cleared, while one left out stays: the description edit above
    // did not name the title, and "New car" survived it.
    EXPECT_TRUE(serverGoal(created.id())["description"].is_null());
}

TEST_F(GoalFlows, AReorderIsKeptByTheServer) {
    const Goal a = createMoneyGoal(QStringLiteral("A"));
    const Goal b = createMoneyGoal(QStringLiteral("B"));
    // The ids go out in the reverse of the creation order, so the result cannot come from creation
    // alone. Each goal's sort_order is its position in this list, counted from 0.
    runSync(mutations().reorder({b.id(), a.id()}));
    EXPECT_EQ(serverGoal(b.id())["sort_order"], 0);
    EXPECT_EQ(serverGoal(a.id())["sort_order"], 1);
}

TEST_F(GoalFlows, UndoOfADeleteKeepsTheSameGoalAndItsLinkedTasks) {
    const Goal goal = createMoneyGoal(QStringLiteral("Trip"));
    TaskRepository tasks(client, &cache, test::connectivityIn(ConnectivityStatus::online), &test::machineZone());
    const Task task = runSync(tasks.createTask(CreateTaskRequest({.title = QStringLiteral("Book flights")})));
    runSync(tasks.updateTask(task.id(), UpdateTaskRequest({.goalId = goal.id()})));

    ASSERT_TRUE(deleteGoalShowingUndo(*container, goal));
    EXPECT_FALSE(listed(goal.id()));
    EXPECT_TRUE(mutations().undoDeleteGoal(goal.id()));
    // Twice the window, so a delete timer that survived the undo would fire here and the goal
    // would be missing below.
    timers.advance(GoalMutations::kUndoDeleteWindow * 2);
    EXPECT_EQ(serverGoal(goal.id())["id"], goal.id().toStdString()) << "nothing was sent";
    EXPECT_EQ(runSync(goals->getGoalTasks(goal.id())).progress().total(), 1) << "the link is still there";

    // Once the window passed, the delete goes out and the task loses its goal.
    ASSERT_TRUE(mutations().deleteGoalWithUndo(goal.id()));
    // Advancing by exactly the window is enough for the delete to fall due.
    timers.advance(GoalMutations::kUndoDeleteWindow);
    // The delete leaves on its own once the window passed; a loaded machine answers it later.
    EXPECT_TRUE(test::pumpUntil([&] { return serverGoal(goal.id()).is_null(); }));
    runSync(container->read(goalsProvider.notifier()).silentRefresh());
    // The task outlives its goal: it can still be fetched and has only lost the link.
    EXPECT_FALSE(runSync(tasks.getTask(task.id())).goalId());
}

TEST_F(GoalFlows, TheServerCountsTheLinkedTasks) {
    const Goal goal = createMoneyGoal(QStringLiteral("Garden"));
    TaskRepository tasks(client, &cache, test::connectivityIn(ConnectivityStatus::online), &test::machineZone());
    const Task task = runSync(tasks.createTask(CreateTaskRequest({.title = QStringLiteral("Dig beds")})));
    runSync(tasks.updateTask(task.id(), UpdateTaskRequest({.goalId = goal.id()})));
    GoalTasksResponse linked = runSync(goals->getGoalTasks(goal.id()));
    EXPECT_EQ(linked.progress().completed(), 0);
    EXPECT_EQ(linked.progress().total(), 1);
    // Completing moves only the first count, from 0 to 1. The total stays 1 because a completed
    // task remains linked.
    runSync(tasks.completeTask(task.id(), std::nullopt));
    linked = runSync(goals->getGoalTasks(goal.id()));
    EXPECT_EQ(linked.progress().completed(), 1);
    EXPECT_EQ(linked.progress().total(), 1);

    // Another user's goal is not there for them.
    const auto other = server.registerUser();
    // Built without the cache the first user's repositories share, so the answer cannot come from
    // data stored for that user.
    GoalRepository theirs(clientFor(other.accessToken));
    try {
        runSync(theirs.getGoalTasks(goal.id()));
        // Reached only when nothing was thrown; without it a successful answer would pass the test
        // unnoticed.
        ADD_FAILURE() << "another user's goal answered";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 404);
    }
}

} // namespace
} // namespace korvella
