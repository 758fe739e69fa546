/*
 * Runs GoalRepository against a scripted transport and an entity cache, and checks the requests it
 * sends, the goals it returns and what it leaves cached under the kind "goal". Many tests put a
 * known entry in the cache, make a call and wait for the cache writes to settle before looking,
 * because a call may return before its write is done. List reads may fall back to the cache,
 * depending on the connectivity and on the flag given to readAllGoals. Writes that succeed bring
 * the cached entry up to date, and writes that fail must leave it alone.
 */
#include "core/network/api_error.h"
#include "core/storage/entity_cache.h"
#include "core/time/zone_provider.h"
#include "support/gamification_fixtures.h"
#include "support/goal_fixtures.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvella {
namespace {

using test::FakeTransport;
using test::goalJson;
using test::goalListJson;
using test::GoalRepositoryRig;

// Reads the cache directly, past the repository, in the order the cache gives. An entry without an
// id yields an empty string, so it shows up in the comparison instead of being skipped. Call it
// after the writes have settled.
QStringList cachedGoalIds(EntityCache& cache) {
    QStringList ids;
    for (const Json& entry : runSync(cache.read(QStringLiteral("goal"))))
        ids << QString::fromStdString(entry.value("id", std::string()));
    return ids;
}

// Keeps the order of the list, which the tests need to tell the server's or the cache's order from
// a sorted one.
QStringList goalIdsOf(const QList<Goal>& goals) {
    QStringList ids;
    for (const Goal& goal : goals)
        ids << goal.id();
    return ids;
}

// ---- the list read -------------------------------------------------------------------------------

TEST(GoalRepositoryList, AsksForEveryGoalAndReadsBothAnswerShapes) {
    // The ids are listed as g2 before g1, so a read that sorted them would be noticed.
    const std::vector<std::pair<const char*, Json>> answers = {
        {"object", Json{{"goals", goalListJson({"g2", "g1"})}}},
        {"bare list", goalListJson({"g2", "g1"})},
        {"goals member null", Json{{"goals", nullptr}}},
    };
    for (const auto& [name, answer] : answers) {
        GoalRepositoryRig rig;
        // This entry tells the outcomes apart: it must be gone after a read that succeeds and
        // still be there after one that fails.
        runSync(rig.cache.putAll(QStringLiteral("goal"), {goalJson(QStringLiteral("old"))}));
        // A null member means the body is the list: an object is no list, so that answer does not read.
        rig.transport->script({FakeTransport::answer(200, answer)});
        // The type is tested first because the bare list cannot be indexed by a name.
        if (answer.is_object() && answer["goals"].is_null()) {
            EXPECT_THROW(runSync(rig.repository->getAllGoals()), ApiError) << name;
            runSync(rig.cache.whenWritesSettle());
            EXPECT_EQ(cachedGoalIds(rig.cache), QStringList{"old"}) << name;
            continue;
        }
        // The fallback is allowed here, so fromServer is needed to show that the goals came from
        // the answer and not from the cache.
        const CachedListRead<Goal> read = runSync(rig.repository->readAllGoals(true));
        EXPECT_TRUE(read.fromServer) << name;
        EXPECT_EQ(goalIdsOf(read.items), (QStringList{"g2", "g1"})) << name << ": the server's order";
        runSync(rig.cache.whenWritesSettle());
        // Which goals are cached matters here and their order does not, so the ids are sorted
        // before the comparison.
        QStringList cached = cachedGoalIds(rig.cache);
        cached.sort();
        EXPECT_EQ(cached, (QStringList{"g1", "g2"})) << name << ": the kind replaced wholesale";
        ASSERT_EQ(rig.transport->sent.size(), 1);
        // The query has to ask for goals of every status, archived ones included, because the
        // answer replaces the whole cached kind. Goals left out by a narrower query would vanish
        // from the cache.
        EXPECT_EQ(rig.transport->sent[0].pathWithQuery(),
                  QStringLiteral("/goals?status=all&include_archived=true&limit=10000"));
    }
}

// The second item lacks its title, so the index in the message is 1. The first item would read,
// but it is neither returned nor cached alone: one bad item fails the whole list. The cached goal
// is not used to hide the failure either, although getAllGoals does use it after an error status.
TEST(GoalRepositoryList, AnUnreadableItemNamesItsIndexAndLeavesTheCache) {
    GoalRepositoryRig rig;
    runSync(rig.cache.putAll(QStringLiteral("goal"), {goalJson(QStringLiteral("old"))}));
    Json list = goalListJson({"g1", "g2"});
    list[1].erase("title");
    rig.transport->script({FakeTransport::answer(200, Json{{"goals", list}})});
    try {
        runSync(rig.repository->getAllGoals());
        ADD_FAILURE() << "an unreadable item must fail the read, cache or not";
    } catch (const ApiError& error) {
        EXPECT_TRUE(error.isParseError());
        // The error's data is optional, so this check has to stop the test before the next line
        // dereferences it.
        ASSERT_TRUE(error.data() && error.data()->is_string());
        EXPECT_TRUE(error.data()->get<std::string>().starts_with("GoalRepository.getAllGoals[1]: "))
            << error.data()->dump();
    }
    runSync(rig.cache.whenWritesSettle());
    EXPECT_EQ(cachedGoalIds(rig.cache), QStringList{"old"});
}

// What the list read gives when the server is not reached, with and without the cache fallback.
struct GoalFallbackCase {
    const char* name;
    ConnectivityStatus status;
    bool cached;
    bool allowFallback;
    // How many requests reach the transport: 0 when the status is already offline, as nothing is
    // tried then, and 1 when the read is tried and times out.
    int requests;
    std::optional<QStringList> ids; // none: the read throws ApiError
};

class GoalRepositoryFallback : public ::testing::TestWithParam<GoalFallbackCase> {};

// The ids being absent and the ids being an empty list are different outcomes: the first means the
// read throws, the second that it returns no goals.
TEST_P(GoalRepositoryFallback, AnswersFromTheCacheOnlyWhereAllowed) {
    const GoalFallbackCase& c = GetParam();
    GoalRepositoryRig rig(c.status);
    if (c.cached)
        runSync(
            rig.cache.putAll(QStringLiteral("goal"), {goalJson(QStringLiteral("c2")), goalJson(QStringLiteral("c1"))}));
    // The timeout is scripted for the offline cases as well. It must stay unused there, which the
    // request count at the end shows.
    rig.transport->script({TransportFailureKind::receiveTimeout});
    if (!c.ids) {
        EXPECT_THROW(runSync(rig.repository->readAllGoals(c.allowFallback)), ApiError) << c.name;
    } else {
        const CachedListRead<Goal> read = runSync(rig.repository->readAllGoals(c.allowFallback));
        EXPECT_FALSE(read.fromServer) << c.name;
        EXPECT_EQ(goalIdsOf(read.items), *c.ids) << c.name;
    }
    EXPECT_EQ(rig.transport->sent.size(), c.requests) << c.name;
}

// With the fallback allowed and nothing cached, being offline gives an empty list while a timeout
// throws. Without the fallback both throw even though goals are cached, and the offline one does
// so without a request. The tests are named by index because the case names hold spaces and
// punctuation, which GoogleTest does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoalRepositoryFallback,
    ::testing::Values(
        GoalFallbackCase{"offline, nothing cached", ConnectivityStatus::offline, false, true, 0, QStringList{}},
        GoalFallbackCase{"offline, cached: cache order", ConnectivityStatus::offline, true, true, 0,
                         QStringList{"c2", "c1"}},
        GoalFallbackCase{"timeout, cached", ConnectivityStatus::online, true, true, 1, QStringList{"c2", "c1"}},
        GoalFallbackCase{"timeout, nothing cached", ConnectivityStatus::online, false, true, 1, std::nullopt},
        GoalFallbackCase{"refresh: timeout, cached", ConnectivityStatus::online, true, false, 1, std::nullopt},
        GoalFallbackCase{"refresh: offline, cached", ConnectivityStatus::offline, true, false, 0, std::nullopt}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The same 500 ends in two ways: getAllGoals hides it behind the cached goal, while a read without
// the fallback lets it out with its status.
TEST(GoalRepositoryList, AnErrorStatusFallsBackToTheCacheButNotForARefresh) {
    GoalRepositoryRig rig;
    runSync(rig.cache.putAll(QStringLiteral("goal"), {goalJson(QStringLiteral("c1"))}));
    rig.transport->script({FakeTransport::answer(500, Json{{"message", "down"}})});
    EXPECT_EQ(goalIdsOf(runSync(rig.repository->getAllGoals())), QStringList{"c1"});
    // Caught by hand instead of with EXPECT_THROW, because the status of the error is checked as
    // well.
    try {
        runSync(rig.repository->readAllGoals(false));
        ADD_FAILURE() << "a refresh must see the failed GET";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 500);
    }
}

// ---- dates ---------------------------------------------------------------------------------------

TEST(GoalRepositoryDates, TheTargetDayTravelsAsUtcMidnightAndReadsAsLocalMidnight) {
    // Tokyo is nine hours ahead of UTC, so its midnight of March 5 is 15:00Z on March 4.
    // Converting the target like an ordinary instant would send the day before the one picked.
    const ScopedLocalZone zone(QByteArrayLiteral("Asia/Tokyo"));
    GoalRepositoryRig rig;
    Json answer = goalJson(QStringLiteral("g1"));
    answer["target_date"] = "2026-03-05T00:00:00.000Z";
    answer["start_date"] = "2026-02-01T09:30:00.000Z";
    rig.transport->script({FakeTransport::answer(200, answer)});
    const Goal created = runSync(
        rig.repository->createGoal(CreateGoalRequest({.id = QStringLiteral("g1"),
                                                      .title = QStringLiteral("Run"),
                                                      .targetDate = DateTime::localMidnight(Date::fromYmd(2026, 3, 5)),
                                                      .startDate = DateTime::local(2026, 2, 1, 18, 30)})));
    ASSERT_EQ(rig.transport->sent.size(), 1);
    const Json& body = *rig.transport->sent[0].data;
    EXPECT_EQ(body["target_date"], "2026-03-05T00:00:00.000Z") << "the picked day, not the UTC day of its midnight";
    // The start is an instant and not a day, so it is converted: 18:30 in Tokyo is 09:30Z.
    EXPECT_EQ(body["start_date"], "2026-02-01T09:30:00.000Z");
    ASSERT_TRUE(created.targetDate());
    // Reading undoes the sending: the day named by the UTC midnight becomes the local midnight of
    // that same day, while the start stays the instant it was.
    EXPECT_EQ(*created.targetDate(), DateTime::localMidnight(Date::fromYmd(2026, 3, 5)));
    EXPECT_EQ(created.startDate(), DateTime::utc(2026, 2, 1, 9, 30));
}

TEST(GoalRepositoryDates, ATargetDateWestOfUtcKeepsItsDay) {
    // Taken as an instant, 2026-03-08T00:00Z is 16:00 on March 7 in Los Angeles, eight hours
    // behind. The day must therefore come from the date as written, before any zone is applied.
    const ScopedLocalZone zone(QByteArrayLiteral("America/Los_Angeles"));
    GoalRepositoryRig rig;
    Json answer = goalJson(QStringLiteral("g1"));
    answer["target_date"] = "2026-03-08T00:00:00.000Z"; // the day the clocks change there
    rig.transport->script({FakeTransport::answer(200, Json{{"goals", Json::array({answer})}})});
    const QList<Goal> goals = runSync(rig.repository->getAllGoals());
    ASSERT_EQ(goals.size(), 1);
    EXPECT_EQ(goals[0].targetDate()->date(), Date::fromYmd(2026, 3, 8));
    EXPECT_FALSE(goals[0].targetDate()->isUtc());
    // Read again from the cache, offline: the same day.
    rig.connectivity = test::connectivityIn(ConnectivityStatus::offline);
    // A second repository over the same client and cache that is offline from the start, so its
    // goals can come only from what the first one stored.
    GoalRepository offline(rig.client, &rig.cache, rig.connectivity);
    // Without this wait the read below could run before the goal is in the cache.
    runSync(rig.cache.whenWritesSettle());
    // Whole goals are compared, not just their ids, so the target day has to come out of the cache
    // as it came from the server.
    EXPECT_EQ(runSync(offline.getAllGoals()), goals);
}

// ---- the other calls -----------------------------------------------------------------------------

const QString kOddGoalId = QStringLiteral("g/../x?y#z");
// The slashes, the question mark and the hash are escaped and the dots are left, so the id stays
// one segment and starts neither a query nor a fragment.
const char* const kOddGoalPath = "/goals/g%2F..%2Fx%3Fy%23z";

// One call, the answer it gets, the exact request it must send and the goals cached afterwards.
// The body is compared as text, so the order of the keys and the way numbers are written count: a
// value of 3 is expected as 3.0.
struct GoalCallCase {
    const char* name;
    // Has to run the call to its end, since the request is checked as soon as this returns. It may
    // also hold checks of its own on the result.
    std::function<void(GoalRepository&)> call;
    Json answer;
    const char* method;
    std::string path;
    const char* body;                  // "" for none
    std::optional<QStringList> cached; // the goal kind afterwards, from {"old"}; none: not looked at
};

class GoalRepositoryCalls : public ::testing::TestWithParam<GoalCallCase> {};

TEST_P(GoalRepositoryCalls, SendTheirRequestAndKeepTheCacheInStep) {
    const GoalCallCase& c = GetParam();
    GoalRepositoryRig rig;
    runSync(rig.cache.putAll(QStringLiteral("goal"), {goalJson(QStringLiteral("old"))}));
    rig.transport->script({FakeTransport::answer(200, c.answer)});
    c.call(*rig.repository);
    // Exactly one request: a call that fetched the goal again after a write would fail here.
    ASSERT_EQ(rig.transport->sent.size(), 1) << c.name;
    const HttpRequest& sent = rig.transport->sent[0];
    EXPECT_EQ(sent.method, QString::fromLatin1(c.method)) << c.name;
    EXPECT_EQ(sent.pathWithQuery().toStdString(), c.path) << c.name;
    // A request without data counts as an empty string, which keeps it apart from one that sends a
    // null or an empty object.
    EXPECT_EQ(sent.data ? sent.data->dump() : std::string(), c.body) << c.name;
    runSync(rig.cache.whenWritesSettle());
    if (c.cached) {
        QStringList ids = cachedGoalIds(rig.cache);
        // Sorted because these cases settle which goals are cached and not their order. The
        // expected lists are therefore written in sorted order.
        ids.sort();
        EXPECT_EQ(ids, *c.cached) << c.name;
    }
}

// Single reads, linked tasks, the history and reorder leave the cached goals alone. Calls answered
// with a goal store it under the id in the answer, so g1 joins the old entry after create,
// progress and reopen. Delete drops the entry by the id it was given, as its answer names none.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoalRepositoryCalls,
    ::testing::
        Values(GoalCallCase{"read one goal: the cache is not touched",
                            [](GoalRepository& r) { runSync(r.getGoal(kOddGoalId)); }, goalJson(QStringLiteral("g1")),
                            "GET", kOddGoalPath, "", QStringList{"old"}},
               GoalCallCase{"linked tasks",
                            [](GoalRepository& r) {
                                // The completed count comes from the answer's progress member, as
                                // the one task listed carries no mark that could be counted.
                                const GoalTasksResponse tasks = runSync(r.getGoalTasks(QStringLiteral("g1")));
                                EXPECT_EQ(tasks.progress().completed(), 1);
                                EXPECT_EQ(tasks.tasks().size(), 1);
                            },
                            Json{{"tasks", Json::array({Json{{"id", "t1"}, {"title", "T"}}})},
                                 {"progress", Json{{"completed", 1}, {"total", 2}}}},
                            "GET", "/goals/g1/tasks", "", QStringList{"old"}},
               GoalCallCase{"progress history, a bare list",
                            [](GoalRepository&
                                   r) { EXPECT_EQ(runSync(r.getProgressHistory(QStringLiteral("g1"))).size(), 1); },
                            Json::array({Json{{"id", "e1"},
                                              {"goal_id", "g1"},
                                              {"user_id", "u1"},
                                              {"value", 2.5},
                                              {"note", nullptr},
                                              {"recorded_at", "2026-01-02T00:00:00.000Z"}}}),
                            "GET", "/goals/g1/progress", "", QStringList{"old"}},
               GoalCallCase{"create: fourteen keys, empty ones null; cached under the answer's id",
                            [](GoalRepository& r) {
                                // Only the id and the title are set. The twelve other keys must
                                // still be present as null and not be left out.
                                runSync(r.createGoal(
                                    CreateGoalRequest({.id = QStringLiteral("g1"), .title = QStringLiteral("Save")})));
                            },
                            goalJson(QStringLiteral("g1")), "POST", "/goals",
                            R"({"id":"g1","title":"Save","description":null,"goal_type":null,"status":null,)"
                            R"("current_value":null,"target_value":null,"unit":null,"target_date":null,"start_date":null,)"
                            R"("parent_goal_id":null,"color":null,"icon":null,"cover_image_url":null})",
                            QStringList{"g1", "old"}},
               GoalCallCase{
                   "update: fifteen keys, the start always null, an emptied description as \"\"",
                   [](GoalRepository& r) {
                       // The start date is set here and yet goes out as null. A null QString
                       // counts as a description that was given and is sent as "", whereas the
                       // title, which is not set, goes out as null. The answer carries the id
                       // "old" and not the one in the path, and the cache ends with "old" alone,
                       // so the entry follows the answer.
                       runSync(r.updateGoal(kOddGoalId, UpdateGoalRequest({.description = QString(),
                                                                           .startDate = DateTime::utc(2026, 1, 1),
                                                                           .expectedVersion = 4})));
                   },
                   goalJson(QStringLiteral("old")), "PUT", kOddGoalPath,
                   R"({"title":null,"description":"","goal_type":null,"status":null,"current_value":null,)"
                   R"("target_value":null,"unit":null,"target_date":null,"start_date":null,"parent_goal_id":null,)"
                   R"("color":null,"icon":null,"cover_image_url":null,"sort_order":null,"expected_version":4})",
                   QStringList{"old"}},
               GoalCallCase{
                   "progress: both keys always",
                   [](GoalRepository&
                          r) { runSync(r.updateProgress(QStringLiteral("g1"), GoalProgressRequest({.value = 3}))); },
                   goalJson(QStringLiteral("g1")), "POST", "/goals/g1/progress", R"({"value":3.0,"note":null})",
                   QStringList{"g1", "old"}},
               GoalCallCase{"reopen", [](GoalRepository& r) { runSync(r.uncompleteGoal(QStringLiteral("g1"))); },
                            goalJson(QStringLiteral("g1")), "POST", "/goals/g1/uncomplete", "",
                            QStringList{"g1", "old"}},
               GoalCallCase{"delete removes the entry",
                            [](GoalRepository& r) { runSync(r.deleteGoal(QStringLiteral("old"))); }, Json::object(),
                            "DELETE", "/goals/old", "", QStringList{}},
               GoalCallCase{"reorder leaves the cache",
                            [](GoalRepository& r) { runSync(r.reorderGoals({"g2", "old"})); }, Json::object(), "POST",
                            "/goals/reorder", R"({"goal_ids":["g2","old"]})", QStringList{"old"}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The award is an extra in the completion answer: present, null, missing or unreadable, it must
// not keep the goal from being returned. Each answer is paired with the points expected from it,
// and none stands for no award.
TEST(GoalRepositoryComplete, ReadsTheAwardWhenThereIsOneAndCachesTheWholeAnswer) {
    Json withAward = goalJson(QStringLiteral("g1"));
    withAward["gamification"] = test::xpAwardJson(50);
    Json withNull = goalJson(QStringLiteral("g1"));
    withNull["gamification"] = nullptr;
    // An award that does not read is no award: the goal the server completed still comes back.
    Json withBrokenAward = goalJson(QStringLiteral("g1"));
    withBrokenAward["gamification"] = Json::object();
    const std::vector<std::pair<Json, std::optional<qint64>>> answers = {{withAward, 50},
                                                                         {withNull, std::nullopt},
                                                                         {goalJson(QStringLiteral("g1")), std::nullopt},
                                                                         {withBrokenAward, std::nullopt}};
    for (const auto& [answer, xp] : answers) {
        GoalRepositoryRig rig;
        rig.transport->script({FakeTransport::answer(200, answer)});
        const GoalCompletionResult result = runSync(rig.repository->completeGoal(QStringLiteral("g1")));
        EXPECT_EQ(result.goal.id(), QStringLiteral("g1"));
        // Turns a missing award into an empty optional, so one comparison covers the answers with
        // and without an award.
        EXPECT_EQ(result.award ? std::optional<qint64>(result.award->xpEarned()) : std::nullopt, xp);
        EXPECT_EQ(rig.transport->sent[0].pathPart(), QStringLiteral("/goals/g1/complete"));
        EXPECT_FALSE(rig.transport->sent[0].data);
        runSync(rig.cache.whenWritesSettle());
        // The cache has to hold the answer exactly as received, extra member included, and not a
        // goal written out again from its parsed fields. This goes for the answer with the broken
        // award too.
        EXPECT_EQ(runSync(rig.cache.get(QStringLiteral("goal"), QStringLiteral("g1"))), answer);
        // The cached answer, award and all, still reads as the goal offline.
        GoalRepository offline(rig.client, &rig.cache, test::connectivityIn(ConnectivityStatus::offline));
        EXPECT_EQ(runSync(offline.getAllGoals()), QList<Goal>{result.goal});
    }
}

// A write that fails reaches the caller as its ApiError and leaves the cache as it was.
TEST(GoalRepositoryWrites, QueuedAndRefusedWritesLeaveTheCache) {
    // A way for a write to fail. The handler produces the failure, and check looks at the caught
    // error, since each refusal is recognized by a different property.
    struct Refusal {
        const char* name;
        FakeTransport::Handler answer;
        std::function<void(const ApiError&)> check;
    };
    // The first handler holds no co_return, so it is a plain function that throws as soon as it is
    // called. The second is a coroutine and completes with a response, which the client must then
    // turn into an error.
    const std::vector<Refusal> refusals = {
        {"queued offline",
         [](const HttpRequest& request) -> QCoro::Task<HttpResponse> { throw test::goalQueuedFailure(request); },
         [](const ApiError& error) { EXPECT_TRUE(error.isOfflineQueued()); }},
        {"stale version",
         [](const HttpRequest&) -> QCoro::Task<HttpResponse> {
             // The conflict answer brings the server's own copy of the goal. That copy must not
             // reach the cache either: the title stored beforehand has to remain.
             co_return FakeTransport::answer(409, Json{{"message", "Version conflict"}, {"current", goalJson("old")}});
         },
         [](const ApiError& error) { EXPECT_EQ(error.statusCode(), 409); }},
    };
    for (const Refusal& refusal : refusals) {
        GoalRepositoryRig rig;
        // The title marks the state before the write. Finding "After" in the cache would mean that
        // the change was stored although the write failed.
        runSync(rig.cache.putAll(QStringLiteral("goal"), {goalJson(QStringLiteral("old"), QStringLiteral("Before"))}));
        rig.transport->setHandler(refusal.answer);
        try {
            runSync(rig.repository->updateGoal(QStringLiteral("old"),
                                               UpdateGoalRequest({.title = QStringLiteral("After")})));
            ADD_FAILURE() << refusal.name;
        } catch (const ApiError& error) {
            refusal.check(error);
        }
        // The check below is that nothing changed, so a write still under way has to finish first
        // or it would go unnoticed.
        runSync(rig.cache.whenWritesSettle());
        const std::optional<Json> kept = runSync(rig.cache.get(QStringLiteral("goal"), QStringLiteral("old")));
        // Fatal, because the entry may have been removed and the next line dereferences it.
        ASSERT_TRUE(kept) << refusal.name;
        EXPECT_EQ((*kept)["title"], "Before") << refusal.name;
    }
}

} // namespace
} // namespace korvella
