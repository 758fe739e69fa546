/*
 * Holds the fixed preset lists of two shortcuts and picks an entry by its stored index. Because a
 * choice is kept as a position, moving or inserting entries changes what an already stored index
 * selects.
 */
#include "app/hotkey_presets.h"

namespace korvella {

namespace {
// Puts 0x07 in the upper 16 bits: usage(0x2C) gives 0x0007002C.
constexpr quint32 usage(quint32 id) {
    return (0x07u << 16) | id;
}
} // namespace

const QList<HotkeyPreset>& scratchPadHotkeyPresets() {
    static const QList<HotkeyPreset> table{
        {{Qt::ControlModifier, Qt::ShiftModifier}, usage(0x2C), QStringLiteral("Ctrl+Shift+Space")},
        {{Qt::ControlModifier, Qt::AltModifier}, usage(0x2C), QStringLiteral("Ctrl+Alt+Space")},
        {{Qt::ControlModifier, Qt::ShiftModifier}, usage(0x37), QStringLiteral("Ctrl+Shift+.")},
    };
    return table;
}

const QList<HotkeyPreset>& createTaskHotkeyPresets() {
    static const QList<HotkeyPreset> table{
        {{Qt::ControlModifier, Qt::ShiftModifier}, usage(0x04), QStringLiteral("Ctrl+Shift+A")},
        {{Qt::ControlModifier, Qt::AltModifier}, usage(0x04), QStringLiteral("Ctrl+Alt+A")},
        {{Qt::ControlModifier, Qt::ShiftModifier}, usage(0x17), QStringLiteral("Ctrl+Shift+T")},
    };
    return table;
}

const HotkeyPreset& hotkeyPresetAt(std::optional<qint64> index, const QList<HotkeyPreset>& table) {
    // Checked at 64 bits, before the cast to int. With three entries, 2 gives the last, while 3
    // and -1 give the first. The table must not be empty.
    if (!index || *index < 0 || *index >= table.size())
        return table.front();
    return table[static_cast<int>(*index)];
}

} // namespace korvella
