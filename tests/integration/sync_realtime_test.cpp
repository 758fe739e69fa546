/*
 * Runs the client's sync cycle and event stream against a live server process and checks what
 * reaches the dispatch table. A change on the server arrives on the stream, RealtimeService hands
 * its kinds to SyncService, and a cycle reads /sync/changes, refreshes the lists and stores the
 * cursor. SetUp prepares the parts, build() makes both services and starts the sync service, and a
 * test that needs the stream starts it itself. With manual time the delays pass only when a test
 * advances them, while network traffic still needs the real event loop, which waitUntil runs.
 */
#include "core/async/detached.h"
#include "core/network/main_client.h"
#include "core/network/network_providers.h"
#include "core/network/network_transport.h"
#include "core/services/realtime_service.h"
#include "core/services/service_providers.h"
#include "core/services/sync_service.h"
#include "core/storage/preferences_store.h"
#include "support/dispatch_lists.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_network_parts.h"
#include "support/korvella_server_fixture.h"
#include "support/manual_time.h"
#include "support/memory_queue_storage.h"
#include "support/task_driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace korvella {
namespace {

using testing::KorvellaServerFixture;
using namespace std::chrono_literals;

// Runs the event loop until `done` holds or `timeout` passes.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    // The timeout is measured in real time, also in tests whose services run on manual timers.
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns at once without
    // running any events.
    while (!done()) {
        if (clock.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // A pause of 100 microseconds keeps the wait from using a whole core while the server
        // process works.
        QThread::usleep(100);
    }
    return true;
}

// Counts the requests of each path on their way to the network.
class CountingTransport final : public HttpTransport {
public:
    explicit CountingTransport(std::shared_ptr<HttpTransport> inner)
        : m_inner(std::move(inner)) {}
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        // Recorded before the request is moved away. The question mark is written even without a
        // query, so "/tasks" is kept as "/tasks?" and count() can tell it from a longer path with
        // the same beginning.
        sent.append(request.pathPart() + QLatin1Char('?') + request.pathWithQuery().section(QLatin1Char('?'), 1));
        auto sending = m_inner->send(std::move(request));
        co_return co_await sending;
    }
    int count(const QString& path) const {
        int n = 0;
        for (const auto& line : sent)
            n += line.startsWith(path + QLatin1Char('?')) ? 1 : 0;
        return n;
    }
    QStringList sent;

private:
    std::shared_ptr<HttpTransport> m_inner;
};

// Ends at once, so a sync does no work on the device's time zone.
QCoro::Task<> noZoneRefresh(ProviderContainer*) {
    co_return;
}

// Keeps the key of each reminder shown and reports none as scheduled, so no reminder is held back
// on that account.
class CountingNotifier final : public ReminderNotifier {
public:
    void show(std::optional<QString>, QString key, QString, QString) override { shown.append(key); }
    QSet<QString> scheduledTaskReminderKeys() const override { return {}; }
    QStringList shown;
};

