/*
 * Runs SyncService against a fake server with manual time, an in-memory queue and a real
 * preferences file in a temporary directory. A cycle replays the queued writes, reads the change
 * feed page by page from the stored cursor, refreshes the lists of the changed kinds and then
 * stores the new cursor. The harness records each of these steps in lists that the tests compare
 * in order. The service must be started before a cycle does anything, and timers and clock are
 * separate objects that have to be moved together.
 */
#include "core/network/network_providers.h"
#include "core/services/service_providers.h"
#include "core/services/sync_service.h"
#include "core/state/provider_container.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/preferences_store.h"
#include "support/dispatch_lists.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_transport.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/memory_queue_storage.h"
#include "support/pending_result.h"
#include "support/task_driver.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace korvella {
namespace {

using test::FakeTransport;
using namespace std::chrono_literals;

// Records what the sync service asks of the reminder schedule, in order.
class RecordingReminders final : public ReminderRescheduler {
public:
    // The list is borrowed from the harness, so what was recorded outlives the rescheduler, which
    // the service owns.
    explicit RecordingReminders(QStringList* calls)
        : m_calls(calls) {}
    // The call is recorded before the coroutine ends and nothing is awaited, so the list shows the
    // order in which the service made its calls.
    QCoro::Task<> rescheduleEventReminders(bool force) override {
        m_calls->append(force ? QStringLiteral("events(forced)") : QStringLiteral("events"));
        co_return;
    }
    QCoro::Task<> rescheduleTaskReminders() override {
        m_calls->append(QStringLiteral("tasks"));
        co_return;
    }
    QCoro::Task<> rescheduleHabitReminders() override {
        m_calls->append(QStringLiteral("habits"));
        co_return;
    }
    QCoro::Task<> runOverdueAlerts() override {
        m_calls->append(QStringLiteral("overdue"));
        co_return;
    }
    void clearLastEventReschedule() override { m_calls->append(QStringLiteral("clearLastEvent")); }
    void resetOverdueAlerts() override { m_calls->append(QStringLiteral("resetOverdue")); }

private:
    QStringList* m_calls;
};

// Gives the first value of that name, or a null string if the query has none.
QString queryValue(const HttpRequest& request, const char* name) {
    for (const auto& [key, value] : request.queryParameters) {
        if (key == QLatin1String(name)) {
            return value;
        }
    }
    return {};
}

// The model list the dispatch table gives the active tasks.
const Provider<int>& tasksModelProvider() {
    for (const auto& list : test::modelRefreshedLists())
        if (QLatin1String(list.label) == QLatin1String("tasksProvider"))
            return list.provider;
    // Fails loudly if the table no longer has this label, instead of letting a test register on
    // some other list.
    throw std::logic_error("no tasks list");
}

// Each named kind gets one upsert with the id "x", so it counts as changed; with no kinds the page
// moves only the cursor.
Json page(std::initializer_list<const char*> kinds, const char* next, bool hasMore = false) {
    Json changes = Json::object();
    for (const char* kind : kinds) {
        changes[kind] = Json{{"upserts", Json::array({Json{{"id", "x"}}})}, {"deletes", Json::array()}};
    }
    return Json{{"changes", changes}, {"next_cursor", next}, {"has_more", hasMore}, {"resync", false}};
}

// A sync service over a fake server: the feed answers through `feed`, queued writes
// through `replayStatus`, every list of the dispatch table is registered.
class SyncHarness {
public:
    // Connectivity is left uninitialised here, so its status is unknown until start() or a test
    // initialises it.
    SyncHarness() {
        transport->setHandler([this](const HttpRequest& request) { return respond(this, request); });
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://sync.test")}, transport);
        monitor = new test::FakeConnectivityMonitor(QList<ConnectionType>{ConnectionType::wifi});
        connectivity = std::make_shared<ConnectivityService>(std::unique_ptr<ConnectivityMonitor>(monitor));
        auto storage = std::make_unique<test::MemoryQueueStorage>();
        // The raw pointer is taken before the storage moves into the queue, which owns it from
        // then on.
        queueStorage = storage.get();
        queue = std::make_shared<OfflineQueueService>(std::move(storage), clock);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            offlineQueueServiceProvider.overrideWithValue(queue),
            connectivityServiceProvider.overrideWithValue(connectivity),
        });
        prefs = std::make_unique<PreferencesStore>(dir.path());
        // Each list reports under its provider's name, which is what refreshed and failing hold.
        test::registerEveryList(dispatch, [this](QString name) { return refresh(this, std::move(name)); });
        SyncServiceParts parts;
        parts.timers = &timers;
        parts.clock = &clock;
        parts.dispatch = &dispatch;
        parts.preferences = [this] { return prefs.get(); };
        parts.signedInUser = [this](ProviderContainer&) { return user; };
        // Every rescheduler made here writes to the same list, so the record carries on if the
        // service asks for a new one.
        parts.createReminderRescheduler = [this](std::function<ProviderContainer*()>) {
            return std::make_unique<RecordingReminders>(&reminderCalls);
        };
        parts.refreshDeviceTimezone = [this](ProviderContainer*) { return zoneRefresh(this); };
        service = std::make_unique<SyncService>(std::move(parts));
    }

    static QCoro::Task<> zoneRefresh(SyncHarness* self) {
        self->reminderCalls.append(QStringLiteral("zone"));
        co_return;
    }

    // Plays both sides of the server: the feed path is answered from feed, and any other path is
    // taken for a queued write.
    static QCoro::Task<HttpResponse> respond(SyncHarness* self, HttpRequest request) {
        if (request.pathPart() == QLatin1String("/sync/changes")) {
            const QString since = queryValue(request, "since");
            self->feedRequests.append(since);
            // The gate is copied before the wait, so a test can put another one in feedGate while
            // this request still waits on the first.
            if (auto gate = self->feedGate) {
                co_await gate->wait();
            }
            // The answer is built only after the gate opens, so a feed replaced during the wait is
            // the one that answers.
            co_return FakeTransport::answer(200, self->feed(since));
        }
        self->replayed.append(request.method + QLatin1Char(' ') + request.path);
        // Looked up by the whole path, query included; a path without an entry succeeds with 200.
        const auto it = self->replayStatus.find(request.path);
        if (it == self->replayStatus.end()) {
            co_return FakeTransport::answer(200, Json::object());
        }
        HttpHeaders headers;
        // The wait of 60 s is what the hold after a 429 is later measured by.
        if (it->second == 429) {
            headers.set(QStringLiteral("retry-after"), QStringLiteral("60"));
        }
        co_return FakeTransport::answer(it->second, Json{{"message", "no"}}, headers);
    }

    // A failing list is recorded as well: refreshed lists what was tried, not what worked.
    static QCoro::Task<bool> refresh(SyncHarness* self, QString name) {
        self->refreshed.append(name);
        co_return !self->failing.contains(name);
    }

    void start() {
        // Connectivity comes first, so the service starts with wifi as the known status.
        runSyncTask(connectivity->initialize());
        service->start(client, *container);
    }

    template <typename T> void runSyncTask(QCoro::Task<T> task) {
        auto driven = test::start(std::move(task));
        test::drive(driven, timers);
        // A failed ASSERT leaves only this function; the test that called it goes on.
        ASSERT_TRUE(driven->done);
        driven->get();
    }

    // One cycle, right now: the spacing of the throttle is waited out first.
    void cycle() {
        // Both have to move: the clock is what the service compares times with, and the timers are
        // what let its waits run out.
        clock.advanceSeconds(10);
        timers.advance(10s);
        runSyncTask(service->syncNow());
    }

    void enqueue(const char* method, const char* endpoint) {
        runSyncTask(queue->enqueue(Json{{"title", "t"}}, QString::fromLatin1(endpoint), std::nullopt,
                                   QString::fromLatin1(method), QStringLiteral("op")));
    }

    std::optional<QString> storedCursor() const { return prefs->getString(QStringLiteral("sync_cursor")); }

    QTemporaryDir dir;
    ManualTimers timers;
    ManualClock clock{DateTime::utc(2026, 3, 8, 12)};
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client;
    test::FakeConnectivityMonitor* monitor = nullptr;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<OfflineQueueService> queue;
    test::MemoryQueueStorage* queueStorage = nullptr; // the stored text, shared with other windows
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<PreferencesStore> prefs;
    ChangeDispatch dispatch;
    // No value means signed out. It is read through a callback, so a change takes effect the next
    // time the service asks.
    std::optional<QString> user = QStringLiteral("u1");
    std::function<Json(const QString&)> feed = [](const QString&) { return page({}, "1"); };
    // While null, the feed answers at once.
    std::shared_ptr<test::PendingResult<void>> feedGate;
    std::map<QString, int> replayStatus;
    QStringList feedRequests;
    QStringList replayed;
    QStringList refreshed;
    QSet<QString> failing;
    QStringList reminderCalls;
    // Declared last and so destroyed first, before the timers, clock, dispatch and preferences it
    // uses.
    std::unique_ptr<SyncService> service;
};

