/*
 * Exercises TaskRepository against a scripted transport and an entity cache, both held by a
 * TaskRepositoryRig. The first tests pin how dates and request bodies are written, comparing exact
 * JSON text under a fixed local zone. The active list tests fill the cache, script or gate the
 * server's answer, run the read, and then check what the caller got, what was requested and what
 * the cache holds. The gated tests depend on order: a read starts first, then the user, the token
 * or the repository changes, and only then does the gate open. The remaining tests cover completed
 * pages, completion, reordering and a failed update.
 */
#include "core/async/cancelled_error.h"
#include "core/async/wait_list.h"
#include "core/network/api_error.h"
#include "data/repositories/due_date_wire.h"
#include "data/repositories/task_repository.h"
#include "support/machine_zone.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

using test::FakeTransport;
using test::taskJson;
using test::taskListJson;
using test::TaskRepositoryRig;

// ---- wire forms of dates -----------------------------------------------------------------

struct ZoneCase {
    const char* zone;
    // Built with DateTime::utc, but only as a carrier for clock fields: the conversion takes them
    // as a wall time in the case's zone, not as an instant in UTC.
    DateTime wall;
    const char* expectedUtc;
};

class UserZoneToUtc : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(UserZoneToUtc, ReadsTheWallTimeInTheUsersZone) {
    // The zone has to be in place before machineZone() is called on the next statement, since the
    // four cases differ in the zone they expect the conversion to use.
    ScopedLocalZone zone{QByteArray(GetParam().zone)};
    EXPECT_EQ(userZoneToUtc(GetParam().wall, test::machineZone()).toIso8601(),
              QString::fromLatin1(GetParam().expectedUtc))
        << GetParam().zone;
}

// In Berlin 02:30 does not exist on that night; the winter offset of one hour is applied, giving
// 01:30Z. In New York 01:30 occurs twice; the expected 05:30Z is the earlier one, still on summer
// time (01:30 plus 4 hours). The December case adds 5 hours, which moves 23:59:59 on the 14th to
// 04:59:59 on the 15th. Tokyo subtracts 9 hours, so 09:00 becomes midnight UTC of the same day.
INSTANTIATE_TEST_SUITE_P(
    Zones, UserZoneToUtc,
    ::testing::Values(ZoneCase{"Europe/Berlin", DateTime::utc(2025, 3, 30, 2, 30), "2025-03-30T01:30:00.000Z"}, // gap
                      ZoneCase{"America/New_York", DateTime::utc(2025, 11, 2, 1, 30),
                               "2025-11-02T05:30:00.000Z"}, // overlap
                      ZoneCase{"America/New_York", DateTime::utc(2026, 12, 14, 23, 59, 59, 999'999),
                               "2026-12-15T04:59:59.999Z"}, // microseconds dropped
                      ZoneCase{"Asia/Tokyo", DateTime::utc(2026, 5, 10, 9), "2026-05-10T00:00:00.000Z"}));

// ---- update body ----------------------------------------------------------------------------

struct UpdateBodyCase {
    const char* name;
    UpdateTaskRequest request;
    // The whole serialized body, so a case fails on a changed key order or an extra key as well as
    // on a wrong value.
    const char* expected;
};

class UpdateBody : public ::testing::TestWithParam<UpdateBodyCase> {};

TEST_P(UpdateBody, IsBuiltKeyByKeyInOrder) {
    // Tokyo lies nine hours ahead of UTC, so a date that is wrongly converted slips to the
    // previous day and shows up in the expected text.
    ScopedLocalZone zone(QByteArrayLiteral("Asia/Tokyo"));
    EXPECT_EQ(TaskRepository::buildUpdateBody(GetParam().request, test::machineZone()).dump(), GetParam().expected)
        << GetParam().name;
}

// Lets a case name just the fields it sets through designated initializers; a field left out keeps
// its default and, as the expected bodies show, mostly adds no key.
UpdateTaskRequest req(UpdateTaskRequest::Fields f) {
    return UpdateTaskRequest(std::move(f));
}

// Some fields bring a second key with them: a project alone also writes a null section, because
// the old section belongs to the old project, and clearing the due date also writes has_due_time
// as false. The zone matters for timed values only: 09:00 in Tokyo goes out as 00:00Z, while the
// all-day 10 May stays at 10 May 00:00Z, where a conversion would have given 9 May 15:00Z. The
// deadline loses its 23:30 and keeps its date.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateBody,
    ::testing::Values(
        UpdateBodyCase{"a project change empties the section", req({.projectId = QStringLiteral("p1")}),
                       R"({"project_id":"p1","section_id":null})"},
        UpdateBodyCase{"an explicit section wins over the project's null",
                       req({.projectId = QStringLiteral("p1"), .sectionId = QStringLiteral("s1")}),
                       R"({"project_id":"p1","section_id":"s1"})"},
        UpdateBodyCase{"clearing the due date keeps a given duration",
                       req({.durationMinutes = 30, .clearDueDate = true}),
                       R"({"due_date":null,"has_due_time":false,"duration_minutes":30})"},
        UpdateBodyCase{"a due date without a flag travels as a timed value in the user's zone",
                       req({.dueDate = DateTime::utc(2026, 5, 10, 9)}), R"({"due_date":"2026-05-10T00:00:00.000Z"})"},
        UpdateBodyCase{"an all-day date keeps its calendar day",
                       req({.dueDate = DateTime::utc(2026, 5, 10), .hasDueTime = false}),
                       R"({"due_date":"2026-05-10T00:00:00.000Z","has_due_time":false})"},
        UpdateBodyCase{"the description delta travels with the description",
                       req({.description = QStringLiteral("Hi"), .descriptionDelta = QStringLiteral("{\"ops\":[]}")}),
                       R"({"description":"Hi","description_delta":"{\"ops\":[]}"})"},
        UpdateBodyCase{"clearing both description forms sends both nulls",
                       req({.clearDescription = true, .clearDescriptionDelta = true}),
                       R"({"description":null,"description_delta":null})"},
        UpdateBodyCase{"start date, sort order and parent are never dropped",
                       req({.startDate = DateTime::utc(2026, 5, 1), .sortOrder = 7, .parentId = QStringLiteral("t0")}),
                       R"({"start_date":"2026-05-01T00:00:00.000Z","sort_order":7,"parent_id":"t0"})"},
        UpdateBodyCase{"a deadline is sent as UTC midnight of its date, then the version",
                       req({.deadline = DateTime::utc(2026, 6, 1, 23, 30), .expectedVersion = 4}),
                       R"({"deadline":"2026-06-01T00:00:00.000Z","expected_version":4})"},
        UpdateBodyCase{"an empty reminder list is sent as a list",
                       req({.reminderOffsets = QList<qint64>{}, .clearGoalId = true}),
                       R"({"reminder_offsets":[],"goal_id":null})"}));

