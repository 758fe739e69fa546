/*
 * Drives the session notifier through start-up, token renewal, sign-out and account changes, with
 * the secure store, transport, clock and timers replaced by fakes. A typical test puts a session
 * blob in the store, scripts the transport, builds a container and hydrates it, then compares the
 * state, the store and the requests sent. The fixture's fakes outlive the containers, so a test
 * that makes several of them sees what one run leaves for the next. Retry delays run on the manual
 * timers and can be checked to the millisecond.
 */
#include "core/network/api_config.h"
#include "core/services/secondary_windows.h"
#include "core/services/service_providers.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_prefetch.h"
#include "data/session/session_providers.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_network_parts.h"
#include "support/fake_secure_store.h"
#include "support/fake_transport.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/run_sync.h"
#include "support/task_driver.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;
using namespace std::chrono_literals;

Json userJson(const char* id) {
    return Json{{"id", id},
                {"email", "a@example.com"},
                {"display_name", "A"},
                {"timezone", "UTC"},
                {"created_at", "2026-01-01T00:00:00Z"},
                {"updated_at", "2026-01-01T00:00:00Z"}};
}

// Keeps the saved queue as one text in memory. Before the first write and after a remove, read()
// gives nullopt and not an empty string, so "nothing saved" stays distinct from "saved as empty".
class MemoryQueueStorage final : public OfflineQueueStorage {
public:
    std::optional<QString> read() const override { return text; }
    bool write(const QString& t) override {
        text = t;
        return true;
    }
    bool remove() override {
        text.reset();
        return true;
    }
    std::optional<QString> text;
};

class SessionTest : public ::testing::Test {
public:
    SessionTest() {
        connectivity = std::make_shared<ConnectivityService>(
            std::make_unique<test::FakeConnectivityMonitor>(QList<ConnectionType>{ConnectionType::wifi}));
        queue = std::make_shared<OfflineQueueService>(std::make_unique<MemoryQueueStorage>(), clock);
        cache = std::make_unique<EntityCache>(dir.path() + QStringLiteral("/entity_cache"));
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            secureStorageProvider.overrideWithValue(store),
            httpTransportProvider.overrideWithValue(transport),
            networkTimersProvider.overrideWithValue(&timers),
            networkClockProvider.overrideWithValue(&clock),
            entityCacheProvider.overrideWithValue(cache.get()),
            offlineQueueServiceProvider.overrideWithValue(queue),
            connectivityServiceProvider.overrideWithValue(connectivity),
            apiBaseUrlProvider.overrideWith(
                [] { return std::make_shared<ApiBaseUrlNotifier>(QStringLiteral("http://127.0.0.1:9")); }),
        });
    }

    // The clock stands at 12:00:00 UTC, so this token runs out at 13:00:00, and the expired one
    // below ran out at 11:59:50. The expiry is given in whole seconds, hence the division of the
    // clock's microseconds.
    QString validToken() const { return test::jwtExpiringAt(clock.nowMicroseconds() / 1'000'000 + 3600); }
    QString expiredToken() const { return test::jwtExpiringAt(clock.nowMicroseconds() / 1'000'000 - 10); }

    // Puts the entry straight into the fake's map, without a notifier or a write through the
    // store, as an earlier run would have left it. The refresh token is r1 in each blob made here,
    // which is why later checks for r1 mean that the old pair is still stored.
    void storeBlob(const QString& access, const char* user = "u1") {
        store->entries.insert(QStringLiteral("auth_data_v1"), QString::fromStdString(Json{
                                                                  {"access_token", access.toStdString()},
                                                                  {"refresh_token", "r1"},
                                                                  {"user",
                                                                   userJson(user)}}.dump()));
    }

    AuthStateNotifier& notifier() { return container->read(authStateProvider.notifier()); }
    const AuthState& state() { return container->read(authStateProvider); }

    // Builds the session and runs its hydration to the end.
    void hydrate() {
        // Reading the state creates the notifier, which puts its hydration off to the next turn of
        // the event loop. Processing events gives it that turn before the task is waited for.
        state();
        QCoreApplication::processEvents();
        auto done = test::start(notifier().hydration());
        test::drive(done, timers);
        ASSERT_TRUE(done->done);
    }

    // A container of the session's services on the fixture's fakes, with the secure store given.
    void remakeContainer(std::vector<ProviderOverride> store) {
        // The parameter hides the fixture's member of the same name, so the secure-storage
        // override has to come from the caller, in whatever form the test needs. The base URL is
        // not overridden here, unlike in the constructor.
        std::vector<ProviderOverride> overrides = std::move(store);
        for (auto& o : std::vector<ProviderOverride>{
                 httpTransportProvider.overrideWithValue(transport), networkTimersProvider.overrideWithValue(&timers),
                 networkClockProvider.overrideWithValue(&clock), entityCacheProvider.overrideWithValue(cache.get()),
                 offlineQueueServiceProvider.overrideWithValue(queue),
                 connectivityServiceProvider.overrideWithValue(connectivity)})
            overrides.push_back(std::move(o));
        // The new container is built before the assignment destroys the old one. A test that needs
        // the old notifier gone first has to reset the container itself.
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    // A fatal assertion in a helper leaves the helper alone: a task that is stuck marks the test
    // as failed, but the caller's next lines still run. The early return also means get() is
    // reached only with a finished task.
    template <typename T> void finish(QCoro::Task<T> task) {
        auto driven = test::start(std::move(task));
        test::drive(driven, timers);
        ASSERT_TRUE(driven->done);
        driven->get();
    }

    QTemporaryDir dir;
    ManualTimers timers;
    ManualClock clock{DateTime::utc(2026, 3, 8, 12)};
    std::shared_ptr<test::FakeSecureStore> store = std::make_shared<test::FakeSecureStore>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<OfflineQueueService> queue;
    std::unique_ptr<EntityCache> cache;
    // Declared last so that it is destroyed first: the container is given raw pointers to the
    // timers, the clock and the cache above.
    std::unique_ptr<ProviderContainer> container;
};

