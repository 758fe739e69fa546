/*
 * Lets tests run the client's own providers and network layer against a live server while timers
 * stay under the test's control. A LiveSession puts its storage, queue, connectivity and recording
 * transport into one provider container, and signIn() takes that container from hydration through
 * a login to the authenticated state. Waiting alternates between Qt's event loop, where replies
 * arrive, and the manual timers. LiveServerTest starts the server and registers an account before
 * it makes the session, and takes them down in the opposite order.
 */
#include "integration/live_session.h"

#include "core/json/json_bridge.h"
#include "core/network/api_config.h"
#include "core/services/service_providers.h"
#include "core/storage/preferences_queue_storage.h"
#include "data/preferences/list_preferences.h"

namespace korvella::testing {

// The budget is real time, while the horizon limits how far one step may move the manual timers.
// With a horizon of 1 s, a timer due in 300 ms fires at once and one due in 30 s is left alone.
// Running out of budget is not reported, so the caller has to check the outcome itself.
void driveLiveUntil(const std::function<bool()>& done, ManualTimers& timers, std::chrono::milliseconds budget,
                    std::chrono::milliseconds horizon) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < budget.count()) {
        // Gives real network events about 2 ms per round; without it no reply could arrive.
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        // Checked again so that no timer is moved once the work has finished during the loop.
        if (done()) {
            break;
        }
        if (const auto due = timers.nextDueIn(); due && *due <= horizon) {
            timers.advance(*due);
        }
    }
}

QCoro::Task<HttpResponse> RecordingTransport::send(HttpRequest request) {
    // Copied before the request is moved away, and before the outcome is known, so failed calls
    // are recorded too.
    sent.append(request);
    auto call = m_inner.send(std::move(request));
    co_return co_await call;
}

// Both the method and the whole path must match; a longer path under the same prefix does not
// count.
int RecordingTransport::countFor(const QString& method, const QString& pathPart) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const HttpRequest& r) {
        return r.method == method && r.pathPart() == pathPart;
    }));
}

// The clock starts at the present time in microseconds, hence the factor: 5 ms becomes 5000. The
// queue's storage is built on the preferences store, so that store has to be initialized first.
LiveSession::LiveSession(const QUrl& baseUrl, const QString& folder, std::shared_ptr<SecureStore> keyring,
                         bool appPreferences, std::vector<ProviderOverride> extra)
    : clock(QDateTime::currentMSecsSinceEpoch() * 1000)
    , m_transport(std::make_shared<RecordingTransport>())
    , m_store(std::make_shared<test::FakeSecureStore>())
    , m_preferences(std::make_unique<PreferencesStore>(folder))
    , m_queue(std::make_shared<OfflineQueueService>(preferencesQueueStorage(*m_preferences), clock))
    , m_cache(std::make_unique<EntityCache>(folder + QStringLiteral("/entity_cache"))) {
    auto monitor = std::make_unique<test::FakeConnectivityMonitor>(QList<ConnectionType>{ConnectionType::ethernet});
    // The pointer is taken before the monitor moves into the service, which owns it from then on;
    // setOnline() uses it to change the connection.
    m_monitor = monitor.get();
    m_connectivity = std::make_shared<ConnectivityService>(std::move(monitor));
    // Run to its end here, so that connectivity is known before the container exists.
    auto init = test::start(m_connectivity->initialize());
    driveLive(init, timers);
    // Several entries are plain pointers to members of this session, so the container must not
    // outlive them. A keyring passed in takes the place of the session's own fake store, which
    // lets a test bring stored secrets along.
    std::vector<ProviderOverride> overrides{
        secureStorageProvider.overrideWithValue(keyring ? keyring : std::shared_ptr<SecureStore>(m_store)),
        httpTransportProvider.overrideWithValue(std::shared_ptr<HttpTransport>(m_transport)),
        networkTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
        networkClockProvider.overrideWithValue(static_cast<const Clock*>(&clock)),
        entityCacheProvider.overrideWithValue(m_cache.get()),
        offlineQueueServiceProvider.overrideWithValue(m_queue),
        connectivityServiceProvider.overrideWithValue(m_connectivity),
        listPreferencesStoreProvider.overrideWithValue(m_preferences.get()),
        apiBaseUrlProvider.overrideWith(
            [url = baseUrl.toString()] { return std::make_shared<ApiBaseUrlNotifier>(url); }),
    };
    if (appPreferences)
        overrides.push_back(appPreferencesProvider.overrideWithValue(m_preferences.get()));
    for (auto& override : extra)
        overrides.push_back(std::move(override));
    m_container = std::make_unique<ProviderContainer>(std::move(overrides));
}