TEST(UpdateBodyLocal, AnAllDayLocalMidnightEastOfUtcKeepsItsDay) {
    // Set before DateTime::local is used below, so that those values are midnights in Tokyo.
    ScopedLocalZone zone(QByteArrayLiteral("Asia/Tokyo"));
    // Local midnight of 10 May in Tokyo is the instant 9 May 15:00Z. The body must therefore be
    // made from the calendar fields; writing the instant would move both the due date and the
    // deadline back by a day.
    const auto body = TaskRepository::buildUpdateBody(
        UpdateTaskRequest(
            {.dueDate = DateTime::local(2026, 5, 10), .hasDueTime = false, .deadline = DateTime::local(2026, 6, 1)}),
        test::machineZone());
    EXPECT_EQ(body.dump(),
              R"({"due_date":"2026-05-10T00:00:00.000Z","has_due_time":false,"deadline":"2026-06-01T00:00:00.000Z"})");
}

TEST(RecurrenceBody, WritesTheRuleInOrderAndTheEndInTheUsersZone) {
    ScopedLocalZone zone(QByteArrayLiteral("America/New_York"));
    // The weekdays are given out of order on purpose of the check: the body must keep 4 before 0
    // rather than sort them. The end date is a local midnight in July, when New York is four hours
    // behind UTC, so it is written as 04:00Z of the same day.
    SetRecurrenceRequest rule({.frequency = RecurrenceFrequency::weekly,
                               .interval = 2,
                               .scheduleType = RecurrenceScheduleType::relative,
                               .weekdays = QList<qint64>{4, 0},
                               .endDate = DateTime::local(2026, 7, 1, 0)});
    EXPECT_EQ(TaskRepository::buildRecurrenceBody(rule, test::machineZone()).dump(),
              R"({"frequency":"weekly","interval":2,"schedule_type":"relative","weekdays":[4,0],)"
              R"("end_date":"2026-07-01T04:00:00.000Z"})");
}

