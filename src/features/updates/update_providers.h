#pragma once

#include "core/async/timer.h"
#include "core/network/package_download.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/updates/update_controller.h"

#include <QString>

#include <functional>
#include <memory>

namespace korvella {

class Clock;
class UpdateInstaller;
class UpdateRepository;
class UpdateService;

// "Automatic updates": the local preference auto_update_enabled, true by default. A change shows at once and is
// kept even when it cannot be stored.
class AutoUpdate final : public Notifier<bool> {
public:
    static constexpr const char* localKey = "auto_update_enabled";
    bool build(Ref& ref) override;
    void save(bool enabled);
};

extern const Provider<std::shared_ptr<UpdateRepository>> updateRepositoryProvider;
extern const Provider<std::shared_ptr<UpdateService>> updateServiceProvider;
// The running version's text, read once.
extern const Provider<QString> runningAppVersionProvider;
extern const Provider<const Clock*> updateClockProvider;
extern const Provider<TimerFactory*> updateTimersProvider;
// The rollout cohort's draw: uniform over 0 to 99.
extern const Provider<std::function<int()>> updateCohortDrawProvider;
// How the package download connects (tests give their certificate authority here; no user setting can).
extern const Provider<PackageDownloadOptions> updateDownloadOptionsProvider;
// The application's quit action, which the install step runs once the desktop took the package; empty when none
// is registered.
extern const Provider<std::function<void()>> updateQuitActionProvider;
extern const Provider<std::shared_ptr<UpdateInstaller>> updateInstallerProvider;
extern const Provider<UpdateMechanism> updateMechanismProvider;
// Only for the nativeUpdater mechanism; none in this build.
extern const Provider<std::shared_ptr<NativeUpdater>> nativeUpdaterProvider;
// The store page of the storeRedirect mechanism; empty in this build.
extern const Provider<QString> updateStoreUrlProvider;
extern const NotifierProvider<AutoUpdate> autoUpdateEnabledProvider;
// Created on first use and kept for the life of the container.
extern const NotifierProvider<UpdateController> updateControllerProvider;

} // namespace korvella
