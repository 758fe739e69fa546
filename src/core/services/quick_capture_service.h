#pragma once

#include "core/services/hotkey_preset.h"
#include "core/services/hotkey_service.h"
#include "core/services/tray_service.h"
#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace korvella {

// The main window as the desktop services see it (the window's own code lives above core).
class MainWindowControl {
public:
    virtual ~MainWindowControl() = default;
    virtual bool isVisible() const = 0;
    virtual bool isActive() const = 0;
    // Restores a minimised window, shows it as the active one and gives it the focus.
    virtual void bringToFront() = 0;
    virtual void minimize() = 0;
};

// What the root view attaches to the shortcuts and the tray; each may be empty (then nothing runs).
struct QuickCaptureActions {
    std::function<void()> onQuickAdd;
    std::function<void()> onScratchPad;
    std::function<void()> onCreateTaskHotkey;
    std::function<void()> onShowApp;
    std::function<void()> onQuit;
};

// The one owner of the global shortcuts and the tray: started once by start-up, disposed by the quit sequence.
// Nothing here fails to its caller; failures are logged with "[QuickCaptureService]".
class QuickCaptureService {
public:
    QuickCaptureService(std::shared_ptr<HotkeyService> hotkeys, std::shared_ptr<TrayService> tray);
    ~QuickCaptureService();

    // Registers both shortcuts and starts the tray when it is enabled; nothing when already initialised.
    QCoro::Task<> initialize(const HotkeyPreset& createTask, bool trayEnabled, const HotkeyPreset& scratchPad);
    void setMainWindow(std::shared_ptr<MainWindowControl> window) { m_window = std::move(window); }
    void setActions(QuickCaptureActions actions) { m_actions = std::move(actions); }
    const QuickCaptureActions& actions() const { return m_actions; }

    // Starts the tray with this service's actions.
    void startTray();
    void showMainWindow();
    void quickAddTask();
    void openScratchPad();
    void showApp();
    void quit();
    void createTaskFromHotkey();
    // Re-registers the shortcut on the new keys while initialised, keeping the callback given at start-up.
    void rebindCreateTask(const HotkeyPreset& preset);
    void rebindScratchPad(const HotkeyPreset& preset);
    // Releases the shortcuts and removes the tray icon; the actions are dropped.
    QCoro::Task<> dispose();

    bool initialized() const { return m_initialized; }
    TrayService* tray() const { return m_tray.get(); }
    HotkeyService* hotkeys() const { return m_hotkeys.get(); }

private:
    std::shared_ptr<HotkeyService> m_hotkeys;
    std::shared_ptr<TrayService> m_tray;
    std::shared_ptr<MainWindowControl> m_window;
    QuickCaptureActions m_actions;
    bool m_initialized = false;
};

// The process's quick capture; start-up binds its own, a container without it has one that never starts
// (no shortcuts, no tray).
extern const Provider<std::shared_ptr<QuickCaptureService>> quickCaptureServiceProvider;

} // namespace korvella
