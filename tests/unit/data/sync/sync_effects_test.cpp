/*
 * Drives the sync and realtime services through session changes and window events, and judges them
 * by the requests a fake transport has counted and by their started, paused and polling states.
 * Two tests run the provider effects that start and stop the services with the session, one checks
 * the global refresh, and the rest cover the path from window event through tracker to lifecycle
 * observer. Time is manual, so timers fire only when a test advances the clock. Tests that listen
 * to no effect must start the services by hand after signing in.
 */
#include "core/network/network_providers.h"
#include "core/services/service_providers.h"
#include "core/storage/preferences_store.h"
#include "data/session/session_providers.h"
#include "data/sync/app_lifecycle_observer.h"
#include "data/sync/sync_providers.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_transport.h"
#include "support/manual_time.h"
#include "support/memory_queue_storage.h"
#include "support/task_driver.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;
using namespace std::chrono_literals;

// A session that starts unknown and changes only when the test sets it.
class SettableAuth final : public AuthStateNotifier {
public:
    AuthState build(Ref&) override { return AuthState{}; }
};

// Only the overdue reset is counted; the other calls finish at once and do nothing.
class CountingReminders final : public ReminderRescheduler {
public:
    // The count lives with the caller because the sync service owns this object, and the test
    // still reads the number after the container is gone.
    explicit CountingReminders(int* resets)
        : m_resets(resets) {}
    QCoro::Task<> rescheduleEventReminders(bool) override { co_return; }
    QCoro::Task<> rescheduleTaskReminders() override { co_return; }
    QCoro::Task<> rescheduleHabitReminders() override { co_return; }
    QCoro::Task<> runOverdueAlerts() override { co_return; }
    void clearLastEventReschedule() override {}
    void resetOverdueAlerts() override { ++*m_resets; }

private:
    int* m_resets;
};

User user(const char* id) {
    return User::fromJson(Json{{"id", id},
                               {"email", "a@example.com"},
                               {"display_name", "A"},
                               {"timezone", "UTC"},
                               {"created_at", "2026-01-01T00:00:00Z"},
                               {"updated_at", "2026-01-01T00:00:00Z"}});
}

// The session, the client and the two services wired as the root view wires them, over
// a fake transport and manual time.
class SyncEffectsTest : public ::testing::Test {
public:
    // Client, queue, logger and both services share one transport or one manual time, so
    // everything a test causes can be seen in one place. The container gets the same instances the
    // test holds, which lets a test record a click on the logger and find it in the transport's
    // counts.
    SyncEffectsTest() {
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://fx.test")}, transport);
        connectivity = std::make_shared<ConnectivityService>(
            std::make_unique<test::FakeConnectivityMonitor>(QList<ConnectionType>{ConnectionType::wifi}));
        queue = std::make_shared<OfflineQueueService>(std::make_unique<test::MemoryQueueStorage>(), time.clock);
        logger = std::make_shared<InteractionLogger>(client, time.timers);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            authStateProvider.overrideWith([] { return new SettableAuth(); }),
            apiClientProvider.overrideWithValue(client),
            offlineQueueServiceProvider.overrideWithValue(queue),
            connectivityServiceProvider.overrideWithValue(connectivity),
            interactionsLoggerProvider.overrideWithValue(logger),
        });
        prefs = std::make_unique<PreferencesStore>(dir.path());
        SyncServiceParts syncParts;
        syncParts.timers = &time.timers;
        syncParts.clock = &time.clock;
        // Looked up on each call instead of copied, so the service uses whatever store the fixture
        // holds at that moment.
        syncParts.preferences = [this] { return prefs.get(); };
        syncParts.signedInUser = signedInSessionUser;
        syncParts.createReminderRescheduler = [this](std::function<ProviderContainer*()>) {
            return std::make_unique<CountingReminders>(&overdueResets);
        };
        sync = std::make_unique<SyncService>(std::move(syncParts));
        RealtimeServiceParts realtimeParts;
        realtimeParts.timers = &time.timers;
        realtimeParts.clock = &time.clock;
        // Uses the same session lookup as the sync service above, so both agree on who is signed
        // in.
        realtimeParts.isSignedIn = [](ProviderContainer& c) { return signedInSessionUser(c).has_value(); };
        realtime = std::make_unique<RealtimeService>(std::move(realtimeParts));
    }
    // This body runs before any member is destroyed, so the services stop while the client and
    // manual timers still exist. The container may already be gone, as in the test that plays the
    // app quitting.
    ~SyncEffectsTest() override {
        sync->stop(SyncService::StopReason::disposed);
        realtime->stop();
    }

    // The flush makes the effects that watch the session run before this returns, so callers can
    // check the services on the next line.
    void signIn(const char* id) {
        container->read(authStateProvider.notifier())
            .setState(AuthState::signedIn(user(id), QStringLiteral("a"), QStringLiteral("r")));
        container->flush();
    }
    void signOut() {
        container->read(authStateProvider.notifier()).setState(AuthState::signedOut());
        container->flush();
    }

    // Declared ahead of the preferences store, so the folder is removed only after the store is
    // destroyed.
    QTemporaryDir dir;
    // The services keep pointers to this clock and these timers, so it has to be declared before
    // them and outlive them.
    test::ManualTime time{DateTime::utc(2026, 3, 8, 12)};
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<OfflineQueueService> queue;
    std::shared_ptr<InteractionLogger> logger;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<PreferencesStore> prefs;
    // Declared before the sync service, whose rescheduler holds a pointer to it.
    int overdueResets = 0;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<RealtimeService> realtime;
};