// The clients watch the base URL: a change builds them again with the new one.
TEST_F(SessionTest, TheClientsAreBuiltAgainForAChangedBaseUrl) {
    EXPECT_EQ(container->read(apiClientProvider)->options().baseUrl, QStringLiteral("http://127.0.0.1:9"));
    container->read(apiBaseUrlProvider.notifier()).change(QStringLiteral("http://localhost:7/"), nullptr);
    EXPECT_EQ(container->read(apiClientProvider)->options().baseUrl, QStringLiteral("http://localhost:7"));
    EXPECT_EQ(container->read(authRefreshClientProvider)->options().baseUrl, QStringLiteral("http://localhost:7"));
}

// A definite refusal or an unusable blob costs the user the session, while trouble on the way to
// the server does not. With an expired token, a 503 or a lost connection therefore leaves the
// status authenticated and the blob in place, and a 401 clears both.
TEST_F(SessionTest, HydrationRestoresRenewsOrSignsOutByWhatIsStored) {
    struct Case {
        const char* name;
        std::function<void(SessionTest&)> arrange;
        AuthStatus status;
        bool blobKept;
        int refreshCalls;
    };
    const Case cases[] = {
        {"valid token", [](SessionTest& t) { t.storeBlob(t.validToken()); }, AuthStatus::authenticated, true, 0},
        {"nothing stored", [](SessionTest&) {}, AuthStatus::unauthenticated, false, 0},
        {"corrupt blob",
         [](SessionTest& t) {
             // The text is valid JSON, but the access token is a number, so it is no session. The
             // entry is removed, not kept for another try, and no refresh is sent.
             t.store->entries.insert(QStringLiteral("auth_data_v1"), QStringLiteral("{\"access_token\":1}"));
         },
         AuthStatus::unauthenticated, false, 0},
        {"expired, refresh answers 503",
         [](SessionTest& t) {
             t.storeBlob(t.expiredToken());
             t.transport->script({FakeTransport::answer(503)});
         },
         AuthStatus::authenticated, true, 1},
        {"expired, refresh refused with 401",
         [](SessionTest& t) {
             t.storeBlob(t.expiredToken());
             t.transport->script({FakeTransport::answer(401)});
         },
         AuthStatus::unauthenticated, false, 1},
        {"expired, no connection",
         [](SessionTest& t) {
             t.storeBlob(t.expiredToken());
             t.transport->script({TransportFailureKind::connectionError});
         },
         AuthStatus::authenticated, true, 1},
        {"expired, renewed",
         [](SessionTest& t) {
             t.storeBlob(t.expiredToken());
             t.transport->script({FakeTransport::answer(
                 200, Json{{"access_token", t.validToken().toStdString()}, {"refresh_token", "r2"}})});
         },
         AuthStatus::authenticated, true, 1},
        {"first read fails, second succeeds",
         [](SessionTest& t) {
             t.storeBlob(t.validToken());
             // One failed read is not taken for an empty store: the second read finds the blob and
             // the start goes on as if nothing had happened.
             t.store->failReads = 1;
         },
         AuthStatus::authenticated, true, 0},
        {"both reads fail",
         [](SessionTest& t) {
             t.storeBlob(t.validToken());
             // Two failures use up the read and its one retry. The start ends signed out, yet the
             // blob stays, because a store that cannot be read says nothing about whether the
             // session in it is good.
             t.store->failReads = 2;
         },
         AuthStatus::unauthenticated, true, 0},
    };
    for (const auto& c : cases) {
        // An alias of the same fixture, not a new one. GoogleTest builds the fixture once for the
        // whole test, so the loop has to empty the store, the failure count and the transport by
        // hand before each case.
        SessionTest& fresh = *this;
        fresh.store->entries.clear();
        fresh.store->failReads = 0;
        fresh.transport->sent.clear();
        fresh.transport->script({});
        c.arrange(fresh);
        // The case is arranged first and the container built after it, so the hydration finds the
        // prepared store. The old container goes before that, so the two never exist side by side.
        container.reset();
        remakeContainer({secureStorageProvider.overrideWithValue(store)});
        hydrate();
        EXPECT_EQ(state().status, c.status) << c.name;
        EXPECT_EQ(store->entries.contains(QStringLiteral("auth_data_v1")), c.blobKept) << c.name;
        EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), c.refreshCalls) << c.name;
        if (c.status == AuthStatus::authenticated) {
            EXPECT_EQ(cache->userId(), QStringLiteral("u1")) << c.name;
        }
    }
}