// ---- active list ----------------------------------------------------------------------------

struct ActiveReadCase {
    const char* name;
    ConnectivityStatus status;
    bool cached; // the cache holds c1 and c2
    // Left empty for the offline cases, where no request is expected and so nothing is scripted.
    std::optional<FakeTransport::Outcome> answer;
    QStringList expectedIds; // empty with throwsParse/throwsApi false means an empty list
    // Checked for failing reads too, so a case also tells whether an error came from an actual
    // request.
    bool requestSent;
    // Compared only when the read returns; in cases that throw, the value has no effect.
    bool fromServer;
    const char* throws; // nullptr, "parse" or "api"
};

class ActiveRead : public ::testing::TestWithParam<ActiveReadCase> {};

// Runs one row of the table: fill the cache if asked, script the answer, read, and compare the
// result or the error. The checks after the branch apply to both outcomes, so a read that ends in
// an error must still have shown the cached list first.
TEST_P(ActiveRead, FollowsConnectivityCacheAndAnswer) {
    const auto& c = GetParam();
    TaskRepositoryRig rig(c.status);
    if (c.cached)
        runSync(
            rig.cache.putAll(QStringLiteral("task"), {taskJson(QStringLiteral("c1")), taskJson(QStringLiteral("c2"))}));
    if (c.answer)
        rig.transport->script({*c.answer});
    // The cached list reaches the caller before the server is asked, whatever the server does after.
    QStringList shownEarly;
    // Recorded inside the callback, because after the read has finished the list of sent requests
    // no longer tells which came first.
    bool askedBeforeShown = false;
    // Captures the locals by reference, which holds because runSync finishes the read before this
    // function returns. The first line of the body catches a second delivery of the cached tasks.
    std::function<void(const QList<Task>&)> onCached = [&](const QList<Task>& cached) {
        EXPECT_TRUE(shownEarly.isEmpty()) << c.name << ": shown twice";
        askedBeforeShown = !rig.transport->sent.isEmpty();
        for (const Task& t : cached)
            shownEarly << t.id();
    };
    if (c.throws) {
        // The failure after the call is reached only if nothing was thrown. Errors of a type other
        // than ApiError are not caught here and fail the test by themselves.
        try {
            runSync(rig.repository->readActiveTasks(nullptr, onCached));
            ADD_FAILURE() << c.name << ": expected an error";
        } catch (const ApiError& error) {
            // Wrapped in QByteArray to compare the text, since == on two char pointers would
            // compare addresses. For "api" the right side is false, so the error must not be a
            // parse error.
            EXPECT_EQ(error.isParseError(), QByteArray(c.throws) == "parse") << c.name;
        }
    } else {
        const ActiveTasksRead read = runSync(rig.repository->readActiveTasks(nullptr, onCached));
        QStringList ids;
        for (const Task& t : read.tasks)
            ids << t.id();
        EXPECT_EQ(ids, c.expectedIds) << c.name;
        EXPECT_EQ(read.fromServer, c.fromServer) << c.name;
    }
    EXPECT_EQ(!rig.transport->sent.isEmpty(), c.requestSent) << c.name;
    // Derived from the cache setup and not from expectedIds: in "online, tasks member" the
    // callback must show c1 and c2 although the read itself returns s1.
    const QStringList cachedIds = c.cached ? QStringList{"c1", "c2"} : QStringList{};
    EXPECT_EQ(shownEarly, cachedIds) << c.name;
    EXPECT_FALSE(askedBeforeShown) << c.name;
}

const auto online = ConnectivityStatus::online;
const auto offline = ConnectivityStatus::offline;
const auto unknown = ConnectivityStatus::unknown;

