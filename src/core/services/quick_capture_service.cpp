/*
 * Routes the global shortcuts and the tray to the callbacks held in m_actions. initialize() hands
 * the hotkey and tray services lambdas that call methods of this object, and those look up
 * m_actions when they run, so setActions() can swap callbacks without a new registration. The
 * lambdas hold a bare this, so the object must outlive them. The first initialize() clears
 * m_actions, hence setActions() has to come after it.
 */
#include "core/services/quick_capture_service.h"

#include "core/log/log.h"

namespace korvella {

QuickCaptureService::QuickCaptureService(std::shared_ptr<HotkeyService> hotkeys, std::shared_ptr<TrayService> tray)
    : m_hotkeys(std::move(hotkeys))
    , m_tray(std::move(tray)) {}

QuickCaptureService::~QuickCaptureService() = default;

QCoro::Task<> QuickCaptureService::initialize(const HotkeyPreset& createTask, bool trayEnabled,
                                              const HotkeyPreset& scratchPad) {
    // A repeated call ignores its presets; new keys go through the rebind methods.
    if (m_initialized)
        co_return;
    m_actions = {};
    try {
        if (m_hotkeys) {
            m_hotkeys->initialize();
            m_hotkeys->registerScratchPad(scratchPad, [this] { openScratchPad(); });
            m_hotkeys->registerCreateTask(createTask, [this] { createTaskFromHotkey(); });
        }
        if (trayEnabled)
            startTray();
        // Set last: if a step above throws, the flag stays false, the rebind methods do nothing
        // and a later call goes through every step again.
        m_initialized = true;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[QuickCaptureService] initialize failed: ") + errorText(error) + QStringLiteral("\n"));
    }
}

void QuickCaptureService::startTray() {
    if (!m_tray)
        return;
    m_tray->initialize({
        .quickAdd = [this] { quickAddTask(); },
        .quit = [this] { quit(); },
        .scratchPad = [this] { openScratchPad(); },
        .showApp = [this] { showApp(); },
    });
}

void QuickCaptureService::showMainWindow() {
    // An exception ends here, so quickAddTask(), showApp() and createTaskFromHotkey() still run
    // their action when the window cannot be raised.
    try {
        if (m_window)
            m_window->bringToFront();
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[QuickCaptureService] showMainWindow failed: ") + errorText(error));
    }
}

namespace {
void runAction(const std::function<void()>& action) {
    if (action)
        action();
}
} // namespace

void QuickCaptureService::quickAddTask() {
    showMainWindow();
    runAction(m_actions.onQuickAdd);
}

// Unlike the other openers, this leaves the main window as it is.
void QuickCaptureService::openScratchPad() {
    runAction(m_actions.onScratchPad);
}

void QuickCaptureService::showApp() {
    showMainWindow();
    runAction(m_actions.onShowApp);
}

void QuickCaptureService::quit() {
    // A copy: the quit sequence disposes this service, which clears the stored actions.
    const auto action = m_actions.onQuit;
    runAction(action);
}

void QuickCaptureService::createTaskFromHotkey() {
    showMainWindow();
    runAction(m_actions.onCreateTaskHotkey);
}

void QuickCaptureService::rebindCreateTask(const HotkeyPreset& preset) {
    if (m_initialized && m_hotkeys)
        m_hotkeys->registerCreateTask(preset);
}

void QuickCaptureService::rebindScratchPad(const HotkeyPreset& preset) {
    if (m_initialized && m_hotkeys)
        m_hotkeys->registerScratchPad(preset);
}

QCoro::Task<> QuickCaptureService::dispose() {
    try {
        if (m_hotkeys)
            m_hotkeys->dispose();
        if (m_tray)
            m_tray->dispose();
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[QuickCaptureService] dispose failed: ") + errorText(error));
    }
    // Reached after a logged failure too, so rebinding stops and initialize() can run again.
    m_initialized = false;
    m_actions = {};
    co_return;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<QuickCaptureService>> quickCaptureServiceProvider =
    Provider<std::shared_ptr<QuickCaptureService>>([](Ref&) {
        return std::make_shared<QuickCaptureService>(std::make_shared<HotkeyService>(nullptr),
                                                     std::make_shared<TrayService>(nullptr));
    });

} // namespace korvella
