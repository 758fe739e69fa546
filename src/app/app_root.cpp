#include "app/app_root.h"

#include "app/app_router.h"
#include "app/app_theme.h"
#include "app/desktop/app_desktop.h"
#include "app/notification_host.h"
#include "app/router_view.h"
#include "app/shell/global_shortcuts.h"
#include "app/shell/title_bar.h"
#include "app/theme_mode.h"
#include "core/async/detached.h"
#include "core/services/app_lifecycle.h"
#include "core/state/watch.h"
#include "data/session/session_providers.h"
#include "data/session/timezone_sync.h"
#include "data/sync/app_lifecycle_observer.h"
#include "data/sync/sync_providers.h"
#include "features/goals/goal_achievement_host.h"
#include "features/habits/habit_milestone_listener.h"
#include "features/notes/daily_note_notifier.h"
#include "features/quick_add/quick_add_providers.h"
#include "features/statistics/level_up_listener.h"
#include "features/tasks/task_days.h"
#include "features/updates/update_overlay.h"
#include "features/updates/update_providers.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/overlay/offline_queue_notice.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/overlay/toast_layer.h"
#include "shared/components/scope/provider_scope.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

bool AppRoot::systemPrefersDark() {
    // Qt 6.4 has no colour-scheme hint yet: a dark window colour means a dark desktop.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

AppRoot::AppRoot(ProviderContainer& container, Options options, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_backgroundServices(options.backgroundServices) {
    setObjectName(QStringLiteral("appRoot"));
    setProviderScope(this, container);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_theme = watch(container, themeModeProvider, this, [this](ThemePreference) { applyTheme(); });
    AppRouter& router = *container.read(appRouterProvider);
    m_view = new RouterView(container, router, this);
    column->addWidget(m_view);

    // Listening keeps the background services' effects alive for as long as the root view lives.
    if (options.backgroundServices)
        startBackgroundServices();

    m_wasSignedIn = container.read(authStateProvider).status == AuthStatus::authenticated;
    m_auth = container.listen(authStateProvider, [this](const AuthState& state) {
        const bool signedIn = state.status == AuthStatus::authenticated;
        const bool became = signedIn && !m_wasSignedIn;
        m_wasSignedIn = signedIn;
        if (became)
            detach(m_container.read(authStateProvider.notifier()).refreshCurrentUser(3),
                   QStringLiteral("[AuthStateNotifier]"));
    });

    // The global quick add (hotkey, tray) opens the modal over this window while someone is signed in, once.
    m_quickAddTrigger = container.listen(quickAddTaskTriggerProvider, [this](int requests) {
        if (requests < 1 || m_container.read(authStateProvider).status != AuthStatus::authenticated)
            return;
        if (m_container.read(quickAddModalVisibilityProvider))
            return;
        openQuickAddFromShell(m_container, this);
    });

    if (options.windowListener)
        m_desktop = new AppDesktop(container, nullptr, options.windowListener, this);

    // Dropped offline writes and a discarded stored queue reach the user as error toasts.
    new OfflineQueueNotice(container, this);

    // Without a keyring the session ends with the run: say so once, long enough to be read.
    m_sessionNotice = watch(container, sessionNotRememberedProvider, this, [this](bool notRemembered) {
        if (!notRemembered || m_sessionNoticeShown)
            return;
        m_sessionNoticeShown = true;
        m_container.read(toastProvider.notifier())
            .show(Toast(sessionNotRememberedNotice(), ToastTone::warning, ToastAction::none(), sessionNoticeDuration));
    });
}

void AppRoot::attachToWindow() {
    // The window that shows this view draws the toast channel, and every view in it (overlays included)
    // finds the container through it.
    QWidget* target = window();
    if (target == m_window)
        return;
    m_window = target;
    setProviderScope(target, m_container);
    // The application's life follows this window: hidden or minimised pauses, shown again resumes.
    if (m_lifecycleSource)
        m_lifecycleSource->followWindow(target);
    OverlayHost::of(target)->toastLayer()->attach(m_container);
    delete m_goalAchievements.data();
    m_goalAchievements = new GoalAchievementHost(m_container, target);
    delete m_habitMilestones.data();
    m_habitMilestones = new HabitMilestoneListener(m_container, target);
    delete m_levelUps.data();
    m_levelUps = new LevelUpListener(m_container, m_container.read(appRouterProvider).get(), target);
    delete m_updates.data();
    // The forced screen leaves the window's own title bar (drawn by the frame or the sign-in shell) uncovered.
    m_updates = new UpdateOverlay(m_container, target, [target] {
        for (const WindowTitleBar* bar : target->findChildren<WindowTitleBar*>()) {
            if (bar->isVisible())
                return bar->mapTo(target, QPoint(0, bar->QWidget::height())).y();
        }
        return 0;
    });
    // Once, after the first frame: the day's unforced check.
    if (m_backgroundServices && !m_updateChecked) {
        m_updateChecked = true;
        QTimer::singleShot(0, this, [this] {
            detach(m_container.read(updateControllerProvider.notifier()).check(false),
                   QStringLiteral("[UpdateController]"));
        });
    }
    // The tray follows the sync state from the first frame on.
    if (m_desktop)
        QTimer::singleShot(0, m_desktop, [desktop = m_desktop] {
            if (desktop)
                desktop->startTrayStatusTracking();
        });
}

AppRoot::~AppRoot() = default;

AppDesktop* AppRoot::desktop() const {
    return m_desktop;
}

void AppRoot::startBackgroundServices() {
    ProviderContainer& container = m_container;
    m_timezoneSync = container.listen(timezoneSyncEffectProvider, [](const std::monostate&) {});
    m_syncEffect = container.listen(syncServiceEffectProvider, [](const std::monostate&) {});
    m_realtimeEffect = container.listen(realtimeServiceEffectProvider, [](const std::monostate&) {});
    AppLifecycleHooks lifecycleHooks;
    addDayLifecycleHooks(lifecycleHooks);
    // The badge goes out again and reminders that fell due while suspended show.
    m_notifications = new NotificationHost(container, this);
    lifecycleHooks.resendBadge = [host = m_notifications](ProviderContainer&) {
        if (host)
            host->resumed();
    };
    m_lifecycle = std::make_unique<AppLifecycleObserver>(container, sharedSyncService(), sharedRealtimeService(),
                                                         std::move(lifecycleHooks));
    m_lifecycleSource = new AppLifecycleSource(this);
    connect(m_lifecycleSource, &AppLifecycleSource::stateChanged, this,
            [this](AppLifecycleState state) { m_lifecycle->didChangeAppLifecycleState(state); });
}

void addDayLifecycleHooks(AppLifecycleHooks& hooks) {
    hooks.invalidateTodayAnchor = [](ProviderContainer& c) { c.invalidate(todayAnchorProvider); };
    hooks.rearmDayTimers = [](ProviderContainer& c) { rearmDailyNoteMidnight(c); };
}

void AppRoot::applyTheme() {
    const ThemePreference preference = m_container.read(themeModeProvider);
    const AppTheme theme = AppTheme::forBrightness(resolveBrightness(preference, systemPrefersDark()));
    // On the window once the view is in one, so the overlays beside it take the theme too; the copy the view held
    // before goes, or it would stay nearer to the views than the window's and never change again.
    QWidget* target = window() ? window() : this;
    theme.applyTo(target);
    if (m_themed && m_themed != target)
        AppTheme::removeFrom(m_themed);
    m_themed = target;
}

bool AppRoot::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::ApplicationPaletteChange)
        applyTheme();
    // Attached once shown, when the view sits in the window it will stay in.
    if (event->type() == QEvent::Show)
        attachToWindow();
    return QWidget::event(event);
}

} // namespace korvella
