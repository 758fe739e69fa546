#include "core/network/api_error.h"
#include "core/storage/preferences_store.h"
#include "data/preferences/list_preferences.h"
#include "data/session/auth_state_notifier.h"
#include "data/session/session_providers.h"
#include "support/fake_secure_store.h"
#include "support/log_capture.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace korvella {
namespace {

// Only "list_" members holding a text or a bool are list preferences; the rest of `sidebar_config`
// belongs to the sidebar, the bottom bar and onboarding.
TEST(ListPreferencesServerCopy, TakesTheListMembersThatHoldATextOrABool) {
    const Json config = Json::parse(R"({"list_task_sort_inbox":"priority","item_tomorrow":false,
        "bottombar_order":["today"],"onboarding_completed":true,"list_count":3,"list_show_completed_today":true,
        "list_nested":{"a":1},"list_none":null,"listed":"x"})");
    EXPECT_EQ(ListPreferences::fromServerConfig(config),
              (ListPreferenceMap{{"task_sort_inbox", QStringLiteral("priority")}, {"show_completed_today", true}}));
    EXPECT_TRUE(ListPreferences::fromServerConfig(Json::array()).isEmpty());
}

// A server whose answers the test gives one by one: each call waits for its own result.
class HeldUserRepository final : public UserRepository {
public:
    HeldUserRepository()
        : UserRepository(nullptr) {}
    QCoro::Task<Json> getPreferences(std::shared_ptr<CancelToken> = nullptr) override {
        auto& result = fetches.emplace_back();
        return result.wait();
    }
    QCoro::Task<Json> updatePreferences(Json members, std::shared_ptr<CancelToken> = nullptr) override {
        sent.push_back(members);
        auto& result = writes.emplace_back();
        return result.wait();
    }
    std::deque<test::PendingResult<Json>> fetches;
    std::deque<test::PendingResult<Json>> writes;
    std::vector<Json> sent;
};

class FixedAuth final : public AuthStateNotifier {
public:
    explicit FixedAuth(AuthState initial)
        : m_initial(std::move(initial)) {}
    AuthState build(Ref&) override { return m_initial; }

private:
    AuthState m_initial;
};

AuthState signedIn() {
    const User user = User::fromJson(Json{{"id", "u1"},
                                          {"email", "a@example.com"},
                                          {"display_name", "A"},
                                          {"timezone", "UTC"},
                                          {"created_at", "2026-01-01T00:00:00Z"},
                                          {"updated_at", "2026-01-01T00:00:00Z"}});
    return AuthState::signedIn(user, QStringLiteral("access"), QStringLiteral("refresh"));
}

class ListPreferencesSync : public ::testing::Test {
protected:
    void start(AuthState auth) {
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            authStateProvider.overrideWith([auth] { return std::make_shared<FixedAuth>(auth); }),
            userRepositoryProvider.overrideWithValue(std::shared_ptr<UserRepository>(repository)),
            secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>()),
            listPreferencesStoreProvider.overrideWithValue(&store),
        });
    }
    ListPreferences& prefs() { return container->read(listPreferencesProvider.notifier()); }
    const ListPreferenceMap& state() { return container->read(listPreferencesProvider); }
    static Json config(Json members) { return Json{{"sidebar_config", std::move(members)}}; }

    QTemporaryDir dir;
    PreferencesStore store{dir.path()};
    std::shared_ptr<HeldUserRepository> repository = std::make_shared<HeldUserRepository>();
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(ListPreferencesSync, AChangeMadeWhileTheLoadIsOnItsWayOutlivesTheLoadedCopy) {
    start(signedIn());
    auto load = prefs().load();
    prefs().set(QStringLiteral("task_sort_today"), QStringLiteral("dueDate"));
    repository->fetches.front().resolve(
        config({{"list_task_sort_today", "manual"}, {"list_task_sort_inbox", "priority"}}));
    runSync(std::move(load));
    EXPECT_EQ(state(), (ListPreferenceMap{{"task_sort_today", QStringLiteral("dueDate")},
                                          {"task_sort_inbox", QStringLiteral("priority")}}));
    EXPECT_EQ(store.getString(QStringLiteral("list_pref_task_sort_today")), QStringLiteral("dueDate"));
    repository->writes.front().resolve(Json::object());
}