// The table separates two kinds of trouble. When the connection fails, the cached tasks are
// returned with fromServer false. When the server did answer but the body cannot be read, the
// error is raised even though c1 and c2 are cached, so that a broken answer is not hidden behind
// old data. Being offline is no error: without a cache the result is simply an empty list. A task
// list is accepted either bare or under "tasks"; an object lacking that member is unreadable.
INSTANTIATE_TEST_SUITE_P(
    Paths, ActiveRead,
    ::testing::Values(ActiveReadCase{"online, tasks member",
                                     online,
                                     true,
                                     FakeTransport::answer(200, Json{{"tasks", taskListJson({"s1"})}}),
                                     {"s1"},
                                     true,
                                     true,
                                     nullptr},
                      ActiveReadCase{"online, bare list",
                                     online,
                                     false,
                                     FakeTransport::answer(200, taskListJson({"s1", "s2"})),
                                     {"s1", "s2"},
                                     true,
                                     true,
                                     nullptr},
                      ActiveReadCase{
                          "offline with cache", offline, true, std::nullopt, {"c1", "c2"}, false, false, nullptr},
                      ActiveReadCase{"offline without cache", offline, false, std::nullopt, {}, false, false, nullptr},
                      ActiveReadCase{"unknown still asks the server",
                                     unknown,
                                     true,
                                     FakeTransport::answer(200, taskListJson({"s1"})),
                                     {"s1"},
                                     true,
                                     true,
                                     nullptr},
                      ActiveReadCase{"transport failure falls back to the cache",
                                     online,
                                     true,
                                     FakeTransport::Outcome(TransportFailureKind::connectionError),
                                     {"c1", "c2"},
                                     true,
                                     false,
                                     nullptr},
                      ActiveReadCase{"an error status without cache",
                                     online,
                                     false,
                                     FakeTransport::answer(500, Json::object()),
                                     {},
                                     true,
                                     false,
                                     "api"},
                      ActiveReadCase{"an unreadable item raises despite the cache",
                                     online,
                                     true,
                                     FakeTransport::answer(200, Json::array({Json{{"id", "x"}}})),
                                     {},
                                     true,
                                     false,
                                     "parse"},
                      ActiveReadCase{"an object without a task list is unreadable",
                                     online,
                                     true,
                                     FakeTransport::answer(200, Json{{"error", "nope"}}),
                                     {},
                                     true,
                                     false,
                                     "parse"}));

TEST(ActiveReadCache, AnEmptyAnswerEmptiesTheCacheKindAndTheQueryIsFixed) {
    TaskRepositoryRig rig;
    runSync(rig.cache.putAll(QStringLiteral("task"), {taskJson(QStringLiteral("c1"))}));
    // An empty list is a valid answer that replaces the cached tasks. Merging it instead would
    // leave c1 behind after the server has dropped it.
    rig.transport->script({FakeTransport::answer(200, Json{{"tasks", Json::array()}})});
    EXPECT_TRUE(runSync(rig.repository->getActiveTasks()).isEmpty());
    EXPECT_TRUE(runSync(rig.cache.read(QStringLiteral("task"))).empty());
    EXPECT_EQ(rig.transport->sent.at(0).pathWithQuery(), QStringLiteral("/tasks?status=active&limit=10000"));
}

TEST(ActiveReadCache, AnAnswerPastTheTransportsBoundFailsWithItsOwnErrorAndLeavesTheCachedTasks) {
    TaskRepositoryRig rig;
    runSync(rig.cache.putAll(QStringLiteral("task"), {taskJson(QStringLiteral("c1")), taskJson(QStringLiteral("c2"))}));
    // This is a transport failure like connectionError, but it must not take the same path back to
    // the cache: the server did answer, and the caller has to learn that the answer was not
    // loaded.
    rig.transport->script({FakeTransport::Outcome(TransportFailureKind::answerTooLarge)});
    QStringList shown;
    std::function<void(const QList<Task>&)> onCached = [&](const QList<Task>& cached) {
        for (const Task& t : cached)
            shown << t.id();
    };
    try {
        runSync(rig.repository->readActiveTasks(nullptr, onCached));
        ADD_FAILURE() << "an answer past the bound was taken";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The server's answer is too large to load."));
        EXPECT_TRUE(error.isParseError()) << "the cached copy must not stand in for the server's answer";
    }
    // Both halves matter: the callback still showed the cached tasks before the request, and the
    // records checked below are unchanged after the failure.
    EXPECT_EQ(shown, QStringList({"c1", "c2"}));
    QStringList kept;
    for (const EntityCache::Record& record : *runSync(rig.cache.readRecords(QStringLiteral("task"))))
        kept << QString::fromStdString(record.id);
    EXPECT_EQ(kept, QStringList({"c1", "c2"}));
}

