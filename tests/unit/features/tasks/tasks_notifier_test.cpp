#include "core/network/user_scoped_providers.h"
#include "core/time/zone_provider.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;
using test::makeTask;
using test::taskJson;
using test::taskListJson;

QCoro::Task<HttpResponse> answerNow(HttpResponse response) {
    co_return response;
}

class TaskListsTest : public ::testing::Test {
protected:
    explicit TaskListsTest(ConnectivityStatus status = ConnectivityStatus::online)
        : rig(status) {}

    TasksNotifier& tasks() { return container.read(tasksProvider.notifier()); }
    CompletedTasks& completed() { return container.read(completedTasksProvider.notifier()); }
    QStringList activeIds() { return test::taskIds(tasks().currentList()); }
    void load(Json answer) {
        rig.transport->script({FakeTransport::answer(200, std::move(answer))});
        runSync(container.future(tasksProvider));
    }
    // Holds the next request until the test answers it.
    void holdRequests() {
        rig.transport->setHandler([this](const HttpRequest&) { return held.wait(); });
    }

    test::TaskRepositoryRig rig;
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    test::PendingResult<HttpResponse> held;
    ProviderContainer container{taskRepositoryProvider.overrideWithValue(rig.repository),
                                taskClockProvider.overrideWithValue(&clock)};
};

TEST_F(TaskListsTest, AReloadPublishesOnlyWhenTheListChangedAndOrderCounts) {
    load(taskListJson({"a", "b"}));
    int notified = 0;
    auto sub = container.listen(tasksProvider, [&notified](const auto&) { ++notified; });
    rig.transport->script({FakeTransport::answer(200, taskListJson({"a", "b"}))});
    EXPECT_TRUE(runSync(tasks().silentRefresh()));
    container.flush();
    EXPECT_EQ(notified, 0);
    rig.transport->script({FakeTransport::answer(200, taskListJson({"b", "a"}))});
    EXPECT_TRUE(runSync(tasks().silentRefresh()));
    container.flush();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(activeIds(), (QStringList{"b", "a"}));
}

TEST_F(TaskListsTest, ASecondReloadWhileOneRunsReturnsFalseWithoutARequest) {
    load(taskListJson({"a"}));
    holdRequests();
    auto first = tasks().silentRefresh();
    const auto sentBefore = rig.transport->sent.size();
    EXPECT_FALSE(runSync(tasks().silentRefresh()));
    EXPECT_EQ(rig.transport->sent.size(), sentBefore);
    held.resolve(FakeTransport::answer(200, taskListJson({"a"})));
    EXPECT_TRUE(runSync(std::move(first)));
}

TEST_F(TaskListsTest, RefreshIsSkippedWithinThirtySecondsOfTheLastLoad) {
    load(taskListJson({"a"}));
    const auto sent = rig.transport->sent.size();
    clock.advanceSeconds(29);
    runSync(tasks().refresh());
    EXPECT_EQ(rig.transport->sent.size(), sent);
    clock.advanceSeconds(1);
    runSync(tasks().refresh());
    EXPECT_EQ(rig.transport->sent.size(), sent + 1);
}

TEST_F(TaskListsTest, AReloadThatBeganBeforeLocalWritesDoesNotUndoThem) {
    load(taskListJson({"a", "b"}));
    holdRequests();
    auto reload = tasks().silentRefresh();
    tasks().appendTask(makeTask(QStringLiteral("new")));
    tasks().removeById(QStringLiteral("b"));
    tasks().replaceTask(makeTask(QStringLiteral("a")).copyWith({.title = QStringLiteral("edited")}));
    // The answer was read before the writes: it still has b, lacks new, and the old title of a.
    held.resolve(FakeTransport::answer(200, taskListJson({"a", "b", "c"})));
    EXPECT_TRUE(runSync(std::move(reload)));
    EXPECT_EQ(activeIds(), (QStringList{"a", "c", "new"}));
    EXPECT_EQ(tasks().currentList().first().title(), QStringLiteral("edited"));
}

TEST_F(TaskListsTest, AnAppendDuringTheFirstLoadSurvivesIt) {
    holdRequests();
    container.read(tasksProvider);
    tasks().appendTask(makeTask(QStringLiteral("new")));
    EXPECT_EQ(activeIds(), QStringList{"new"});
    held.resolve(FakeTransport::answer(200, taskListJson({"a"})));
    runSync(container.future(tasksProvider));
    EXPECT_EQ(activeIds(), (QStringList{"a", "new"}));
}

