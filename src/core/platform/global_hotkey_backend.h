#pragma once

#include <QList>
#include <QString>
#include <Qt>

#include <functional>
#include <stdexcept>

namespace korvella {

// A system-wide shortcut by physical key: `physicalKey` is the USB HID usage (page 0x07 in the upper bits).
struct GlobalHotkey {
    QString id;
    quint32 physicalKey = 0;
    QList<Qt::KeyboardModifier> modifiers;
};

// The platform refused a shortcut, typically because another application holds it.
class HotkeyRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform cannot grab keys at all (no X11 display, a Wayland session).
class HotkeysUnsupported : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's global shortcuts; every call may throw.
class GlobalHotkeyBackend {
public:
    virtual ~GlobalHotkeyBackend() = default;
    // Releases every shortcut this process holds; throws HotkeysUnsupported where there is no way to grab keys.
    virtual void unregisterAll() = 0;
    // Grabs the shortcut; `onKeyDown` runs at each press. Throws HotkeyRefused when it is held elsewhere.
    virtual void registerHotkey(const GlobalHotkey& hotkey, std::function<void()> onKeyDown) = 0;
    virtual void unregisterHotkey(const QString& id) = 0;
};

} // namespace korvella