TEST(ActiveReadCache, AFullAnswerAsksForTheNextPageInsteadOfDroppingTasks) {
    TaskRepositoryRig rig;
    // Fills the page to exactly kActiveLimit tasks, which is the sign that more may follow. One
    // task fewer would count as the last page.
    Json first = Json::array();
    for (int i = 0; i < TaskRepository::kActiveLimit; ++i)
        first.push_back(taskJson(QStringLiteral("t%1").arg(i)));
    // The answers are handed out in order, one for each request. The second page holds a single
    // task, so the paging stops there.
    rig.transport->script({FakeTransport::answer(200, Json{{"tasks", first}}),
                           FakeTransport::answer(200, Json{{"tasks", taskListJson({"extra"})}})});
    // Given a long time limit because more than ten thousand tasks are decoded and stored.
    const QList<Task> tasks = runSync(rig.repository->getActiveTasks(), std::chrono::seconds(60));
    ASSERT_EQ(tasks.size(), TaskRepository::kActiveLimit + 1);
    EXPECT_EQ(tasks.last().id(), QStringLiteral("extra"));
    ASSERT_EQ(rig.transport->sent.size(), 2);
    // The offset equals the number of tasks already received, so the second page neither repeats
    // nor skips one.
    EXPECT_EQ(rig.transport->sent.at(1).pathWithQuery(),
              QStringLiteral("/tasks?status=active&limit=10000&offset=10000"));
}

// Reads that overlap share the server's answer: one request, and an answer stored only for the user it was asked
// for.
TEST(ActiveReadShared, OverlappingReadsSendOneRequestAndACancelledCallerStillEnds) {
    TaskRepositoryRig rig;
    // Holds the answer back so that the reads below overlap. It is shared because the handler
    // keeps its own reference to it.
    auto gate = std::make_shared<WaitList>();
    rig.transport->setHandler([gate](const HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_await gate->wait();
        co_return FakeTransport::answer(200, taskListJson({"s1", "s2"}));
    });
    const auto token = CancelToken::create();
    // QCoro tasks start running when they are created, so all three reads are under way before the
    // gate opens, and the later two find the first one's request pending.
    QCoro::Task<ActiveTasksRead> first = rig.repository->readActiveTasks();
    QCoro::Task<ActiveTasksRead> cancelled = rig.repository->readActiveTasks(token);
    QCoro::Task<QList<Task>> third = rig.repository->getActiveTasks();
    // Cancels one of the callers while the shared request is still waiting. The other two must get
    // their answer all the same, so a caller's token may end its own wait but not the request.
    token->cancel(QStringLiteral("the screen left"));
    gate->open();
    const ActiveTasksRead read = runSync(std::move(first));
    EXPECT_TRUE(read.fromServer);
    EXPECT_EQ(read.tasks.size(), 2);
    EXPECT_EQ(runSync(std::move(third)).size(), 2);
    // The cancelled caller ends with an error of its own instead of receiving the tasks or waiting
    // for good.
    EXPECT_THROW(runSync(std::move(cancelled)), CancelledError);
    EXPECT_EQ(rig.transport->countFor(QStringLiteral("/tasks")), 1);
    EXPECT_EQ(runSync(rig.cache.read(QStringLiteral("task"))).size(), 2u);
    // Once answered, the next read asks again.
    EXPECT_EQ(runSync(rig.repository->getActiveTasks()).size(), 2);
    // Sharing lasts only while a request is pending; a finished answer is not reused for later
    // reads.
    EXPECT_EQ(rig.transport->countFor(QStringLiteral("/tasks")), 2);
}

TEST(ActiveReadShared, AnAnswerArrivingAfterTheUserChangedIsNotStoredForTheNextUser) {
    TaskRepositoryRig rig;
    auto gate = std::make_shared<WaitList>();
    rig.transport->setHandler([gate](const HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_await gate->wait();
        co_return FakeTransport::answer(200, taskListJson({"s1"}));
    });
    QCoro::Task<ActiveTasksRead> reading = rig.repository->readActiveTasks();
    // Changes the user while the request is waiting at the gate, so the answer arrives for a user
    // who is no longer current.
    rig.cache.setUser(QStringLiteral("u2"));
    gate->open();
    // The caller who asked still gets the tasks. Only the store is skipped, which the next line
    // checks by reading the cache as u2.
    EXPECT_EQ(runSync(std::move(reading)).tasks.size(), 1);
    EXPECT_TRUE(runSync(rig.cache.read(QStringLiteral("task"))).empty());
}

