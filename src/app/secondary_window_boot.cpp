#include "app/secondary_window_boot.h"

#include "app/secondary_app_root.h"
#include "app/shell/first_frame_probe.h"
#include "app/shell/main_window.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_config.h"
#include "core/network/network_transport.h"
#include "core/platform/secure_store.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/entity_cache.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/preferences_queue_storage.h"
#include "core/storage/preferences_store.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "data/session/secure_storage.h"
#include "data/session/session_prefetch.h"
#include "data/session/session_providers.h"
#include "shared/components/theme/bundled_fonts.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace korvella {

namespace {

// The stand-in for a stack trace in the start-up's log lines: where it failed.
QString secondaryTrace(const char* step) {
    return QStringLiteral("\nat bootSecondaryWindow: ") + QString::fromLatin1(step);
}

QCoro::Task<> runSecondaryStep(const std::function<QCoro::Task<>()>& step) {
    if (!step)
        co_return;
    co_await step();
}

void reportFrameAndQuit() {
    reportFirstFrameMemory();
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
}

QCoro::Task<> watchConnectivity(QString id, std::function<QCoro::Task<>()> start) {
    try {
        co_await start();
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[SEC] connectivity init failed (continuing) id=") + id + QStringLiteral(": ") +
                errorText(error));
    }
}

void showAndFocus(QWidget* window) {
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

SecondaryWindowProbe probeSecondaryWindow(MultiWindowHost& host) {
    try {
        const std::optional<WindowDefinition> definition = host.windowDefinition();
        if (!definition)
            throw std::runtime_error("Failed to get window definition");
        return SecondaryWindowProbe{SecondaryWindowArgs::parse(definition->windowArgument), definition};
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[SEC] probe failed: ") + errorText(error) +
                QStringLiteral("\nat probeSecondaryWindow"));
        return {};
    }
}

SecondaryWindowProbe probeSecondaryWindow() {
    return probeSecondaryWindow(*processWindowHost());
}

SecondaryBootEnvironment SecondaryBootEnvironment::standard(std::shared_ptr<MultiWindowHost> host) {
    SecondaryBootEnvironment env;
    env.openPreferences = [] { return PreferencesStore::open(); };
    // Made once for the process and never deleted, as in the main window.
    env.entityCache = new EntityCache();
    env.initializeEntityCache = [cache = env.entityCache] { return cache->initialize(); };
    env.timezone = new TimezoneService();
    env.initializeTimezone = [zone = env.timezone] { return zone->init(); };
    env.initializeConnectivity = [] { return sharedConnectivityService()->initialize(); };
    env.host = std::move(host);
    env.sessionPrefetch = SessionPrefetch::startOnOwnThread(
        std::make_shared<SecureStorage>(std::shared_ptr<SecureStore>(createKeychainSecureStore())),
        [] { return createKeychainSecureStore(); });
    return env;
}

void applySecondaryWindowOptions(MainWindow* window) {
    if (!window)
        throw std::runtime_error("there is no window");
    window->setWindowTitle(QStringLiteral("Scratch Pad — Korvella"));
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setAttribute(Qt::WA_TranslucentBackground, true);
    window->setMinimumSize(360, 400);
    window->resize(560, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QRect frame(QPoint(0, 0), window->size());
        frame.moveCenter(area.center());
        // A screen smaller than the window keeps the title bar on it.
        frame.moveTopLeft(QPoint(std::max(frame.left(), area.left()), std::max(frame.top(), area.top())));
        window->move(frame.topLeft());
    }
}

