/*
 * Runs HabitRepository through a real ApiClient over a scripted transport, with a real EntityCache
 * in a temporary directory. A test typically seeds the cached habits, scripts the answers, makes
 * the call with runSync, then compares the result, the request sent and the ids left in the cache.
 * Together the tests fix when the cached list is replaced, when it stands in for the server, and
 * which calls add or remove a single habit. An answer that arrives but does not read is an error,
 * not a reason to use the cache.
 */
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/habit_repository.h"
#include "support/fake_transport.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvella {
namespace {

using test::FakeTransport;

Json habitWireJson(const QString& id, bool archived = false) {
    Json habit = Json::object();
    habit["id"] = id.toStdString();
    habit["user_id"] = "u1";
    habit["title"] = "Read";
    habit["created_at"] = "2026-01-01T00:00:00.000Z";
    habit["updated_at"] = "2026-01-01T00:00:00.000Z";
    // Both arms are made Json explicitly: with a bare nullptr the expression would be a null char
    // pointer instead of a JSON null.
    habit["archived_at"] = archived ? Json("2026-02-01T00:00:00.000Z") : Json(nullptr);
    return habit;
}

Json checkinWireJson(const char* id, bool skipped = false) {
    return Json{{"id", id},           {"habit_id", "h1"},           {"value", 1},
                {"skipped", skipped}, {"local_date", "2026-03-07"}, {"checked_at", "2026-03-07T08:15:00.000Z"}};
}

struct HabitRepositoryRig {
    // The path of the cache is built from dir, which works because dir is declared, and so
    // initialised, before cache.
    explicit HabitRepositoryRig(ConnectivityStatus status = ConnectivityStatus::online)
        : cache(dir.path() + QStringLiteral("/entity_cache"))
        , connectivity(test::connectivityIn(status)) {
        cache.setUser(QStringLiteral("u1"));
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        // The repository gets a bare pointer to the cache. Since cache is declared before
        // repository, the rig lets go of the repository first.
        repository = std::make_shared<HabitRepository>(client, &cache, connectivity);
    }