// Another process of the same session (a secondary window) lands its renewal in the store after this one read it.
class RenewedElsewhereStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // The value is fetched before the callback changes the entry, so this caller gets the old
        // pair while the next read finds the new one. That reproduces a renewal landing just
        // between two reads.
        std::optional<QString> value = co_await inner.read(key);
        // The count stands left of the && and so goes up on each read, with or without a callback.
        // Only the first read fires the callback; a later one must not change the store again.
        if (++reads == 1 && afterFirstRead) {
            afterFirstRead();
        }
        co_return value;
    }
    QCoro::Task<> write(QString key, QString value) override { co_await inner.write(key, value); }
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }

    test::FakeSecureStore inner;
    std::function<void()> afterFirstRead;
    int reads = 0;
};

TEST_F(SessionTest, ABootRefreshTakesThePairAnotherWindowRenewedInsteadOfSpendingTheOldToken) {
    auto shared = std::make_shared<RenewedElsewhereStore>();
    const auto blob = [](const QString& access, const char* refresh) {
        return QString::fromStdString(
            Json{{"access_token", access.toStdString()}, {"refresh_token", refresh}, {"user", userJson("u1")}}.dump());
    };
    // The hydration first reads this expired pair. Before it spends r1 it has to look at the store
    // again, where it now finds the valid token with r2; it takes that pair over and sends no
    // refresh.
    shared->inner.entries.insert(QStringLiteral("auth_data_v1"), blob(expiredToken(), "r1"));
    const QString renewed = validToken();
    // The callback refers to locals of this test by reference, which holds because it runs inside
    // hydrate(), while they are still alive.
    shared->afterFirstRead = [&] { shared->inner.entries.insert(QStringLiteral("auth_data_v1"), blob(renewed, "r2")); };
    container.reset();
    remakeContainer({secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(shared))});
    hydrate();
    EXPECT_EQ(state().status, AuthStatus::authenticated);
    EXPECT_EQ(state().accessToken, renewed);
    EXPECT_EQ(state().refreshToken, QStringLiteral("r2"));
    EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), 0);
}

QString storedRefreshToken(const test::FakeSecureStore& store) {
    // Parsing with exceptions off turns a missing entry, which arrives as empty text, into a
    // discarded value. That is no object, so the result is an empty string and the checks fail
    // with a plain mismatch instead of a throw.
    const Json blob = Json::parse(store.entries.value(QStringLiteral("auth_data_v1")).toStdString(), nullptr, false);
    return QString::fromStdString(blob.is_object() ? blob.value("refresh_token", "") : "");
}

// A renewed pair the keyring does not take at once: the session goes on with it and it is written again later, so
// the store never keeps the spent refresh token for good (another window or the next start would present it).
TEST_F(SessionTest, ARenewedPairTheStoreRefusesStaysInUseAndIsWrittenAgain) {
    struct Case {
        const char* name;
        bool atStartUp;                        // renewed by the boot refresh, else handed over by the interceptor
        int refusedWrites;                     // the keyring refuses this many writes
        int unreadable;                        // the stored session cannot be read this many times
        std::chrono::milliseconds storedAfter; // retries wait 1 s, then 2 s
    };
    // With two refusals the write during the update fails, the retry after 1 s fails too and the
    // one 2 s later succeeds: 1000 + 2000 = 3000 ms. With a single failure, whether of a write or
    // a read, the first retry already lands, at 1000 ms.
    const Case cases[] = {
        {"renewed by a request, the keyring refuses twice", false, 2, 0, 3000ms},
        {"renewed by a request, the stored session unreadable once", false, 0, 1, 1000ms},
        {"renewed at start-up, the keyring refuses once", true, 1, 0, 1000ms},
    };
    // Two hours ahead, where validToken() gives one: this token runs out at 14:00:00, so it
    // differs from the stored one and outlives it.
    const QString renewed = test::jwtExpiringAt(clock.nowMicroseconds() / 1'000'000 + 7200, "renewed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->entries.clear();
        store->failNextWrites = 0;
        store->failReads = 0;
        storeBlob(c.atStartUp ? expiredToken() : validToken());
        // Only the start-up case spends this answer. The other two are handed their pair through
        // updateTokens and must send no refresh, which the count at the end of the loop checks.
        transport->script(
            {FakeTransport::answer(200, Json{{"access_token", renewed.toStdString()}, {"refresh_token", "r2"}})});
        remakeContainer({secureStorageProvider.overrideWithValue(store)});
        test::ScopedLogCapture log;
        if (c.atStartUp) {
            // The boot refresh writes inside hydrate(), so the refusal has to be set before it. In
            // the other branch the failures are set after hydrate(), or start-up itself would use
            // up those meant for the update.
            store->failNextWrites = c.refusedWrites;
            hydrate();
        } else {
            hydrate();
            store->failNextWrites = c.refusedWrites;
            store->failReads = c.unreadable;
            finish(notifier().updateTokens(renewed, QStringLiteral("r2")));
        }
        ASSERT_EQ(state().status, AuthStatus::authenticated);
        EXPECT_EQ(state().accessToken, renewed) << "the new pair is the session at once";
        EXPECT_EQ(state().refreshToken, QStringLiteral("r2"));
        EXPECT_EQ(storedRefreshToken(*store), QStringLiteral("r1"));
        EXPECT_TRUE(notifier().tokensAwaitStoring());
        EXPECT_TRUE(log.containsPart(QStringLiteral("[AuthStateNotifier] Storing the renewed tokens failed")));
        // What the store still holds is this window's past, not a pair another window renewed.
        auto offered = test::start(container->read(sessionAccessProvider)->storedTokens());
        // The answer is there without a timer being advanced, so asking for the stored tokens does
        // not wait for the retry. It is empty although r1 is still in the store, since offering r1
        // would hand back a token already spent.
        ASSERT_TRUE(offered->done);
        EXPECT_FALSE(offered->get());

        // One millisecond short of the delay the old token must still be stored, and the next
        // millisecond must bring the new one. The two steps pin the retry to its exact time and
        // not just to "some time later".
        timers.advance(c.storedAfter - 1ms);
        EXPECT_EQ(storedRefreshToken(*store), QStringLiteral("r1"));
        timers.advance(1ms);
        EXPECT_EQ(storedRefreshToken(*store), QStringLiteral("r2"));
        EXPECT_FALSE(notifier().tokensAwaitStoring());
        EXPECT_EQ(state().refreshToken, QStringLiteral("r2"));
        EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), c.atStartUp ? 1 : 0);
        // The failed write is logged, but neither refresh token nor the renewed access token may
        // appear in any of the captured lines.
        for (const QString& line : log.lines()) {
            EXPECT_FALSE(line.contains(QStringLiteral("r1")) || line.contains(QStringLiteral("r2")) ||
                         line.contains(renewed))
                << line.toStdString();
        }
        // The cases share one transport, so its requests are dropped here; otherwise the next case
        // would count the refreshes of this one as well.
        transport->sent.clear();
    }
}

