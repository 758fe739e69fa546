/*
 * Checks that the sync button turns exactly while a sync cycle is running. A helper builds a real
 * sync service on a fake transport, manual clock and manual timers, and holds the answer to the
 * change feed behind a gate. The test presses the button, moves time on until the feed has been
 * asked, looks at the turning state, then opens the gate and looks again.
 */
#include "app/shell/sync_now_button.h"
#include "core/network/network_providers.h"
#include "core/services/service_providers.h"
#include "core/services/sync_service.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/preferences_store.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_transport.h"
#include "support/manual_timers.h"
#include "support/memory_queue_storage.h"
#include "support/pending_result.h"
#include "support/task_driver.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// A started sync service whose change feed answers only when the test says so.
struct HeldFeed {
    HeldFeed() {
        // The handler keeps a pointer to this object, as do the service's timers, clock and
        // dispatch below, so a HeldFeed must stay where it was built.
        transport->setHandler([this](const HttpRequest& request) { return answer(this, request); });
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://sync.test")}, transport);
        connectivity = std::make_shared<ConnectivityService>(
            std::make_unique<test::FakeConnectivityMonitor>(QList<ConnectionType>{ConnectionType::wifi}));
        queue = std::make_shared<OfflineQueueService>(std::make_unique<test::MemoryQueueStorage>(), clock);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            offlineQueueServiceProvider.overrideWithValue(queue),
            connectivityServiceProvider.overrideWithValue(connectivity),
        });
        prefs = std::make_unique<PreferencesStore>(dir.path());
        SyncServiceParts parts;
        parts.timers = &timers;
        parts.clock = &clock;
        parts.dispatch = &dispatch;
        parts.preferences = [this] { return prefs.get(); };
        parts.signedInUser = [](ProviderContainer&) { return std::optional<QString>(QStringLiteral("u1")); };
        parts.refreshDeviceTimezone = [](ProviderContainer*) -> QCoro::Task<> { co_return; };
        service = std::make_unique<SyncService>(std::move(parts));
        // The started task is kept in a variable so that it lives until the constructor ends, past
        // the start of the service.
        auto ready = test::start(connectivity->initialize());
        service->start(client, *container);
    }
    // The service is stopped while the members it points to are still alive.
    ~HeldFeed() { service->stop(SyncService::StopReason::disposed); }

    // A static coroutine taking its request by value: the copy lives in the coroutine's frame,
    // whereas a reference could dangle while the answer is held at the gate.
    static QCoro::Task<HttpResponse> answer(HeldFeed* self, HttpRequest request) {
        if (request.pathPart() == QLatin1String("/sync/changes")) {
            // Counted before the wait, so a test can see that the feed was asked while its answer
            // is still held back.
            ++self->feeds;
            // The local copy keeps the gate alive for as long as this coroutine is suspended on
            // it.
            auto gate = self->gate;
            co_await gate->wait();
        }
        co_return test::FakeTransport::answer(
            200, Json{{"changes", Json::object()}, {"next_cursor", "1"}, {"has_more", false}, {"resync", false}});
    }

    QTemporaryDir dir;
    ManualTimers timers;
    ManualClock clock{DateTime::utc(2026, 3, 8, 12)};
    std::shared_ptr<test::FakeTransport> transport = std::make_shared<test::FakeTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<OfflineQueueService> queue;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<PreferencesStore> prefs;
    ChangeDispatch dispatch;
    std::shared_ptr<test::PendingResult<void>> gate = std::make_shared<test::PendingResult<void>>();
    int feeds = 0;
    // Declared last and so destroyed first, before the timers, clock, dispatch and preferences it
    // uses.
    std::unique_ptr<SyncService> service;
};

TEST(SyncNowButton, PressingSyncsAndTheIconTurnsOnlyWhileTheCycleRuns) {
    HeldFeed sync;
    SyncNowButton button(sync.service.get());
    button.show();
    EXPECT_EQ(button.toolTip(), QStringLiteral("Sync now"));
    EXPECT_FALSE(button.isTurning());
    // Starting the service may already have asked the feed, so the press is judged by an increase
    // and not by a fixed count.
    const int feedsBefore = sync.feeds;
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    // The clock and the timers are separate fakes, so both must be moved by the same 10 seconds.
    sync.clock.advanceSeconds(10);
    sync.timers.advance(10s); // past the throttle's spacing
    ASSERT_GT(sync.feeds, feedsBefore);
    EXPECT_TRUE(sync.service->isSyncing());
    EXPECT_TRUE(button.isTurning());

    // A button shown during a cycle turns at once.
    SyncNowButton late(sync.service.get());
    // This button did not see the cycle begin, so it has to read the service's present state when
    // it is made.
    EXPECT_TRUE(late.isTurning());

    // The rest of the cycle runs inside this call: the checks below follow without moving time or
    // running an event loop.
    sync.gate->resolve();
    EXPECT_FALSE(sync.service->isSyncing());
    EXPECT_FALSE(button.isTurning());
    EXPECT_FALSE(late.isTurning());
}

TEST(SyncNowButton, WithoutAServiceItDoesNothing) {
    SyncNowButton button(nullptr);
    button.show();
    // A button without a service must still take a click and stay at rest.
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_FALSE(button.isTurning());
}

} // namespace
} // namespace korvella
