// The sign-out hooks start-up binds: the features' additions sit beside the session's own.
#include "app/app_composition.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/preferences/list_preferences.h"
#include "data/session/session_providers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The store is filled for u1 and u2, then the composed hook runs for u1 alone: the id picks the
// key search_recent_queries_u1, and u2's list has to survive. Checking closeSecondaryWindows as
// well shows that the override adds to the session's hooks instead of replacing them.
TEST(AppSignOutHooks, ASignedOutUsersRecentSearchesGoAndTheWindowsStillClose) {
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    ASSERT_TRUE(store.setStringList(QStringLiteral("search_recent_queries_u1"), {QStringLiteral("trip")}));
    ASSERT_TRUE(store.setStringList(QStringLiteral("search_recent_queries_u2"), {QStringLiteral("plan")}));
    // The container gets a bare pointer to the store, so the store is declared first and outlives
    // it.
    ProviderContainer container({appPreferencesProvider.overrideWithValue(&store), appSignOutHooksOverride()});

    const SignOutHooks hooks = container.read(signOutHooksProvider);
    // Stops here if nothing is bound, since the hook is called below.
    ASSERT_TRUE(hooks.clearRecentSearches);
    EXPECT_TRUE(hooks.closeSecondaryWindows) << "the session's own hook stays";
    hooks.clearRecentSearches(QStringLiteral("u1"));

    EXPECT_FALSE(store.contains(QStringLiteral("search_recent_queries_u1")));
    EXPECT_EQ(store.getStringList(QStringLiteral("search_recent_queries_u2")), QStringList{QStringLiteral("plan")})
        << "another user's list stays";
}

// The event ranges, the forecast and the place are one user's: they go in the sign-out path itself.
TEST(AppSignOutHooks, TheCachedEventRangesTheForecastAndThePlaceGo) {
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    // These keys carry no user id, so a later user would read the same entries.
    for (const char* key : {"gcal_event_cache_v1", "weather_snapshot_cache_v1", "list_pref_weather_location"})
        ASSERT_TRUE(store.setString(QString::fromLatin1(key), QStringLiteral("{}")));
    // Shares the list_pref_ prefix with the weather place, so clearing by that prefix would
    // wrongly take it too.
    ASSERT_TRUE(store.setString(QStringLiteral("list_pref_task_sort_inbox"), QStringLiteral("\"priority\"")));
    // Both providers point at the one store, so what the hook removes through either is seen by
    // the checks below.
    ProviderContainer container({appPreferencesProvider.overrideWithValue(&store),
                                 listPreferencesStoreProvider.overrideWithValue(&store), appSignOutHooksOverride()});

    const SignOutHooks hooks = container.read(signOutHooksProvider);
    ASSERT_TRUE(hooks.clearFeatureData);
    hooks.clearFeatureData(container);

    for (const char* key : {"gcal_event_cache_v1", "weather_snapshot_cache_v1", "list_pref_weather_location"})
        EXPECT_FALSE(store.contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(store.contains(QStringLiteral("list_pref_task_sort_inbox"))) << "the list choices stay";
}

} // namespace
} // namespace korvella