TEST_F(ListPreferencesSync, AnEarlierWriteThatFailsLateLeavesALaterChangeOfTheSameKey) {
    start(signedIn());
    auto first = prefs().change(QStringLiteral("task_sort_today"), QStringLiteral("manual"));
    auto second = prefs().change(QStringLiteral("task_sort_today"), QStringLiteral("dueDate"));
    auto other = prefs().change(QStringLiteral("show_completed_today"), true);
    ASSERT_EQ(repository->writes.size(), 3u);
    repository->writes[0].fail(ApiError(QStringLiteral("Service unavailable"), 503));
    runSync(std::move(first));
    EXPECT_EQ(state().value(QStringLiteral("task_sort_today")), ListPreferenceValue(QStringLiteral("dueDate")));
    repository->writes[2].fail(ApiError(QStringLiteral("Service unavailable"), 503));
    runSync(std::move(other));
    EXPECT_FALSE(state().contains(QStringLiteral("show_completed_today"))) << "a key that was absent is removed again";
    EXPECT_EQ(store.getBool(QStringLiteral("list_pref_show_completed_today")), true) << "the local copy keeps it";
    repository->writes[1].resolve(Json::object());
    runSync(std::move(second));
    EXPECT_EQ(repository->sent.at(1).dump(), R"({"sidebar_config":{"list_task_sort_today":"dueDate"}})");
}

TEST_F(ListPreferencesSync, TheSameValueTwiceIsOneWriteAndSignedOutChangesStayLocal) {
    start(signedIn());
    auto first = prefs().change(QStringLiteral("show_completed_inbox"), true);
    runSync(prefs().change(QStringLiteral("show_completed_inbox"), true));
    EXPECT_EQ(repository->sent.size(), 1u);
    repository->writes[0].resolve(Json::object());
    runSync(std::move(first));

    start(AuthState{});
    runSync(prefs().change(QStringLiteral("task_sort_inbox"), QStringLiteral("alphabetical")));
    EXPECT_EQ(repository->sent.size(), 1u);
    EXPECT_EQ(state().value(QStringLiteral("task_sort_inbox")), ListPreferenceValue(QStringLiteral("alphabetical")));
    EXPECT_EQ(store.getString(QStringLiteral("list_pref_task_sort_inbox")), QStringLiteral("alphabetical"));
}

TEST_F(ListPreferencesSync, AForgottenKeyLeavesMemoryAndTheLocalStoreButIsNeverSent) {
    start(AuthState{});
    runSync(prefs().change(QStringLiteral("weather_location"), QStringLiteral("{\"displayName\":\"Oslo\"}")));
    runSync(prefs().change(QStringLiteral("task_sort_inbox"), QStringLiteral("priority")));
    prefs().forget(QStringLiteral("weather_location"));
    EXPECT_FALSE(state().contains(QStringLiteral("weather_location")));
    EXPECT_FALSE(store.contains(QStringLiteral("list_pref_weather_location")));
    EXPECT_TRUE(state().contains(QStringLiteral("task_sort_inbox")));
    EXPECT_TRUE(repository->sent.empty());
}

TEST_F(ListPreferencesSync, AWriteRefusedAfterTheContainerWentTouchesNothing) {
    start(signedIn());
    auto change = prefs().change(QStringLiteral("task_sort_inbox"), QStringLiteral("priority"));
    ASSERT_EQ(repository->writes.size(), 1u);
    container.reset();
    test::ScopedLogCapture log;
    repository->writes.front().fail(ApiError(QStringLiteral("Service unavailable"), 503));
    EXPECT_NO_THROW(runSync(std::move(change)));
    EXPECT_TRUE(log.lines().isEmpty()) << "no undo of a disposed notifier, no failure to report: "
                                       << log.lines().join(QStringLiteral(" | ")).toStdString();
}

} // namespace
} // namespace korvella