// Three ways of not being signed in are told apart by the reset count. The unknown session at
// start-up leaves it at 0, a real sign-out takes it to 1, and tearing down the container while u2
// is signed in keeps it at 1. The service is stopped in each of them.
TEST_F(SyncEffectsTest, TheSyncEffectFollowsSignInAndOnlyASignOutForgetsOverdueAlerts) {
    // A leftover cursor from an earlier run, there so that its removal can be seen.
    prefs->setString(QStringLiteral("sync_cursor"), QStringLiteral("5"));
    const auto effect = Provider<std::monostate>([this](Ref& ref) { return runSyncServiceEffect(ref, *sync); });
    // Listening is what makes the effect run, and the subscription must be kept for it to go on
    // following the session.
    auto keep = container->listen(effect, [](const std::monostate&) {});
    // Start-up: the session is still being read, the service stops and the cursor goes.
    EXPECT_FALSE(sync->isStarted());
    EXPECT_FALSE(prefs->contains(QStringLiteral("sync_cursor")));

    signIn("u1");
    EXPECT_TRUE(sync->isStarted());
    EXPECT_EQ(transport->countFor(QStringLiteral("/sync/changes")), 1); // the first cycle at once
    EXPECT_EQ(overdueResets, 0);

    signOut();
    EXPECT_FALSE(sync->isStarted());
    EXPECT_EQ(overdueResets, 1);

    signIn("u2");
    // Closed before the container is destroyed, while u2 is still signed in, so no sign-out state
    // is ever seen on this path.
    keep.close();
    container.reset(); // the app quits
    EXPECT_FALSE(sync->isStarted());
    EXPECT_EQ(overdueResets, 1);
}

// One request to the event stream after sign-in shows that it was opened once, without time
// moving.
TEST_F(SyncEffectsTest, TheRealtimeEffectHoldsTheStreamWhileSignedIn) {
    const auto effect = Provider<std::monostate>([this](Ref& ref) { return runRealtimeServiceEffect(ref, *realtime); });
    auto keep = container->listen(effect, [](const std::monostate&) {});
    EXPECT_FALSE(realtime->isStarted());
    signIn("u1");
    EXPECT_TRUE(realtime->isStarted());
    EXPECT_EQ(transport->countFor(QStringLiteral("/realtime/events")), 1);
    signOut();
    EXPECT_FALSE(realtime->isStarted());
}

