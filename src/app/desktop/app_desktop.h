#pragma once

#include "app/app_quit.h"
#include "core/services/connectivity_service.h"
#include "core/state/subscription.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace korvella {

class MainWindowListener;
class ProviderContainer;

// The root view's side of the desktop services: the actions of the shortcuts and the tray, the tray's status
// (its image and tooltip from the connectivity, the offline queue and the Today count), the tray switch's
// effect, and the one quit sequence.
class AppDesktop : public QObject {
    Q_OBJECT
public:
    // `window` is the main window; `listener` its close handling (null in views without one).
    AppDesktop(ProviderContainer& container, QWidget* window, MainWindowListener* listener, QObject* parent = nullptr);
    ~AppDesktop() override;

    // Signed in only: one more request for the quick-add modal.
    void requestQuickAdd();
    // Signed in only: closes the pop-out scratch pad when it is open, else opens it (or brings it to the front).
    void toggleScratchPad();
    void showApp();
    // Starts the quit sequence; later calls do nothing.
    void quit();
    AppQuit& appQuit() { return *m_quit; }

    // Reads the connectivity and the queue, refreshes the tray and follows both from then on.
    void startTrayStatusTracking();
    void refreshTrayStatus();
    QString trayTooltip() const;

private:
    void onTrayEnabledChanged(bool enabled);
    void onTodayCount(int count);

    ProviderContainer& m_container;
    QPointer<QWidget> m_window;
    QPointer<MainWindowListener> m_listener;
    std::shared_ptr<AppQuit> m_quit;
    ConnectivityStatus m_connectivity = ConnectivityStatus::unknown;
    int m_queued = 0;
    int m_today = 0;
    bool m_trayEnabled = true;
    bool m_wasSignedIn = false;
    bool m_tracking = false;
    Subscription m_todayCount;
    Subscription m_auth;
    Subscription m_trayEnabledWatch;
};

} // namespace korvella
