/*
 * Brings the process from launch to the point where the interface can be built. bootMainWindow
 * settles the server URL first, then runs the independent initialisers side by side, then does the
 * desktop steps one after another, because the window's options come from the opened preferences.
 * BootEnvironment supplies the services as functions and pointers, and BootResult carries the same
 * objects on to the interface. The log lines bracket each stage, so the last one written shows how
 * far a stalled start got.
 */
#include "app/boot_sequence.h"

#include "app/desktop/qt_tray_backend.h"
#include "app/desktop/x11_hotkey_backend.h"
#include "core/log/log.h"
#include "core/network/api_config.h"
#include "core/network/network_providers.h"
#include "core/platform/dbus_notification_backend.h"
#include "core/platform/launch_at_startup.h"
#include "core/services/quick_capture_service.h"
#include "core/services/service_providers.h"
#include "core/storage/entity_cache.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/preferences_queue_storage.h"
#include "core/storage/preferences_store.h"
#include "core/time/timezone_service.h"
#include "data/session/secure_storage.h"
#include "data/session/session_prefetch.h"
#include "shared/utils/sound_effects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace korvella {

namespace {

// Takes the place of an absent service's task, so the list awaited in bootMainWindow needs no
// special case for it.
QCoro::Task<> nothing() {
    co_return;
}

// The task is held by reference across the await, so the function object must live until this
// coroutine ends. In bootMainWindow it is a member of env, which stays in that coroutine's frame.
QCoro::Task<> runOrSkip(const std::function<QCoro::Task<>()>& task) {
    if (!task)
        co_return;
    co_await task();
}

// Drops the store pointer so that opening the preferences fits in a list of tasks without results.
// `open` is taken by value, which keeps the copy alive in this coroutine's own frame.
QCoro::Task<> awaitStore(std::function<QCoro::Task<PreferencesStore*>()> open) {
    co_await open();
}

} // namespace

// The start-at-login registration, the executable path, the server URL and the window step keep
// their defaults here. With those defaults bootMainWindow skips the registration's setup, the URL
// check and the window step.
BootEnvironment BootEnvironment::standard() {
    BootEnvironment env;
    env.openPreferences = [] { return PreferencesStore::open(); };
    env.initializeConnectivity = [] { return sharedConnectivityService()->initialize(); };
    // Made once for the process and never deleted, so no write of it is ever cut off mid-file.
    env.entityCache = new EntityCache();
    // Captures the pointer, not env, since env is a local that is returned from here and a
    // reference to it would dangle.
    env.initializeEntityCache = [cache = env.entityCache] { return cache->initialize(); };
    // The user's zone for the process's container, made once and kept for the run.
    env.timezone = new TimezoneService();
    env.initializeTimezone = [zone = env.timezone] { return zone->init(); };
    env.desktop.audio = std::make_shared<SoundEffectAudioService>(SoundEffectAudioService::bubbleSource(),
                                                                  SoundEffectAudioService::Loading::onLoad);
    // The process's shortcuts and tray, made once and kept for the run (the quit sequence releases them).
    env.desktop.quickCapture =
        std::make_shared<QuickCaptureService>(std::make_shared<HotkeyService>(std::make_shared<X11HotkeyBackend>()),
                                              std::make_shared<TrayService>(std::make_shared<QtTrayBackend>()));
    {
        NotificationService::Options notifications;
        notifications.backend = std::make_shared<DBusNotificationBackend>();
        // Notifications share the zone object that initializeTimezone readies, so both work from
        // one time zone.
        notifications.zones = env.timezone;
        // The installed icon's name (hicolor), which the desktop looks up itself.
        notifications.imagePath = QStringLiteral("korvella");
        env.desktop.notifications = std::make_shared<NotificationService>(std::move(notifications));
    }
    env.prefetchSession = [] {
        return SessionPrefetch::startOnOwnThread(
            std::make_shared<SecureStorage>(std::shared_ptr<SecureStore>(createKeychainSecureStore())),
            [] { return createKeychainSecureStore(); });
    };
    return env;
}

// Applies the marker at most once. It is deleted before anything is switched on, so a later
// failure is logged and not tried again at the next start. The three steps run in the order
// delete, register, store, and the first to fail stops those after it.
void applyInstallerAutostartMarker(PreferencesStore& store, const QString& executablePath,
                                   LaunchAtStartup* launchAtStartup) {
    try {
        const QString path =
            QFileInfo(executablePath).absolutePath() + QDir::separator() + QStringLiteral("install-autostart.flag");
        if (!QFile::exists(path))
            return;
        // A marker that stayed behind would turn start at login on again at the next launch, even
        // after the user had switched it off, so nothing is enabled unless the deletion worked.
        if (!QFile::remove(path))
            throw std::runtime_error("the marker could not be deleted");
        if (!launchAtStartup || !launchAtStartup->enable())
            throw std::runtime_error("start at login could not be enabled");
        // Stored only after the registration succeeded, so this step never records true for an
        // entry that was not made.
        if (!store.setBool(QStringLiteral("launch_at_startup_enabled"), true))
            throw std::runtime_error("launch_at_startup_enabled could not be stored");
        logLine(QStringLiteral("[BOOT] applied installer launch-at-startup"));
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[BOOT] installer autostart marker failed: ") + errorText(error));
    }
}

