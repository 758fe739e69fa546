/*
 * Checks the active and completed task lists against a fake transport, a cache and a hand-moved
 * clock. Most tests load a list through the provider, start a reload or change tasks locally, and
 * then look at the resulting ids, the requests sent and the list version. Order matters
 * throughout: an answer is scripted, or the request held, before the call that sends it, and local
 * writes fall between a request and its answer to show that they survive the merge. Further tests
 * cover starting from the cache, looking up single tasks, and clearing the data when the user
 * changes.
 */
#include "core/network/user_scoped_providers.h"
#include "core/time/zone_provider.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "support/next_turn.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace korvella {
namespace {

using test::FakeTransport;
using test::makeTask;
using test::taskJson;
using test::taskListJson;

// The response is taken by value, so it lives in the coroutine's own frame. It lets a plain lambda
// serve as a request handler with an answer that is ready at once.
QCoro::Task<HttpResponse> answerNow(HttpResponse response) {
    co_return response;
}

// The members are built in the order they are declared: the container comes last because it takes
// the repository from rig and the address of clock, and for the same reason it is destroyed first.
// The connectivity status is a constructor argument so that a derived fixture can start offline.
class TaskListsTest : public ::testing::Test {
protected:
    explicit TaskListsTest(ConnectivityStatus status = ConnectivityStatus::online)
        : rig(status) {}

    TasksNotifier& tasks() { return container.read(tasksProvider.notifier()); }
    CompletedTasks& completed() { return container.read(completedTasksProvider.notifier()); }
    QStringList activeIds() { return test::taskIds(tasks().currentList()); }
    // The answer is scripted first because reading the provider's future is what sends the
    // request; runSync then waits until the first load has ended.
    void load(Json answer) {
        rig.transport->script({FakeTransport::answer(200, std::move(answer))});
        runSync(container.future(tasksProvider));
    }
    // Holds the next request until the test answers it.
    void holdRequests() {
        // All requests sent from here on wait for the one result in held, so a single resolve
        // answers them.
        rig.transport->setHandler([this](const HttpRequest&) { return held.wait(); });
    }