TEST_F(SyncEffectsTest, TheGlobalRefreshDoesNothingWhileSignedOut) {
    ChangeDispatch dispatch;
    int refreshes = 0;
    const auto list = Provider<int>([](Ref&) { return 0; });
    dispatch.addRefresh({ChangeKind::tasks}, list, QStringLiteral("list"),
                        [&refreshes](ProviderContainer&) -> QCoro::Task<bool> {
                            // Counted in the plain outer lambda. Only the inner lambda is a
                            // coroutine, and it captures nothing, so no suspended frame depends on
                            // a closure that may be gone.
                            ++refreshes;
                            return []() -> QCoro::Task<bool> { co_return true; }();
                        });
    const GlobalRefresh refresh = makeGlobalRefresh(*container, dispatch);
    // Set without a flush, since no effect is listening and the refresh looks at the session when
    // it is called.
    container->read(authStateProvider.notifier()).setState(AuthState::signedOut());
    test::start(refresh());
    EXPECT_EQ(refreshes, 0);
    signIn("u1");
    auto done = test::start(refresh());
    // Finished without the event loop running, because the one registered refresh completes at
    // once.
    EXPECT_TRUE(done->done);
    EXPECT_EQ(refreshes, 1);
}

// The hook counts add up over the test: one signed-out resume and three signed-in ones give 4
// rearms but only 3 badges.
TEST_F(SyncEffectsTest, LifecycleResumeAndPauseFollowTheSession) {
    int todayInvalidations = 0;
    int badges = 0;
    int rearms = 0;
    AppLifecycleObserver observer(*container, *sync, *realtime,
                                  AppLifecycleHooks{[&](ProviderContainer&) { ++todayInvalidations; },
                                                    [&](ProviderContainer&) { ++badges; },
                                                    [&](ProviderContainer&) { ++rearms; }});
    container->read(authStateProvider.notifier()).setState(AuthState::signedOut());

    // Signed out: resuming only recomputes today and re-arms the day timers; pausing pauses both services, no flush.
    logger->recordClick(QStringLiteral("l1"));
    // The click recorded above stays in the log through this signed-out round, and serves as the
    // one thing to flush later.
    observer.didChangeAppLifecycleState(AppLifecycleState::resumed);
    EXPECT_EQ(todayInvalidations, 1);
    EXPECT_EQ(rearms, 1);
    EXPECT_EQ(badges, 0);
    observer.didChangeAppLifecycleState(AppLifecycleState::paused);
    // Neither service has been started yet, so being paused is remembered apart from being
    // started.
    EXPECT_TRUE(sync->isPaused());
    EXPECT_TRUE(realtime->isPaused());
    EXPECT_EQ(transport->countFor(QStringLiteral("/graph/clicks/batch")), 0);

    signIn("u1");
    // No effect is listened to here, so signing in alone would leave both services stopped.
    sync->start(client, *container);
    realtime->start(client, *container);
    for (int i = 0; i < 3; ++i) {
        observer.didChangeAppLifecycleState(AppLifecycleState::resumed);
        observer.didChangeAppLifecycleState(AppLifecycleState::inactive); // ignored
        observer.didChangeAppLifecycleState(AppLifecycleState::paused);
    }
    EXPECT_TRUE(sync->isPaused());
    EXPECT_FALSE(sync->isPolling());
    EXPECT_TRUE(realtime->isPaused());
    // Three pauses but one batch: the first sends the waiting click, and the other two find the
    // log empty.
    EXPECT_EQ(transport->countFor(QStringLiteral("/graph/clicks/batch")), 1);
    EXPECT_EQ(badges, 3); // sent on every resume
    EXPECT_EQ(rearms, 4);

    observer.didChangeAppLifecycleState(AppLifecycleState::resumed);
    EXPECT_FALSE(sync->isPaused());
    EXPECT_TRUE(sync->isPolling());
    EXPECT_FALSE(realtime->isPaused());
    EXPECT_GE(transport->countFor(QStringLiteral("/users/me")), 1); // the user is fetched again
}