// Both parameters are taken by value because the coroutine suspends and may outlive the caller's
// own copies.
QCoro::Task<BootResult> bootMainWindow(QStringList arguments, BootEnvironment env) {
    // Not a step the user sees: only its outcome is, once the session is known.
    std::shared_ptr<SessionPrefetch> prefetch = env.prefetchSession ? env.prefetchSession() : nullptr;
    logLine(QStringLiteral("[BOOT] ApiConfig.initialize…"));
    PreferencesStore* opened = co_await env.openPreferences();
    QString baseUrl = ApiConfig::storedBaseUrl(*opened);
    if (!env.serverUrl.isEmpty()) {
        // An address that cannot be normalised leaves the stored one in use and the start goes on.
        // A good one replaces baseUrl before it is written, so this run uses it whatever the write
        // returns.
        if (const auto given = ApiConfig::normalizedServerUrl(env.serverUrl)) {
            baseUrl = *given;
            opened->setString(QString::fromLatin1(ApiConfig::preferenceKey), baseUrl);
        } else {
            logLine(QStringLiteral("[BOOT] --server-url ignored: ") + errorText(InvalidServerUrl()));
        }
    }
    logLine(QStringLiteral("[BOOT] ApiConfig done"));

    logLine(QStringLiteral("[BOOT] parallel init (connectivity, cache, prefs, tz, notifications, audio)…"));
    // A QCoro task starts running when it is called, not when it is awaited, so filling this list
    // sets the initialisers going together and the loop below only collects their outcomes.
    std::vector<QCoro::Task<>> tasks;
    tasks.push_back(awaitStore(env.openPreferences));
    tasks.push_back(runOrSkip(env.initializeConnectivity));
    tasks.push_back(runOrSkip(env.initializeEntityCache));
    tasks.push_back(runOrSkip(env.initializeTimezone));
    tasks.push_back(env.desktop.notifications ? env.desktop.notifications->initialize() : nothing());
    tasks.push_back(env.desktop.audio ? env.desktop.audio->initialize() : nothing());
    std::exception_ptr firstFailure;
    for (auto& task : tasks) {
        try {
            co_await task;
        } catch (...) {
            // Goes on awaiting after a failure, so no initialiser is still running when the start
            // fails. The kept failure is the first in list order, not in time: if the time zone
            // fails at 10 ms and connectivity at 50 ms, connectivity's is thrown.
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    PreferencesStore* store = co_await env.openPreferences();
    logLine(QStringLiteral("[BOOT] parallel init done"));

    logLine(QStringLiteral("[BOOT] desktopServices…"));
    // Set up ahead of the marker step, which may call enable() on this same object. The argument
    // registered here is the one looked for below to recognise a start at login.
    if (env.launchAtStartup)
        env.launchAtStartup->setup(QStringLiteral("Korvella"), env.executablePath, {QStringLiteral("--autostart")});
    applyInstallerAutostartMarker(*store, env.executablePath, env.launchAtStartup);
    BootResult result;
    result.preferences = store;
    result.baseUrl = baseUrl;
    // A stored value of another type reads as absent, so a damaged preference cannot stop the start.
    const bool trayEnabled = store->getBool(QStringLiteral("system_tray_enabled")).value_or(true);
    const bool startedAtLogin = arguments.contains(QStringLiteral("--autostart"));
    result.window.scratchPadPreset =
        hotkeyPresetAt(store->getInt(QStringLiteral("scratch_pad_hotkey_preset")), scratchPadHotkeyPresets());
    result.window.createTaskPreset =
        hotkeyPresetAt(store->getInt(QStringLiteral("create_task_hotkey_preset")), createTaskHotkeyPresets());
    // Hiding needs the tray, since a hidden window without an icon leaves nothing to click. With
    // --autostart and the tray switched off this is false and the window shows.
    result.window.startHidden = startedAtLogin && trayEnabled;
    result.window.trayEnabled = trayEnabled;
    result.window.preferences = store;
    if (env.initDesktopWindow)
        co_await env.initDesktopWindow(result.window);
    logLine(QStringLiteral("[BOOT] desktopServices done"));

    result.offlineQueue = std::make_shared<OfflineQueueService>(preferencesQueueStorage(*store));
    result.entityCache = env.entityCache;
    result.timezone = env.timezone;
    result.audio = env.desktop.audio;
    result.quickCapture = env.desktop.quickCapture;
    result.notifications = env.desktop.notifications;
    result.sessionPrefetch = std::move(prefetch);
    co_return result;
}

} // namespace korvella
