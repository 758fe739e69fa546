#pragma once

#include "core/network/api_error.h"
#include "core/network/network_transport.h"
#include "core/services/connectivity_service.h"
#include "core/state/provider_container.h"
#include "core/storage/entity_cache.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/preferences_store.h"
#include "core/time/clock.h"
#include "data/session/session_providers.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_secure_store.h"
#include "support/korvella_server_fixture.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"
#include "support/task_driver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace korvella::testing {

// The real network transport, recording every request it was given (retries and refreshes included).
class RecordingTransport final : public HttpTransport {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    int countFor(const QString& method, const QString& pathPart) const;
    // Closes idle keep-alive connections, so a server stopping now need not wait for them.
    void dropConnections() { m_manager.clearConnectionCache(); }

    QList<HttpRequest> sent;

private:
    QNetworkAccessManager m_manager;
    NetworkTransport m_inner{&m_manager};
};

// Runs the real event loop until `done` holds or `budget` (wall time) is spent. Manual timers that
// fall due within `horizon` fire at once, so retry back-offs pass without waiting while longer timers
// (the breaker's 30 s) move only when the test advances them.
void driveLiveUntil(const std::function<bool()>& done, ManualTimers& timers,
                    std::chrono::milliseconds budget = std::chrono::seconds(10),
                    std::chrono::milliseconds horizon = std::chrono::seconds(5));

// driveLiveUntil for one task.

template <typename T>
void driveLive(const std::shared_ptr<test::DrivenTask<T>>& state, ManualTimers& timers,
               std::chrono::milliseconds budget = std::chrono::seconds(20)) {
    driveLiveUntil([&state] { return state->done; }, timers, budget);
}

// A signed-in client against a live korvella-server: the real session notifier, main client, offline
// queue on a preferences file and entity cache in `folder`, an in-memory secure store, manual timers and
// clock (starting at the real time, as the server's tokens do). A `keyring` given replaces the in-memory store
// (a session shared with another process). With `appPreferences`, the same preferences file is also the
// application's (`appPreferencesProvider`: local flags and toggles). `features` adds overrides a test's
// features need (their timers on the session's manual timers), made once the session's timers and clock exist;
// they come last.
class LiveSession {
public:
    using FeatureOverrides = std::function<std::vector<ProviderOverride>(LiveSession&)>;

    LiveSession(const QUrl& baseUrl, const QString& folder, std::shared_ptr<SecureStore> keyring = nullptr,
                bool appPreferences = false, const FeatureOverrides& features = {});
    ~LiveSession();
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    ProviderContainer& container() { return *m_container; }
    std::shared_ptr<ApiClient> client() { return m_container->read(apiClientProvider); }
    AuthStateNotifier& notifier() { return m_container->read(authStateProvider.notifier()); }
    const AuthState& state() { return m_container->read(authStateProvider); }
    OfflineQueueService& queue() { return *m_queue; }
    PreferencesStore& preferences() { return *m_preferences; }
    EntityCache& cache() { return *m_cache; }
    test::FakeSecureStore& secureStore() { return *m_store; }
    RecordingTransport& transport() { return *m_transport; }

    void setOnline(bool online);
    // Hydrates from the empty store, then signs in through the client (POST /auth/login) and
    // starts the session with the answer. False when any step failed.
    bool signIn(const QString& email, const QString& password);

    // Starts `task` and drives it live to its end (or the budget).
    template <typename T>
    std::shared_ptr<test::DrivenTask<T>> run(QCoro::Task<T> task,
                                             std::chrono::milliseconds budget = std::chrono::seconds(20)) {
        auto state = test::start(std::move(task));
        driveLive(state, timers, budget);
        return state;
    }

    ManualTimers timers;
    ManualClock clock;

private:
    std::shared_ptr<RecordingTransport> m_transport;
    std::shared_ptr<test::FakeSecureStore> m_store;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<OfflineQueueService> m_queue;
    std::unique_ptr<EntityCache> m_cache;
    test::FakeConnectivityMonitor* m_monitor = nullptr;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::unique_ptr<ProviderContainer> m_container;
};

// The ApiError a repository would throw for a finished call; nothing when it succeeded.
std::optional<ApiError> apiErrorOf(const test::DrivenTask<HttpResponse>& call);

// A fresh server with one registered account, and a session signed in as it.
class LiveServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // What the session's container needs beyond the core services for the features a test drives.
    virtual std::vector<ProviderOverride> featureOverrides(LiveSession&) { return {}; }

    // Arms a server fault; fails the test when the server refuses it.
    void injectFault(const Json& fault);
    // The "name" of every record of `kind` the account has on the server, in the server's order.
    QStringList serverNames(const QString& kind = QStringLiteral("tags"));

    KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    QTemporaryDir folder;
    KorvellaServerFixture::Account account;
    std::unique_ptr<LiveSession> session;
};

} // namespace korvella::testing