QCoro::Task<> bootSecondaryWindow(SecondaryWindowArgs args, WindowDefinition definition, SecondaryBootEnvironment env,
                                  MainWindow* window, SecondaryInterface& out) {
    QPointer<MainWindow> target = window;
    const QString id = definition.windowId;
    logLine(QStringLiteral("[SEC] boot id=") + id + QStringLiteral(" kind=") + args.kind);

    // 1. Services; the first failure skips the rest, and then the store counts as not opened.
    PreferencesStore* store = nullptr;
    QString baseUrl = ApiConfig::defaultBaseUrl();
    try {
        if (env.openPreferences) {
            PreferencesStore* configured = co_await env.openPreferences();
            baseUrl = ApiConfig::storedBaseUrl(*configured);
        }
        co_await runSecondaryStep(env.initializeEntityCache);
        co_await runSecondaryStep(env.initializeTimezone);
        if (env.openPreferences)
            store = co_await env.openPreferences();
        logLine(QStringLiteral("[SEC] services initialized id=") + id);
    } catch (const std::exception& error) {
        store = nullptr;
        logLine(QStringLiteral("[SEC] service init failed (continuing) id=") + id + QStringLiteral(": ") +
                errorText(error) + secondaryTrace("services"));
    }

    // 2. The window with its frame (theme, title bar), shown once this step has returned; the page follows.
    QPointer<SecondaryAppRoot> root;
    try {
        applySecondaryWindowOptions(target);
        root = new SecondaryAppRoot();
        target->setContent(root);
        QTimer::singleShot(0, target, [target] {
            if (target)
                showAndFocus(target);
        });
        logLine(QStringLiteral("[SEC] window shown id=") + id);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[SEC] window show FAILED id=") + id + QStringLiteral(": ") + errorText(error) +
                secondaryTrace("window"));
    }
    if (args.alwaysOnTop) {
        try {
            if (!target)
                throw std::runtime_error("there is no window");
            target->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[SEC] setAlwaysOnTop failed (ignored) id=") + id + QStringLiteral(": ") +
                    errorText(error));
        }
    }

    // 3. The messages of the main window.
    const std::function<void()> close = [target] {
        if (target)
            target->close();
    };
    const std::function<void()> focus = [target] {
        if (target)
            showAndFocus(target);
    };
    try {
        if (!env.host)
            throw std::runtime_error("there is no window host");
        co_await SecondaryWindow::installHandler(*env.host, definition, close, focus);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[SEC] close handler install failed id=") + id + QStringLiteral(": ") +
                errorText(error) + secondaryTrace("handler"));
    }
    if (!target)
        co_return;

    // 4. A container of its own; it shares only the files and the keyring with the main window.
    std::vector<ProviderOverride> overrides;
    if (store) {
        overrides.push_back(offlineQueueServiceProvider.overrideWithValue(
            std::make_shared<OfflineQueueService>(preferencesQueueStorage(*store))));
        overrides.push_back(appPreferencesProvider.overrideWithValue(store));
    }
    overrides.push_back(
        apiBaseUrlProvider.overrideWith([baseUrl] { return std::make_shared<ApiBaseUrlNotifier>(baseUrl); }));
    if (env.entityCache)
        overrides.push_back(entityCacheProvider.overrideWithValue(env.entityCache));
    if (env.timezone)
        overrides.push_back(timezoneServiceProvider.overrideWithValue(env.timezone));
    if (env.host)
        overrides.push_back(multiWindowHostProvider.overrideWithValue(env.host));
    if (env.sessionPrefetch) {
        overrides.push_back(secureStorageServiceProvider.overrideWithValue(env.sessionPrefetch->storage()));
        overrides.push_back(sessionPrefetchProvider.overrideWithValue(env.sessionPrefetch));
    }
    // A session the server ended closes this window; the main window signs out and clears the shared stores.
    overrides.push_back(sessionEndedHandlerProvider.overrideWithValue(std::function<void()>([target] {
        if (target)
            QTimer::singleShot(0, target, [target] {
                if (target)
                    target->close();
            });
    })));
    for (auto& extra : env.overrides)
        overrides.push_back(std::move(extra));
    auto container = std::make_unique<ProviderContainer>(std::move(overrides));

    // 5. The session from storage.
    try {
        AuthStateNotifier& session = container->read(authStateProvider.notifier());
        co_await session.hydration();
        logLine(QStringLiteral("[SEC] auth hydrated id=") + id);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[SEC] auth hydration failed (continuing) id=") + id + QStringLiteral(": ") +
                errorText(error) + secondaryTrace("session"));
    }
    if (!target)
        co_return;

    // 6. The interface; then what its first frame does not need.
    if (!root) {
        root = new SecondaryAppRoot();
        target->setContent(root);
    }
    root->showPage(*container, args, definition);
    if (env.initializeConnectivity) {
        QObject::connect(root, &SecondaryAppRoot::pageFramePainted, root, [id, start = env.initializeConnectivity] {
            detach(watchConnectivity(id, start), QStringLiteral("[SEC]"));
        });
    }
    out.container = std::move(container);
}

namespace {
QCoro::Task<> closeSecondaryWindowsThenQuit(std::shared_ptr<MultiWindowHost> host) {
    co_await SecondaryWindows::closeAll(std::move(host));
    QApplication::quit();
}
} // namespace

void quitClosingSecondaryWindows() {
    detach(closeSecondaryWindowsThenQuit(processWindowHost()), QStringLiteral("[SEC]"));
}

int runSecondaryWindow(const SecondaryWindowArgs& args, const WindowDefinition& definition,
                       std::shared_ptr<MultiWindowHost> host) {
    SecondaryBootEnvironment env = SecondaryBootEnvironment::standard(std::move(host));
    registerBundledFonts();
    MainWindow window;
    SecondaryInterface interface;
    const QString id = definition.windowId;
    // The page's first request would load the TLS backend on this thread before the page's first frame; loaded
    // meanwhile on a pool thread once the window's frame is on screen (while the session is still being read).
    QObject::connect(&window, &MainWindow::firstFramePainted, &window, [] { preloadTlsBackend(); });
    QObject::connect(&window, &MainWindow::firstFramePainted, &window, [&window, id] {
        logLine(QStringLiteral("[SEC] first frame id=%1 size=%2x%3 title=")
                    .arg(id)
                    .arg(window.width())
                    .arg(window.height()) +
                window.windowTitle());
    });
    // The start-up benchmark's flags: quit once the window's first frame, or its page, is on screen.
    const QStringList flags = QCoreApplication::arguments();
    if (flags.contains(QStringLiteral("--exit-after-first-frame")))
        QObject::connect(&window, &MainWindow::firstFramePainted, &window, [] { reportFrameAndQuit(); });
    if (flags.contains(QStringLiteral("--exit-after-page-frame"))) {
        QObject::connect(&window, &MainWindow::firstFramePainted, &window, [&window] {
            auto* root = qobject_cast<SecondaryAppRoot*>(window.content());
            if (!root || root->pagePainted())
                reportFrameAndQuit();
            else
                QObject::connect(root, &SecondaryAppRoot::pageFramePainted, root, [] { reportFrameAndQuit(); });
        });
    }
    const std::shared_ptr<MultiWindowHost> windows = env.host;
    detach(bootSecondaryWindow(args, definition, std::move(env), &window, interface), QStringLiteral("[SEC]"));
    const int code = QApplication::exec();
    window.setContent(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    interface.container.reset();
    // The answer to the close message must reach the main window before this process ends.
    if (auto* client = dynamic_cast<WindowHostClient*>(windows.get()))
        client->flush(std::chrono::milliseconds(500));
    return code;
}

} // namespace korvella