TEST(ActiveReadShared, AReadAfterTheUserChangedNeverJoinsThePreviousUsersRead) {
    TaskRepositoryRig rig;
    auto gate = std::make_shared<WaitList>();
    rig.transport->setHandler([gate](const HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_await gate->wait();
        co_return FakeTransport::answer(200, taskListJson({"s1"}));
    });
    QCoro::Task<ActiveTasksRead> first = rig.repository->readActiveTasks();
    // Placed between the two reads so that they overlap but belong to different users. If the
    // pending read were found without regard to the user, u2 would be given the tasks of the
    // previous one.
    rig.cache.setUser(QStringLiteral("u2"));
    QCoro::Task<ActiveTasksRead> second = rig.repository->readActiveTasks();
    gate->open();
    runSync(std::move(first));
    EXPECT_TRUE(runSync(std::move(second)).fromServer);
    EXPECT_EQ(rig.transport->countFor(QStringLiteral("/tasks")), 2) << "the next user's read is its own";
    EXPECT_EQ(runSync(rig.cache.read(QStringLiteral("task"))).size(), 1u) << "and is stored for that user";
}

// Caches c1 for the rig's user; the server then refuses the connection once the returned gate opens.
std::shared_ptr<WaitList> refusedOnceOpened(TaskRepositoryRig& rig) {
    runSync(rig.cache.putAll(QStringLiteral("task"), {taskJson(QStringLiteral("c1"))}));
    auto gate = std::make_shared<WaitList>();
    // The failure is thrown only after the wait, which gives a test time to drop the repository or
    // change the user while the read is in flight.
    rig.transport->setHandler([gate](const HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_await gate->wait();
        throw TransportFailure(HttpRequest{}, TransportFailureKind::connectionError, QStringLiteral("refused"));
    });
    return gate;
}

// A read outlives its repository (a screen's notifier disposed mid-request): when the server then fails, the
// cached copy still stands in for it, read without the repository.
TEST(ActiveReadShared, AReadWhoseRepositoryWentAwayStillFallsBackToTheCache) {
    TaskRepositoryRig rig;
    const auto gate = refusedOnceOpened(rig);
    QCoro::Task<ActiveTasksRead> reading = rig.repository->readActiveTasks();
    // Drops the rig's reference while the request waits, so the fallback after the failure cannot
    // count on the repository being there.
    rig.repository.reset();
    gate->open();
    const ActiveTasksRead read = runSync(std::move(reading));
    EXPECT_FALSE(read.fromServer);
    ASSERT_EQ(read.tasks.size(), 1);
    EXPECT_EQ(read.tasks.first().id(), QStringLiteral("c1"));
}

// A long list is read from its texts on several workers: the order stands, and one unreadable task still fails the
// server's answer as unreadable (not as some other error a worker wrapped it in), and the cached copy as a whole.
struct LongReadCase {
    const char* name;
    bool fromCache;   // offline, so only the cache is read
    int unreadableAt; // -1: every task reads
};

class LongActiveRead : public ::testing::TestWithParam<LongReadCase> {};

TEST_P(LongActiveRead, KeepsTheOrderAndFailsWhole) {
    const auto& c = GetParam();
    // Well past the threshold for decoding on workers, and 7 above a multiple of it, so the list
    // does not divide evenly by the threshold.
    constexpr int kCount = TaskRepository::kWorkerDecodeThreshold * 3 + 7;
    TaskRepositoryRig rig(c.fromCache ? ConnectivityStatus::offline : ConnectivityStatus::online);
    Json list = Json::array();
    for (int i = 0; i < kCount; ++i) {
        Json task = taskJson(QStringLiteral("t%1").arg(i));
        // A number where the title should be a string makes this one task unreadable while the
        // rest of the list stays valid.
        if (i == c.unreadableAt)
            task["title"] = 5;
        list.push_back(std::move(task));
    }
    if (c.fromCache) {
        // The cache takes a vector of entities, so the elements are copied out of the JSON array
        // in the same order.
        std::vector<Json> entities(list.begin(), list.end());
        runSync(rig.cache.putAll(QStringLiteral("task"), std::move(entities)));
    } else {
        rig.transport->script({FakeTransport::answer(200, Json{{"tasks", list}})});
    }
    // An unreadable task ends differently by source: from the server it raises a parse error,
    // checked here, while from the cache it gives an empty list, checked further down.
    if (c.unreadableAt >= 0 && !c.fromCache) {
        try {
            runSync(rig.repository->readActiveTasks(), std::chrono::seconds(30));
            ADD_FAILURE() << c.name << ": expected an error";
        } catch (const ApiError& error) {
            EXPECT_TRUE(error.isParseError()) << c.name;
        }
        return;
    }
    const ActiveTasksRead read = runSync(rig.repository->readActiveTasks(), std::chrono::seconds(30));
    if (c.unreadableAt >= 0) {
        // One bad record discards the whole cached list rather than leaving a gap that looks like
        // a missing task. The read itself does not fail.
        EXPECT_TRUE(read.tasks.isEmpty()) << c.name << ": a cache that does not read shows nothing";
        return;
    }
    ASSERT_EQ(read.tasks.size(), kCount) << c.name;
    // Compares position by position, since slices put together in the wrong order would still have
    // the right size.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(read.tasks.at(i).id(), QStringLiteral("t%1").arg(i)) << c.name;
    // The server's list must also reach the cache in full and in order: with kCount entries, the
    // last one stored has to be t followed by kCount - 1.
    if (!c.fromCache) {
        const std::vector<Json> stored = runSync(rig.cache.read(QStringLiteral("task")));
        ASSERT_EQ(stored.size(), std::size_t(kCount));
        EXPECT_EQ(stored.back().value("id", std::string()), "t" + std::to_string(kCount - 1));
    }
}

