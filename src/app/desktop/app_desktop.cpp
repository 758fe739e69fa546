/*
 * Connects the shortcuts, the tray and the main window's close handling to the application's
 * state. The constructor builds the quit steps, hands the actions to the quick capture service and
 * then subscribes to the tray switch, the Today count and the sign-in state. Changes are first
 * copied into member fields, and the tray's image and tooltip are worked out from those fields, so
 * a handler must update its field before it refreshes. Connectivity and the offline queue join in
 * only once startTrayStatusTracking has run.
 */
#include "app/desktop/app_desktop.h"

#include "app/desktop/desktop_preferences.h"
#include "app/shell/main_window.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/services/badge_service.h"
#include "core/services/quick_capture_service.h"
#include "core/services/secondary_windows.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/notes/scratch_pad_providers.h"
#include "features/quick_add/quick_add_providers.h"
#include "features/tasks/task_lists.h"
#include "shared/utils/quit_saves.h"

#include <QTimer>

namespace korvella {

namespace {

// Closes an open pop-out scratch pad, or opens one.
QCoro::Task<> togglePopOutScratchPad(std::shared_ptr<MultiWindowHost> host) {
    // `host` is held by value, which keeps it alive across the awaits below.
    if (!host)
        co_return;
    auto finding = SecondaryWindows::findExisting(host);
    const std::optional<WindowDefinition> existing = co_await finding;
    if (existing) {
        try {
            auto closing =
                host->invoke(existing->windowId, QString::fromLatin1(SecondaryWindows::closeMessage), Json::object());
            co_await closing;
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[SEC] close ") + existing->windowId + QStringLiteral(" failed: ") +
                    errorText(error));
        }
        // Returns even when the close message failed, so a pad that did not answer never leads to
        // a second one being opened.
        co_return;
    }
    auto opening = ScratchPadWindow::focusOrCreate(host);
    co_await opening;
}

} // namespace

