#pragma once

#include "app/boot_sequence.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>

namespace korvella {

class MainWindow;
class MainWindowListener;
class ProviderContainer;

// What runs the main window once start-up has finished: the container and the window's listener.
struct MainInterface {
    std::unique_ptr<ProviderContainer> container;
    MainWindowListener* listener = nullptr;
    bool fatal = false;
};

// Readies the main window: the listener, the hotkeys and tray, then (not awaited) bounds, show or hide.
// A start hidden at login stays visible when no tray icon exists, or the window could never come back.
QCoro::Task<> initDesktopWindow(MainWindow* window, MainWindowListener* listener, DesktopServices services,
                                DesktopWindowOptions options);

// Runs the main-window start-up into `window`: the root view under a container bound to the offline queue,
// or, when a step fails, "[BOOT] FATAL: …" in the log and the fatal start screen.
QCoro::Task<> bootInto(MainWindow* window, QStringList arguments, BootEnvironment environment, MainInterface* out);

// The process's start-up after the crash-report client: chooses the road and runs the event loop.
int runBoot(const QStringList& arguments);

} // namespace korvella