// The bad server task sits at index threshold * 3, the first of the final seven, so an error must
// be noticed even when it lies near the end. The bad cached task sits near the front, at index 3.
INSTANTIATE_TEST_SUITE_P(Lists, LongActiveRead,
                         ::testing::Values(LongReadCase{"from the server", false, -1},
                                           LongReadCase{"from the server, one unreadable in the last slice", false,
                                                        TaskRepository::kWorkerDecodeThreshold * 3},
                                           LongReadCase{"from the cache", true, -1},
                                           LongReadCase{"from the cache, one unreadable", true, 3}));

// The cached copy stands in for the user the read was asked for only: after a change of user the failure stands.
TEST(ActiveReadShared, AServerFailureAfterTheUserChangedIsNotHiddenByTheNextUsersCache) {
    TaskRepositoryRig rig;
    const auto gate = refusedOnceOpened(rig);
    QCoro::Task<ActiveTasksRead> reading = rig.repository->readActiveTasks();
    // From here on the cache belongs to u2 and is given a task, so a fallback would have something
    // to return. Handing "other" to the earlier reader would show one user's tasks to another,
    // hence the error must come through.
    rig.cache.setUser(QStringLiteral("u2"));
    runSync(rig.cache.putAll(QStringLiteral("task"), {taskJson(QStringLiteral("other"))}));
    gate->open();
    EXPECT_THROW(runSync(std::move(reading)), ApiError);
}

// ---- other operations -----------------------------------------------------------------------

TEST(CompletedPage, FallsBackToThePageSizeAndNoMorePagesAndSendsTheBoundLast) {
    TaskRepositoryRig rig;
    // The answer carries only tasks, with no total and no flag for further pages. The total then
    // becomes the 2 tasks received, and hasMore becomes false.
    rig.transport->script({FakeTransport::answer(200, Json{{"tasks", taskListJson({"a", "b"})}})});
    const auto page = runSync(rig.repository->getCompletedTasks(50, DateTime::utc(2026, 12, 15, 4, 59, 59, 999000)));
    EXPECT_EQ(page.total, 2);
    EXPECT_FALSE(page.hasMore);
    // The colons of the time are percent-encoded as %3A, and 999000 microseconds appear as .999.
    EXPECT_EQ(rig.transport->sent.at(0).pathWithQuery().toStdString(),
              std::string("/tasks?status=completed&sort=completed_at&order=desc&offset=50&limit=50"
                          "&completed_before=2026-12-15T04%3A59%3A59.999Z"));
}

