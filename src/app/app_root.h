#pragma once

#include "core/state/subscription.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

namespace korvella {

class GoalAchievementHost;
class HabitMilestoneListener;
class LevelUpListener;
class UpdateOverlay;
class NotificationHost;

class AppLifecycleObserver;
class AppLifecycleSource;
struct AppLifecycleHooks;

class AppDesktop;
class AppRouter;
class MainWindowListener;
class ProviderContainer;
class RouterView;

// The one view of the main window's container: the themes, the router's pages and the app-wide reactions.
class AppRoot : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The sync, realtime, time-zone and lifecycle services are process-wide: a test that runs several
        // containers one after another leaves them off.
        bool backgroundServices = true;
        // The main window's close handling: with it, the root view wires the tray, the global shortcuts and the
        // quit sequence (start-up gives it; views in tests leave the desktop alone).
        MainWindowListener* windowListener = nullptr;
    };
    explicit AppRoot(ProviderContainer& container, QWidget* parent = nullptr)
        : AppRoot(container, Options{}, parent) {}
    AppRoot(ProviderContainer& container, Options options, QWidget* parent = nullptr);
    ~AppRoot() override;
    static constexpr std::chrono::milliseconds sessionNoticeDuration{10000};
    RouterView* routerView() const { return m_view; }
    AppDesktop* desktop() const;
    // Whether the operating system currently prefers a dark appearance.
    static bool systemPrefersDark();

protected:
    bool event(QEvent* event) override;

private:
    void applyTheme();
    void attachToWindow();
    void startBackgroundServices();
    ProviderContainer& m_container;
    RouterView* m_view;
    bool m_wasSignedIn = false;
    bool m_sessionNoticeShown = false;
    QWidget* m_window = nullptr;
    // The achievement overlay above every page of the window.
    QPointer<GoalAchievementHost> m_goalAchievements;
    QPointer<HabitMilestoneListener> m_habitMilestones;
    QPointer<LevelUpListener> m_levelUps;
    // The update banner or forced screen, above everything else (sign-in included).
    QPointer<UpdateOverlay> m_updates;
    bool m_backgroundServices = true;
    bool m_updateChecked = false;
    QPointer<NotificationHost> m_notifications;
    QPointer<QWidget> m_themed;
    std::unique_ptr<AppLifecycleObserver> m_lifecycle;
    QPointer<AppDesktop> m_desktop;
    AppLifecycleSource* m_lifecycleSource = nullptr;
    Subscription m_timezoneSync;
    Subscription m_syncEffect;
    Subscription m_realtimeEffect;
    Subscription m_theme;
    Subscription m_auth;
    Subscription m_sessionNotice;
    Subscription m_quickAddTrigger;
};

// The resume steps of the state that hangs on the date and the wall clock: today worked out again (the clock may
// have been set, or midnight passed while the machine slept) and the timers that wait for a wall-clock time armed
// again. The root view adds the badge.
void addDayLifecycleHooks(AppLifecycleHooks& hooks);

} // namespace korvella
