#pragma once

#include <QList>
#include <Qt>

#include <optional>

namespace korvella {

// X11's modifier bits (the core protocol's masks).
namespace x11mask {
inline constexpr quint16 shift = 1 << 0;
inline constexpr quint16 lock = 1 << 1;
inline constexpr quint16 control = 1 << 2;
inline constexpr quint16 mod1 = 1 << 3; // Alt
inline constexpr quint16 mod2 = 1 << 4; // NumLock
} // namespace x11mask

// The X11 keycode of a physical key given as a USB HID keyboard usage (page 0x07): the Linux evdev code of that
// position + 8. Nothing for a usage of another page or one without a code here.
std::optional<quint8> x11KeycodeForHidUsage(quint32 usage);

// The X11 modifier mask of the modifiers (Alt is Mod1); modifiers X11 has no bit for here are left out.
quint16 x11ModifierMask(const QList<Qt::KeyboardModifier>& modifiers);

// The masks one shortcut is grabbed with, so it fires whatever the Caps Lock and Num Lock states are.
QList<quint16> x11GrabMasks(quint16 mask);

// The modifiers of a key press with the lock states taken away, to compare with a grabbed shortcut's mask.
quint16 x11PressedMask(quint16 state);

} // namespace korvella
