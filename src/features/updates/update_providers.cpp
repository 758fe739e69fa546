/*
 * Assembles the update feature: the providers here build the repository, service and installer
 * from one another and from smaller parts such as the clock, the download options and the quit
 * action, so a part can be exchanged without touching its users. Several hold plain defaults, some
 * of them empty, which users must test before use. AutoUpdate is the one piece with logic of its
 * own: it reads its preference when built and writes it on save.
 */
#include "features/updates/update_providers.h"

#include "core/log/log.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "core/time/clock.h"
#include "data/repositories/update_repository.h"
#include "data/session/session_providers.h"
#include "features/updates/update_installer.h"
#include "features/updates/update_service.h"
#include "shared/utils/url_launcher.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace korvella {

// Falls back to true in three cases: no preferences store, no stored value, or a read that throws,
// which is also logged. Only a stored false turns it off.
bool AutoUpdate::build(Ref& ref) {
    PreferencesStore* store = ref.read(appPreferencesProvider);
    if (!store)
        return true;
    try {
        return store->getBool(QString::fromLatin1(localKey)).value_or(true);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[AutoUpdate] pref read failed: ") + errorText(error));
        return true;
    }
}

void AutoUpdate::save(bool enabled) {
    if (!mounted())
        return;
    // The state changes before the write and is not rolled back on failure, so a failed write
    // loses the choice only when build() next reads the store.
    setState(enabled);
    PreferencesStore* store = ref().container().read(appPreferencesProvider);
    // A missing store and a refused write end in the same log line; the caller is not told.
    if (!store || !store->setBool(QString::fromLatin1(localKey), enabled))
        logLine(QStringLiteral("[AutoUpdate] pref write failed: the preferences could not be written"));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<UpdateRepository>> updateRepositoryProvider =
    Provider<std::shared_ptr<UpdateRepository>>(
        [](Ref& ref) { return std::make_shared<UpdateRepository>(ref.watch(apiClientProvider)); },
        {.name = "updateRepositoryProvider"});

extern const Provider<QString> runningAppVersionProvider = Provider<QString>(
    [](Ref&) {
        // The application's own version wins; the one compiled in is used when that is empty.
        const QString version = QCoreApplication::applicationVersion();
        return version.isEmpty() ? QStringLiteral(KORVELLA_VERSION) : version;
    },
    {.name = "runningAppVersionProvider"});

extern const Provider<const Clock*> updateClockProvider =
    Provider<const Clock*>([](Ref&) { return &Clock::system(); }, {.name = "updateClockProvider"});

extern const Provider<TimerFactory*> updateTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); }, {.name = "updateTimersProvider"});

extern const Provider<std::function<int()>> updateCohortDrawProvider = Provider<std::function<int()>>(
    [](Ref&) {
        // The upper bound is exclusive, so 99 is the highest draw. The provider yields the
        // function and not a number: each call draws anew.
        return std::function<int()>([] { return static_cast<int>(QRandomGenerator::global()->bounded(100)); });
    },
    {.name = "updateCohortDrawProvider"});

extern const Provider<std::shared_ptr<UpdateService>> updateServiceProvider = Provider<std::shared_ptr<UpdateService>>(
    [](Ref& ref) {
        UpdateServiceParts parts;
        parts.repository = ref.watch(updateRepositoryProvider);
        // Can be null, as the checks in AutoUpdate show, and is handed on as it is.
        parts.preferences = ref.watch(appPreferencesProvider);
        parts.clock = ref.watch(updateClockProvider);
        parts.drawCohort = ref.watch(updateCohortDrawProvider);
        parts.runningVersion = ref.watch(runningAppVersionProvider);
        return std::make_shared<UpdateService>(std::move(parts));
    },
    {.name = "updateServiceProvider"});

extern const Provider<PackageDownloadOptions> updateDownloadOptionsProvider = Provider<PackageDownloadOptions>(
    [](Ref&) { return PackageDownloadOptions(); }, {.name = "updateDownloadOptionsProvider"});

// Calling an empty std::function throws std::bad_function_call, so a user has to test it first.
extern const Provider<std::function<void()>> updateQuitActionProvider =
    Provider<std::function<void()>>([](Ref&) { return std::function<void()>(); }, {.name = "updateQuitActionProvider"});

// The installer remembers which files it verified and owns their folder. Download and install must
// therefore go through the same shared instance: another one would refuse the path.
extern const Provider<std::shared_ptr<UpdateInstaller>> updateInstallerProvider =
    Provider<std::shared_ptr<UpdateInstaller>>(
        [](Ref& ref) {
            UpdateInstallerParts parts;
            parts.downloader = std::make_shared<PackageDownloader>(ref.read(updateDownloadOptionsProvider));
            parts.opener = ref.read(localFileOpenerProvider);
            parts.quit = ref.read(updateQuitActionProvider);
            return std::make_shared<UpdateInstaller>(std::move(parts));
        },
        {.name = "updateInstallerProvider"});

// With this value the banner and the forced screen show "Update now" rather than the store's
// label.
extern const Provider<UpdateMechanism> updateMechanismProvider = Provider<UpdateMechanism>(
    [](Ref&) { return UpdateMechanism::windowsInstaller; }, {.name = "updateMechanismProvider"});

// A null pointer, to be checked before use.
extern const Provider<std::shared_ptr<NativeUpdater>> nativeUpdaterProvider = Provider<std::shared_ptr<NativeUpdater>>(
    [](Ref&) { return std::shared_ptr<NativeUpdater>(); }, {.name = "nativeUpdaterProvider"});

extern const Provider<QString> updateStoreUrlProvider =
    Provider<QString>([](Ref&) { return QString(); }, {.name = "updateStoreUrlProvider"});

// No builder is passed here: the first value comes from AutoUpdate::build.
extern const NotifierProvider<AutoUpdate> autoUpdateEnabledProvider =
    NotifierProvider<AutoUpdate>(ProviderOptions{.name = "autoUpdateEnabledProvider"});

extern const NotifierProvider<UpdateController> updateControllerProvider =
    NotifierProvider<UpdateController>(ProviderOptions{.name = "updateControllerProvider"});

} // namespace korvella