// The store still holds the pair this window renewed from (its write failed) and both access tokens expire in the
// same second: that copy is not another window's renewal, so the next renewal spends the newer refresh token.
TEST_F(SessionTest, TheNextRenewalNeverGoesBackToAPairThisWindowRenewedPast) {
    // With equal expiry times the two access tokens cannot be ranked by age, and the added text is
    // what makes them different strings. The notifier has to know by other means that the stored
    // pair is the older one.
    const std::int64_t expiry = clock.nowMicroseconds() / 1'000'000 + 3600;
    storeBlob(test::jwtExpiringAt(expiry, "first"));
    hydrate();
    ASSERT_EQ(state().status, AuthStatus::authenticated);
    // A single refused write is enough to split the two copies: r2 is in use in memory while the
    // store still holds r1.
    store->failNextWrites = 1;
    finish(notifier().updateTokens(test::jwtExpiringAt(expiry, "second"), QStringLiteral("r2")));
    ASSERT_EQ(storedRefreshToken(*store), QStringLiteral("r1"));

    // This token runs out 900 s after the other two, at 13:15:00 instead of 13:00:00, so the
    // renewal yields a pair that is newer by its expiry too.
    const QString third = test::jwtExpiringAt(expiry + 900, "third");
    transport->setHandler([third](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
        if (request.pathPart() == QLatin1String("/auth/refresh")) {
            co_return FakeTransport::answer(200, Json{{"access_token", third.toStdString()}, {"refresh_token", "r3"}});
        }
        // Any bearer token but the third gets a 401. The request goes out with the second token
        // and is refused, one refresh brings the third, and the repeated request then gets its
        // 200.
        const bool current =
            request.headers.value(QStringLiteral("Authorization")) == QStringLiteral("Bearer ") + third;
        co_return FakeTransport::answer(current ? 200 : 401);
    });
    auto call = test::start(container->read(apiClientProvider)->get(QStringLiteral("/users/me")));
    test::drive(call, timers);
    ASSERT_TRUE(call->done);
    EXPECT_EQ(call->get().statusCode, 200);
    ASSERT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), 1);
    // A final 200 alone would not show which token was spent, so the body of the refresh is
    // compared: it must carry r2 from memory and not r1 from the store.
    for (const HttpRequest& sent : transport->sent) {
        if (sent.pathPart() == QLatin1String("/auth/refresh")) {
            EXPECT_EQ(sent.data, (Json{{"refresh_token", "r2"}}));
        }
    }
    EXPECT_EQ(state().refreshToken, QStringLiteral("r3"));
    EXPECT_EQ(storedRefreshToken(*store), QStringLiteral("r3"));
}

// Another window holds the windows' lease for all of the wait: the start-up renewal sends nothing and starts with the
// stored pair, which the interceptor renews later.
TEST_F(SessionTest, AStartUpRenewalWithoutTheLeaseAnotherWindowHoldsSendsNothing) {
    QTemporaryDir locks;
    const QString path = locks.filePath(QStringLiteral("session-refresh.lock"));
    // A second lock object on the same path plays the other window. tryLock(0) does not wait, and
    // the lock is held until this object goes out of scope at the end of the test, so the lease
    // never becomes free in between.
    QLockFile otherWindow(path);
    ASSERT_TRUE(otherWindow.tryLock(0));
    storeBlob(expiredToken());
    // An answer that would renew the session is ready, so a refresh sent without the lease would
    // succeed and show up both in the request count and in the refresh token.
    transport->script(
        {FakeTransport::answer(200, Json{{"access_token", validToken().toStdString()}, {"refresh_token", "r2"}})});
    remakeContainer({secureStorageProvider.overrideWithValue(store),
                     sessionRefreshLockPathProvider.overrideWithValue(path),
                     sessionRefreshLeaseTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers))});
    test::ScopedLogCapture log;
    // These are the steps of hydrate(), written out because this wait passes drive an argument of
    // its own. The lease timers are the manual ones too, so the wait costs no real time.
    state();
    QCoreApplication::processEvents();
    auto done = test::start(notifier().hydration());
    test::drive(done, timers, 5000);
    ASSERT_TRUE(done->done);
    EXPECT_GE(timers.now(), AuthSessionAccess::refreshLeaseWait) << "the holder was waited for";
    EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), 0);
    // Not getting the lease is no refusal: the session starts with its expired access token and
    // with r1 still unspent.
    EXPECT_EQ(state().status, AuthStatus::authenticated);
    EXPECT_EQ(state().refreshToken, QStringLiteral("r1"));
    EXPECT_TRUE(log.containsPart(QStringLiteral("another window is still renewing the session")));
}

