/*
 * Moves one UpdateState through the stages of an update: a check finds a version, the build's
 * mechanism decides whether it is offered, downloaded or handed to a platform updater, and a
 * finished download waits for the installer. Checks come from a repeating timer or from a caller.
 * The coroutines hold a shared pointer to the controller while suspended, and mounted() is tested
 * again before the state is touched. Both download paths share m_downloadInFlight, so one download
 * runs at a time. Download and hand-over failures end as a log line plus a message in the state.
 */
#include "features/updates/update_controller.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_config.h"
#include "features/updates/update_installer.h"
#include "features/updates/update_providers.h"
#include "shared/utils/url_launcher.h"

#include <stdexcept>

namespace korvella {
namespace {

const QString kUpdateControllerTag = QStringLiteral("[UpdateController] ");

// Clears the in-flight mark however the download ends.
struct InFlightMark {
    // Refers to the controller's own member, so the mark must go before the controller does. The
    // coroutines declare `self` first, and locals are destroyed in reverse order.
    bool& flag;
    ~InFlightMark() { flag = false; }
};

// Starts from an empty state, so progress and installerPath are unset; a caller that needs one of
// them sets it on the result before setState.
UpdateState offered(UpdatePhase phase, const AppVersionInfo& info, std::optional<QString> message = std::nullopt) {
    UpdateState state;
    state.phase = phase;
    state.info = info;
    state.message = std::move(message);
    return state;
}

} // namespace

QString toString(UpdatePhase phase) {
    switch (phase) {
    case UpdatePhase::idle:
        return QStringLiteral("UpdatePhase.idle");
    case UpdatePhase::available:
        return QStringLiteral("UpdatePhase.available");
    case UpdatePhase::downloading:
        return QStringLiteral("UpdatePhase.downloading");
    case UpdatePhase::readyToInstall:
        return QStringLiteral("UpdatePhase.readyToInstall");
    case UpdatePhase::forced:
        return QStringLiteral("UpdatePhase.forced");
    }
    // The switch has no default, so a compiler can warn when an enumerator is added without a
    // case; this line answers for a value outside the enum.
    return QStringLiteral("UpdatePhase.idle");
}

QString toString(UpdateMechanism mechanism) {
    switch (mechanism) {
    case UpdateMechanism::none:
        return QStringLiteral("UpdateMechanism.none");
    case UpdateMechanism::windowsInstaller:
        return QStringLiteral("UpdateMechanism.windowsInstaller");
    case UpdateMechanism::nativeUpdater:
        return QStringLiteral("UpdateMechanism.nativeUpdater");
    case UpdateMechanism::storeRedirect:
        return QStringLiteral("UpdateMechanism.storeRedirect");
    }
    return QStringLiteral("UpdateMechanism.none");
}

UpdateState UpdateState::withPhase(UpdatePhase next) const {
    UpdateState copy = *this;
    // Progress is copied along with the rest, which is why downloadAndInstall sets it to 0.0 after
    // changing the phase.
    copy.phase = next;
    copy.message.reset();
    return copy;
}

UpdateState UpdateState::withProgress(double fraction) const {
    UpdateState copy = *this;
    copy.progress = fraction;
    copy.message.reset();
    return copy;
}

QString UpdateController::notOpenedMessage(const QString& path) {
    return QStringLiteral("Korvella couldn't open the update. You can open it yourself: ") + path;
}

UpdateState UpdateController::build(Ref& ref) {
    // A build without an update mechanism gets no timer, and a repeated build keeps the one it
    // has.
    if (ref.read(updateMechanismProvider) != UpdateMechanism::none && !m_timer) {
        // The controller owns the timer and the timer owns this callback, so a shared pointer here
        // would be a cycle that keeps the controller alive.
        std::weak_ptr<detail::NotifierBase<UpdateState>> weak = shared_from_this();
        m_timer = ref.read(updateTimersProvider)
                      ->createTimer(
                          [weak] {
                              if (auto self = std::static_pointer_cast<UpdateController>(weak.lock()))
                                  detach(self->check(true), kUpdateControllerTag.trimmed());
                          },
                          TimerMode::Repeating);
        // The first tick comes a full interval after the build, so an earlier check has to be
        // asked for by a caller.
        m_timer->start(checkInterval);
        ref.onDispose([this] { m_timer.reset(); });
    }
    return UpdateState();
}

UpdateMechanism UpdateController::mechanism() const {
    return ref().container().read(updateMechanismProvider);
}

QCoro::Task<std::optional<UpdateStatus>> UpdateController::check(bool force) {
    auto self = shared_from_this();
    if (!mounted() || mechanism() == UpdateMechanism::none)
        co_return std::nullopt;
    // Evaluated before and after the await, because the phase can change while the service
    // answers. A package that is ready counts as busy, so a later check does not discard it.
    const auto busy = [this] {
        const UpdatePhase phase = state().phase;
        return phase == UpdatePhase::downloading || phase == UpdatePhase::readyToInstall;
    };
    if (busy())
        co_return std::nullopt;
    const std::shared_ptr<UpdateService> service = ref().container().read(updateServiceProvider);
    auto checking = service->check(force, requestToken());
    const UpdateCheckResult result = co_await checking;
    // A download another check started meanwhile is not replaced.
    if (!mounted() || busy())
        co_return std::nullopt;
    switch (result.status) {
    case UpdateStatus::forced:
        // Forced and optional results must carry info, since it is dereferenced here without a
        // test.
        setState(offered(UpdatePhase::forced, *result.info));
        break;
    case UpdateStatus::optional:
        offerUpdate(*result.info);
        break;
    case UpdateStatus::failed:
        // A check that could not tell does not lift a forced update: going offline must not unblock it.
        if (state().phase != UpdatePhase::forced)
            setState(UpdateState());
        break;
    case UpdateStatus::upToDate:
        setState(UpdateState());
        break;
    }
    co_return result.status;
}

// With automatic updates on, windowsInstaller downloads and nativeUpdater hands off at once. With
// them off, and for storeRedirect in either case, the version is only offered and waits for
// updateNow.
void UpdateController::offerUpdate(const AppVersionInfo& info) {
    const UpdateMechanism how = mechanism();
    if (how == UpdateMechanism::none)
        return;
    const bool automatic = ref().container().read(autoUpdateEnabledProvider);
    if (how == UpdateMechanism::windowsInstaller && automatic) {
        // Detached, so check() can answer without waiting for the download to finish.
        detach(downloadInBackground(info), kUpdateControllerTag.trimmed());
        return;
    }
    if (how == UpdateMechanism::nativeUpdater && automatic) {
        detach(handOffToNativeUpdater(info, true), kUpdateControllerTag.trimmed());
        return;
    }
    setState(offered(UpdatePhase::available, info));
}

// The installer gets a callback that does not keep the controller alive. Reports are dropped once
// the phase has left downloading, so a late one cannot change a ready or dismissed state.
std::function<void(double)> UpdateController::progressReporter() {
    std::weak_ptr<detail::NotifierBase<UpdateState>> weak = shared_from_this();
    return [weak](double fraction) {
        auto self = weak.lock();
        if (!self || !self->mounted() || self->state().phase != UpdatePhase::downloading)
            return;
        self->setState(self->state().withProgress(fraction));
    };
}

// Takes info by value because it runs detached and outlives the check result that the caller's
// reference points into.
QCoro::Task<> UpdateController::downloadInBackground(AppVersionInfo info) {
    auto self = shared_from_this();
    if (!mounted() || m_downloadInFlight)
        co_return;
    m_downloadInFlight = true;
    InFlightMark mark{m_downloadInFlight};
    UpdateState downloading = offered(UpdatePhase::downloading, info);
    downloading.progress = 0.0;
    setState(downloading);
    const std::shared_ptr<UpdateInstaller> installer = ref().container().read(updateInstallerProvider);
    try {
        auto fetching = installer->download(info.downloadUrl(), info.sha256(), progressReporter());
        const QString path = co_await fetching;
        // The controller may have been disposed during the download; the path is then dropped
        // without a state change.
        if (!mounted())
            co_return;
        UpdateState ready = offered(UpdatePhase::readyToInstall, info);
        ready.installerPath = path;
        setState(ready);
    } catch (const CancelledError&) {
        // Cancellation is passed on instead of being logged and shown as a failed download.
        throw;
    } catch (const std::exception& error) {
        logLine(kUpdateControllerTag + QStringLiteral("background download failed: ") + errorText(error));
        // Back to available with the info kept, so updateNow can try the same version again.
        if (mounted())
            setState(offered(UpdatePhase::available, info, QString::fromLatin1(backgroundDownloadFailed)));
    }
}

QCoro::Task<> UpdateController::updateNow() {
    auto self = shared_from_this();
    if (!mounted() || !state().info)
        co_return;
    // Copied because the nativeUpdater case below resets the state, and its info with it, before
    // the hand-off uses it.
    const AppVersionInfo info = *state().info;
    switch (mechanism()) {
    case UpdateMechanism::none:
        co_return;
    case UpdateMechanism::storeRedirect:
        openStore(info);
        co_return;
    case UpdateMechanism::nativeUpdater: {
        // The platform updater takes over from here, so the offer is cleared first. A forced
        // update keeps its phase and goes on blocking.
        if (state().phase != UpdatePhase::forced)
            setState(UpdateState());
        auto handing = handOffToNativeUpdater(info, false);
        co_await handing;
        co_return;
    }
    case UpdateMechanism::windowsInstaller: {
        auto installing = downloadAndInstall();
        co_await installing;
        co_return;
    }
    }
}

// Unlike downloadInBackground, it goes straight on to the installer when the package has arrived.
QCoro::Task<> UpdateController::downloadAndInstall() {
    auto self = shared_from_this();
    if (!mounted() || !state().info || m_downloadInFlight)
        co_return;
    m_downloadInFlight = true;
    InFlightMark mark{m_downloadInFlight};
    const AppVersionInfo info = *state().info;
    UpdateState downloading = state().withPhase(UpdatePhase::downloading);
    downloading.progress = 0.0;
    setState(downloading);
    const std::shared_ptr<UpdateInstaller> installer = ref().container().read(updateInstallerProvider);
    QString path;
    try {
        auto fetching = installer->download(info.downloadUrl(), info.sha256(), progressReporter());
        path = co_await fetching;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logLine(kUpdateControllerTag + QStringLiteral("download/install failed: ") + errorText(error));
        if (mounted())
            setState(offered(UpdatePhase::available, info, QString::fromLatin1(downloadFailed)));
        // Without this return the empty path would reach install().
        co_return;
    }
    if (!mounted())
        co_return;
    // Ready first: should the application not quit, "Restart now" offers the same package again.
    UpdateState ready = offered(UpdatePhase::readyToInstall, info);
    ready.installerPath = path;
    setState(ready);
    install(path, info);
}

// Needs the path that a finished download stored; in a state without one the call does nothing.
void UpdateController::restartNow() {
    if (!mounted() || !state().installerPath || !state().info)
        return;
    install(*state().installerPath, *state().info);
}

// restartNow passes parts of the current state as arguments, so each handler builds its new state
// completely before setState replaces the old one.
void UpdateController::install(const QString& path, const AppVersionInfo& info) {
    const std::shared_ptr<UpdateInstaller> installer = ref().container().read(updateInstallerProvider);
    try {
        installer->runInstaller(path);
    } catch (const UpdatePackageNotOpened& error) {
        logLine(kUpdateControllerTag + QStringLiteral("install failed: ") + error.toString());
        // The package is still good here, so the phase stays ready with its path and restartNow
        // can try again. The handler must stand before the general one to be reached.
        UpdateState ready = offered(UpdatePhase::readyToInstall, info, notOpenedMessage(path));
        ready.installerPath = path;
        setState(ready);
    } catch (const std::exception& error) {
        logLine(kUpdateControllerTag + QStringLiteral("install failed: ") + errorText(error));
        // Any other failure drops the path, so the next attempt has to download again.
        setState(offered(UpdatePhase::available, info, QString::fromLatin1(packageChanged)));
    }
}

// Does not stop a running download: its progress is ignored from now on, but its result still sets
// the state when it ends.
void UpdateController::dismiss() {
    setState(UpdateState());
}

QCoro::Task<> UpdateController::handOffToNativeUpdater(AppVersionInfo info, bool inBackground) {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    try {
        const std::shared_ptr<NativeUpdater> native = ref().container().read(nativeUpdaterProvider);
        // Thrown inside the try so that a missing updater takes the same log and message path as
        // one that fails.
        if (!native)
            throw std::runtime_error("this build has no native updater");
        QString base = ref().container().read(apiBaseUrlProvider);
        // Removes every trailing slash, so a base ending in "//" still joins the feed path with a
        // single one.
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        // The feed must be set before the check that reads it.
        native->setFeedUrl(base + QStringLiteral("/api/v1/app/appcast.xml"));
        native->checkForUpdates(inBackground);
    } catch (const std::exception& error) {
        logLine(kUpdateControllerTag + QStringLiteral("native updater hand-off failed: ") + errorText(error));
        showMessage(info, QString::fromLatin1(updaterFailed));
    }
}

// On success the state is left alone, so the offer stays visible. A missing address, a missing
// launcher and a launcher answering false all end in the one handler below.
void UpdateController::openStore(const AppVersionInfo& info) {
    try {
        const QString address = ref().container().read(updateStoreUrlProvider);
        if (address.isEmpty())
            throw std::runtime_error("this build names no store page");
        const UrlLauncher launcher = ref().container().read(urlLauncherProvider);
        if (!launcher || !launcher(QUrl(address)))
            throw std::runtime_error("the launcher did not open the store page");
    } catch (const std::exception& error) {
        logLine(kUpdateControllerTag + QStringLiteral("App Store redirect failed: ") + errorText(error));
        showMessage(info, QString::fromLatin1(storeFailed));
    }
}

void UpdateController::showMessage(const AppVersionInfo& info, const QString& message) {
    // A failed hand-over must not unblock a forced update; every other phase becomes available, so
    // the user can try again.
    const UpdatePhase phase = state().phase == UpdatePhase::forced ? UpdatePhase::forced : UpdatePhase::available;
    setState(offered(phase, info, message));
}

} // namespace korvella
