/*
 * Runs the shutdown steps strictly one after another; a std::exception from one is logged and does
 * not hold up those behind it. AppQuit::run guards the entry with a flag and hands the steps to a
 * coroutine, which sends the awaited ones through AppQuit::step and calls the two plain ones
 * itself.
 */
#include "app/app_quit.h"

#include "core/log/log.h"

namespace korvella {

namespace {

QCoro::Task<> runQuitSteps(AppQuitSteps steps) {
    try {
        if (steps.hideScratchPad)
            steps.hideScratchPad();
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[Quit] hide scratch pad failed (continuing): ") + errorText(error));
    }
    co_await AppQuit::step(QStringLiteral("save before quitting"), steps.saveBeforeQuitting);
    co_await AppQuit::step(QStringLiteral("close secondary windows"), steps.closeSecondaryWindows);
    co_await AppQuit::step(QStringLiteral("dispose audio"), steps.disposeAudio);
    co_await AppQuit::step(QStringLiteral("dispose quick capture"), steps.disposeQuickCapture);
    try {
        if (steps.closeMainWindow)
            steps.closeMainWindow();
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[Quit] close main window failed: ") + errorText(error));
    }
}

} // namespace

QCoro::Task<> AppQuit::run() {
    // A later call gets a task that is already finished; it does not wait for a sequence still
    // running.
    if (m_quitting)
        return []() -> QCoro::Task<> { co_return; }();
    m_quitting = true;
    // The steps are copied into the sequence, which so outlives whatever held this object.
    return runQuitSteps(m_steps);
}

// Both parameters are taken by value so the coroutine frame keeps them, and whatever a lambda in
// `action` captured, alive across the wait.
QCoro::Task<> AppQuit::step(QString name, std::function<QCoro::Task<>()> action) {
    if (!action)
        co_return;
    try {
        co_await action();
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[Quit] ") + name + QStringLiteral(" failed (continuing): ") + errorText(error) +
                QStringLiteral("\n"));
    } catch (...) {
        logLine(QStringLiteral("[Quit] ") + name + QStringLiteral(" failed (continuing): unknown error\n"));
    }
}

} // namespace korvella
