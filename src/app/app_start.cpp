#include "app/app_start.h"

#include "app/app_composition.h"
#include "app/app_root.h"
#include "app/desktop/widget_window_control.h"
#include "app/fatal_start_screen.h"
#include "app/key_event_error_filter.h"
#include "app/secondary_window_boot.h"
#include "app/shell/first_frame_probe.h"
#include "app/shell/main_window.h"
#include "app/shell/sync_probe.h"
#include "core/async/detached.h"
#include "core/async/timer.h"
#include "core/log/log.h"
#include "core/network/api_config.h"
#include "core/network/network_providers.h"
#include "core/platform/crash_reporter.h"
#include "core/platform/launch_at_startup.h"
#include "core/services/quick_capture_service.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/entity_cache.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/preferences_store.h"
#include "core/time/device_timezone.h"
#include "data/session/session_prefetch.h"
#include "data/session/session_providers.h"
#include "features/onboarding/onboarding_controller.h"
#include "features/updates/update_providers.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/utils/quit_saves.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace korvella {

QCoro::Task<> initDesktopWindow(MainWindow* window, MainWindowListener* listener, DesktopServices services,
                                DesktopWindowOptions options) {
    QPointer<MainWindow> target = window;
    QPointer<MainWindowListener> watcher = listener;
    // The ready step runs after this returns; start-up does not wait for it.
    QTimer::singleShot(0, window, [target, watcher, options, store = options.preferences] {
        if (!target)
            return;
        restoreWindowBounds(target, store);
        const bool trayExists = watcher && watcher->hidesOnClose();
        if (options.startHidden && trayExists) {
            target->hide();
        } else {
            if (target->isMinimized())
                target->showNormal();
            target->show();
            target->raise();
            target->activateWindow();
        }
    });
    if (listener)
        listener->attach(options.trayEnabled);
    if (services.quickCapture) {
        services.quickCapture->setMainWindow(std::make_shared<WidgetWindowControl>(window));
        try {
            co_await services.quickCapture->initialize(options.createTaskPreset, options.trayEnabled,
                                                       options.scratchPadPreset);
            if (watcher)
                watcher->setTray(services.quickCapture->tray());
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[QuickCaptureService] initialize failed: ") + errorText(error) +
                    QStringLiteral("\n"));
        }
    }
}

