// The sign-out hooks start-up binds: the features' additions sit beside the session's own.
#include "app/app_composition.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(AppSignOutHooks, ASignedOutUsersRecentSearchesGoAndTheWindowsStillClose) {
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    ASSERT_TRUE(store.setStringList(QStringLiteral("search_recent_queries_u1"), {QStringLiteral("trip")}));
    ASSERT_TRUE(store.setStringList(QStringLiteral("search_recent_queries_u2"), {QStringLiteral("plan")}));
    ProviderContainer container({appPreferencesProvider.overrideWithValue(&store), appSignOutHooksOverride()});

    const SignOutHooks hooks = container.read(signOutHooksProvider);
    ASSERT_TRUE(hooks.clearRecentSearches);
    EXPECT_TRUE(hooks.closeSecondaryWindows) << "the session's own hook stays";
    hooks.clearRecentSearches(QStringLiteral("u1"));

    EXPECT_FALSE(store.contains(QStringLiteral("search_recent_queries_u1")));
    EXPECT_EQ(store.getStringList(QStringLiteral("search_recent_queries_u2")), QStringList{QStringLiteral("plan")})
        << "another user's list stays";
}

} // namespace
} // namespace korvella
