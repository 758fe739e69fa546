#pragma once

#include "app/hotkey_presets.h"
#include "core/services/desktop_services.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace korvella {

class SessionPrefetch;

class EntityCache;
class LaunchAtStartup;
class TimezoneService;
class OfflineQueueService;
class PreferencesStore;

// What the desktop step of start-up hands to the window set-up.
struct DesktopWindowOptions {
    HotkeyPreset createTaskPreset;
    HotkeyPreset scratchPadPreset;
    bool startHidden = false;
    bool trayEnabled = true;
    // The opened preferences store (window bounds, tray choices).
    PreferencesStore* preferences = nullptr;
};

// The services the main-window start-up initialises, each replaceable for tests. An absent task is skipped
// (its service is not built yet); a failing one ends start-up where the failure table says so.
struct BootEnvironment {
    std::function<QCoro::Task<PreferencesStore*>()> openPreferences;
    std::function<QCoro::Task<>()> initializeConnectivity;
    std::function<QCoro::Task<>()> initializeEntityCache;
    // The entity cache the container is bound to; none leaves the container's own.
    EntityCache* entityCache = nullptr;
    std::function<QCoro::Task<>()> initializeTimezone;
    // The zone service the container is bound to; none leaves the container's own.
    TimezoneService* timezone = nullptr;
    DesktopServices desktop;
    LaunchAtStartup* launchAtStartup = nullptr;
    QString executablePath;
    // A server URL given on the command line ("--server-url <url>"): checked and stored as server_url.
    QString serverUrl;
    // Readies the window; its failure ends start-up.
    std::function<QCoro::Task<>(DesktopWindowOptions)> initDesktopWindow;
    // Starts reading the stored session, first of all, so the keyring's round trips overlap the rest.
    std::function<std::shared_ptr<SessionPrefetch>()> prefetchSession;

    // The real services of this process.
    static BootEnvironment standard();
};

// What the main-window start-up leaves for the interface.
struct BootResult {
    PreferencesStore* preferences = nullptr;
    // The server's base URL: the stored server_url, or the one given on the command line.
    QString baseUrl;
    std::shared_ptr<OfflineQueueService> offlineQueue;
    EntityCache* entityCache = nullptr;
    TimezoneService* timezone = nullptr;
    // The sound effects the container is bound to; none leaves the container's silent one.
    std::shared_ptr<AudioService> audio;
    // The desktop notifications the container is bound to; none leaves the container's silent one.
    std::shared_ptr<NotificationService> notifications;
    // The session read begun at the start; none leaves the container to read it.
    std::shared_ptr<SessionPrefetch> sessionPrefetch;
    DesktopWindowOptions window;
};

// The main-window start-up up to the interface; fails with the first failure of a step that does not catch
// its own.
QCoro::Task<BootResult> bootMainWindow(QStringList arguments, BootEnvironment environment);

// Deletes "install-autostart.flag" beside the executable and turns start at login on; never fails.
void applyInstallerAutostartMarker(PreferencesStore& store, const QString& executablePath,
                                   LaunchAtStartup* launchAtStartup);

} // namespace korvella
