/*
 * Checks that the device's time zone reaches the signed-in account, and that the account's zone
 * stands in when the platform cannot name one. The fixture feeds a real TimezoneService from a
 * zone the test sets, then listens to the sync effect in a container whose session and user
 * repository are fakes. A mismatch makes the effect send the device zone, and the answer becomes
 * the session's user, which runs the effect again. Each start builds a new container but keeps the
 * service and repository, so recorded sends add up within a test.
 */
#include "core/network/api_error.h"
#include "data/session/timezone_sync.h"
#include "data/sync/sync_providers.h"
#include "support/fake_secure_store.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

User userIn(const char* zone, const char* id = "u1") {
    return User::fromJson(Json{{"id", id},
                               {"email", "a@example.com"},
                               {"display_name", "A"},
                               {"timezone", zone},
                               {"created_at", "2026-01-01T00:00:00Z"},
                               {"updated_at", "2026-01-01T00:00:00Z"}});
}

// Records the zones sent; answers with the user in the zone the server would store.
class FakeUserRepository final : public UserRepository {
public:
    // The base gets null because the one call made here is overridden and never reaches it.
    FakeUserRepository()
        : UserRepository(nullptr) {}
    QCoro::Task<User> updateTimezone(QString timezone, std::shared_ptr<CancelToken> = nullptr) override {
        // Recorded before the failure check, so a failed attempt counts as a send too.
        sent.append(timezone);
        if (fail)
            throw ApiError(QStringLiteral("Service unavailable"), 503);
        // With storedAs null the zone sent is echoed back. The temporary byte array behind the
        // pointer lives until userIn has returned.
        co_return userIn(storedAs ? storedAs : timezone.toUtf8().constData());
    }
    QStringList sent;
    bool fail = false;
    const char* storedAs = nullptr;
};

// The session without its start-up restore.
class FixedAuthState final : public AuthStateNotifier {
public:
    explicit FixedAuthState(AuthState initial)
        : m_initial(std::move(initial)) {}
    AuthState build(Ref&) override { return m_initial; }

private:
    AuthState m_initial;
};

class TimezoneSyncTest : public ::testing::Test {
protected:
    // Can be called again in one test. The zone is read into the service before the effect first
    // runs, so the effect compares the new device zone from the start.
    void start(AuthState auth, QString deviceZone) {
        platformZone = std::move(deviceZone);
        runSync(service.init());
        runSync(service.refresh());
        // The old subscription goes before the container it belongs to. The members are declared
        // in the order that gives the same sequence at teardown.
        effect = Subscription();
        container.reset();
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            authStateProvider.overrideWith([auth] { return std::make_shared<FixedAuthState>(auth); }),
            userRepositoryProvider.overrideWithValue(repository),
            secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>()),
            timezoneServiceProvider.overrideWithValue(&service),
        });
        effect = container->listen(timezoneSyncEffectProvider, [](const std::monostate&) {});
        settle();
    }
    // Lets the sends finish and the effect run again on what they changed.
    void settle() {
        // Each pass delivers posted events first and then flushes, so a change made by a finished
        // send reaches the effect in the same pass.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            container->flush();
        }
    }
    static AuthState signedIn(const char* zone) { return AuthState::signedIn(userIn(zone), "access", "refresh"); }
    // Needs a signed-in session, since the user is dereferenced unchecked.
    QString storedZone() { return container->read(authStateProvider).user->timezone(); }

    QString platformZone;
    TimezoneService service{[this] { return platformZone; }};
    std::shared_ptr<FakeUserRepository> repository = std::make_shared<FakeUserRepository>();
    std::unique_ptr<ProviderContainer> container;
    Subscription effect;
};

// The last check covers all three starts, because the repository and its list outlive each
// container.
TEST_F(TimezoneSyncTest, SendsNothingWhenTheZonesAgreeOrNobodyIsSignedIn) {
    start(signedIn("Europe/Berlin"), "Europe/Berlin");
    EXPECT_TRUE(repository->sent.isEmpty());
    start(AuthState::signedOut(), "Asia/Tokyo");
    start(AuthState{}, "Asia/Tokyo");
    EXPECT_TRUE(repository->sent.isEmpty());
}

// After the first send the account holds Europe/Berlin, equal to the device zone, so the effect's
// second run has nothing to send.
TEST_F(TimezoneSyncTest, SendsTheDeviceZoneOnceAndAdoptsTheAnswer) {
    start(signedIn("UTC"), "Europe/Berlin");
    EXPECT_EQ(repository->sent, QStringList{"Europe/Berlin"});
    EXPECT_EQ(storedZone(), "Europe/Berlin");
    // Travelling: the zone read again on resume is sent once.
    platformZone = "Asia/Tokyo";
    // Refreshed through the notifier, so what depends on the provider hears of the new zone.
    runSync(container->read(deviceTimezoneProvider.notifier()).refresh());
    settle();
    EXPECT_EQ(repository->sent, (QStringList{"Europe/Berlin", "Asia/Tokyo"}));
    EXPECT_EQ(storedZone(), "Asia/Tokyo");
}

// The extra settle gives a repeat the chance to show up; a list of one entry proves there was
// none.
TEST_F(TimezoneSyncTest, AFailureIsLoggedAndNotRepeatedByTheSyncItself) {
    repository->fail = true;
    test::ScopedLogCapture log;
    start(signedIn("UTC"), "Europe/Berlin");
    settle();
    EXPECT_EQ(repository->sent, QStringList{"Europe/Berlin"});
    EXPECT_TRUE(log.contains("TimezoneSync: sync to server failed: Service unavailable"));
    EXPECT_EQ(storedZone(), "UTC");
}

// The answer Etc/UTC still differs from the device's UTC as text, so comparing the two alone would
// send again on every run.
TEST_F(TimezoneSyncTest, AServerThatSpellsTheZoneDifferentlyIsAskedOnlyOnce) {
    repository->storedAs = "Etc/UTC";
    start(signedIn("Europe/Berlin"), "UTC");
    settle();
    EXPECT_EQ(repository->sent, QStringList{"UTC"});
    EXPECT_EQ(storedZone(), "Etc/UTC");
}

// The provider is read before the service starts, so Asia/Tokyo afterwards shows that the start
// updates a value already handed out.
TEST(StartTimezoneService, FallsBackToTheAccountZoneShowsItAndRefreshesOnSync) {
    bool platformFails = true;
    TimezoneService fresh([&]() -> QString {
        if (platformFails)
            throw std::runtime_error("no zone service");
        return QStringLiteral("America/Chicago");
    });
    ProviderContainer container({
        authStateProvider.overrideWith([] {
            return std::make_shared<FixedAuthState>(AuthState::signedIn(userIn("Asia/Tokyo"), "access", "refresh"));
        }),
        timezoneServiceProvider.overrideWithValue(&fresh),
    });
    EXPECT_EQ(container.read(deviceTimezoneProvider), "America/New_York"); // read before detection
    runSync(startTimezoneService(container, fresh));
    EXPECT_EQ(fresh.zoneName(), "Asia/Tokyo");
    EXPECT_EQ(container.read(deviceTimezoneProvider), "Asia/Tokyo");

    // The sync cycle's hook reads the zone again through the container's device-zone provider.
    platformFails = false;
    runSync(container.read(syncHooksProvider)->refreshDeviceTimezone(&container));
    EXPECT_EQ(container.read(deviceTimezoneProvider), "America/Chicago");
}

} // namespace
} // namespace korvella
