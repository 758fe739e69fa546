#pragma once

#include "core/state/provider.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// A global hotkey: modifiers, one physical key (USB HID page 0x07 in the upper bits, the usage in the low 16)
// and the label the settings show.
struct HotkeyPreset {
    QList<Qt::KeyboardModifier> modifiers;
    quint32 physicalKey = 0;
    QString label;
    friend bool operator==(const HotkeyPreset&, const HotkeyPreset&) = default;
};

const QList<HotkeyPreset>& scratchPadHotkeyPresets();
const QList<HotkeyPreset>& createTaskHotkeyPresets();

// The entry at the stored index, or the first one when the index is absent, negative or past the end.
const HotkeyPreset& hotkeyPresetAt(std::optional<qint64> index, const QList<HotkeyPreset>& table);

// The scratch pad's global hotkey binding; the first preset until the desktop integration lets the user choose.
extern const StateProvider<HotkeyPreset> scratchPadBindingProvider;

} // namespace korvella