TEST_F(TaskListsTest, ListOperationsOnTheActiveList) {
    load(taskListJson({"a", "b"}));
    tasks().upsertTask(makeTask(QStringLiteral("b")).copyWith({.title = QStringLiteral("B")}));
    tasks().upsertTask(makeTask(QStringLiteral("c")));
    tasks().replaceTask(makeTask(QStringLiteral("missing")));
    EXPECT_EQ(activeIds(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(tasks().currentList().at(1).title(), QStringLiteral("B"));
}

class OfflineStart : public TaskListsTest {
protected:
    OfflineStart()
        : TaskListsTest(ConnectivityStatus::offline) {}
};

TEST_F(OfflineStart, ACachedListDoesNotCountAsALoadSoRefreshStillAsks) {
    runSync(rig.cache.putAll(QStringLiteral("task"), {taskJson(QStringLiteral("c1"))}));
    runSync(container.future(tasksProvider));
    EXPECT_EQ(activeIds(), QStringList{"c1"});
    EXPECT_FALSE(tasks().lastRefreshedAt());
}

TEST_F(TaskListsTest, CompletedTotalFollowsWhatWasReallyRemoved) {
    rig.transport->script(
        {FakeTransport::answer(200, Json{{"tasks", taskListJson({"x", "y"})}, {"total", 7}, {"has_more", true}})});
    const auto loaded = runSync(container.future(completedTasksProvider));
    EXPECT_EQ(test::taskIds(loaded), (QStringList{"x", "y"}));
    EXPECT_EQ(test::taskIds(completed().items()), (QStringList{"x", "y"}));
    completed().removeById(QStringLiteral("not-loaded"));
    EXPECT_EQ(completed().total(), 7);
    completed().removeById(QStringLiteral("x"));
    EXPECT_EQ(completed().total(), 6);
    completed().prepend(makeTask(QStringLiteral("z")));
    EXPECT_EQ(completed().total(), 7);
    EXPECT_EQ(test::taskIds(completed().items()), (QStringList{"z", "y"}));

    rig.transport->script({FakeTransport::answer(200, Json{{"tasks", taskListJson({"w"})}, {"total", 7}})});
    runSync(completed().loadMore());
    EXPECT_TRUE(rig.transport->sent.last().pathWithQuery().contains(QStringLiteral("offset=2&")));
    EXPECT_FALSE(completed().hasMore());
    runSync(completed().loadMore()); // no more pages: nothing sent
    EXPECT_EQ(rig.transport->sent.size(), 2);
}

TEST_F(TaskListsTest, CompletedBeforeIsTheEndOfTheDayInTheUsersZone) {
    ScopedLocalZone zone(QByteArrayLiteral("America/New_York"));
    rig.transport->script({FakeTransport::answer(200, Json{{"tasks", Json::array()}})});
    runSync(container.future(completedTasksProvider));
    runSync(completed().setCompletedBefore(Date::fromYmd(2026, 12, 14)));
    EXPECT_EQ(completed().completedBefore()->toIso8601(), QStringLiteral("2026-12-15T04:59:59.999Z"));
}

TEST_F(TaskListsTest, TaskByIdPrefersTheActiveList) {
    rig.transport->setHandler([](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
        if (request.pathWithQuery().contains(QStringLiteral("completed"))) {
            Json done = taskJson(QStringLiteral("a"));
            done["title"] = "completed copy";
            co_return FakeTransport::answer(200, Json{{"tasks", Json::array({done})}});
        }
        co_return FakeTransport::answer(200, taskListJson({"a"}));
    });
    runSync(container.future(tasksProvider));
    runSync(container.future(completedTasksProvider));
    EXPECT_EQ(container.read(taskByIdProvider(QStringLiteral("a")))->title(), QStringLiteral("Task a"));
    tasks().removeById(QStringLiteral("a"));
    EXPECT_EQ(container.read(taskByIdProvider(QStringLiteral("a")))->title(), QStringLiteral("completed copy"));
}

TEST_F(TaskListsTest, TaskDetailFetchesTheDescriptionOncePerVersion) {
    load(taskListJson({"a"}));
    int detailFetches = 0;
    rig.transport->setHandler([&detailFetches](const HttpRequest&) {
        ++detailFetches;
        Json full = taskJson(QStringLiteral("a"));
        full["description"] = "body";
        return answerNow(FakeTransport::answer(200, full));
    });
    const auto first = runSync(container.future(taskDetailByIdProvider(QStringLiteral("a"))));
    EXPECT_EQ(first->description(), QStringLiteral("body"));
    container.invalidate(taskDetailByIdProvider(QStringLiteral("a")));
    runSync(container.future(taskDetailByIdProvider(QStringLiteral("a"))));
    EXPECT_EQ(detailFetches, 1);
    tasks().replaceTask(makeTask(QStringLiteral("a")).copyWith({.version = 2}));
    runSync(container.future(taskDetailByIdProvider(QStringLiteral("a"))));
    EXPECT_EQ(detailFetches, 2);
}

// A change of user takes the previous user's task data with it: the lists and the description bodies.
TEST_F(TaskListsTest, AChangeOfUserClearsTheListsAndTheDescriptionBodies) {
    load(taskListJson({"a"}));
    const auto registry = container.read(userScopedProvidersProvider);
    registry->add(tasksProvider, QStringLiteral("tasksProvider"));
    registry->add(taskDescriptionCacheProvider, QStringLiteral("taskDescriptionCacheProvider"));
    container.read(taskDescriptionCacheProvider)
        ->put(QStringLiteral("a"), {QStringLiteral("secret body"), std::nullopt, 1});
    rig.transport->script({FakeTransport::answer(200, Json{{"tasks", Json::array()}})});
    resetUserScopedProviders(container);
    EXPECT_FALSE(container.read(taskDescriptionCacheProvider)->get(QStringLiteral("a")));
    EXPECT_TRUE(runSync(container.future(tasksProvider)).isEmpty());
}

} // namespace
} // namespace korvella