// The handler override is what makes the container behave as a secondary window. A refused refresh
// then calls the handler and leaves the blob alone, where the same 401 in a container without a
// handler removes it.
TEST_F(SessionTest, ASecondaryWindowWhoseSessionIsRefusedClosesAndLeavesTheSharedStore) {
    int closed = 0;
    std::function<void()> close = [&closed] { ++closed; };
    storeBlob(expiredToken());
    transport->script({FakeTransport::answer(401)});
    container.reset();
    remakeContainer({secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(store)),
                     sessionEndedHandlerProvider.overrideWithValue(close)});
    hydrate();
    EXPECT_EQ(state().status, AuthStatus::unauthenticated);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(store->entries.contains(QStringLiteral("auth_data_v1"))) << "the main window's session stays";

    // Later, a refused refresh through the client closes it the same way, without a sign-out's clean-up.
    storeBlob(validToken());
    container.reset();
    remakeContainer({secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(store)),
                     sessionEndedHandlerProvider.overrideWithValue(close)});
    hydrate();
    ASSERT_EQ(state().status, AuthStatus::authenticated);
    // One 401 is for the request itself and one for the refresh it sets off. The refused refresh
    // ends the session, which takes the count of closes from 1 to 2.
    transport->script({FakeTransport::answer(401), FakeTransport::answer(401)});
    auto call = test::start(container->read(apiClientProvider)->get(QStringLiteral("/users/me")));
    test::drive(call, timers);
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(store->entries.contains(QStringLiteral("auth_data_v1")));
    EXPECT_EQ(state().status, AuthStatus::authenticated) << "no sign-out ran in this window";
}

TEST_F(SessionTest, ACompleteLegacyLayoutBecomesOneEntryAndAPartialOneIsCleared) {
    // The older layout spreads a session over three entries. Hydration accepts it as a session,
    // writes the single blob and removes all three, which the comparison of the whole key list
    // proves.
    store->entries.insert(QStringLiteral("access_token"), validToken());
    store->entries.insert(QStringLiteral("refresh_token"), QStringLiteral("r1"));
    store->entries.insert(QStringLiteral("user_json"), QString::fromStdString(userJson("u1").dump()));
    hydrate();
    EXPECT_EQ(state().status, AuthStatus::authenticated);
    EXPECT_EQ(store->entries.keys(), QStringList{QStringLiteral("auth_data_v1")});

    store->entries.clear();
    store->entries.insert(QStringLiteral("access_token"), validToken());
    store->entries.insert(QStringLiteral("user_json"), QString::fromStdString(userJson("u1").dump()));
    // This time the refresh token is missing, so no session can be made from the rest. Loading
    // through the storage itself shows the kind of the result, which reports that leftovers were
    // cleared.
    SecureStorage storage(store);
    auto result = test::start(storage.loadSession());
    ASSERT_TRUE(result->done);
    EXPECT_EQ(result->get().kind, SessionLoadResult::Kind::cleared);
    EXPECT_TRUE(store->entries.isEmpty());
}

TEST_F(SessionTest, SignOutClearsEverythingLocalBeforeRevokingAndAWrongAccountNeverReplays) {
    storeBlob(validToken(), "alice");
    hydrate();
    finish(queue->enqueue(Json{{"title", "secret plan"}}, QStringLiteral("/tasks"), QStringLiteral("k1"),
                          QStringLiteral("POST"), QStringLiteral("create_tasks")));
    finish(cache->putAll(QStringLiteral("task"), {Json{{"id", "t1"}}}));
    // Waiting until the cache's writes have settled matters for the later check: an empty
    // directory then shows that the entity was removed, not that its file had yet to be written.
    runSync(cache->whenWritesSettle());

    test::PendingResult<void> revocation;
    transport->setHandler([&](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
        // Each request hangs here until the test resolves it, which holds the sign-out at its
        // revocation and gives time to look at the local state. Once released, the logout request
        // fails with a timeout.
        co_await revocation.wait();
        if (request.pathPart() == QLatin1String("/auth/logout")) {
            throw TransportFailure(request, TransportFailureKind::connectionTimeout);
        }
        co_return FakeTransport::answer(200);
    });
    test::ScopedLogCapture log;
    auto signOut = test::start(notifier().logout());
    // Checked before anything is driven: the status has to change in the part of logout() that
    // runs before its first suspension, or the old screen would stay up while the clean-up goes
    // on.
    EXPECT_EQ(state().status, AuthStatus::unauthenticated) << "the sign-in screen shows at once";
    test::drive(signOut, timers);
    EXPECT_FALSE(signOut->done) << "the revocation is still waiting";
    EXPECT_TRUE(store->entries.isEmpty()) << "secrets are gone before the server answers";
    EXPECT_TRUE(queue->operations().isEmpty());
    EXPECT_TRUE(QDir(cache->rootDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // Resolving resumes the waiting request, which then throws. The sign-out must finish all the
    // same and only log the failure, because the local side is already cleared and there is no
    // session to go back to.
    revocation.resolve();
    ASSERT_TRUE(signOut->done);
    EXPECT_TRUE(log.containsPart(QStringLiteral("[AuthStateNotifier] Refresh-token revocation failed: ")));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("r1")) || line.contains(QStringLiteral("secret plan")))
            << line.toStdString();
    }
    // The session is over by now, so the second call must find nothing to revoke. Comparing the
    // number of requests before and after shows that it stays off the network.
    const int sends = transport->sent.size();
    finish(notifier().logout());
    EXPECT_EQ(transport->sent.size(), sends) << "a second sign-out does nothing";
}