QCoro::Task<> bootInto(MainWindow* window, QStringList arguments, BootEnvironment environment, MainInterface* out) {
    QPointer<MainWindow> target = window;
    std::exception_ptr failure;
    BootResult result;
    try {
        result = co_await bootMainWindow(arguments, environment);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!target)
        co_return;
    if (failure) {
        logLine(QStringLiteral("[BOOT] FATAL: ") + errorText(failure) + QStringLiteral("\n") +
                QStringLiteral("at bootMainWindow"));
        target->setContent(new FatalStartScreen());
        target->show();
        if (out)
            out->fatal = true;
        co_return;
    }
    installKeyEventErrorFilter();
    std::vector<ProviderOverride> overrides{
        offlineQueueServiceProvider.overrideWithValue(result.offlineQueue),
        appPreferencesProvider.overrideWithValue(result.preferences),
        apiBaseUrlProvider.overrideWith([url = result.baseUrl] { return std::make_shared<ApiBaseUrlNotifier>(url); }),
        appSignOutHooksOverride(),
    };
    // The update's install step ends the application through the window's quit action.
    if (out && out->listener)
        overrides.push_back(updateQuitActionProvider.overrideWithValue(
            std::function<void()>([listener = QPointer<MainWindowListener>(out->listener)] {
                if (listener)
                    listener->quit();
            })));
    if (result.entityCache) {
        // The lists built before the stored session is read wait for its user, so they read that user's cache.
        if (result.sessionPrefetch)
            result.entityCache->holdUntilUserKnown();
        overrides.push_back(entityCacheProvider.overrideWithValue(result.entityCache));
    }
    if (result.audio)
        overrides.push_back(audioServiceProvider.overrideWithValue(result.audio));
    if (result.quickCapture)
        overrides.push_back(quickCaptureServiceProvider.overrideWithValue(result.quickCapture));
    if (result.timezone)
        overrides.push_back(timezoneServiceProvider.overrideWithValue(result.timezone));
    if (result.notifications) {
        overrides.push_back(notificationServiceProvider.overrideWithValue(result.notifications));
        overrides.push_back(badgeServiceProvider.overrideWithValue(
            std::make_shared<BadgeService>(std::make_shared<LauncherEntryBadgeBackend>())));
    }
    if (result.sessionPrefetch) {
        overrides.push_back(secureStorageServiceProvider.overrideWithValue(result.sessionPrefetch->storage()));
        overrides.push_back(sessionPrefetchProvider.overrideWithValue(result.sessionPrefetch));
    }
    auto container = std::make_unique<ProviderContainer>(std::move(overrides));
    composeApp(*container);
    if (out && out->listener)
        out->listener->setBeforeClose(
            [saves = container->read(quitSavesProvider)] { return saves->flushAll(std::chrono::seconds(5)); });
    AppRoot::Options rootOptions;
    rootOptions.windowListener = out ? out->listener : nullptr;
    auto* root = new AppRoot(*container, rootOptions);
    target->setContent(root);
    // The start says when an earlier run ended in a crash whose report was kept. Taken in once the window shows:
    // with a DSN the reports are sent, and the first frame needs none of it.
    QObject::connect(target, &MainWindow::contentFramePainted, root, [shown = container.get()] {
        CrashReporter* reporter = CrashReporter::current();
        if (const std::optional<CrashReporter::KeptCrash> crash =
                reporter ? reporter->takeInFatalReports() : std::nullopt)
            showToast(*shown, CrashReporter::keptCrashNotice(*crash), ToastTone::warning);
    });
    // What the first frame does not need starts once it is on screen, or at once in a window started hidden.
    if (result.audio) {
        auto audio = result.audio;
        if (result.window.startHidden) {
            QTimer::singleShot(0, target, [audio] { audio->load(); });
        } else {
            // The first content frame may come before the session is known, whose frame follows: wait a moment
            // more, so loading the backend does not hold that frame up. Destroyed with the window, it never runs.
            auto later = std::make_shared<std::unique_ptr<Timer>>();
            QObject::connect(target, &MainWindow::contentFramePainted, target, [audio, later] {
                *later = systemTimers().createTimer([audio] { audio->load(); });
                (*later)->start(std::chrono::seconds(1));
            });
        }
    }
    if (out)
        out->container = std::move(container);
}

int runBoot(const QStringList& arguments) {
    MainWindow window;
    LaunchAtStartup launchAtStartup;
    MainInterface interface;
    auto* listener = new MainWindowListener(&window, nullptr, &window);
    listener->setQuitAction(quitClosingSecondaryWindows);
    BootEnvironment environment = BootEnvironment::standard();
    environment.launchAtStartup = &launchAtStartup;
    environment.executablePath = QCoreApplication::applicationFilePath();
    if (const int at = arguments.indexOf(QStringLiteral("--server-url")); at >= 0 && at + 1 < arguments.size())
        environment.serverUrl = arguments.at(at + 1);
    environment.initDesktopWindow = [&window, listener, services = environment.desktop](DesktopWindowOptions options) {
        listener->setStore(options.preferences);
        return initDesktopWindow(&window, listener, services, options);
    };
    interface.listener = listener;
    // A hidden flag for the start-up benchmark: quit once the first frame is on screen.
    if (arguments.contains(QStringLiteral("--exit-after-first-frame"))) {
        QObject::connect(&window, &MainWindow::firstFramePainted, &window, [] {
            reportFirstFrameMemory();
            QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
        });
    }
    installTodayFrameProbe(arguments);
    installSyncProbe(arguments);
    // The start runs up to its first wait (the stored session read on its own thread, the preferences on a worker)
    // before the bundled fonts are registered, so those reads go on while this thread loads the fonts.
    detach(bootInto(&window, arguments, std::move(environment), &interface), QStringLiteral("[BOOT]"));
    registerBundledFonts();
    const int code = QApplication::exec();
    window.setContent(nullptr);
    // The content's views read the container as they go, so they go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    interface.container.reset();
    return code;
}

} // namespace korvella