// The container goes first, because its overrides point at the timers, clock, cache and
// preferences held by this session.
LiveSession::~LiveSession() {
    m_container.reset();
}

void LiveSession::setOnline(bool online) {
    m_monitor->set(online ? QList<ConnectionType>{ConnectionType::ethernet}
                          : QList<ConnectionType>{ConnectionType::none});
}

// Expects a session that is signed out: if hydration ends in any other state, this returns false
// without a login. Each later step also returns false at its first failure.
bool LiveSession::signIn(const QString& email, const QString& password) {
    // The value is dropped; the read is made so that the auth state exists before its hydration is
    // awaited.
    state();
    auto hydrated = run(notifier().hydration());
    if (!hydrated->done || state().status != AuthStatus::unauthenticated) {
        return false;
    }
    const Json credentials{{"email", email.toStdString()}, {"password", password.toStdString()}};
    const auto api = client();
    auto login = run(api->post(QStringLiteral("/auth/login"), credentials));
    // Has to come before the value is read: a call that ran out of time or failed has none to
    // offer.
    if (!login->done || login->error) {
        return false;
    }
    const Json& body = login->value->data;
    const auto access = textMember(body, "access_token");
    const auto refresh = textMember(body, "refresh_token");
    if (!access || !refresh || !body.contains("user")) {
        return false;
    }
    const User user = User::fromJson(body["user"]);
    auto started = run(notifier().setAuthenticated(*access, *refresh, user));
    // Finishing is not enough, the state must really have become authenticated.
    return started->done && state().status == AuthStatus::authenticated;
}

// Brings both kinds of failure into one type. An empty result means that the call held neither
// kind, so it does not by itself prove success.
std::optional<ApiError> apiErrorOf(const test::DrivenTask<HttpResponse>& call) {
    if (auto failure = call.errorAs<TransportFailure>()) {
        return ApiError::fromTransportFailure(*failure);
    }
    if (auto error = call.errorAs<ApiError>()) {
        return error;
    }
    return std::nullopt;
}

} // namespace korvella::testing

namespace korvella::testing {

// The order is fixed: the session needs the server's address, and signing in needs the registered
// account.
void LiveServerTest::SetUp() {
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    account = server.registerUser();
    ASSERT_FALSE(account.accessToken.isEmpty());
    session = std::make_unique<LiveSession>(server.baseUrl(), folder.path());
    ASSERT_TRUE(session->signIn(account.email, account.password));
}

void LiveServerTest::TearDown() {
    // GoogleTest calls TearDown() even when SetUp() failed, so there may be no session.
    // Connections are dropped while the session still exists, and the server stops last.
    if (session) {
        session->transport().dropConnections();
    }
    session.reset();
    server.stop();
}

// A failed assertion here leaves this helper but not the calling test, which goes on and is marked
// as failed.
void LiveServerTest::injectFault(const Json& fault) {
    ASSERT_TRUE(server.injectFault(QByteArray::fromStdString(fault.dump()))) << fault.dump();
}

// Reads the server's own records past the session. A reply that is not a JSON array gives an empty
// list, so a failed request looks the same as no records; a record without a name adds an empty
// string.
QStringList LiveServerTest::serverNames(const QString& kind) {
    const auto reply = server.request("GET", QLatin1Char('/') + kind, {}, account.accessToken);
    QStringList names;
    const Json body = Json::parse(reply.body.toStdString(), nullptr, false);
    if (body.is_array()) {
        for (const Json& record : body) {
            names.append(QString::fromStdString(record.value("name", "")));
        }
    }
    return names;
}

} // namespace korvella::testing
