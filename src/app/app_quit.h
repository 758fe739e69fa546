#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace korvella {

// The steps of quitting, in the order they run; an empty one is skipped.
struct AppQuitSteps {
    // Closes the scratch pad docked in the main window.
    std::function<void()> hideScratchPad;
    // The saves that must not be lost (open editors, deletes still waiting out their Undo), bounded: a quit from
    // the tray passes no close of the window, which would have run them.
    std::function<QCoro::Task<>()> saveBeforeQuitting;
    std::function<QCoro::Task<>()> closeSecondaryWindows;
    std::function<QCoro::Task<>()> disposeAudio;
    std::function<QCoro::Task<>()> disposeQuickCapture;
    // Closes the main window for good (no hiding to the tray), which ends the application.
    std::function<void()> closeMainWindow;
};

// The one way the application ends on purpose (the tray's Quit, a close without a tray, an update's
// installer): runs once, each step after the one before, a failing step logged and the next one run.
class AppQuit {
public:
    explicit AppQuit(AppQuitSteps steps)
        : m_steps(std::move(steps)) {}

    // Only the first call does anything; the quitting flag is set before its first wait.
    QCoro::Task<> run();
    bool quitting() const { return m_quitting; }

    // Runs `action`, logging "[Quit] <name> failed (continuing): <error>" when it fails; never fails.
    static QCoro::Task<> step(QString name, std::function<QCoro::Task<>()> action);

private:
    AppQuitSteps m_steps;
    bool m_quitting = false;
};

} // namespace korvella