TEST(CompleteTask, PostsNoBodyWithoutDueDateAndCachesTheTaskThenTheInstance) {
    TaskRepositoryRig rig;
    Json instance = taskJson(QStringLiteral("i1"));
    instance["recurring_parent_id"] = "t1";
    // The award here is a plain string and not an object, which has to read as no award without
    // disturbing the rest of the answer.
    rig.transport->script({FakeTransport::answer(
        200,
        Json{{"task", taskJson(QStringLiteral("t1"))}, {"completed_instance", instance}, {"gamification", "none"}})});
    const auto result = runSync(rig.repository->completeTask(QStringLiteral("t1"), std::nullopt));
    EXPECT_FALSE(rig.transport->sent.at(0).data.has_value());
    ASSERT_TRUE(result.completedInstance);
    EXPECT_EQ(result.completedInstance->recurringParentId(), QStringLiteral("t1"));
    EXPECT_FALSE(result.award);
    // Two entries show that the completed instance is cached under its own id beside the task.
    EXPECT_EQ(runSync(rig.cache.read(QStringLiteral("task"))).size(), 2u);

    // The rig still remembers the first request, so this second call is found at index 1.
    rig.transport->script({FakeTransport::answer(200, Json{{"task", taskJson(QStringLiteral("t2"))}})});
    runSync(rig.repository->completeTask(QStringLiteral("t2"), DateTime::utc(2026, 3, 1)));
    EXPECT_EQ(rig.transport->sent.at(1).data->dump(), R"({"expected_due_date":"2026-03-01T00:00:00.000Z"})");
}

// The server applied the completion: an award that does not read is logged and taken as none, and the completed
// task still comes back and is cached.
TEST(CompleteTask, AnAwardThatDoesNotReadLeavesTheCompletionStanding) {
    TaskRepositoryRig rig;
    Json done = taskJson(QStringLiteral("t1"));
    done["completed_at"] = "2026-03-09T12:00:00.000Z";
    // Tries an award with no fields and one with a single field. Both rounds use the same rig and
    // the same task id, so the cache holds one task after each.
    for (const Json& award : {Json::object(), Json{{"xp_earned", 5}}}) {
        rig.transport->script({FakeTransport::answer(200, Json{{"task", done}, {"gamification", award}})});
        const auto result = runSync(rig.repository->completeTask(QStringLiteral("t1"), std::nullopt));
        EXPECT_TRUE(result.task.completedAt().has_value()) << award.dump();
        EXPECT_FALSE(result.award) << award.dump();
        // Waits for pending cache writes before reading, so the count below does not depend on
        // timing.
        runSync(rig.cache.whenWritesSettle());
        EXPECT_EQ(runSync(rig.cache.read(QStringLiteral("task"))).size(), 1u);
    }
}

TEST(ReorderTasks, ToTheInboxSendsNullAndPatchesTheCacheOnTheListsScale) {
    TaskRepositoryRig rig;
    // Starts in a project and a section, so that the move to the inbox has something to clear.
    Json a = taskJson(QStringLiteral("a"));
    a["project_id"] = "p1";
    a["section_id"] = "s1";
    runSync(rig.cache.putAll(QStringLiteral("task"), {a, taskJson(QStringLiteral("b"))}));
    rig.transport->script({FakeTransport::answer(200, Json::object())});
    // The null QString as project stands for the inbox. The id "missing" is not in the cache; it
    // is still sent to the server, and the cache update has to pass over it.
    runSync(
        rig.repository->reorderTasks({QStringLiteral("b"), QStringLiteral("missing"), QStringLiteral("a")}, QString()));
    EXPECT_EQ(rig.transport->sent.at(0).data->dump(), R"({"task_ids":["b","missing","a"],"project_id":null})");
    const auto cachedA = runSync(rig.cache.get(QStringLiteral("task"), QStringLiteral("a")));
    const auto cachedB = runSync(rig.cache.get(QStringLiteral("task"), QStringLiteral("b")));
    EXPECT_EQ((*cachedB)["sort_order"], 0);
    // Positions are spaced by 1000: b at index 0 gets 0 and a at index 2 gets 2000. The uncached
    // id keeps its place at index 1, so the cached order agrees with the list that was sent.
    EXPECT_EQ((*cachedA)["sort_order"], 2000);
    EXPECT_TRUE((*cachedA)["project_id"].is_null());
    EXPECT_TRUE((*cachedA)["section_id"].is_null());
}

TEST(TaskWrites, AFailedUpdateLeavesTheCacheAndMapsTheStatus) {
    TaskRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(409, Json{{"message", "stale"}})});
    try {
        runSync(rig.repository->updateTask(QStringLiteral("t1"), UpdateTaskRequest({.title = QStringLiteral("x")})));
        ADD_FAILURE() << "expected a conflict";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 409);
    }
    // The cache started empty, so any entry here would mean the update was stored although the
    // server refused it.
    EXPECT_TRUE(runSync(rig.cache.read(QStringLiteral("task"))).empty());
}

} // namespace
} // namespace korvella