// The harness is a class of its own so that tests with a table can build a fresh one for each row.
class SyncServiceTest : public ::testing::Test, public SyncHarness {};

TEST_F(SyncServiceTest, ACycleRunsOnlyWhenStartedNotPausedNotOfflineAndSignedIn) {
    struct Case {
        const char* name;
        bool started;
        bool paused;
        std::optional<QList<ConnectionType>> connections;
        bool signedIn;
        bool runs;
    };
    // Only a status known to be offline blocks a cycle. With unknown connectivity the cycle runs,
    // since otherwise a monitor that never reports would stop syncing.
    const std::vector<Case> cases{
        {"online", true, false, QList<ConnectionType>{ConnectionType::wifi}, true, true},
        {"unknown connectivity", true, false, std::nullopt, true, true},
        {"offline", true, false, QList<ConnectionType>{}, true, false},
        {"signed out", true, false, QList<ConnectionType>{ConnectionType::wifi}, false, false},
        {"paused", true, true, QList<ConnectionType>{ConnectionType::wifi}, true, false},
        {"not started", false, false, QList<ConnectionType>{ConnectionType::wifi}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncHarness fixture;
        fixture.monitor->set(QList<ConnectionType>{ConnectionType::wifi});
        if (!c.connections) {
            // never initialised: the status stays unknown
        } else {
            fixture.runSyncTask(fixture.connectivity->initialize());
            fixture.monitor->set(*c.connections);
        }
        fixture.user = c.signedIn ? std::optional<QString>(QStringLiteral("u1")) : std::nullopt;
        if (c.started) {
            fixture.service->start(fixture.client, *fixture.container);
        }
        if (c.paused) {
            fixture.service->pause();
        }
        fixture.runSyncTask(fixture.service->syncNow());
        EXPECT_EQ(fixture.feedRequests.size(), c.runs ? 1 : 0);
        // A cycle that was refused must not leave the service marked as syncing.
        EXPECT_FALSE(fixture.service->isSyncing());
    }
}

// With nothing stored the first request asks from "0", and each answer's next_cursor is the next
// question: 0, 10, 20, with 30 stored at the end.
TEST_F(SyncServiceTest, PagesFollowTheCursorAndTheStoredCursorIsTheLastOne) {
    feed = [](const QString& since) {
        if (since == QLatin1String("0"))
            return page({"tasks"}, "10", true);
        if (since == QLatin1String("10"))
            return page({"notes", "tasks"}, "20", true);
        return page({"goals"}, "30", false);
    };
    start();
    runSyncTask(service->syncNow());
    EXPECT_EQ(feedRequests, (QStringList{"0", "10", "20"}));
    EXPECT_EQ(storedCursor(), QStringLiteral("30"));
    // Tasks are on two pages but refreshed once, in the order the kinds first came up. One kind
    // may feed several lists, as notes does with the notes and the daily note.
    EXPECT_EQ(refreshed, (QStringList{"tasksProvider", "completedTasksProvider", "notesProvider", "dailyNoteProvider",
                                      "goalsProvider"}));
    EXPECT_EQ(transport->sent.first().queryParameters,
              (QList<QPair<QString, QString>>{{"since", "0"}, {"limit", "500"}}));
    EXPECT_TRUE(transport->sent.first().extra.skipRetry);
    // Tasks changed: task reminders and overdue alerts follow; event reminders every cycle.
    EXPECT_EQ(reminderCalls, (QStringList{"tasks", "overdue", "events"}));
}

// This feed always has more, each answer moving the cursor by one. The first cycle asks from 0 to
// 49 and stores 50, so the next begins at 50 and no page is lost or read twice.
TEST_F(SyncServiceTest, ACycleSendsAtMostFiftyFeedRequestsAndContinuesFromWhereItStopped) {
    feed = [](const QString& since) {
        const QByteArray next = QByteArray::number(since.toInt() + 1);
        return page({}, next.constData(), true);
    };
    start();
    runSyncTask(service->syncNow());
    EXPECT_EQ(feedRequests.size(), 50);
    EXPECT_EQ(storedCursor(), QStringLiteral("50"));
    cycle();
    ASSERT_EQ(feedRequests.size(), 100);
    EXPECT_EQ(feedRequests[50], QStringLiteral("50"));
}

// The answer to "7" sends the service back to zero within the same cycle. Every list is refreshed
// although neither answer names a kind, since after a resync the old state can't be relied on.
TEST_F(SyncServiceTest, ResyncToAStoredCursorRefreshesEveryKindAndRestartsFromZero) {
    prefs->setString(QStringLiteral("sync_cursor"), QStringLiteral("7"));
    feed = [](const QString& since) {
        if (since == QLatin1String("7"))
            return Json{{"resync", true}, {"next_cursor", "0"}, {"has_more", false}};
        return page({}, "12");
    };
    start();
    runSyncTask(service->syncNow());
    EXPECT_EQ(feedRequests, (QStringList{"7", "0"}));
    EXPECT_EQ(storedCursor(), QStringLiteral("12"));
    EXPECT_EQ(refreshed, test::everyRefreshedList());
    EXPECT_EQ(reminderCalls, (QStringList{"tasks", "overdue", "habits", "events"}));
}

// The cycle already reads from 0, so there is nothing to restart and the changes are used as they
// stand. People has only a deletion, which counts as a change; tasks with two empty lists and tags
// with none do not.
TEST_F(SyncServiceTest, ResyncToCursorZeroIsAnOrdinaryPageAndEmptyListsRefreshNothing) {
    feed = [](const QString&) {
        return Json{{"resync", true},
                    {"changes",
                     {{"tasks", {{"upserts", Json::array()}, {"deletes", Json::array()}}},
                      {"people", {{"deletes", Json::array({"p1"})}}},
                      {"tags", Json::object()}}},
                    {"next_cursor", "3"},
                    {"has_more", false}};
    };
    start();
    runSyncTask(service->syncNow());
    EXPECT_EQ(feedRequests, (QStringList{"0"}));
    EXPECT_EQ(refreshed, (QStringList{"peopleProvider"}));
    EXPECT_EQ(storedCursor(), QStringLiteral("3"));
}

// The active tasks' list registered with both refreshes, counting which one ran.
struct TasksRefreshes {
    std::vector<ChangedIds> targeted;
    int whole = 0;

    // The callbacks hold a pointer to this object, so it must stay in place while changes are
    // dispatched.
    void registerIn(ChangeDispatch& dispatch) {
        dispatch.addRefresh(
            ChangeKind::tasks, tasksModelProvider(), QStringLiteral("tasksProvider"),
            [this](ProviderContainer&) -> QCoro::Task<bool> {
                ++whole;
                co_return true;
            },
            [this](ProviderContainer&, const ChangedIds& ids) -> QCoro::Task<bool> {
                targeted.push_back(ids);
                co_return true;
            });
    }
};

// The feed's ids reach a list that can take in just those records while every entry of the kind named one and
// they are few; anything else reads the list whole.
TEST_F(SyncServiceTest, AFewTasksTheFeedNamesReachTheTargetedRefreshAndAnythingElseTheWholeList) {
    const auto entry = [](std::vector<Json> upserts, std::vector<Json> deletes) {
        return Json{{"upserts", upserts}, {"deletes", deletes}};
    };
    // Makes the ids t0, t1 and so on; the table asks for 51, which is already too many for a
    // targeted refresh.
    const auto idsOf = [](int count) {
        std::vector<Json> out;
        for (int i = 0; i < count; ++i)
            out.push_back(Json{{"id", "t" + std::to_string(i)}});
        return out;
    };
    const Json a{{"id", "a"}};
    const Json b{{"id", "b"}};
    struct Case {
        const char* name;
        std::vector<Json> pages; // each page's "changes"; the last has no more
        std::optional<ChangedIds> targeted;
        bool resync = false;
    };
    // The second row has the kind once as "tasks" and once as "task": both count as one, and "a",
    // named on both pages, is passed once. In the third row a single entry without an id is enough
    // to read the whole list.
    const std::vector<Case> cases = {
        {"named ids", {Json{{"tasks", entry({a, b}, {Json{{"id", "c"}}})}}}, ChangedIds{{"a", "b"}, {"c"}}},
        {"over two pages, each once",
         {Json{{"tasks", entry({a}, {})}}, Json{{"task", entry({a, b}, {})}}},
         ChangedIds{{"a", "b"}, {}}},
        {"an entry without an id", {Json{{"tasks", entry({a, Json{{"title", "x"}}}, {})}}}, std::nullopt},
        {"too many", {Json{{"tasks", entry(idsOf(51), {})}}}, std::nullopt},
        {"a resync", {Json{{"tasks", entry({a}, {})}}}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncHarness harness;
        TasksRefreshes refreshes;
        refreshes.registerIn(harness.dispatch);
        const std::vector<ChangedIds>& targeted = refreshes.targeted;
        const int& whole = refreshes.whole;
        if (c.resync)
            harness.prefs->setString(QStringLiteral("sync_cursor"), QStringLiteral("7"));
        // The cursor doubles as the page index: "0" gives the first page with next cursor 1, and
        // "1" gives the second. In the resync row "7" is answered with a resync, and the page that
        // follows does name its record, yet the list must be read whole.
        harness.feed = [&c](const QString& since) {
            if (c.resync && since == QLatin1String("7"))
                return Json{{"resync", true}, {"has_more", true}};
            const std::size_t index = since == QLatin1String("0") || since == QLatin1String("7")
                                          ? 0
                                          : static_cast<std::size_t>(since.toInt());
            const bool more = index + 1 < c.pages.size();
            return Json{{"changes", c.pages[index]},
                        {"next_cursor", std::to_string(index + 1)},
                        {"has_more", more},
                        {"resync", false}};
        };
        harness.start();
        harness.runSyncTask(harness.service->syncNow());
        // Exactly one of the two refreshes may run, and only once, however many pages there were.
        if (c.targeted) {
            ASSERT_EQ(targeted.size(), 1u);
            EXPECT_EQ(targeted.front(), *c.targeted);
            EXPECT_EQ(whole, 0);
        } else {
            EXPECT_TRUE(targeted.empty());
            EXPECT_EQ(whole, 1);
        }
    }
}

// A kind that only the realtime stream named carries no ids: its lists are read whole.
TEST_F(SyncServiceTest, AKindTheFeedDidNotNameIsReadWhole) {
    TasksRefreshes refreshes;
    refreshes.registerIn(dispatch);
    const std::vector<ChangedIds>& targeted = refreshes.targeted;
    const int& whole = refreshes.whole;
    // The feed names projects only, so tasks come from the invalidation alone and there are no ids
    // to pass on.
    feed = [](const QString&) { return page({"projects"}, "9"); };
    start();
    runSyncTask(service->applyInvalidation({QStringLiteral("tasks")}));
    EXPECT_TRUE(targeted.empty());
    EXPECT_EQ(whole, 1);
}

// A quiet poll stores nothing: each store rewrites the whole preferences file (a new file, renamed over the old) and
// syncs it on the UI thread.
TEST_F(SyncServiceTest, ACycleThatLeavesTheCursorWhereItWasDoesNotRewriteThePreferences) {
    prefs->setString(QStringLiteral("sync_cursor"), QStringLiteral("5"));
    // Gives back the cursor it was asked with, so nothing ever moves.
    feed = [](const QString& since) { return page({}, since.toStdString().c_str()); };
    start();
    cycle();
    const auto fileNumber = [&] {
        struct stat status {};
        // A file renamed over the old one has another inode number, so an equal number means no
        // store took place. Zero stands for a file that could not be read.
        return ::stat(QFile::encodeName(prefs->filePath()).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    // Taken after the first cycle, so that only the two cycles that follow are judged.
    const auto before = fileNumber();
    cycle();
    cycle();
    EXPECT_GE(feedRequests.size(), 3);
    EXPECT_EQ(feedRequests.count(QStringLiteral("5")), feedRequests.size());
    // Without this check a missing file would pass the next one, as 0 equals 0.
    EXPECT_NE(before, ino_t(0));
    EXPECT_EQ(fileNumber(), before);

    feed = [](const QString&) { return page({}, "6"); };
    cycle();
    EXPECT_EQ(storedCursor(), QStringLiteral("6"));
    EXPECT_NE(fileNumber(), before) << "a moved cursor is stored";
}

// One failed list holds back the whole cycle: the projects were refreshed, but the cursor stays at
// 5, so the next cycle asks for the same page again. Tags came from the invalidation and not from
// the feed, so they have to be kept as pending or they would be lost.
TEST_F(SyncServiceTest, AFailedRefreshHoldsTheCursorAndPutsThePendingKindsBack) {
    prefs->setString(QStringLiteral("sync_cursor"), QStringLiteral("5"));
    feed = [](const QString&) { return page({"projects"}, "9"); };
    failing.insert(QStringLiteral("tagsProvider"));
    start();
    test::ScopedLogCapture log;
    runSyncTask(service->applyInvalidation({QStringLiteral("tags")}));
    // A projects change refreshes the area tree with the flat list.
    EXPECT_EQ(refreshed, (QStringList{"projectsProvider", "areasWithProjectsProvider", "tagsProvider"}));
    EXPECT_EQ(storedCursor(), QStringLiteral("5"));
    EXPECT_EQ(service->pendingTypes(), (QStringList{"tags"}));
    EXPECT_TRUE(log.contains(
        QStringLiteral("[Sync] A refresh failed for a changed type; holding cursor at 5 for the next cycle")));

    failing.clear();
    cycle();
    EXPECT_EQ(feedRequests, (QStringList{"5", "5"}));
    EXPECT_EQ(storedCursor(), QStringLiteral("9"));
    EXPECT_TRUE(service->pendingTypes().isEmpty());
}

// Pending kinds must survive both ways a poll can fail: an answer of the wrong shape, and a
// request that never gets one. The two are logged with different texts.
TEST_F(SyncServiceTest, AFeedFailureKeepsPendingKindsAndIsLoggedAsANetworkError) {
    feed = [](const QString&) -> Json { return Json::array(); }; // not an object
    start();
    test::ScopedLogCapture log;
    runSyncTask(service->applyInvalidation({QStringLiteral("goals")}));
    EXPECT_EQ(service->pendingTypes(), (QStringList{"goals"}));
    EXPECT_TRUE(log.containsPart(QStringLiteral("SyncService: unexpected poll error: ")));

    // Fails the next request before the handler is asked.
    transport->script({TransportFailureKind::connectionError});
    cycle();
    EXPECT_TRUE(log.containsPart(QStringLiteral("[SyncService] Network error during sync: ")));
    EXPECT_EQ(service->pendingTypes(), (QStringList{"goals"}));
    EXPECT_FALSE(service->isSyncing());
}

// Conflicts and rejections drop the write, as sending it again would not help, and the replay goes
// on. 401, 429, 503 and 408 keep both writes and end the replay, so the second never overtakes the
// first.
TEST_F(SyncServiceTest, QueueReplayActsOnEachOutcomeByItsRule) {
    struct Case {
        const char* name;
        int status;
        QStringList replayedAfterFirst; // what else is sent in the same replay
        int queuedAfter;
        const char* logLine;
    };
    const std::vector<Case> cases{
        {"success", 200, {"POST /second"}, 0, "[Sync] Replayed POST /first successfully"},
        {"conflict drops and goes on",
         409,
         {"POST /second"},
         0,
         "[Sync] POST /first → 409: conflict (server-side version is newer)"},
        {"rejection drops and goes on", 404, {"POST /second"}, 0, "[Sync] POST /first → 404: server rejected (404)"},
        {"unauthorised stops", 401, {}, 2, "[Sync] 401 on /first, pausing queue replay (will retry next cycle)"},
        {"rate limit stops and holds", 429, {}, 2, "[Sync] 429 on /first, pausing queue replay (retry after 60s)"},
        {"server error counts a try and stops", 503, {}, 2, nullptr},
        {"request time-out is a try, not a rejection", 408, {}, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncHarness fixture;
        // Queued in lower case on purpose: it is sent and logged as POST.
        fixture.enqueue("post", "/first");
        fixture.enqueue("POST", "/second");
        fixture.replayStatus[QStringLiteral("/first")] = c.status;
        fixture.start();
        test::ScopedLogCapture log;
        fixture.runSyncTask(fixture.service->syncNow());
        QStringList expected{QStringLiteral("POST /first")};
        expected += c.replayedAfterFirst;
        EXPECT_EQ(fixture.replayed, expected);
        EXPECT_EQ(fixture.queue->operations().size(), c.queuedAfter);
        // Rows without a log line check only the queue and what was sent.
        if (c.logLine) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << log.lines().join('\n').toStdString();
        }
        EXPECT_EQ(fixture.feedRequests.size(), 1); // the feed is read whatever the replay did
        // Only these two count as a try; the operation stays first in the queue with its count
        // raised.
        if (c.status == 503 || c.status == 408) {
            ASSERT_FALSE(fixture.queue->operations().isEmpty());
            EXPECT_EQ(fixture.queue->operations().first().retryCount, 1);
        }
    }
}

TEST_F(SyncServiceTest, ReplayedWritesCarryTheirKeyAndTheReplayFlag) {
    enqueue("PATCH", "/tasks/t1?expected_version=2");
    start();
    // Read before the cycle, because a successful replay takes the operation out of the queue.
    const QString id = queue->operations().first().id;
    runSyncTask(service->syncNow());
    // The write is the first request sent: replay runs before the feed is read.
    const HttpRequest& sent = transport->sent.first();
    EXPECT_EQ(sent.method, QStringLiteral("PATCH"));
    EXPECT_EQ(sent.path, QStringLiteral("/tasks/t1?expected_version=2"));
    // The key is the operation's own id, so it stays the same if the write is sent again and lets
    // the server recognise the repeat.
    EXPECT_EQ(sent.headers.value(QStringLiteral("Idempotency-Key")), id);
    EXPECT_TRUE(sent.extra.isQueueReplay);
    EXPECT_EQ(sent.data, (Json{{"title", "t"}}));
}

TEST_F(SyncServiceTest, AWriteAnotherWindowQueuedSinceIsReplayedByTheNextCycle) {
    start();
    runSyncTask(service->syncNow());
    QueuedOperation theirs;
    theirs.id = QStringLiteral("from-the-scratch-pad");
    theirs.type = QStringLiteral("create_tags");
    theirs.endpoint = QStringLiteral("/tags");
    theirs.method = QStringLiteral("POST");
    theirs.data = Json{{"name", "x"}};
    theirs.createdAt = clock.nowUtc();
    // Written straight into the shared storage, past this window's queue, as another window would
    // do it.
    queueStorage->text = QString::fromStdString(Json::array({theirs.toJson()}).dump());
    ASSERT_TRUE(queue->operations().isEmpty()); // this window has not read it yet
    cycle();
    EXPECT_EQ(replayed, QStringList{QStringLiteral("POST /tags")});
    const auto sent = std::find_if(transport->sent.begin(), transport->sent.end(),
                                   [](const HttpRequest& r) { return r.pathPart() == QLatin1String("/tags"); });
    ASSERT_NE(sent, transport->sent.end());
    EXPECT_EQ(sent->headers.value(QStringLiteral("Idempotency-Key")), theirs.id);
    EXPECT_TRUE(queue->operations().isEmpty());
    // The removal has to reach the storage too, or the other window would still see the write as
    // queued.
    EXPECT_EQ(queueStorage->text, QStringLiteral("[]"));
}

// The 429 at 12:00:00 with its 60 s holds replay until 12:01:00. The cycle at 10 s reads the feed
// but sends no write; five more cycles bring the clock to 60 s, where the second try goes out.
TEST_F(SyncServiceTest, AfterA429ReplayIsHeldForItsWaitButTheFeedIsStillRead) {
    enqueue("POST", "/first");
    replayStatus[QStringLiteral("/first")] = 429;
    start();
    runSyncTask(service->syncNow());
    test::ScopedLogCapture log;
    cycle(); // 10 s later
    EXPECT_EQ(replayed.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[Sync] Queue replay on hold until 2026-03-08T12:01:00.000Z (429)")));
    EXPECT_EQ(feedRequests.size(), 2);
    replayStatus.clear();
    for (int i = 0; i < 5; ++i)
        cycle(); // past the minute
    EXPECT_EQ(replayed.size(), 2);
    EXPECT_TRUE(queue->operations().isEmpty());
}

// A method the replay can't send would block the queue for good if it were kept, so it is dropped
// and the DELETE behind it still goes out.
TEST_F(SyncServiceTest, AnUnknownMethodIsDroppedWithoutBeingSent) {
    enqueue("GET", "/odd");
    enqueue("DELETE", "/tasks/t1");
    start();
    test::ScopedLogCapture log;
    runSyncTask(service->syncNow());
    EXPECT_EQ(replayed, (QStringList{"DELETE /tasks/t1"}));
    EXPECT_TRUE(queue->operations().isEmpty());
    EXPECT_TRUE(log.containsPart(QStringLiteral("[Sync] Unknown method GET for queued op ")));
}

TEST_F(SyncServiceTest, SigningOutWhileTheFeedIsAwaitedEndsTheCycleWithoutDispatchOrCursor) {
    prefs->setString(QStringLiteral("sync_cursor"), QStringLiteral("4"));
    feed = [](const QString&) { return page({"tasks"}, "8"); };
    feedGate = std::make_shared<test::PendingResult<void>>();
    start();
    // Runs up to the closed gate and stays there, so the sign-out below happens in the middle of a
    // cycle.
    auto running = test::start(service->syncNow());
    ASSERT_EQ(feedRequests.size(), 1);
    EXPECT_TRUE(service->isSyncing());
    user.reset();
    service->stop();
    EXPECT_FALSE(service->isSyncing());
    EXPECT_FALSE(storedCursor().has_value()); // the stop removes it
    // The late answer has tasks and cursor 8, but the cycle's session is over, so it must neither
    // refresh a list nor bring a cursor back.
    feedGate->resolve();
    EXPECT_TRUE(running->done);
    EXPECT_TRUE(refreshed.isEmpty());
    EXPECT_FALSE(storedCursor().has_value());
}

TEST_F(SyncServiceTest, ACycleOfOneUserNeverStoresItsCursorOrResultsForTheNext) {
    feed = [](const QString&) { return page({"tasks"}, "900"); };
    auto firstGate = std::make_shared<test::PendingResult<void>>();
    feedGate = firstGate;
    start();
    auto first = test::start(service->syncNow()); // u1's cycle waits for the feed
    service->stop();
    user = QStringLiteral("u2");
    service->start(client, *container);
    // Only one cycle runs at a time, so u2's request is not sent yet, even though u2's session has
    // started.
    auto second = test::start(service->syncNow()); // deferred: the first run has not ended
    auto secondGate = std::make_shared<test::PendingResult<void>>();
    // Set before u2's cycle reaches the feed; u1's request keeps waiting on the gate it copied.
    feedGate = secondGate;

    firstGate->resolve(); // u1's answer arrives after u2 signed in
    EXPECT_TRUE(first->done);
    // Had u1's answer been used, u2 would begin at cursor 900 and miss everything before it.
    EXPECT_TRUE(refreshed.isEmpty());
    EXPECT_FALSE(storedCursor().has_value());
    EXPECT_FALSE(service->isSyncing());

    // The deferred cycle starts from a timer, so it needs time to pass after the first has ended.
    clock.advanceSeconds(5);
    timers.advance(5s);
    ASSERT_EQ(feedRequests.size(), 2);
    EXPECT_TRUE(service->isSyncing());
    // Replaced while u2's request waits, which is in time because the answer is built after the
    // gate opens.
    feed = [](const QString&) { return page({"notes"}, "12"); };
    secondGate->resolve();
    EXPECT_TRUE(second->done);
    EXPECT_EQ(refreshed, (QStringList{"notesProvider", "dailyNoteProvider"}));
    EXPECT_EQ(storedCursor(), QStringLiteral("12"));
    EXPECT_FALSE(service->isSyncing());
}

// The reset needs a sign-in before it and happens once. A stop as disposed does not reset, but the
// service still remembers the sign-in, so the sign-out after it does; a second sign-out finds
// nothing left to forget.
TEST_F(SyncServiceTest, OnlyASignOutAfterASignInForgetsTheOverdueAlerts) {
    // Start-up: the session is not read yet, the effect stops a service that never started.
    service->stop(SyncService::StopReason::signedOut);
    start();
    EXPECT_TRUE(reminderCalls.isEmpty());
    service->stop(SyncService::StopReason::disposed); // the provider rebuilt or the app quits
    EXPECT_TRUE(reminderCalls.isEmpty());
    service->stop(SyncService::StopReason::signedOut); // the sign-out that followed
    EXPECT_EQ(reminderCalls, (QStringList{"resetOverdue"}));
    service->stop(SyncService::StopReason::signedOut);
    EXPECT_EQ(reminderCalls, (QStringList{"resetOverdue"}));
}

// No test code calls syncNow() here: the change from offline to ethernet starts the cycle by
// itself. While paused the same change starts none, not even after the 10 s that would let a
// deferred one run.
TEST_F(SyncServiceTest, ComingOnlineStartsACycleUnlessPaused) {
    start();
    monitor->set({});
    monitor->set({ConnectionType::ethernet});
    EXPECT_EQ(feedRequests.size(), 1);
    service->pause();
    monitor->set({});
    monitor->set({ConnectionType::wifi});
    clock.advanceSeconds(10);
    timers.advance(10s);
    EXPECT_EQ(feedRequests.size(), 1);
    EXPECT_FALSE(service->isPolling());
}

TEST_F(SyncServiceTest, PollingRunsACycleEveryThirtySeconds) {
    start();
    EXPECT_TRUE(service->isPolling());
    for (int i = 0; i < 3; ++i) {
        // The clock moves first, so that a cycle started by the timer already sees the later time.
        clock.advanceSeconds(30);
        timers.advance(30s);
    }
    EXPECT_GE(feedRequests.size(), 3);
}

// An empty list means anything may have changed, so everything is rescheduled. The time zone is
// refreshed before the reminders, and the last event reschedule is cleared before the events are
// asked for. Events appear once, although a cycle by itself reschedules them too.
TEST_F(SyncServiceTest, AnInvalidationWithoutKindsRunsTheResumeChain) {
    start();
    runSyncTask(service->applyInvalidation({}));
    EXPECT_EQ(feedRequests.size(), 1);
    EXPECT_EQ(reminderCalls, (QStringList{"zone", "clearLastEvent", "events", "tasks", "habits", "overdue"}));
}

// Singular and plural names count as the same kind, and habit check-ins touch no reminders. Event
// reminders are in no row because they belong to the cycle, not to the dispatch. No kinds at all
// is a success with nothing to do.
TEST_F(SyncServiceTest, DispatchFollowUpsDependOnTheKinds) {
    struct Case {
        QStringList kinds;
        QStringList calls;
    };
    const std::vector<Case> cases{
        {{"tasks", "notes"}, {"tasks", "overdue"}},
        {{"habits"}, {"habits"}},
        {{"habit_checkins"}, {}},
        {{"task"}, {"tasks", "overdue"}},
        {{}, {}},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kinds.join(',').toStdString());
        reminderCalls.clear();
        auto result = test::start(service->dispatchChanges(c.kinds));
        ASSERT_TRUE(result->done);
        EXPECT_TRUE(result->get());
        EXPECT_EQ(reminderCalls, c.calls);
    }
}

} // namespace
} // namespace korvella
