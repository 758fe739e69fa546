#pragma once

#include "core/json/json.h"
#include "core/platform/multi_window_host.h"
#include "core/state/provider.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

// The argument a secondary window is started with: a JSON object naming the window's kind.
struct SecondaryWindowArgs {
    static constexpr const char* scratchPadKind = "scratch_pad";

    QString kind;
    // True only when the member is exactly true.
    bool alwaysOnTop = false;
    // An object; any other value, or none, gives an empty one.
    Json payload = Json::object();

    // Nothing for an empty text, text that is not JSON, JSON that is not an object, or a kind other than the
    // scratch pad.
    static std::optional<SecondaryWindowArgs> parse(const QString& argument);
    QString toArgument() const;

    friend bool operator==(const SecondaryWindowArgs&, const SecondaryWindowArgs&) = default;
};

// The main window's side of the secondary windows.
class SecondaryWindows {
public:
    static constexpr const char* closeMessage = "korvella_close";
    static constexpr const char* focusMessage = "korvella_focus";

    // Sends "korvella_close" to every open secondary window whose arguments can be read, one after the other;
    // failures are logged, never passed on.
    static QCoro::Task<> closeAll(std::shared_ptr<MultiWindowHost> host);
    // Starts a secondary window; its id.
    static QCoro::Task<QString> open(std::shared_ptr<MultiWindowHost> host, SecondaryWindowArgs args);
    // The first open window whose arguments name the scratch pad; nothing when there is none or the host cannot
    // list its windows (logged). Never fails.
    static QCoro::Task<std::optional<WindowDefinition>> findExisting(std::shared_ptr<MultiWindowHost> host);
    // Starts a scratch-pad window (always on top, empty payload); its id, or nothing when the host refused
    // (logged). Never fails.
    static QCoro::Task<std::optional<QString>> create(std::shared_ptr<MultiWindowHost> host);
};

// The main window's way to the pop-out scratch pad: at most one window, brought to the front when it exists.
class ScratchPadWindow {
public:
    // Sends "korvella_focus" to the existing scratch-pad window (a failure is logged and the window still counts)
    // or starts one; the id of the window now in front, or nothing when none could be started. Never fails.
    static QCoro::Task<std::optional<QString>> focusOrCreate(std::shared_ptr<MultiWindowHost> host);
};

// A secondary window's side: the messages it answers.
class SecondaryWindow {
public:
    // Registers the handler of this window's messages: "korvella_close" runs `close`, "korvella_focus" runs `focus`,
    // any other name fails back with "Not implemented: <name>". The close runs after its answer is sent, so the
    // sender learns that it was done. A failure to register propagates.
    static QCoro::Task<> installHandler(MultiWindowHost& host, WindowDefinition definition, std::function<void()> close,
                                        std::function<void()> focus);
};

// The process's multi-window host; tests put a fake in.
extern const Provider<std::shared_ptr<MultiWindowHost>> multiWindowHostProvider;

} // namespace korvella
