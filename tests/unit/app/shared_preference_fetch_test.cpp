#include "app/desktop/desktop_preferences.h"
#include "app/shell/bottom_bar_config.h"
#include "app/shell/sidebar_config.h"
#include "app/theme_mode.h"
#include "data/preferences/list_preferences.h"
#include "data/preferences/synced_preference.h"
#include "features/notes/daily_note_preferences.h"
#include "features/notifications/notification_preferences.h"
#include "features/settings/synced_toggles.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A session that starts signed out and signs in when the test says.
class SignInLater final : public AuthStateNotifier {
public:
    AuthState build(Ref&) override { return AuthState::signedOut(); }
};

AuthState sharedFetchUser(const char* id) {
    const Json user{{"id", id},
                    {"email", "a@example.com"},
                    {"display_name", "A"},
                    {"timezone", "UTC"},
                    {"created_at", "2026-01-01T00:00:00Z"},
                    {"updated_at", "2026-01-01T00:00:00Z"}};
    return AuthState::signedIn(User::fromJson(user), QStringLiteral("access"), QStringLiteral("refresh"));
}

void settleSharedFetch() {
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

// Every synced store loads at sign-in; they share one GET of the preference map (and one of the privacy settings),
// and each takes its own key from it. A change sent afterwards makes the next load fetch again.
TEST(SharedPreferenceFetchAtSignIn, OneFetchServesEveryStore) {
    ManualClock clock{DateTime::utc(2026, 5, 1, 9)};
    test::ShellContainer s{QString(),
                           {authStateProvider.overrideWith([] { return std::make_shared<SignInLater>(); }),
                            sharedPreferenceFetchProvider.overrideWith([&clock](Ref& ref) {
                                ref.watch(signedInUserIdProvider);
                                return std::make_shared<SharedPreferenceFetch>(ref.watch(userRepositoryProvider),
                                                                               &clock);
                            })}};
    s.repository->stored = Json{{"theme_mode", "dark"},
                                {"desktop_system_tray_enabled", false},
                                {"ai_enabled", false},
                                {"habit_tracking_enabled", false},
                                {"gamification_enabled", false},
                                {"notify_task_reminders", false},
                                {"notify_overdue_alerts", false},
                                {"completion_sounds", false}};
    s.repository->privacyStored = Json{{"include_tasks", false}};
    s.repository->holdGets = true; // the answer comes after every store has started its load
    ProviderContainer& c = *s.container;
    // The stores a signed-in window builds: the first frame reads them all.
    (void)c.read(themeModeProvider);
    (void)c.read(systemTrayEnabledProvider);
    (void)c.read(launchAtStartupProvider);
    (void)c.read(sidebarConfigProvider);
    (void)c.read(bottomBarConfigProvider);
    (void)c.read(dailyNoteSaveDestinationProvider);
    (void)c.read(listPreferencesProvider);
    (void)c.read(aiEnabledProvider);
    (void)c.read(habitTrackingProvider);
    (void)c.read(orvaneEnabledProvider);
    (void)c.read(aiIncludeTasksProvider);
    (void)c.read(aiIncludeNotesProvider);
    (void)c.read(taskReminderNotificationsProvider);
    (void)c.read(overdueTaskAlertsProvider);
    (void)c.read(completionSoundsProvider);
    settleSharedFetch();
    ASSERT_EQ(s.repository->gets, 0) << "signed out: nothing fetched";

    c.read(authStateProvider.notifier()).setState(sharedFetchUser("u1"));
    c.flush();
    settleSharedFetch();
    EXPECT_EQ(s.repository->preferenceGets, 1);
    s.repository->holdGets = false;
    s.repository->releaseGet();
    settleSharedFetch();
    // A store first read after the answer came still takes it.
    (void)c.read(eventReminderNotificationsProvider);
    settleSharedFetch();
    EXPECT_EQ(s.repository->preferenceGets, 1);
    EXPECT_EQ(s.repository->privacyGets, 1);

    EXPECT_EQ(c.read(themeModeProvider), ThemePreference::dark);
    EXPECT_FALSE(c.read(systemTrayEnabledProvider));
    EXPECT_FALSE(c.read(aiEnabledProvider));
    EXPECT_FALSE(c.read(habitTrackingProvider));
    EXPECT_FALSE(c.read(orvaneEnabledProvider));
    EXPECT_FALSE(c.read(aiIncludeTasksProvider));
    EXPECT_TRUE(c.read(aiIncludeNotesProvider)) << "absent: the default";
    EXPECT_FALSE(c.read(taskReminderNotificationsProvider));
    EXPECT_FALSE(c.read(overdueTaskAlertsProvider));
    EXPECT_FALSE(c.read(completionSoundsProvider));

    // A change sent: the next load reads the server again.
    runSync(c.read(aiEnabledProvider.notifier()).set(true));
    c.invalidate(themeModeProvider);
    (void)c.read(themeModeProvider);
    settleSharedFetch();
    EXPECT_EQ(s.repository->preferenceGets, 2);
}

// At start the stores are built while the stored session is read: each loads when the sign-in is known and again
// from its build's first turn, both before the answer comes. The start still sends one GET.
TEST(SharedPreferenceFetchAtSignIn, AStoreThatLoadsTwiceBeforeTheAnswerFetchesOnce) {
    test::ShellContainer s{QString(), {authStateProvider.overrideWith([] { return std::make_shared<SignInLater>(); })}};
    s.repository->stored = Json{{"theme_mode", "dark"}, {"desktop_system_tray_enabled", false}};
    s.repository->holdGets = true;
    ProviderContainer& c = *s.container;
    (void)c.read(themeModeProvider);
    (void)c.read(systemTrayEnabledProvider);
    c.read(authStateProvider.notifier()).setState(sharedFetchUser("u1"));
    c.flush(); // the sign-in's loads, before the builds' own
    settleSharedFetch();
    EXPECT_EQ(s.repository->preferenceGets, 1);
    s.repository->holdGets = false;
    s.repository->releaseGet();
    settleSharedFetch();
    EXPECT_EQ(s.repository->preferenceGets, 1);
    EXPECT_EQ(c.read(themeModeProvider), ThemePreference::dark);
    EXPECT_FALSE(c.read(systemTrayEnabledProvider));
}

// The shared copy by itself: joined while in flight, reused for a while after by the other stores, never twice by
// one store (a store asking again before the answer came joins the fetch), never kept when it failed, and dropped by a
// change, even one sent while a fetch was running.
TEST(SharedPreferenceFetchCopy, JoinsReusesAndForgets) {
    auto repository = std::make_shared<test::FakeUserRepository>();
    repository->stored = Json{{"theme_mode", "light"}};
    ManualClock clock{DateTime::utc(2026, 5, 1, 9)};
    auto shared = std::make_shared<SharedPreferenceFetch>(repository, &clock);
    constexpr auto map = PreferenceEndpoint::preferenceMap;
    quint64 store = 100; // each new number is another store

    repository->holdGets = true;
    auto first = shared->fetch(map, 1);
    auto second = shared->fetch(map, 2);
    auto firstAgain = shared->fetch(map, 1); // it has had no copy yet: no reload
    EXPECT_EQ(repository->preferenceGets, 1) << "joined";
    repository->holdGets = false;
    repository->releaseGet();
    EXPECT_EQ(runSync(std::move(first)), (Json{{"theme_mode", "light"}}));
    EXPECT_EQ(runSync(std::move(second)), (Json{{"theme_mode", "light"}}));
    EXPECT_EQ(runSync(std::move(firstAgain)), (Json{{"theme_mode", "light"}}));

    clock.advanceSeconds(SharedPreferenceFetch::reuseFor.count() - 1);
    (void)runSync(shared->fetch(map, 3));
    EXPECT_EQ(repository->preferenceGets, 1) << "another store takes the copy";
    repository->stored = Json{{"theme_mode", "dark"}};
    EXPECT_EQ(runSync(shared->fetch(map, 1)), (Json{{"theme_mode", "dark"}}));
    EXPECT_EQ(repository->preferenceGets, 2) << "a store that had it reloads";
    clock.advanceSeconds(SharedPreferenceFetch::reuseFor.count());
    (void)runSync(shared->fetch(map, ++store));
    EXPECT_EQ(repository->preferenceGets, 3) << "too old";

    shared->changed(map);
    (void)runSync(shared->fetch(map, ++store));
    EXPECT_EQ(repository->preferenceGets, 4) << "a change fetches again";

    // A change while a fetch runs: that fetch serves who joined it, and is not kept.
    shared->changed(map);
    repository->holdGets = true;
    auto before = shared->fetch(map, ++store);
    shared->changed(map);
    auto after = shared->fetch(map, ++store);
    EXPECT_EQ(repository->preferenceGets, 6);
    repository->holdGets = false;
    repository->releaseGet();
    repository->releaseGet();
    (void)runSync(std::move(before));
    (void)runSync(std::move(after));
    (void)runSync(shared->fetch(map, ++store));
    EXPECT_EQ(repository->preferenceGets, 6) << "the later fetch's answer is kept";

    // A failure reaches who waited and is not kept; the privacy settings have a copy of their own.
    shared->changed(map);
    repository->getFails = true;
    EXPECT_THROW(runSync(shared->fetch(map, ++store)), ApiError);
    repository->getFails = false;
    (void)runSync(shared->fetch(map, ++store));
    EXPECT_EQ(repository->preferenceGets, 8);
    (void)runSync(shared->fetch(PreferenceEndpoint::privacySettings, ++store));
    EXPECT_EQ(repository->privacyGets, 1);
}

} // namespace
} // namespace korvella
