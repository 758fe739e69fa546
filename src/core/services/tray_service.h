#pragma once

#include "core/platform/tray_backend.h"
#include "core/services/connectivity_service.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace korvella {

// The tray icon's variants; each shows its own bundled image.
enum class TrayIconState { synced, syncing, offline, error };

// The image of a state, relative to the bundled assets: "images/tray/logo" + suffix + ".png".
QString trayIconAssetPath(TrayIconState state);

// The tooltip from the connectivity, the queued changes and the tasks due today:
// "Korvella — offline (1 change queued) — 3 due".
QString trayTooltipText(ConnectivityStatus status, int queued, int dueToday);
// Offline when offline; otherwise synced with nothing queued, else syncing.
TrayIconState trayIconStateFor(ConnectivityStatus status, int queued);

// The four commands of the tray's context menu.
struct TrayActions {
    std::function<void()> quickAdd;
    std::function<void()> quit;
    std::function<void()> scratchPad;
    std::function<void()> showApp;
};

// The one tray icon of the process: its image follows the sync state, a primary click shows the window and a
// secondary click opens the menu. Nothing here fails to its caller: failures are logged with "[TrayService]".
class TrayService {
public:
    // `fallbackFolder` holds the same images as loose files, tried when a bundled one cannot be shown; empty
    // means "<executable folder>/../share/korvella".
    explicit TrayService(std::shared_ptr<TrayBackend> backend, QString fallbackFolder = {});
    ~TrayService();

    // The menu of the tray, in order.
    static QList<TrayMenuItem> contextMenu();

    // Shows the icon, its tooltip and menu; nothing when already initialised.
    void initialize(TrayActions actions);
    // Remembered; shown at once while initialised (a repeat of the shown state makes no call).
    void setIconState(TrayIconState state);
    // Nothing while not initialised.
    void setTooltip(const QString& text);
    // Removes the icon and drops the actions; the remembered state stays.
    void dispose();

    bool initialized() const { return m_initialized; }
    TrayIconState iconState() const { return m_state; }
    // True only while initialised and an icon really shows in a tray, so a window hidden to it can come back.
    bool available() const;
    // Whether the desktop has a tray host at all, initialised or not.
    bool hostAvailable() const;

private:
    void setIcon(TrayIconState state);
    void onEvent(const TrayEvent& event);

    std::shared_ptr<TrayBackend> m_backend;
    QString m_fallbackFolder;
    bool m_initialized = false;
    TrayIconState m_state = TrayIconState::synced;
    TrayActions m_actions;
    // Ends the backend's callbacks into a destroyed service.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace korvella