// Two secondary windows; each close is answered while the test looks at the session store.
class ClosingWindowsHost final : public MultiWindowHost {
public:
    std::optional<WindowDefinition> windowDefinition() override { return std::nullopt; }
    QCoro::Task<QList<WindowDefinition>> getAll() override {
        const QString pad = QStringLiteral(R"({"kind":"scratch_pad"})");
        co_return QList<WindowDefinition>{{QStringLiteral("1"), pad}, {QStringLiteral("2"), pad}};
    }
    QCoro::Task<QString> create(QString) override { co_return QString(); }
    QCoro::Task<Json> invoke(QString windowId, QString method, Json) override {
        closed.append(windowId + QLatin1Char(' ') + method);
        // Notes, for each close, whether the session blob is stored at that very moment. Two
        // values of true mean that both windows were told to close before the store was cleared.
        sessionStillStored.append(store->entries.contains(QStringLiteral("auth_data_v1")));
        co_return Json();
    }
    QCoro::Task<> registerHandler(WindowMessageHandler) override { co_return; }

    std::shared_ptr<test::FakeSecureStore> store;
    QStringList closed;
    QList<bool> sessionStillStored;
};

TEST_F(SessionTest, SignOutClosesEverySecondaryWindowBeforeItClearsTheSharedStores) {
    auto host = std::make_shared<ClosingWindowsHost>();
    // The host has to look at the same store the container uses; with a store of its own its notes
    // would say nothing about the order of the sign-out.
    host->store = store;
    storeBlob(validToken());
    container.reset();
    remakeContainer({secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(store)),
                     multiWindowHostProvider.overrideWithValue(std::shared_ptr<MultiWindowHost>(host))});
    hydrate();
    ASSERT_EQ(state().status, AuthStatus::authenticated);
    transport->script({FakeTransport::answer(200)});
    finish(notifier().logout());
    EXPECT_EQ(host->closed, (QStringList{QStringLiteral("1 korvella_close"), QStringLiteral("2 korvella_close")}));
    EXPECT_EQ(host->sessionStillStored, (QList<bool>{true, true}));
    EXPECT_FALSE(store->entries.contains(QStringLiteral("auth_data_v1")));
}

// How a session may end while writes are queued, and whether the rest of the sign-out ran.
struct QueuedSessionEnd {
    const char* name;
    std::function<void(SessionTest&)> end;
};

// SessionTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base with it.
class QueuedWritesAcrossSessions : public SessionTest, public ::testing::WithParamInterface<QueuedSessionEnd> {};

// Operation k1 is queued by alice, hidden while bob is signed in and back once alice returns.
// Bob's whole session passes in between, sign-out included, so a clean-up that also dropped the
// writes kept for alice would show in the last two checks.
TEST_P(QueuedWritesAcrossSessions, WaitForTheirOwnAccountAndReachNoOther) {
    storeBlob(validToken(), "alice");
    hydrate();
    finish(queue->enqueue(Json::object(), QStringLiteral("/tasks"), QStringLiteral("k1"), QStringLiteral("POST"),
                          QStringLiteral("create_tasks")));
    GetParam().end(*this);

    const User bob = User::fromJson(userJson("bob"));
    // In the case without clean-up, bob signs in straight over alice's session. The change of
    // account alone then has to take her writes out of the queue, since no sign-out did it before.
    finish(notifier().setAuthenticated(validToken(), QStringLiteral("rb"), bob));
    EXPECT_TRUE(queue->operations().isEmpty()) << "another account never sees them";
    EXPECT_EQ(cache->userId(), QStringLiteral("bob"));
    transport->script({FakeTransport::answer(200)});
    finish(notifier().logout());

    const User alice = User::fromJson(userJson("alice"));
    finish(notifier().setAuthenticated(validToken(), QStringLiteral("ra"), alice));
    ASSERT_EQ(queue->operations().size(), 1) << "the same account back gets them";
    EXPECT_EQ(queue->operations()[0].id, QStringLiteral("k1"));
}

