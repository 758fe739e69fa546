/*
 * Checks that composeApp connects the update feature to two places: the sync hooks, whose
 * checkForUpdate must reach the version repository, and the settings screen hooks, which must hold
 * an update card. The container gets a temporary store, a counting repository and a fixed app
 * version, so the number of requests shows whether a check went out.
 */
#include "app/app_composition.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "core/time/clock.h"
#include "data/repositories/update_repository.h"
#include "data/sync/sync_providers.h"
#include "features/updates/update_providers.h"
#include "features/updates/update_service.h"
#include "shared/components/hooks/settings_screen_hooks.h"
#include "support/pump_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Stands in for the real repository and answers from fixed data, counting the calls.
class CountingVersionRepository final : public UpdateRepository {
public:
    CountingVersionRepository()
        : UpdateRepository(nullptr) {}
    int requests = 0;
    QCoro::Task<AppVersionInfo> getVersionInfo(int, std::shared_ptr<CancelToken>) override {
        ++requests;
        // The latest version equals the running version the test sets, and the minimum lies below
        // it, so the answer calls for no update.
        co_return AppVersionInfo({.latestVersion = QStringLiteral("1.4.0"),
                                  .minSupportedVersion = QStringLiteral("1.0.0"),
                                  .downloadUrl = QStringLiteral("https://x/k.deb")});
    }
};

// The store says the last check was just now, in milliseconds (microseconds divided by 1000). An
// unforced check would be skipped, so a request proves that the hook forces it.
TEST(UpdateWiring, TheRealtimeNoticeChecksForcedAndTheSettingsGetTheCard) {
    QTemporaryDir folder;
    PreferencesStore store(folder.path());
    // Checked a moment ago: only a forced check asks again.
    store.setInt(QString::fromLatin1(UpdateService::lastCheckKey), Clock::system().nowMicroseconds() / 1000);
    // The test keeps its own shared pointer so it can read the count after the container has taken
    // the repository.
    auto versions = std::make_shared<CountingVersionRepository>();
    ProviderContainer container{
        appPreferencesProvider.overrideWithValue(&store),
        updateRepositoryProvider.overrideWithValue(std::static_pointer_cast<UpdateRepository>(versions)),
        runningAppVersionProvider.overrideWithValue(QStringLiteral("1.4.0"))};
    // Has to come before the hooks are read, since it is what fills them in.
    composeApp(container);
    const auto hooks = container.read(syncHooksProvider);
    ASSERT_TRUE(hooks->checkForUpdate);
    hooks->checkForUpdate(container);
    // The hook returns before the request is sure to have been made, so the event loop is pumped
    // until the count reaches one or the limit of 5000 runs out.
    EXPECT_TRUE(test::pumpUntil([&] { return versions->requests == 1; }, 5000));
    EXPECT_TRUE(container.read(settingsScreenHooksProvider)->updateCard);
}

} // namespace
} // namespace korvella