// A signed-in client of a live korvella-server: the main client with its interceptors, a
// sync service and a realtime service over it, every list of the dispatch table registered.
class LiveSyncTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        // The main client takes its tokens from this session, so they must be in place before it
        // sends anything.
        session->access = account.accessToken;
        session->refresh = account.refreshToken;
        MainClientParts parts;
        parts.baseUrl = server.baseUrl().toString();
        parts.transport = transport;
        parts.isOnline = [] { return true; };
        parts.queue = std::make_shared<test::FakeWriteQueue>();
        parts.session = session;
        client = createMainClient(std::move(parts));
        connectivity = std::make_shared<ConnectivityService>(
            std::make_unique<test::FakeConnectivityMonitor>(QList<ConnectionType>{ConnectionType::wifi}));
        test::start(connectivity->initialize());
        queue = std::make_shared<OfflineQueueService>(std::make_unique<test::MemoryQueueStorage>());
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            offlineQueueServiceProvider.overrideWithValue(queue),
            connectivityServiceProvider.overrideWithValue(connectivity),
        });
        prefs = std::make_unique<PreferencesStore>(dir.path());
        // Refreshing a list only records its name and reports success or failure; no list is
        // really loaded.
        test::registerEveryList(dispatch, [this](QString name) { return refresh(this, std::move(name)); });
        // The counter rises once for each provider of the links kind, so one refetch of them all
        // adds 5.
        test::registerEveryInvalidation(
            dispatch, [this](QString) { ++linkInvalidations; }, ChangeKind::links);
    }
    void TearDown() override {
        // The stream is stopped first, and its loop gets up to two seconds to end, because its
        // callbacks use the sync service and the fixture. Both pointers are null when a test ended
        // before build().
        if (realtime) {
            realtime->stop();
            waitUntil([this] { return !realtime->isLoopRunning(); }, 2s);
        }
        if (sync) {
            sync->stop(SyncService::StopReason::disposed);
        }
    }

    // A static function with parameters, because a coroutine copies its parameters into its frame,
    // whereas the captures of a lambda coroutine live in the lambda and can be gone when it
    // resumes.
    static QCoro::Task<bool> refresh(LiveSyncTest* self, QString name) {
        self->refreshed.append(name);
        co_return !self->failing.contains(name);
    }

    // Builds the services, on real time or on `time`.
    void build(bool manualTime) {
        // Each test calls this once, before it uses `sync` or `realtime`.
        SyncServiceParts syncParts;
        syncParts.dispatch = &dispatch;
        syncParts.preferences = [this] { return prefs.get(); };
        syncParts.signedInUser = [this](ProviderContainer&) { return std::optional<QString>(account.id); };
        syncParts.refreshDeviceTimezone = noZoneRefresh;
        RealtimeServiceParts realtimeParts;
        realtimeParts.dispatch = &dispatch;
        realtimeParts.isSignedIn = [](ProviderContainer&) { return true; };
        realtimeParts.notifier = [this] { return &notifier; };
        realtimeParts.checkForUpdate = [this](ProviderContainer&) { ++updateChecks; };
        realtimeParts.applyInvalidation = [this](QStringList kinds) {
            // The kinds are recorded first, since they are moved into the sync call below.
            invalidations.append(kinds.join(QLatin1Char(',')));
            // Has a meaning only in a test that has started `elapsed`.
            invalidationAt = elapsed.elapsed();
            detach(sync->applyInvalidation(std::move(kinds)), QStringLiteral("[test]"));
        };
        if (manualTime) {
            // Both services share one set of timers and one clock, so a single advance moves the
            // back-off, the merge window and the sync spacing together.
            syncParts.timers = realtimeParts.timers = &time.timers;
            syncParts.clock = realtimeParts.clock = &time.clock;
            // A fixed value in place of chance makes the back-off exact. It is read at each call,
            // so a test may change `random`.
            realtimeParts.random = [this] { return random; };
        }
        sync = std::make_unique<SyncService>(std::move(syncParts));
        realtime = std::make_unique<RealtimeService>(std::move(realtimeParts));
        sync->start(client, *container);
    }

    template <typename T> void finish(QCoro::Task<T> task) {
        auto driven = test::start(std::move(task));
        // Waits on the event loop but does not move manual time. A sync that is still held by its
        // spacing would not finish here, which is why tests advance five seconds before another
        // syncNow().
        ASSERT_TRUE(waitUntil([&] { return driven->done; }, 10s));
        driven->get();
    }

    void createTask(const char* title) {
        const auto reply = server.request("POST", QStringLiteral("/tasks"), QByteArray("{\"title\":\"") + title + "\"}",
                                          account.accessToken);
        ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
    }
    // Ends the user's open streams on the server, either cleanly or abruptly. The result is 1 when
    // the server accepted the request and 0 otherwise, and is used as a truth value.
    int drop(bool abrupt = false) {
        const auto reply = server.request("POST", QStringLiteral("/__test/streams/drop"),
                                          QByteArray("{\"user_id\":\"") + account.id.toUtf8() +
                                              "\",\"abrupt\":" + (abrupt ? "true" : "false") + "}");
        return reply.status == 200 ? 1 : 0;
    }
    std::optional<QString> cursor() const { return prefs->getString(QStringLiteral("sync_cursor")); }

    KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    KorvellaServerFixture::Account account;
    QTemporaryDir dir;
    // Starts at 12:00 UTC on 8 March 2026, the same instant as the reminder's fire_at below.
    test::ManualTime time{DateTime::utc(2026, 3, 8, 12)};
    double random = 0.5;
    std::shared_ptr<CountingTransport> transport =
        std::make_shared<CountingTransport>(std::make_shared<NetworkTransport>());
    std::shared_ptr<test::FakeSession> session = std::make_shared<test::FakeSession>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<OfflineQueueService> queue;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<PreferencesStore> prefs;
    ChangeDispatch dispatch;
    CountingNotifier notifier;
    QStringList refreshed;
    // Names of the lists whose refresh is to report failure.
    QSet<QString> failing;
    QStringList invalidations;
    int linkInvalidations = 0;
    int updateChecks = 0;
    QElapsedTimer elapsed;
    // Stays -1 until an invalidation arrives.
    qint64 invalidationAt = -1;
    // The services are declared last so that they are destroyed first, the stream before the sync
    // service, while the dispatch table, client and container they use still exist.
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<RealtimeService> realtime;
};