// Reads each value before listening to it, so the handlers have something to compare with. The
// container is kept by reference and must outlive this object.
AppDesktop::AppDesktop(ProviderContainer& container, QWidget* window, MainWindowListener* listener, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_window(window)
    , m_listener(listener) {
    const std::shared_ptr<QuickCaptureService> quickCapture = container.read(quickCaptureServiceProvider);
    ProviderContainer* owner = &container;
    QPointer<MainWindowListener> closer = listener;
    AppQuitSteps steps;
    // Reads the notifier when the step runs, through a plain pointer, so the container must still
    // exist while quitting. The save, window and audio steps instead hold what they read here at
    // construction.
    steps.hideScratchPad = [owner] { owner->read(scratchPadVisibilityProvider.notifier()).setState(false); };
    steps.saveBeforeQuitting = [saves = container.read(quitSavesProvider)] {
        return saves->flushAll(std::chrono::seconds(5));
    };
    steps.closeSecondaryWindows = [host = container.read(multiWindowHostProvider)] {
        return SecondaryWindows::closeAll(host);
    };
    steps.disposeAudio = [audio = container.read(audioServiceProvider)] { return audio->dispose(); };
    steps.disposeQuickCapture = [quickCapture] { return quickCapture->dispose(); };
    // The listener may be destroyed before this step is reached; the guarded pointer then turns
    // the step into nothing.
    steps.closeMainWindow = [closer] {
        if (closer)
            closer->closeForGood();
    };
    m_quit = std::make_shared<AppQuit>(std::move(steps));

    // The quick capture service is shared and can outlive this object, so its actions hold a
    // guarded pointer and do nothing once it is gone.
    QPointer<AppDesktop> self = this;
    quickCapture->setActions({
        .onQuickAdd =
            [self] {
                if (self)
                    self->requestQuickAdd();
            },
        .onScratchPad =
            [self] {
                if (self)
                    self->toggleScratchPad();
            },
        .onCreateTaskHotkey =
            [self] {
                if (self)
                    self->requestQuickAdd();
            },
        .onShowApp =
            [self] {
                if (self)
                    self->showApp();
            },
        .onQuit =
            [self] {
                if (self)
                    self->quit();
            },
    });
    // The window's close handling gets the same quit() as the tray, so both routes end in the one
    // AppQuit.
    if (listener)
        listener->setQuitAction([self] {
            if (self)
                self->quit();
        });

    m_trayEnabled = container.read(systemTrayEnabledProvider);
    // Acts on changes only: a repeated value is dropped by the comparison, and the value read
    // above is not applied here. The handlers capture `this` bare, so the subscriptions must not
    // outlive the object.
    m_trayEnabledWatch = container.listen(systemTrayEnabledProvider, [this](bool enabled) {
        if (enabled != m_trayEnabled)
            onTrayEnabledChanged(enabled);
    });
    m_today = int(container.read(todayCountProvider));
    m_todayCount = container.listen(todayCountProvider, [this](qsizetype count) { onTodayCount(int(count)); });
    m_wasSignedIn = container.read(authStateProvider).status == AuthStatus::authenticated;
    m_auth = container.listen(authStateProvider, [this](const AuthState& state) {
        const bool signedIn = state.status == AuthStatus::authenticated;
        // Only the step into authenticated counts. A second authenticated state in a row does
        // nothing, while signing out and in again refreshes the tooltip.
        const bool became = signedIn && !m_wasSignedIn;
        m_wasSignedIn = signedIn;
        if (!became)
            return;
        // Reads the count again instead of relying on onTodayCount having run first, as the order
        // of the two listeners is not fixed here.
        m_today = int(m_container.read(todayCountProvider));
        if (auto* tray = m_container.read(quickCaptureServiceProvider)->tray())
            tray->setTooltip(trayTooltip());
    });
}

AppDesktop::~AppDesktop() = default;

void AppDesktop::requestQuickAdd() {
    if (!m_container.read(authStateProvider).isSignedIn())
        return;
    korvella::requestQuickAdd(m_container);
}

void AppDesktop::toggleScratchPad() {
    if (!m_container.read(authStateProvider).isSignedIn())
        return;
    // Detached, because a shortcut or a tray click has nobody to wait for the result.
    detach(togglePopOutScratchPad(m_container.read(multiWindowHostProvider)), QStringLiteral("[SEC]"));
}

void AppDesktop::showApp() {
    // The window itself came to the front through the quick capture's own step; the badge is sent afresh.
    const auto badge = m_container.read(badgeServiceProvider);
    if (!badge)
        return;
    // Forgetting the last count comes first, so that an unchanged number is still sent. While not
    // authenticated the count is forgotten but no badge is set.
    badge->resetLastCount();
    if (m_container.read(authStateProvider).status == AuthStatus::authenticated)
        detach(badge->setBadge(int(m_container.read(todayCountProvider))), QStringLiteral("[BadgeService]"));
}

void AppDesktop::quit() {
    detach(m_quit->run(), QStringLiteral("[Quit]"));
}

// Built from the fields alone, without reading a provider, so it is only as fresh as the last
// handler that ran.
QString AppDesktop::trayTooltip() const {
    return trayTooltipText(m_connectivity, m_queued, m_today);
}

// Without a tray this does nothing, yet the fields go on changing, so a tray started later can be
// brought up to date by one call.
void AppDesktop::refreshTrayStatus() {
    TrayService* tray = m_container.read(quickCaptureServiceProvider)->tray();
    if (!tray)
        return;
    tray->setIconState(trayIconStateFor(m_connectivity, m_queued));
    tray->setTooltip(trayTooltip());
}

void AppDesktop::startTrayStatusTracking() {
    if (m_tracking)
        return;
    // Set before the attempt, so a failed one is not repeated and the signals are never connected
    // twice.
    m_tracking = true;
    try {
        const auto connectivity = m_container.read(connectivityServiceProvider);
        const auto queue = m_container.read(offlineQueueServiceProvider);
        // An absent service leaves its field at the starting value: unknown connectivity, or an
        // empty queue.
        if (connectivity)
            m_connectivity = connectivity->status();
        if (queue)
            m_queued = int(queue->operations().size());
        // Shows the present state at once; the signals below report only later changes. `this` is
        // their context object, so Qt drops the connections when it is destroyed.
        refreshTrayStatus();
        if (connectivity)
            connect(connectivity.get(), &ConnectivityService::statusChanged, this, [this](ConnectivityStatus status) {
                m_connectivity = status;
                refreshTrayStatus();
            });
        if (queue)
            connect(queue.get(), &OfflineQueueService::operationsChanged, this,
                    [this](const QList<QueuedOperation>& operations) {
                        m_queued = int(operations.size());
                        refreshTrayStatus();
                    });
    } catch (const std::exception& error) {
        // Logged, so a tray that stopped following the sync state can be told from one that never did.
        logLine(QStringLiteral("[TrayService] status tracking failed: ") + errorText(error));
    }
}

void AppDesktop::onTodayCount(int count) {
    // Kept even while signed out, though the tooltip is then left alone. The image does not depend
    // on this count, so only the tooltip is set.
    m_today = count;
    if (m_container.read(authStateProvider).status != AuthStatus::authenticated)
        return;
    if (auto* tray = m_container.read(quickCaptureServiceProvider)->tray())
        tray->setTooltip(trayTooltip());
}

void AppDesktop::onTrayEnabledChanged(bool enabled) {
    m_trayEnabled = enabled;
    // The close handling learns of the switch before the tray comes or goes, so closing the window
    // does not go on counting on an icon that has been removed.
    if (m_listener)
        m_listener->setCloseToTray(enabled);
    const auto quickCapture = m_container.read(quickCaptureServiceProvider);
    if (enabled) {
        quickCapture->startTray();
        // A tray that has just started knows nothing of the sync state gathered while it was off,
        // so it is given the image and tooltip straight away.
        refreshTrayStatus();
    } else if (quickCapture->tray()) {
        quickCapture->tray()->dispose();
    }
}

} // namespace korvella
