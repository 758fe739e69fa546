/*
 * Turns a physical key and Qt modifiers into the keycode and mask X11 uses for a shortcut. The
 * mask from x11ModifierMask is widened by x11GrabMasks for grabbing, while x11PressedMask reduces
 * an incoming state to a value comparable with it.
 */
#include "core/platform/x11_key_codes.h"

#include <array>
#include <utility>

namespace korvella {

namespace {
// HID usage → evdev code, for the keys a shortcut may name.
constexpr std::array<std::pair<quint8, quint8>, 53> hidToEvdev{{
    {0x04, 30}, {0x05, 48}, {0x06, 46}, {0x07, 32}, {0x08, 18}, {0x09, 33}, {0x0A, 34}, {0x0B, 35}, {0x0C, 23},
    {0x0D, 36}, {0x0E, 37}, {0x0F, 38}, {0x10, 50}, {0x11, 49}, {0x12, 24}, {0x13, 25}, {0x14, 16}, {0x15, 19},
    {0x16, 31}, {0x17, 20}, {0x18, 22}, {0x19, 47}, {0x1A, 17}, {0x1B, 45}, {0x1C, 21}, {0x1D, 44}, {0x1E, 2},
    {0x1F, 3},  {0x20, 4},  {0x21, 5},  {0x22, 6},  {0x23, 7},  {0x24, 8},  {0x25, 9},  {0x26, 10}, {0x27, 11},
    {0x28, 28}, {0x29, 1},  {0x2A, 14}, {0x2B, 15}, {0x2C, 57}, {0x2D, 12}, {0x2E, 13}, {0x2F, 26}, {0x30, 27},
    {0x31, 43}, {0x33, 39}, {0x34, 40}, {0x35, 41}, {0x36, 51}, {0x37, 52}, {0x38, 53}, {0x39, 58},
}};
constexpr int evdevToX11 = 8;
} // namespace

std::optional<quint8> x11KeycodeForHidUsage(quint32 usage) {
    // The upper 16 bits are the usage page, the lower 16 the key: 0x00070004 has id 0x04, evdev
    // code 30, so keycode 38.
    if ((usage >> 16) != 0x07)
        return std::nullopt;
    const quint32 id = usage & 0xffff;
    // An id missing from the table, such as 0x32, falls through to nothing.
    for (const auto& [hid, evdev] : hidToEvdev) {
        if (hid == id)
            return static_cast<quint8>(evdev + evdevToX11);
    }
    return std::nullopt;
}

quint16 x11ModifierMask(const QList<Qt::KeyboardModifier>& modifiers) {
    quint16 mask = 0;
    for (const Qt::KeyboardModifier modifier : modifiers) {
        if (modifier == Qt::ShiftModifier)
            mask |= x11mask::shift;
        else if (modifier == Qt::ControlModifier)
            mask |= x11mask::control;
        else if (modifier == Qt::AltModifier)
            mask |= x11mask::mod1;
    }
    return mask;
}

QList<quint16> x11GrabMasks(quint16 mask) {
    // X matches a grab's modifiers exactly, so each lock combination needs its own mask: 0x04
    // gives 0x04, 0x06, 0x14 and 0x16.
    return {mask, quint16(mask | x11mask::lock), quint16(mask | x11mask::mod2),
            quint16(mask | x11mask::lock | x11mask::mod2)};
}

quint16 x11PressedMask(quint16 state) {
    // Mod4 is kept though x11ModifierMask never sets it, so a press with it held matches none of
    // those masks.
    return state & (x11mask::shift | x11mask::control | x11mask::mod1 | (1 << 6) /* Mod4 */);
}

} // namespace korvella
