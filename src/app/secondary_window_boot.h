#pragma once

#include "core/platform/multi_window_host.h"
#include "core/services/secondary_windows.h"
#include "core/state/provider.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvella {

class ConnectivityService;
class EntityCache;
class MainWindow;
class PreferencesStore;
class ProviderContainer;
class SessionPrefetch;
class TimezoneService;

// What the multi-window host says of this process: a secondary window only when both are present.
struct SecondaryWindowProbe {
    std::optional<SecondaryWindowArgs> args;
    std::optional<WindowDefinition> definition;
    bool isSecondary() const { return args && definition; }
};

// Asks the host for this window's definition and parses its argument; never fails (a failure is logged and makes
// this process the main window).
SecondaryWindowProbe probeSecondaryWindow(MultiWindowHost& host);
// The same with the process's host.
SecondaryWindowProbe probeSecondaryWindow();

// The services a secondary window starts, each replaceable for tests; an absent one is skipped.
struct SecondaryBootEnvironment {
    // Opens the preferences store; the first opening is the API configuration's (its server_url).
    std::function<QCoro::Task<PreferencesStore*>()> openPreferences;
    EntityCache* entityCache = nullptr;
    std::function<QCoro::Task<>()> initializeEntityCache;
    TimezoneService* timezone = nullptr;
    std::function<QCoro::Task<>()> initializeTimezone;
    // Connectivity is watched here too, so this window's writes are sent while online rather than queued. It starts
    // once the page is on screen: nothing can be written before, and its platform backend is slow to load.
    std::function<QCoro::Task<>()> initializeConnectivity;
    std::shared_ptr<MultiWindowHost> host;
    // The stored session, its read begun by standard() before the fonts and the window, so the keyring's round trips
    // overlap them (as the main window's start does); none: the container reads the store itself.
    std::shared_ptr<SessionPrefetch> sessionPrefetch;
    // Given to the container after the window's own (tests bind fakes here).
    std::vector<ProviderOverride> overrides;

    // The real services of this process.
    static SecondaryBootEnvironment standard(std::shared_ptr<MultiWindowHost> host);
};

// What a secondary window's start-up leaves: its container, for the process to free after the window's content.
struct SecondaryInterface {
    std::unique_ptr<ProviderContainer> container;
};

// Starts a secondary window into `window`: services, the window and its options, the message handler, its own
// container with the session read from storage, and the root view. Each step logs its failure and start-up goes
// on, so the window shows whenever it can. `out` receives the container and must outlive `window`.
QCoro::Task<> bootSecondaryWindow(SecondaryWindowArgs args, WindowDefinition definition,
                                  SecondaryBootEnvironment environment, MainWindow* window, SecondaryInterface& out);

// Applies a secondary window's options: 560 x 720 centred on the primary screen, at least 360 x 400, transparent
// background, titled "Scratch Pad — Korvella", no system title bar.
void applySecondaryWindowOptions(MainWindow* window);

// The main window's quit: closes the secondary windows first (each message bounded), then quits.
void quitClosingSecondaryWindows();

// The secondary window's process after the probe: runs the start-up and the event loop.
int runSecondaryWindow(const SecondaryWindowArgs& args, const WindowDefinition& definition,
                       std::shared_ptr<MultiWindowHost> host);

} // namespace korvella