// The application's life from the window's changes: what each sequence sends (a resume fetches the user again and
// reloads the lists; a pause flushes the interaction log) and whether the poller runs after it. The
// window is on screen first (start-up), which reports nothing.
TEST_F(SyncEffectsTest, TheLifecycleFollowsTheWindowNotTheFocus) {
    using E = WindowLifecycleEvent;
    // Expected results of one window sequence, measured as differences from the counts taken just
    // before it. The polling flag describes the end state, and also stands for the tracker being
    // in the foreground and the realtime service not being paused.
    struct Case {
        const char* name;
        std::vector<WindowLifecycleEvent> events;
        int resumes;
        // One click is recorded per case, so even three pauses give a single batch.
        bool flushed;
        bool polling;
    };
    // For example, minimised and restored gives a pause, which flushes the click and stops the
    // poller, then a resume, which fetches the user once and starts it again: 1, true, true. A
    // wake while minimised changes nothing, so it stays at 0, true, false until the window is
    // restored.
    const std::vector<Case> cases{
        {"focus lost and back, twice", {E::focusLost, E::focusGained, E::focusLost, E::focusGained}, 0, false, true},
        {"minimised", {E::minimized}, 0, true, false},
        {"minimised, focus back meanwhile", {E::minimized, E::focusGained}, 0, true, false},
        {"minimised and restored", {E::minimized, E::restored}, 1, true, true},
        {"hidden to the tray", {E::hidden}, 0, true, false},
        {"hidden to the tray and shown", {E::hidden, E::shown}, 1, true, true},
        {"minimised, hidden, shown normal", {E::minimized, E::hidden, E::restored, E::shown}, 1, true, true},
        {"a wake with the window on screen", {E::woke}, 1, false, true},
        {"asleep and awake", {E::sleeping, E::woke}, 1, true, true},
        {"a wake while minimised", {E::minimized, E::woke}, 0, true, false},
        {"a wake while minimised, then restored", {E::minimized, E::woke, E::restored}, 1, true, true},
        {"three minimise and restore pairs",
         {E::minimized, E::restored, E::minimized, E::restored, E::minimized, E::restored},
         3,
         true,
         true},
    };
    signIn("u1");
    sync->start(client, *container);
    realtime->start(client, *container);
    AppLifecycleObserver observer(*container, *sync, *realtime);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        time.advance(std::chrono::minutes(1)); // past any throttle of the last case's cycles
        // New for each case, while the observer and the services are shared by all of them.
        WindowLifecycleTracker tracker;
        ASSERT_FALSE(tracker.handle(E::shown).has_value()) << "the first show reports nothing";
        // A case such as the plain minimise leaves the services paused. This resume undoes that,
        // and the events processed after it let its requests go out before the counts are taken.
        observer.didChangeAppLifecycleState(AppLifecycleState::resumed); // a clean start for each case
        QCoreApplication::processEvents();
        // Gives a pause something to flush. Manual time does not move again within the case, so no
        // timer can send it in between.
        logger->recordClick(QStringLiteral("link"));
        const qsizetype sentBefore = transport->sent.size();
        const int usersBefore = transport->countFor(QStringLiteral("/users/me"));
        const int flushesBefore = transport->countFor(QStringLiteral("/graph/clicks/batch"));
        for (const WindowLifecycleEvent event : c.events) {
            // An empty result means the event changed nothing the application needs to know, so
            // the observer is not called.
            if (const std::optional<AppLifecycleState> state = tracker.handle(event))
                observer.didChangeAppLifecycleState(*state);
            // Run after each event, even one without a state, so requests left to the event loop
            // are counted before the next event.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(transport->countFor(QStringLiteral("/users/me")) - usersBefore, c.resumes);
        EXPECT_EQ(transport->countFor(QStringLiteral("/graph/clicks/batch")) - flushesBefore, c.flushed ? 1 : 0);
        // Applies only to the focus case, where the total must not move at all; the other cases
        // expect a resume or a flush.
        if (c.resumes == 0 && !c.flushed)
            EXPECT_EQ(transport->sent.size(), sentBefore) << "nothing at all is sent";
        EXPECT_EQ(sync->isPolling(), c.polling);
        EXPECT_EQ(realtime->isPaused(), !c.polling);
        EXPECT_EQ(tracker.inForeground(), c.polling);
    }
}

// Losing focus must not map to hidden or paused, or switching to another window would stop polling
// and flush the log.
TEST(AppLifecycleStates, FocusLossIsOnlyInactive) {
    EXPECT_EQ(lifecycleStateFor(Qt::ApplicationActive), AppLifecycleState::resumed);
    EXPECT_EQ(lifecycleStateFor(Qt::ApplicationInactive), AppLifecycleState::inactive);
    EXPECT_EQ(lifecycleStateFor(Qt::ApplicationHidden), AppLifecycleState::hidden);
    EXPECT_EQ(lifecycleStateFor(Qt::ApplicationSuspended), AppLifecycleState::paused);
}

} // namespace
} // namespace korvella