TEST_F(LiveSyncTest, AChangeByAnotherClientReachesTheDispatchThroughTheStreamAfterTheMergeWindow) {
    // Real time, because the length of the merge window itself is measured.
    build(false);
    realtime->start(client, *container);
    ASSERT_TRUE(waitUntil([this] { return realtime->isConnected(); }));

    elapsed.start();
    createTask("one"); // through the server, as another device would
    createTask("two");
    ASSERT_TRUE(waitUntil([this] { return refreshed.contains(QStringLiteral("tasksProvider")); }));
    EXPECT_EQ(invalidations, QStringList{QStringLiteral("tasks")}); // both changes in one delivery
    // Timing starts before the first task is created, so a window of 300 ms can't end earlier than
    // this, however fast the server is.
    EXPECT_GE(invalidationAt, 300);
    EXPECT_LT(invalidationAt, 3000);
    // Two new tasks cause one refresh of each task list, not two.
    EXPECT_EQ(refreshed, (QStringList{"tasksProvider", "completedTasksProvider"}));
    EXPECT_FALSE(cursor().value_or(QStringLiteral("0")) == QLatin1String("0"));
}

TEST_F(LiveSyncTest, TheCursorIsStoredOnlyWhenEveryRefreshSucceeded) {
    build(true);
    // The first sync stores a cursor to compare with. It runs at once, as there is no earlier
    // cycle to keep a distance from.
    finish(sync->syncNow());
    const QString head = cursor().value_or(QString());
    ASSERT_FALSE(head.isEmpty());
    createTask("a");
    failing.insert(QStringLiteral("completedTasksProvider"));
    time.advance(5s);
    finish(sync->syncNow());
    // One list failed, so the cursor stays and the next cycle reads the same change again, even
    // though the other list was refreshed. Moving on would lose the change for the failed list.
    EXPECT_EQ(cursor(), head);
    EXPECT_TRUE(refreshed.contains(QStringLiteral("tasksProvider")));

    failing.clear();
    time.advance(5s);
    finish(sync->syncNow());
    EXPECT_NE(cursor(), head);
    // Compared as numbers, because as text "10" would come before "9".
    EXPECT_GT(cursor()->toLongLong(), head.toLongLong());
}

TEST_F(LiveSyncTest, ACycleReadsAtMostFiftyPagesAndTheNextContinues) {
    build(true);
    finish(sync->syncNow());
    for (int i = 0; i < 60; ++i)
        createTask("t");
    // With one change to a page, the 60 new tasks make 60 pages: 50 in the first cycle and 10 in
    // the next.
    ASSERT_EQ(server.request("POST", QStringLiteral("/__test/sync/page_limit"), "{\"limit\":1}").status, 200);
    const int before = transport->count(QStringLiteral("/sync/changes"));
    time.advance(5s);
    finish(sync->syncNow());
    EXPECT_EQ(transport->count(QStringLiteral("/sync/changes")) - before, 50);
    time.advance(5s);
    finish(sync->syncNow());
    EXPECT_EQ(transport->count(QStringLiteral("/sync/changes")) - before, 60); // the other ten pages
    // Asking the server from the stored cursor shows that it points at the end, not only that the
    // requests stopped.
    const auto after =
        server.request("GET", QStringLiteral("/sync/changes?since=") + *cursor(), {}, account.accessToken);
    EXPECT_TRUE(after.body.contains("\"has_more\":false")) << after.body.toStdString();
}

