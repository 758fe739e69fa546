#pragma once

#include "core/async/timer.h"
#include "core/state/notifier.h"
#include "data/models/app_version_info.h"
#include "features/updates/update_service.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace korvella {

// What the user sees of the updater.
enum class UpdatePhase { idle, available, downloading, readyToInstall, forced };
QString toString(UpdatePhase phase);

// How this build updates itself. `windowsInstaller` is the download-verify-hand-over path: here the verified
// package goes to the desktop's handler for its type.
enum class UpdateMechanism { none, windowsInstaller, nativeUpdater, storeRedirect };
QString toString(UpdateMechanism mechanism);

// The controller's state; the idle state carries nothing.
struct UpdateState {
    UpdatePhase phase = UpdatePhase::idle;
    std::optional<AppVersionInfo> info;
    std::optional<double> progress;
    std::optional<QString> installerPath;
    std::optional<QString> message;

    // A copy in another phase or with new progress keeps the information and the installer path, and drops the
    // message.
    UpdateState withPhase(UpdatePhase next) const;
    UpdateState withProgress(double fraction) const;
    friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

// The hand-over to a platform updater that reads an update feed; no such updater exists in this build.
class NativeUpdater {
public:
    virtual ~NativeUpdater() = default;
    virtual void setFeedUrl(const QString& url) = 0;
    virtual void checkForUpdates(bool inBackground) = 0;
};

// When to check, whether to fetch the package quietly or ask first, the download's progress, the blocking state of
// a forced update and the hand-over to the installer. Checks every 24 hours (forced) while it lives.
class UpdateController final : public Notifier<UpdateState> {
public:
    static constexpr std::chrono::hours checkInterval{24};
    static constexpr const char* backgroundDownloadFailed =
        "The automatic download didn't finish, so the update will ask before trying again.";
    static constexpr const char* downloadFailed = "The download didn't finish. Check your connection and try again.";
    static constexpr const char* updaterFailed = "The updater couldn't start. Try again in a moment.";
    static constexpr const char* storeFailed = "Couldn't open the App Store. Try again in a moment.";
    static constexpr const char* packageChanged =
        "The downloaded update didn't pass its check, so it was deleted. Try again.";
    static QString notOpenedMessage(const QString& path);

    UpdateState build(Ref& ref) override;

    // Never fails. Answers what the check found, or nothing when it did not run (no mechanism, or a download
    // running or ready).
    QCoro::Task<std::optional<UpdateStatus>> check(bool force = false);
    QCoro::Task<> updateNow();
    void restartNow();
    void dismiss();

private:
    UpdateMechanism mechanism() const;
    void offerUpdate(const AppVersionInfo& info);
    QCoro::Task<> downloadInBackground(AppVersionInfo info);
    QCoro::Task<> downloadAndInstall();
    QCoro::Task<> handOffToNativeUpdater(AppVersionInfo info, bool inBackground);
    void openStore(const AppVersionInfo& info);
    void showMessage(const AppVersionInfo& info, const QString& message);
    void install(const QString& path, const AppVersionInfo& info);
    std::function<void(double)> progressReporter();

    std::unique_ptr<Timer> m_timer;
    bool m_downloadInFlight = false;
};

} // namespace korvella