    // Waits for pending writes, so entries the repository is still storing are counted. The ids
    // are sorted because the order of storage is not under test, so an expected list must be
    // sorted as well.
    QStringList cachedIds() {
        runSync(cache.whenWritesSettle());
        QStringList ids;
        for (const Json& entry : runSync(cache.read(QStringLiteral("habit"))))
            ids << QString::fromStdString(entry.value("id", std::string()));
        ids.sort();
        return ids;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    EntityCache cache;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<HabitRepository> repository;
};

// Keeps the order of the list, unlike cachedIds.
QStringList habitIdsOf(const QList<Habit>& habits) {
    QStringList ids;
    for (const Habit& habit : habits)
        ids << habit.id();
    return ids;
}

TEST(HabitDateKey, PadsEveryPart) {
    EXPECT_EQ(formatHabitDateKey(Date::fromYmd(2025, 3, 7)), QStringLiteral("2025-03-07"));
    // Four digits are the least width of the year, not a fixed one: 987 gets a leading zero, while
    // 12345 below keeps all five digits.
    EXPECT_EQ(formatHabitDateKey(Date::fromYmd(987, 1, 5)), QStringLiteral("0987-01-05"));
    EXPECT_EQ(formatHabitDateKey(Date::fromYmd(12345, 12, 31)), QStringLiteral("12345-12-31"));
}

TEST(HabitRepositoryList, OnlyAListWithArchivedHabitsReplacesTheCache) {
    HabitRepositoryRig rig;
    runSync(rig.cache.putAll(QStringLiteral("habit"), {habitWireJson(QStringLiteral("old"), true)}));
    // The first answer wraps the list in an object under "habits" and the second is a bare array;
    // both forms have to read. They are used up in order, one for each request.
    rig.transport->script({FakeTransport::answer(200, Json{{"habits", Json::array({habitWireJson("h1")})}}),
                           FakeTransport::answer(200, Json::array({habitWireJson("h2"), habitWireJson("a", true)}))});
    EXPECT_EQ(habitIdsOf(runSync(rig.repository->getHabits(false))), QStringList{"h1"});
    EXPECT_EQ(rig.cachedIds(), QStringList{"old"}) << "a list without archived habits leaves the offline copy";
    EXPECT_EQ(habitIdsOf(runSync(rig.repository->getHabits(true))), (QStringList{"h2", "a"}));
    // "old" is gone, so the new list replaced the cached habits and was not merged into them.
    EXPECT_EQ(rig.cachedIds(), (QStringList{"a", "h2"}));
    ASSERT_EQ(rig.transport->sent.size(), 2);
    EXPECT_EQ(rig.transport->sent[0].pathWithQuery(), QStringLiteral("/habits?include_archived=false&limit=10000"));
    EXPECT_EQ(rig.transport->sent[1].pathWithQuery(), QStringLiteral("/habits?include_archived=true&limit=10000"));
}

// What the list read gives when the server is not reached.
TEST(HabitRepositoryList, FallsBackToTheCacheOnlyWhereAllowed) {
    struct Case {
        const char* name;
        ConnectivityStatus status;
        bool includeArchived;
        bool allowFallback;
        std::optional<QStringList> ids; // none: the read throws
    };
    // The cache holds the archived "a" and the active "h1". Where archived habits are not wanted,
    // "a" has to be filtered out of the cached list. With allowFallback false the same failures
    // throw, although the cache could answer.
    const Case cases[] = {
        {"offline, with archived", ConnectivityStatus::offline, true, true, QStringList{"a", "h1"}},
        {"offline, without archived: the cached active ones", ConnectivityStatus::offline, false, true,
         QStringList{"h1"}},
        {"timeout, without archived", ConnectivityStatus::online, false, true, QStringList{"h1"}},
        {"timeout, with archived", ConnectivityStatus::online, true, true, QStringList{"a", "h1"}},
        {"refresh: timeout", ConnectivityStatus::online, true, false, std::nullopt},
        {"refresh: offline", ConnectivityStatus::offline, true, false, std::nullopt},
        {"refresh without archived: timeout", ConnectivityStatus::online, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        HabitRepositoryRig rig(c.status);
        runSync(rig.cache.putAll(QStringLiteral("habit"), {habitWireJson("a", true), habitWireJson("h1")}));
        // No case has a list from the server to return: a request that does go out ends in a
        // timeout.
        rig.transport->script({TransportFailureKind::receiveTimeout});
        if (!c.ids) {
            EXPECT_THROW(runSync(rig.repository->readHabits(c.includeArchived, c.allowFallback)), ApiError) << c.name;
            continue;
        }
        const CachedListRead<Habit> read = runSync(rig.repository->readHabits(c.includeArchived, c.allowFallback));
        // Tells the caller that these items are the offline copy.
        EXPECT_FALSE(read.fromServer) << c.name;
        QStringList ids = habitIdsOf(read.items);
        ids.sort();
        EXPECT_EQ(ids, *c.ids) << c.name;
        // Both entries remain even where the call gave "h1" alone: the filter works on the result,
        // not on what is stored.
        EXPECT_EQ(rig.cachedIds(), (QStringList{"a", "h1"})) << c.name;
    }
}

TEST(HabitRepositoryList, AnUnreadableListFailsEvenWithACache) {
    HabitRepositoryRig rig;
    runSync(rig.cache.putAll(QStringLiteral("habit"), {habitWireJson("h1")}));
    Json broken = habitWireJson("h2");
    // A habit does not read without its title, so the answer arrives with status 200 and fails in
    // parsing.
    broken.erase("title");
    rig.transport->script({FakeTransport::answer(200, Json{{"habits", Json::array({broken})}})});
    // Caught by hand instead of with EXPECT_THROW, because the kind of ApiError is checked too.
    try {
        runSync(rig.repository->getHabits(false));
        ADD_FAILURE() << "an unreadable answer is never covered by the cache";
    } catch (const ApiError& error) {
        EXPECT_TRUE(error.isParseError());
    }
}

// Unescaped, the slashes would split this id into path segments, "?" would begin a query and "#" a
// fragment. The dots may stay as they are: between two %2F they are no segment of their own.
const QString kOddHabitId = QStringLiteral("h/../x?y#z");
const char* const kOddHabitPath = "/habits/h%2F..%2Fx%3Fy%23z";

// One repository call with the answer it gets and the request it has to send. call may check the
// returned value itself; the loop below checks the rest. A row without a cached list skips the
// look at the cache.
struct HabitCallCase {
    const char* name;
    std::function<void(HabitRepository&)> call;
    Json answer;
    const char* method;
    std::string path;
    const char* body;                  // "" for none
    std::optional<QStringList> cached; // the habit kind afterwards, from {"old"}
};

TEST(HabitRepositoryCalls, SendTheirRequestAndKeepTheCacheInStep) {
    // Check-in and skip answer with the check-in and its habit. That habit is what enters the
    // cache, which is why those rows expect the odd id beside "old".
    const Json checkinAnswer = Json{{"checkin", checkinWireJson("c1")}, {"habit", habitWireJson(kOddHabitId)}};
    const HabitCallCase cases[] = {
        {"one habit: the cache is not touched", [](HabitRepository& r) { runSync(r.getHabit(kOddHabitId)); },
         habitWireJson("h1"), "GET", kOddHabitPath, "", QStringList{"old"}},
        {"check-in with a value and a date",
         [](HabitRepository& r) {
             // The year 987 has to go out padded, as "0987-01-05", and the note that was not set
             // as null.
             const CheckinResponse answer =
                 runSync(r.checkIn(kOddHabitId, CheckinRequest({.value = 2.5}), Date::fromYmd(987, 1, 5)));
             EXPECT_EQ(answer.checkin().id(), QStringLiteral("c1"));
         },
         checkinAnswer, "POST", std::string(kOddHabitPath) + "/checkin",
         R"({"value":2.5,"note":null,"date":"0987-01-05"})", QStringList{kOddHabitId, "old"}},
        {"a plain tick sends a null value",
         [](HabitRepository& r) { runSync(r.checkIn(kOddHabitId, CheckinRequest(), Date::fromYmd(2026, 3, 7))); },
         checkinAnswer, "POST", std::string(kOddHabitPath) + "/checkin",
         R"({"value":null,"note":null,"date":"2026-03-07"})", QStringList{kOddHabitId, "old"}},
        {"skip", [](HabitRepository& r) { runSync(r.skip(kOddHabitId, Date::fromYmd(2026, 3, 7))); }, checkinAnswer,
         "POST", std::string(kOddHabitPath) + "/skip", R"({"date":"2026-03-07"})", QStringList{kOddHabitId, "old"}},
        {"undo of a day: the date in the path",
         [](HabitRepository& r) { runSync(r.undoCheckIn(kOddHabitId, Date::fromYmd(2026, 3, 7))); },
         habitWireJson(kOddHabitId), "DELETE", std::string(kOddHabitPath) + "/checkin?date=2026-03-07", "",
         QStringList{kOddHabitId, "old"}},
        {"delete one check-in: both ids escaped",
         [](HabitRepository& r) { runSync(r.deleteCheckin(QStringLiteral("h1"), QStringLiteral("c/1"))); },
         habitWireJson("h1"), "DELETE", "/habits/h1/checkins/c%2F1", "", QStringList{"h1", "old"}},
        {"archive removes the entry", [](HabitRepository& r) { runSync(r.archiveHabit(QStringLiteral("old"))); },
         Json(nullptr), "POST", "/habits/old/archive", "", QStringList{}},
        {"delete removes the entry", [](HabitRepository& r) { runSync(r.deleteHabit(QStringLiteral("old"))); },
         Json(nullptr), "DELETE", "/habits/old", "", QStringList{}},
        {"reorder",
         [](HabitRepository& r) {
             // The ids go out in the order given, b before a, because that order is the content of
             // the request.
             runSync(r.reorderHabits({QStringLiteral("b"), QStringLiteral("a")}));
         },
         Json(nullptr), "POST", "/habits/reorder", R"({"habit_ids":["b","a"]})", QStringList{"old"}},
        {"records over a span, newest first as sent",
         [](HabitRepository& r) {
             const QList<HabitCheckin> records = runSync(
                 r.getCheckinRecords(QStringLiteral("h1"), Date::fromYmd(2026, 1, 1), Date::fromYmd(2026, 3, 7)));
             // Inside a lambda ASSERT_EQ returns from the lambda only: a wrong size skips the
             // indexing below, and the loop still goes on to check the request.
             ASSERT_EQ(records.size(), 2);
             EXPECT_EQ(records[0].id(), QStringLiteral("c2"));
             EXPECT_TRUE(records[1].skipped());
         },
         Json{{"checkins", Json::array({checkinWireJson("c2"), checkinWireJson("c1", true)})}}, "GET",
         "/habits/h1/checkins/records?from=2026-01-01&to=2026-03-07", "", QStringList{"old"}},
        {"history",
         [](HabitRepository& r) {
             // Asks for two days and is answered with one: a day the server leaves out is not
             // filled in.
             const HabitHistoryResponse history =
                 runSync(r.getHistory(QStringLiteral("h1"), Date::fromYmd(2026, 3, 6), Date::fromYmd(2026, 3, 7)));
             ASSERT_EQ(history.days().size(), 1);
             EXPECT_EQ(history.days()[0].day().date(), Date::fromYmd(2026, 3, 7));
         },
         Json{{"days", Json::array({Json{{"day", "2026-03-07"}, {"total", 8}, {"complete", true}}})}}, "GET",
         "/habits/h1/checkins?from=2026-03-06&to=2026-03-07", "", QStringList{"old"}},
        {"add a reminder",
         [](HabitRepository& r) { runSync(r.addReminder(QStringLiteral("h1"), QStringLiteral("19:05:00"))); },
         Json{{"id", "r1"}, {"habit_id", "h1"}, {"remind_at", "19:05:00"}}, "POST", "/habits/h1/reminders",
         R"({"remind_at":"19:05:00"})", QStringList{"old"}},
        {"delete a reminder",
         [](HabitRepository& r) { runSync(r.deleteReminder(QStringLiteral("h1"), QStringLiteral("r1"))); },
         Json(nullptr), "DELETE", "/habits/h1/reminders/r1", "", QStringList{"old"}},
    };
    for (const HabitCallCase& c : cases) {
        HabitRepositoryRig rig;
        runSync(rig.cache.putAll(QStringLiteral("habit"), {habitWireJson(QStringLiteral("old"))}));
        rig.transport->script({FakeTransport::answer(200, c.answer)});
        c.call(*rig.repository);
        // Exactly one request, so a changed habit has to reach the cache from the answer of the
        // call itself, without a second read.
        ASSERT_EQ(rig.transport->sent.size(), 1) << c.name;
        const HttpRequest& sent = rig.transport->sent[0];
        EXPECT_EQ(sent.method, QString::fromLatin1(c.method)) << c.name;
        EXPECT_EQ(sent.pathWithQuery().toStdString(), c.path) << c.name;
        // A request without a body has no data and counts as the empty string, which matches "" in
        // the table.
        EXPECT_EQ(sent.data ? sent.data->dump() : std::string(), c.body) << c.name;
        if (c.cached) {
            QStringList expected = *c.cached;
            expected.sort();
            EXPECT_EQ(rig.cachedIds(), expected) << c.name;
        }
    }
}

TEST(HabitRepositoryCalls, AnUnreadableCheckinAnswerIsAParseError) {
    HabitRepositoryRig rig;
    // Has the check-in but not the habit that belongs beside it.
    rig.transport->script({FakeTransport::answer(200, Json{{"checkin", checkinWireJson("c1")}})});
    try {
        runSync(rig.repository->checkIn(QStringLiteral("h1"), CheckinRequest(), Date::fromYmd(2026, 3, 7)));
        ADD_FAILURE() << "an answer without its habit does not read";
    } catch (const ApiError& error) {
        EXPECT_TRUE(error.isParseError());
    }
    // Nothing was seeded here, so an empty cache shows that the failed call stored nothing.
    EXPECT_EQ(rig.cachedIds(), QStringList{});
}

} // namespace
} // namespace korvella