INSTANTIATE_TEST_SUITE_P(Ends, QueuedWritesAcrossSessions,
                         ::testing::Values(
                             // The server refused the refresh token: the interceptor starts the sign-out.
                             QueuedSessionEnd{"RefusedRefresh",
                                              [](SessionTest& t) {
                                                  t.transport->script({FakeTransport::answer(200)});
                                                  // This call gives no task to wait for, so the loop
                                                  // below processes events and jumps to the next timer
                                                  // until the revocation request appears. It stops
                                                  // after 200 steps, so a sign-out that never sends
                                                  // anything fails in the checks below instead of
                                                  // hanging.
                                                  t.container->read(sessionAccessProvider)->startSignOut();
                                                  // Its last step is the revocation.
                                                  for (int step = 0; step < 200 && t.transport->sent.isEmpty();
                                                       ++step) {
                                                      QCoreApplication::processEvents();
                                                      t.timers.advanceToNext();
                                                  }
                                                  ASSERT_EQ(t.state().status, AuthStatus::unauthenticated);
                                                  ASSERT_FALSE(t.transport->sent.isEmpty());
                                                  EXPECT_TRUE(t.queue->operations().isEmpty())
                                                      << "nothing replayed or counted while nobody is signed in";
                                              }},
                             // A rejected refresh at the next start signs out without the sign-out clean-up.
                             QueuedSessionEnd{"NoCleanUp", [](SessionTest&) {}}),
                         [](const ::testing::TestParamInfo<QueuedSessionEnd>& info) {
                             // GoogleTest makes this part of the test's name, where only letters,
                             // digits and underscores are allowed, so the names in the table have
                             // no spaces.
                             return std::string(info.param.name);
                         });

TEST_F(SessionTest, OneUsersLocalChoicesOutlastItsSignOutButNotAnotherUsersSignIn) {
    QTemporaryDir preferencesDir;
    PreferencesStore preferences(preferencesDir.path());
    // Written before owners were kept, by the user whose session is still stored.
    preferences.setString(QStringLiteral("list_pref_task_sort_inbox"), QStringLiteral("priority"));
    // The preference has no owner on record. Hydrating alice's stored session has to settle that
    // it is hers, so that it survives her own sign-out and is removed when bob signs in.
    storeBlob(validToken(), "alice");
    remakeContainer({secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(store)),
                     appPreferencesProvider.overrideWithValue(&preferences)});
    hydrate();
    EXPECT_EQ(preferences.getString(QStringLiteral("list_pref_task_sort_inbox")), QStringLiteral("priority"));
    transport->script({FakeTransport::answer(200)});
    // Sign-out leaves the preference in place, because only the next sign-in tells whether the
    // same user is back. Removing it here would lose alice's choices even if nobody else ever
    // signs in.
    finish(notifier().logout());
    EXPECT_TRUE(preferences.contains(QStringLiteral("list_pref_task_sort_inbox"))) << "kept for alice's return";

    finish(notifier().setAuthenticated(validToken(), QStringLiteral("rb"), User::fromJson(userJson("bob"))));
    EXPECT_FALSE(preferences.contains(QStringLiteral("list_pref_task_sort_inbox")));
    // The preferences object is local to this test, while the container belongs to the fixture and
    // was given a pointer to it. The container has to go first, or it would be left with a
    // dangling pointer.
    container.reset();
}

TEST_F(SessionTest, AUserRefreshAfterSignOutChangesNothing) {
    hydrate();
    ASSERT_EQ(state().status, AuthStatus::unauthenticated);
    // Nobody is signed in, as when the answer to a user request arrives after a sign-out. Taking
    // the user then would leave a user in the state, or a blob in the store, without any tokens to
    // go with it.
    finish(notifier().applyUser(User::fromJson(userJson("u1"))));
    EXPECT_FALSE(state().user);
    EXPECT_TRUE(store->entries.isEmpty());
}

TEST_F(SessionTest, ANotifierDroppedBeforeItsHydrationStartsNeverRunsIt) {
    storeBlob(validToken());
    state();                                            // schedules the hydration for the next turn
    auto waiting = test::start(notifier().hydration()); // keeps the notifier's lifetime block alive
    // The container goes while the scheduled turn is still pending. The events processed next
    // would run the hydration, which has to notice that its notifier is gone and leave the store
    // unread; the task waiting for it is then never resumed.
    container.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->reads.isEmpty()) << "the hydration ran on a notifier that was gone";
    EXPECT_FALSE(waiting->done);
}

TEST_F(SessionTest, WithoutAKeyringTheSessionLastsThisRunAndTheUserIsToldOnce) {
    for (const bool keyring : {true, false}) {
        SCOPED_TRACE(keyring ? "keyring" : "no keyring");
        store->entries.clear();
        store->noKeyring = !keyring;
        remakeContainer({secureStorageProvider.overrideWithValue(store)});
        test::ScopedLogCapture log;
        hydrate();
        EXPECT_EQ(state().status, AuthStatus::unauthenticated);
        EXPECT_EQ(container->read(sessionNotRememberedProvider), !keyring) << "known before anyone signs in";

        finish(notifier().setAuthenticated(validToken(), QStringLiteral("r1"), User::fromJson(userJson("u1"))));
        EXPECT_EQ(state().status, AuthStatus::authenticated) << "the session works for this run either way";
        // With a keyring the sign-in leaves a blob. Without one it succeeds just the same and
        // leaves nothing, so the next start would find no session.
        EXPECT_EQ(store->entries.contains(QStringLiteral("auth_data_v1")), keyring);
        finish(notifier().updateTokens(validToken(), QStringLiteral("r2")));
        EXPECT_EQ(state().refreshToken, QStringLiteral("r2"));
        EXPECT_EQ(container->read(sessionNotRememberedProvider), !keyring);
        // Hydration, sign-in and a token renewal have all run by now, and without a keyring the
        // two later steps have nowhere to store the pair. The notice may still appear only once in
        // total.
        int notices = 0;
        for (const QString& line : log.lines()) {
            notices += line.contains(QStringLiteral("the session lasts for this run only")) ? 1 : 0;
            EXPECT_FALSE(line.contains(QStringLiteral("r1")) || line.contains(QStringLiteral("r2")))
                << line.toStdString();
        }
        EXPECT_EQ(notices, keyring ? 0 : 1);
    }
    EXPECT_FALSE(sessionNotRememberedNotice().isEmpty());
}