TEST_F(LiveSyncTest, AResyncRestartsFromZeroAndRefreshesEveryKind) {
    build(true);
    finish(sync->syncNow());
    const QString stale = *cursor();
    createTask("x");
    // The server drops its change records, so it can no longer continue from the stored cursor.
    ASSERT_EQ(server.request("POST", QStringLiteral("/__test/changes/prune"), "{}").status, 200);
    refreshed.clear();
    // Cleared so that entries 0 and 1 are this cycle's requests. createTask and the prune call
    // don't go through this transport and leave no entry.
    transport->sent.clear();
    time.advance(5s);
    finish(sync->syncNow());
    ASSERT_EQ(transport->count(QStringLiteral("/sync/changes")), 2);
    EXPECT_TRUE(transport->sent[0].contains(QStringLiteral("since=") + stale));
    EXPECT_TRUE(transport->sent[1].contains(QStringLiteral("since=0")));
    // After a restart the client can't know what it missed, so each registered list is refreshed
    // once, whatever its kind.
    EXPECT_EQ(refreshed, test::everyRefreshedList());
    EXPECT_FALSE(cursor()->isEmpty());
    EXPECT_NE(*cursor(), QStringLiteral("0"));
}

TEST_F(LiveSyncTest, CallersWhileTheSpacingRunsShareOneCycle) {
    build(true);
    finish(sync->syncNow());
    const int before = transport->count(QStringLiteral("/sync/changes"));
    // The cycle above has just ended and manual time stands still, so this call has to wait the
    // full five seconds.
    auto a = test::start(sync->syncNow());
    time.advance(1s);
    auto b = test::start(sync->syncNow());
    auto c = test::start(sync->applyInvalidation({QStringLiteral("notes")}));
    // 1000 ms and 3999 ms make 4999, one millisecond short of the spacing, so nothing may have
    // been sent yet.
    time.advance(3999ms);
    EXPECT_EQ(transport->count(QStringLiteral("/sync/changes")), before);
    time.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return a->done && b->done && c->done; }));
    // Three callers are answered by one request. The notes list is refreshed although no note
    // changed, because its kind was handed in by one of the callers.
    EXPECT_EQ(transport->count(QStringLiteral("/sync/changes")), before + 1);
    EXPECT_TRUE(refreshed.contains(QStringLiteral("notesProvider")));
}

TEST_F(LiveSyncTest, TheStreamReconnectsWithBackOffAndResetsAfterALongConnection) {
    random = 0.25; // jitter of -10 %
    build(true);
    realtime->start(client, *container);
    // Drops the connection, reads how long the client means to wait, and advances by just that
    // much so that it connects again. An empty result means that one of the steps did not happen
    // in time.
    const auto dropAndMeasure = [this](bool abrupt) -> std::optional<std::chrono::milliseconds> {
        if (!waitUntil([this] { return realtime->isConnected(); }) || !drop(abrupt))
            return std::nullopt;
        if (!waitUntil([this] { return realtime->isWaiting(); }))
            return std::nullopt;
        const auto wait = time.timers.nextDueIn();
        time.advance(wait.value_or(0ms));
        return wait;
    };
    // The waits double from 1000 ms and lose 10 %: 1000, 2000 and 4000 become 900, 1800 and 3600.
    // A clean and an abrupt end count alike.
    EXPECT_EQ(dropAndMeasure(false), std::optional(900ms));
    EXPECT_EQ(dropAndMeasure(true), std::optional(1800ms));
    EXPECT_EQ(dropAndMeasure(false), std::optional(3600ms));
    ASSERT_TRUE(waitUntil([this] { return realtime->isConnected(); }));
    time.advance(31s); // this connection lasts over 30 s
    // The long connection sets the back-off to its start, so the wait is 900 ms again and not
    // 7200.
    EXPECT_EQ(dropAndMeasure(false), std::optional(900ms));
    ASSERT_TRUE(waitUntil([this] { return realtime->isConnected(); }));
    // Four drops make four reconnects. The first connection is not counted, since nothing was
    // missed before it.
    EXPECT_EQ(linkInvalidations, 4 * 5); // each reconnect refetches the five link and graph providers
}