    test::TaskRepositoryRig rig;
    // Time stands at noon UTC until a test moves it, which makes the refresh interval exact to the
    // second.
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    test::PendingResult<HttpResponse> held;
    ProviderContainer container{taskRepositoryProvider.overrideWithValue(rig.repository),
                                taskClockProvider.overrideWithValue(&clock)};
};

// A read that differs from the held list by a few replaced, removed or appended tasks becomes those edits; "*"
// marks a task whose record changed.
TEST(TaskReadAsEdits, FewChangesBecomeEditsAndAnythingElseAWholeList) {
    using Kind = TasksNotifier::ListEdit::Kind;
    struct Case {
        const char* name;
        QStringList held;
        QStringList read;
        // Pairs of kind and position, in the order they are applied. No value means that the read
        // cannot be told as edits and the whole list has to be replaced; an empty vector means
        // that nothing changed.
        std::optional<std::vector<std::pair<Kind, qsizetype>>> edits;
    };
    // Builds tasks from ids: "b*" gives the task b with another title, so it has the same id as
    // "b" but is not equal to it.
    const auto list = [](const QStringList& ids) {
        QList<Task> out;
        for (const QString& id : ids) {
            const bool changed = id.endsWith(QLatin1Char('*'));
            const QString plain = changed ? id.chopped(1) : id;
            const Task task = makeTask(plain);
            out.append(changed ? task.copyWith({.title = QStringLiteral("changed")}) : task);
        }
        return out;
    };
    // All hundred tasks keep their id and place and differ in title alone, so nothing but the
    // number of changes can rule out edits here.
    QStringList many;
    QStringList manyChanged;
    for (int i = 0; i < 100; ++i) {
        many.append(QStringLiteral("t%1").arg(i));
        manyChanged.append(QStringLiteral("t%1*").arg(i));
    }
    // Positions refer to the list as the edits before have left it. For a,b,c,d read as b,d*,n:
    // removing 0 leaves b,c,d, removing 1 leaves b,d, replacing 1 gives b,d*, and appending gives
    // n position 2. A move or an insertion in the middle has no edit of its own, and a repeated id
    // on either side makes matching by id ambiguous, so these give no value.
    const std::vector<Case> cases = {
        {"the same", {"a", "b"}, {"a", "b"}, std::vector<std::pair<Kind, qsizetype>>{}},
        {"one changed", {"a", "b", "c"}, {"a", "b*", "c"}, {{{Kind::Replaced, 1}}}},
        {"one removed in the middle", {"a", "b", "c"}, {"a", "c"}, {{{Kind::Removed, 1}}}},
        {"one added at the end", {"a", "b"}, {"a", "b", "n"}, {{{Kind::Appended, 2}}}},
        {"removed, changed and added",
         {"a", "b", "c", "d"},
         {"b", "d*", "n"},
         {{{Kind::Removed, 0}, {Kind::Removed, 1}, {Kind::Replaced, 1}, {Kind::Appended, 2}}}},
        {"moved", {"a", "b"}, {"b", "a"}, std::nullopt},
        {"added in the middle", {"a", "b"}, {"a", "n", "b"}, std::nullopt},
        {"an id twice in the read", {"a"}, {"a", "a"}, std::nullopt},
        {"an id twice in the list", {"a", "a"}, {"a"}, std::nullopt},
        {"too many changes", many, manyChanged, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Task> held = list(c.held);
        const QList<Task> read = list(c.read);
        const auto edits = TasksNotifier::readAsEdits(held, read);
        // An assertion that stops the test, since the code below dereferences both optionals once
        // it knows that edits has a value.
        ASSERT_EQ(edits.has_value(), c.edits.has_value());
        if (!edits)
            continue;
        std::vector<std::pair<Kind, qsizetype>> got;
        for (const auto& edit : *edits)
            got.emplace_back(edit.kind, edit.position);
        EXPECT_EQ(got, *c.edits);
        // Applied in order, they make the read.
        QList<Task> applied = held;
        // Replaced and Appended take their task from the read at the same position. That works
        // because the removals come first: after them, the positions in the list and in the read
        // agree.
        for (const auto& edit : *edits) {
            if (edit.kind == Kind::Removed)
                applied.removeAt(edit.position);
            else if (edit.kind == Kind::Replaced)
                applied[edit.position] = read[edit.position];
            else
                applied.append(read[edit.position]);
        }
        EXPECT_EQ(applied, read);
    }
}

// A reload that changed one task reaches the lists derived from it as that one edit.
TEST_F(TaskListsTest, AReloadThatChangedOneTaskIsPublishedAsThatEdit) {
    load(taskListJson({"a", "b", "c"}));
    // Taken after the first load, so the range asked for below covers the reload alone.
    const std::uint64_t before = tasks().listVersion();
    Json changed = taskListJson({"a", "b", "c"});
    changed[1]["title"] = "renamed";
    rig.transport->script({FakeTransport::answer(200, changed)});
    EXPECT_TRUE(runSync(tasks().silentRefresh()));
    const auto edits = tasks().editsBetween(before, tasks().listVersion());
    ASSERT_TRUE(edits.has_value());
    ASSERT_EQ(edits->size(), 1u);
    EXPECT_EQ(edits->front().kind, TasksNotifier::ListEdit::Kind::Replaced);
    EXPECT_EQ(edits->front().position, 1);
    EXPECT_EQ(tasks().currentList().at(1).title(), QStringLiteral("renamed"));
}

// The tasks the feed named come in alone: a changed one in its place, a new one after the others; a completed
// one, one the server no longer has and a deleted one leave the list and the cache. One failure changes nothing.
TEST_F(TaskListsTest, TheTasksTheFeedNamedAreTakenInAloneAndTheRestStays) {
    load(taskListJson({"a", "b", "c", "d"}));
    // The cache gets the same four tasks as the list, so that the check at the end can show which
    // of them were dropped from it.
    runSync(rig.cache.putAll(QStringLiteral("task"), {taskJson(QStringLiteral("a")), taskJson(QStringLiteral("b")),
                                                      taskJson(QStringLiteral("c")), taskJson(QStringLiteral("d"))}));
    std::map<QString, HttpResponse> answers;
    Json renamed = taskJson(QStringLiteral("b"));
    renamed["title"] = "renamed";
    Json done = taskJson(QStringLiteral("c"));
    // A completion time makes c a completed task, which no longer belongs in the active list
    // though the server still returns it.
    done["completed_at"] = "2026-03-09T10:00:00Z";
    answers[QStringLiteral("/tasks/b")] = FakeTransport::answer(200, renamed);
    answers[QStringLiteral("/tasks/c")] = FakeTransport::answer(200, done);
    answers[QStringLiteral("/tasks/n")] = FakeTransport::answer(200, taskJson(QStringLiteral("n")));
    answers[QStringLiteral("/tasks/x")] = FakeTransport::answer(404, Json{{"detail", "Not found"}});
    answers[QStringLiteral("/tasks/e")] = FakeTransport::answer(500, Json{{"detail", "boom"}});
    QStringList asked;
    // The paths are recorded to prove what was asked for. The lookup with at() throws for a path
    // without an entry, so an unexpected request cannot pass unnoticed.
    rig.transport->setHandler([&](const HttpRequest& request) {
        asked.append(request.path);
        return answerNow(answers.at(request.path));
    });

    // One failure: nothing changes, so the cursor stays for the next cycle.
    EXPECT_FALSE(runSync(tasks().refreshChanged({"b", "e"}, {})));
    EXPECT_EQ(activeIds(), (QStringList{"a", "b", "c", "d"}));

    asked.clear();
    const std::uint64_t before = tasks().listVersion();
    // The first list names changed tasks, each fetched by its own request; the second names
    // deleted ones, so d goes without a request. The 404 for x counts as a task that is gone and
    // not as a failure, which is why the result is true.
    EXPECT_TRUE(runSync(tasks().refreshChanged({"b", "c", "n", "x"}, {"d"})));
    EXPECT_EQ(asked, (QStringList{"/tasks/b", "/tasks/c", "/tasks/n", "/tasks/x"})) << "never the whole list";
    // From a,b,c,d: b is replaced in its place, c leaves as completed, d as deleted, n is added at
    // the end, and x was not there to begin with.
    EXPECT_EQ(activeIds(), (QStringList{"a", "b", "n"}));
    EXPECT_EQ(tasks().currentList().at(1).title(), QStringLiteral("renamed"));
    EXPECT_TRUE(tasks().editsBetween(before, tasks().listVersion()).has_value()) << "published as edits";
    QStringList cached;
    for (const Json& entry : runSync(rig.cache.read(QStringLiteral("task"))))
        cached.append(QString::fromStdString(entry["id"].get<std::string>()));
    EXPECT_EQ(cached, (QStringList{"a", "b", "n"}));
}

// A few named tasks are found where they lie, many by a table of ids: either way the list comes out the same.
TEST_F(TaskListsTest, FewOrManyNamedTasksPatchTheListAlike) {
    // Four tasks are named in the first pass and forty-four in the second. The extra ids are not
    // in the list, so they raise the number without changing the expected outcome.
    for (const int unknownDeletes : {0, 40}) {
        SCOPED_TRACE(unknownDeletes);
        // The id b2 begins like b and must be neither renamed nor removed with it; ids have to
        // match in full.
        load(taskListJson({"a", "b", "c", "d", "b2"}));
        Json renamed = taskJson(QStringLiteral("b"));
        renamed["title"] = "renamed";
        std::map<QString, HttpResponse> answers;
        answers[QStringLiteral("/tasks/b")] = FakeTransport::answer(200, renamed);
        answers[QStringLiteral("/tasks/n")] = FakeTransport::answer(200, taskJson(QStringLiteral("n")));
        rig.transport->setHandler([&](const HttpRequest& request) { return answerNow(answers.at(request.path)); });
        // The deletes are given out of list order, d before a, so the result must not depend on
        // their sequence.
        QStringList deletes{"d", "a"};
        for (int i = 0; i < unknownDeletes; ++i)
            deletes.append(QStringLiteral("gone-%1").arg(i));
        EXPECT_TRUE(runSync(tasks().refreshChanged({"b", "n"}, deletes)));
        EXPECT_EQ(activeIds(), (QStringList{"b", "c", "b2", "n"}));
        EXPECT_EQ(tasks().currentList().at(0).title(), QStringLiteral("renamed"));
        EXPECT_NE(tasks().currentList().at(2).title(), QStringLiteral("renamed"));
    }
}

// An equal answer is a successful reload that tells listeners nothing. The same two tasks in
// another order are a change, since the order of the list is part of its value.
TEST_F(TaskListsTest, AReloadPublishesOnlyWhenTheListChangedAndOrderCounts) {
    load(taskListJson({"a", "b"}));
    int notified = 0;
    auto sub = container.listen(tasksProvider, [&notified](const auto&) { ++notified; });
    rig.transport->script({FakeTransport::answer(200, taskListJson({"a", "b"}))});
    EXPECT_TRUE(runSync(tasks().silentRefresh()));
    // Flushed before the count is checked, so a notification still waiting would not be missed.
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
    // Counted after the first reload has sent its request, so any increase would come from the
    // second.
    const auto sentBefore = rig.transport->sent.size();
    EXPECT_FALSE(runSync(tasks().silentRefresh()));
    EXPECT_EQ(rig.transport->sent.size(), sentBefore);
    held.resolve(FakeTransport::answer(200, taskListJson({"a"})));
    EXPECT_TRUE(runSync(std::move(first)));
}

// A screen's refresh running is not a silent refresh: the change feed's refresh shares its request and counts, so
// the sync cursor moves on instead of every kind being read again at the next change.
TEST_F(TaskListsTest, ASilentRefreshDuringAScreensRefreshSharesItsRequestAndSucceeds) {
    load(taskListJson({"a"}));
    // Moves past the thirty seconds in which refresh() would be skipped; otherwise no screen
    // refresh would be running for the silent one to join.
    clock.advanceSeconds(60);
    holdRequests();
    auto screens = tasks().refresh();
    const auto sentBefore = rig.transport->sent.size();
    auto silent = tasks().silentRefresh();
    EXPECT_EQ(rig.transport->sent.size(), sentBefore) << "one request for both";
    held.resolve(FakeTransport::answer(200, taskListJson({"a", "b"})));
    EXPECT_TRUE(runSync(std::move(silent)));
    runSync(std::move(screens));
    EXPECT_EQ(activeIds(), (QStringList{"a", "b"}));
    EXPECT_FALSE(tasks().isRefreshing());
}

TEST_F(TaskListsTest, RefreshIsSkippedWithinThirtySecondsOfTheLastLoad) {
    load(taskListJson({"a"}));
    const auto sent = rig.transport->sent.size();
    // At 29 seconds nothing is sent; one second more makes exactly 30, which is already enough for
    // a new request.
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
    // The three writes fall between the request and its answer, one of each kind: an added, a
    // removed and an edited task.
    tasks().appendTask(makeTask(QStringLiteral("new")));
    tasks().removeById(QStringLiteral("b"));
    tasks().replaceTask(makeTask(QStringLiteral("a")).copyWith({.title = QStringLiteral("edited")}));
    // The answer was read before the writes: it still has b, lacks new, and the old title of a.
    held.resolve(FakeTransport::answer(200, taskListJson({"a", "b", "c"})));
    EXPECT_TRUE(runSync(std::move(reload)));
    // The answer a,b,c is merged with the writes: b stays removed, a keeps its edited title, c is
    // news from the server, and new follows after the server's tasks.
    EXPECT_EQ(activeIds(), (QStringList{"a", "c", "new"}));
    EXPECT_EQ(tasks().currentList().first().title(), QStringLiteral("edited"));
}

TEST_F(TaskListsTest, AnAppendDuringTheFirstLoadSurvivesIt) {
    holdRequests();
    // Reading the provider starts the first load, whose request is held. The append then has no
    // loaded list to join, and the list holds new alone until the answer puts a in front of it.
    container.read(tasksProvider);
    tasks().appendTask(makeTask(QStringLiteral("new")));
    EXPECT_EQ(activeIds(), QStringList{"new"});
    held.resolve(FakeTransport::answer(200, taskListJson({"a"})));
    runSync(container.future(tasksProvider));
    EXPECT_EQ(activeIds(), (QStringList{"a", "new"}));
}

TEST_F(TaskListsTest, ListOperationsOnTheActiveList) {
    load(taskListJson({"a", "b"}));
    // upsertTask replaces a task with the same id in its place and otherwise appends it, whereas
    // replaceTask with an unknown id changes nothing.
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
    // The load time stays empty because the tasks came from the cache. With no time to measure
    // from, the thirty-second limit cannot hold back the first refresh.
    EXPECT_FALSE(tasks().lastRefreshedAt());
}

// ---- a start with a cached list -------------------------------------------------------------

std::vector<Json> cachedTaskEntities(const QStringList& ids) {
    std::vector<Json> out;
    for (const QString& id : ids)
        out.push_back(taskJson(id));
    return out;
}

Json serverTaskList(const QStringList& ids) {
    // Starts as an array, so a list without ids is sent as an empty array and not as null. The
    // entries are the same records that cachedTaskEntities makes, so equal ids give equal lists.
    Json list = Json::array();
    for (const QString& id : ids)
        list.push_back(taskJson(id));
    return list;
}

// Each task's id, with its title after "=" when it is not the fixture's own.
QStringList idsAndEditedTitles(const QList<Task>& tasks) {
    QStringList out;
    for (const Task& t : tasks)
        out << (t.title() == QStringLiteral("Task ") + t.id() ? t.id() : t.id() + QLatin1Char('=') + t.title());
    return out;
}

// One start of the app with a given cache: what shows first, what is written meanwhile, what the
// server answers and what remains.
struct CachedStartCase {
    const char* name;
    QStringList cached;                        // the cache's list before the start
    std::function<void(TasksNotifier&)> write; // after the first state showed, before the answer; may be empty
    std::optional<QStringList> server;         // the answer; none: the read fails
    std::optional<QStringList> before;         // shown before the answer; none: still loading
    QStringList after;                         // ids, edited titles after "="
    // Whether the answer itself changes the state; it is false when the merged result equals what
    // is already shown, even if the server's list differs from it.
    bool answerNotifies;
};

void appendNew(TasksNotifier& tasks) {
    tasks.appendTask(makeTask(QStringLiteral("new")));
}
void removeB(TasksNotifier& tasks) {
    tasks.removeById(QStringLiteral("b"));
}
void retitleA(TasksNotifier& tasks) {
    tasks.upsertTask(makeTask(QStringLiteral("a")).copyWith({.title = QStringLiteral("edited")}));
}

// The fixture derives from ::testing::Test and not from TestWithParam, so the parameter has to be
// added through the separate interface.
class CachedStart : public TaskListsTest, public ::testing::WithParamInterface<CachedStartCase> {};

TEST_P(CachedStart, ShowsTheCacheBeforeTheServerAnswersAndKeepsLaterWrites) {
    const CachedStartCase& c = GetParam();
    if (!c.cached.isEmpty())
        runSync(rig.cache.putAll(QStringLiteral("task"), cachedTaskEntities(c.cached)));
    // Resolved when the request goes out. Waiting for it brings the test to the point where the
    // cache has been read and the answer is still missing.
    test::PendingResult<void> asked;
    rig.transport->setHandler([this, &asked](const HttpRequest&) {
        asked.resolve();
        return held.wait();
    });

    container.read(tasksProvider);
    runSync(asked.wait());
    const AsyncValue<QList<Task>> shown = container.read(tasksProvider);
    // Without an expected list the provider must still be loading and have no value, so an empty
    // cache is not shown as an empty list.
    if (c.before) {
        EXPECT_FALSE(shown.isLoading());
        EXPECT_EQ(test::taskIds(shown.valueOr({})), *c.before);
    } else {
        EXPECT_TRUE(shown.isLoading());
        EXPECT_FALSE(shown.hasValue());
    }
    // Calling an empty std::function would throw, hence the check for cases that write nothing.
    if (c.write)
        c.write(tasks());

    // Listener and version are taken after the write, so they count what the answer does and not
    // the write itself.
    int notified = 0;
    auto sub = container.listen(tasksProvider, [&notified](const auto&) { ++notified; });
    const std::uint64_t versionBefore = tasks().listVersion();
    if (c.server)
        held.resolve(FakeTransport::answer(200, serverTaskList(*c.server)));
    else
        held.fail(TransportFailure(HttpRequest(), TransportFailureKind::connectionError));
    runSync(container.future(tasksProvider)); // waits only while still loading
    container.flush();

    // Holds for the failed read too: with cached tasks to show, the failure does not turn the
    // state into an error.
    EXPECT_FALSE(container.read(tasksProvider).isLoading());
    EXPECT_FALSE(container.read(tasksProvider).hasError());
    EXPECT_EQ(idsAndEditedTitles(tasks().currentList()), c.after);
    EXPECT_EQ(notified, c.answerNotifies ? 1 : 0);
    // The version has to move exactly when listeners are told, because the edits for derived lists
    // are looked up by version.
    EXPECT_EQ(tasks().listVersion() != versionBefore, c.answerNotifies);
    // Only an answer from the server sets the load time; the cache and a failed read leave it
    // empty.
    EXPECT_EQ(tasks().lastRefreshedAt().has_value(), c.server.has_value());
}

const std::function<void(TasksNotifier&)> noWrite;

// The removal and edit cases notify nobody: after removeB the list is a, and merging the answer
// a,b leaves a again. The append case does notify, since a,new becomes a,b,new. The names become
// part of the test names, which may hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Starts, CachedStart,
    ::testing::Values(
        CachedStartCase{"aDifferentAnswerReplacesTheCache",
                        {"a", "b"},
                        noWrite,
                        QStringList{"a", "c"},
                        QStringList{"a", "b"},
                        {"a", "c"},
                        true},
        CachedStartCase{"anEqualAnswerLeavesTheStateAlone",
                        {"a", "b"},
                        noWrite,
                        QStringList{"a", "b"},
                        QStringList{"a", "b"},
                        {"a", "b"},
                        false},
        CachedStartCase{"anAppendSurvivesTheAnswer",
                        {"a"},
                        appendNew,
                        QStringList{"a", "b"},
                        QStringList{"a"},
                        {"a", "b", "new"},
                        true},
        CachedStartCase{"aRemovalSurvivesTheAnswer",
                        {"a", "b"},
                        removeB,
                        QStringList{"a", "b"},
                        QStringList{"a", "b"},
                        {"a"},
                        false},
        CachedStartCase{
            "anEditSurvivesTheAnswer", {"a"}, retitleA, QStringList{"a"}, QStringList{"a"}, {"a=edited"}, false},
        CachedStartCase{
            "aFailedReadKeepsTheCache", {"a", "b"}, noWrite, std::nullopt, QStringList{"a", "b"}, {"a", "b"}, false},
        CachedStartCase{"anEmptyCacheLoadsUntilTheAnswer", {}, noWrite, QStringList{"s"}, std::nullopt, {"s"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskListsTest, ABuildInvalidatedWhileItReadsTheCacheDoesNotShowItsList) {
    // Enough tasks that the cache's list is decoded on a worker, so the build is still reading when invalidated.
    QStringList many;
    for (int i = 0; i < TaskRepository::kWorkerDecodeThreshold; ++i)
        many << QStringLiteral("old%1").arg(i);
    runSync(rig.cache.putAll(QStringLiteral("task"), cachedTaskEntities(many)));
    holdRequests();
    container.read(tasksProvider);
    // The first build is now out of date while its decode may still be running, and the cache gets
    // a different list before the second build reads it.
    container.invalidate(tasksProvider);
    runSync(rig.cache.putAll(QStringLiteral("task"), cachedTaskEntities({QStringLiteral("fresh")})));
    // A single task is below the threshold, so the second build shows its list at once, without a
    // worker.
    EXPECT_EQ(test::taskIds(container.read(tasksProvider).valueOr({})), QStringList{"fresh"});
    // The first build's decode ends and resumes it.
    QThreadPool::globalInstance()->waitForDone();
    // The worker's result comes back through the event loop, so it is given turns to resume the
    // first build; only then does the next check prove that the old list is discarded.
    test::nextTurn();
    test::nextTurn();
    EXPECT_EQ(activeIds(), QStringList{"fresh"});
    held.resolve(FakeTransport::answer(200, serverTaskList({QStringLiteral("s")})));
    EXPECT_EQ(activeIds(), QStringList{"s"});
}

// The total comes from the server and counts tasks beyond the loaded page, so local changes adjust
// it by one: removing an id that is not loaded leaves 7, removing x gives 6, and prepending z
// gives 7 again.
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

    // This answer has no has_more, which is read as the last page.
    rig.transport->script({FakeTransport::answer(200, Json{{"tasks", taskListJson({"w"})}, {"total", 7}})});
    runSync(completed().loadMore());
    // The offset is the number of items held now, z and y. The ampersand in the pattern keeps
    // offset=20 from matching as well.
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
    // New York is five hours behind UTC in December, so the last millisecond of the 14th there,
    // 23:59:59.999, is 04:59:59.999 UTC on the 15th.
    EXPECT_EQ(completed().completedBefore()->toIso8601(), QStringLiteral("2026-12-15T04:59:59.999Z"));
}

TEST_F(TaskListsTest, TaskByIdPrefersTheActiveList) {
    // Both lists are served by one handler that tells them apart by the request's address. The
    // lambda is itself a coroutine and captures nothing, as captures would live in the lambda
    // object and not in the coroutine's frame.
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
    // With a gone from the active list, the lookup falls through to the completed list, whose copy
    // has another title to tell the two apart.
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
    // Invalidating makes the provider run again, so the unchanged count shows that the description
    // was kept apart from the provider's own value. A task with a new version makes the kept body
    // stale, and the count goes to 2.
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
    // The reset is told through this registry which providers belong to a user, so both are added
    // before it runs.
    registry->add(tasksProvider, QStringLiteral("tasksProvider"));
    registry->add(taskDescriptionCacheProvider, QStringLiteral("taskDescriptionCacheProvider"));
    container.read(taskDescriptionCacheProvider)
        ->put(QStringLiteral("a"), {QStringLiteral("secret body"), std::nullopt, 1});
    // Scripted before the reset so that the answer is ready when the list is read again. It is
    // empty, so a task a in the result could only be left over from the previous user.
    rig.transport->script({FakeTransport::answer(200, Json{{"tasks", Json::array()}})});
    resetUserScopedProviders(container);
    EXPECT_FALSE(container.read(taskDescriptionCacheProvider)->get(QStringLiteral("a")));
    EXPECT_TRUE(runSync(container.future(tasksProvider)).isEmpty());
}

} // namespace
} // namespace korvella