struct UserRefreshCase {
    const char* name;
    std::vector<FakeTransport::Outcome> answers;
    int requests;
    int failureLines;
    std::chrono::milliseconds waited; // between attempts: 1 s, then 2 s
    const char* displayName;          // of the user afterwards
};

// A 404 and a 200 whose body is no user count as the same failure: each is logged and tried again.
// When the third attempt fails too, the old user stays and the session goes on, since neither
// answer says the tokens are bad.
TEST_F(SessionTest, RefreshCurrentUserTriesAgainAfterOneAndTwoSecondsAndAppliesTheAnswer) {
    Json renamed = userJson("u1");
    renamed["display_name"] = "Renamed";
    // The waits fall between attempts, and none follows the last. Three failures therefore take
    // 1000 + 2000 = 3000 ms, and a success on the second attempt takes 1000 ms with one failure
    // logged.
    const UserRefreshCase cases[] = {
        {"answers at once", {FakeTransport::answer(200, renamed)}, 1, 0, 0ms, "Renamed"},
        {"answers on the second attempt",
         {FakeTransport::answer(404), FakeTransport::answer(200, renamed)},
         2,
         1,
         1000ms,
         "Renamed"},
        {"refuses every attempt", {FakeTransport::answer(404)}, 3, 3, 3000ms, "A"},
        {"unreadable answers", {FakeTransport::answer(200, Json::array())}, 3, 3, 3000ms, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->entries.clear();
        storeBlob(validToken());
        remakeContainer({secureStorageProvider.overrideWithValue(store)});
        hydrate();
        ASSERT_EQ(state().status, AuthStatus::authenticated);
        // The sent list is emptied and the answers are scripted after the hydration, so the counts
        // below cover the refresh of the user and nothing from the start-up.
        transport->sent.clear();
        transport->script(c.answers);
        test::ScopedLogCapture log;
        // The cases share the same timers, which keep the time earlier cases spent, so the wait is
        // measured as a difference and not read as an absolute time.
        const auto before = timers.now();
        finish(notifier().refreshCurrentUser(3));
        EXPECT_EQ(transport->countFor(QStringLiteral("/users/me")), c.requests);
        EXPECT_EQ(timers.now() - before, c.waited);
        int failures = 0;
        for (const QString& line : log.lines()) {
            failures += line.startsWith(QStringLiteral("[AuthStateNotifier] Current-user refresh failed: ")) ? 1 : 0;
        }
        EXPECT_EQ(failures, c.failureLines);
        ASSERT_TRUE(state().user);
        EXPECT_EQ(state().user->displayName(), QString::fromLatin1(c.displayName));
        EXPECT_EQ(state().status, AuthStatus::authenticated);
        EXPECT_EQ(store->entries.value(QStringLiteral("auth_data_v1")).contains(QLatin1String(c.displayName)), true)
            << "the stored copy follows the state";
    }
}

} // namespace
} // namespace korvella

namespace korvella {
namespace {

// Start-up reads the stored session before the container exists; the hydration takes that read instead of asking
// the keyring again, and falls back to its own read when the prefetch read another store or failed.
TEST_F(SessionTest, HydrationTakesTheReadStartUpBeganAndReadsOnlyOnce) {
    struct Case {
        const char* name;
        bool sameStorage; // the prefetch read the container's own storage
        int failReads;    // reads of the store that fail before one answers
        AuthStatus status;
        int storeReads;
    };
    // The counts include the prefetch's own read. Taken, it is the only one: 1. From another
    // storage it is read but not used, and the hydration reads again: 2. If the prefetch fails,
    // that failure is the first try and the hydration's retry the second: 2, not 3.
    const Case cases[] = {
        {"taken", true, 0, AuthStatus::authenticated, 1},
        {"another storage: read again", false, 0, AuthStatus::authenticated, 2},
        {"a failed prefetch is the first read, retried once", true, 1, AuthStatus::authenticated, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->reads.clear();
        // Set before the prefetch starts, so that the failure hits the prefetch's read and not the
        // one the hydration makes later.
        store->failReads = c.failReads;
        storeBlob(validToken());
        auto storage = std::make_shared<SecureStorage>(store);
        // What counts is the storage object, not the store behind it. Both objects wrap the same
        // fake, yet a prefetch made through the second one must not be used by a container that
        // holds the first.
        auto prefetch = SessionPrefetch::start(c.sameStorage ? storage : std::make_shared<SecureStorage>(store));
        // The service itself is overridden here, one level above the raw store that the other
        // tests replace, so the container holds the very object the prefetch may have read from.
        remakeContainer({secureStorageServiceProvider.overrideWithValue(storage),
                         sessionPrefetchProvider.overrideWithValue(prefetch)});
        test::ScopedLogCapture log;
        hydrate();
        EXPECT_EQ(state().status, c.status);
        EXPECT_EQ(store->reads.size(), c.storeReads);
        // A prefetch is taken once: by the hydration when it read the container's storage, else still there.
        EXPECT_EQ(runSync(prefetch->take()).has_value(), !c.sameStorage);
    }
}

} // namespace
} // namespace korvella