TEST_F(LiveSyncTest, AReminderIsShownOnceAndAgainOnlyAfterAnHour) {
    build(true);
    realtime->start(client, *container);
    ASSERT_TRUE(waitUntil([this] { return realtime->isConnected(); }));
    const QByteArray reminder =
        R"({"type":"reminder","entity_type":"task","entity_id":"t1","fire_at":"2026-03-08T12:00:00Z","title":"Pay","body":"rent"})";
    ASSERT_TRUE(server.pushEvent(account.id, reminder));
    ASSERT_TRUE(server.pushEvent(account.id, reminder));
    // This event is sent last and serves as a marker: the stream keeps its order, so once it is
    // counted both reminders have been handled and a second display would already be recorded.
    ASSERT_TRUE(server.pushEvent(account.id, R"({"type":"update_available","platform":"linux"})"));
    ASSERT_TRUE(waitUntil([this] { return updateChecks == 1; }));
    EXPECT_EQ(notifier.shown, QStringList{QStringLiteral("task:t1|2026-03-08T12:00:00.000Z")});
    // 3601 seconds is one second more than the hour. Only the clock moves, so no timer fires.
    time.clock.advanceSeconds(3601);
    ASSERT_TRUE(server.pushEvent(account.id, reminder));
    ASSERT_TRUE(waitUntil([this] { return notifier.shown.size() == 2; }));
}

// The reliability figure: the server ends the stream again and again right after sending an
// event. KORVELLA_STREAM_DROPS sets how many times (1000 for the reported figure).
TEST_F(LiveSyncTest, ForcedDisconnectsLoseNoEventAndCauseNoRefreshStorm) {
    // The number has to be at least 1. With 0 no invalidation is sent, and the check for at least
    // one refresh at the end fails.
    const int drops = std::getenv("KORVELLA_STREAM_DROPS") ? std::atoi(std::getenv("KORVELLA_STREAM_DROPS")) : 200;
    build(true);
    finish(sync->syncNow());
    // The refreshes of the first sync are dropped, so the count at the end holds only those caused
    // by the stream.
    refreshed.clear();
    realtime->start(client, *container);
    int pushed = 0;
    int reconnects = 0;
    QElapsedTimer run;
    run.start();
    for (int i = 0; i < drops; ++i) {
        ASSERT_TRUE(waitUntil([this] { return realtime->isConnected(); })) << "no reconnect after drop " << i;
        // The event is sent just before the drop, so it may still be on its way when the stream
        // ends.
        ASSERT_TRUE(server.pushEvent(account.id, R"({"type":"update_available","platform":"linux"})"));
        ++pushed;
        // Sent in rounds 0, 10, 20 and so on, which makes 20 invalidations for 200 drops.
        if (i % 10 == 0) {
            ASSERT_TRUE(server.pushEvent(account.id, R"({"type":"sync_invalidate","entities":["tasks"]})"));
        }
        // Even rounds end the stream cleanly and odd rounds abruptly.
        ASSERT_TRUE(drop(i % 2 == 1));
        ASSERT_TRUE(waitUntil([this] { return realtime->isWaiting(); })) << "the drop " << i << " was not seen";
        // The back-off, the merge window and the sync spacing all run on the manual timers.
        ASSERT_TRUE(waitUntil([this] {
            // Time moves to the next due timer only while the client waits. Once it is connecting,
            // the loop just runs events, so manual time doesn't run ahead of the real network.
            if (realtime->isWaiting())
                time.advanceToNext();
            return realtime->isConnected();
        })) << "no reconnect after drop "
            << i;
        ++reconnects;
    }
    ASSERT_TRUE(waitUntil([this] { return realtime->isConnected(); }));
    // The last events may arrive after the last reconnect, so they are waited for before counting.
    ASSERT_TRUE(waitUntil([&] { return updateChecks >= pushed; }));
    waitUntil([] { return false; }, 200ms); // anything delivered twice would show by now
    const int taskRefreshes = static_cast<int>(refreshed.count(QStringLiteral("tasksProvider")));
    std::printf("[ figure ] %d forced disconnects in %lld ms: %d reconnects, %d of %d events delivered, "
                "%d task-list refreshes, %d link invalidations\n",
                drops, static_cast<long long>(run.elapsed()), reconnects, updateChecks, pushed, taskRefreshes,
                linkInvalidations / 5);
    // Equality checks both sides: a smaller number is a lost event, a larger one an event
    // delivered twice.
    EXPECT_EQ(updateChecks, pushed);
    EXPECT_EQ(linkInvalidations, reconnects * 5);
    // Invalidations every ten drops, cycles at least five seconds apart on the stream's own clock.
    EXPECT_LE(taskRefreshes, drops / 10 + 1);
    // For 200 drops the count has to lie between 1 and 21. The lower limit shows that the
    // invalidations did lead to a refresh.
    EXPECT_GE(taskRefreshes, 1);
}

} // namespace
} // namespace korvella
