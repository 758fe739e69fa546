#pragma once

#include "core/services/hotkey_preset.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

const QList<HotkeyPreset>& scratchPadHotkeyPresets();
const QList<HotkeyPreset>& createTaskHotkeyPresets();

// The entry at the stored index, or the first one when the index is absent, negative or past the end.
const HotkeyPreset& hotkeyPresetAt(std::optional<qint64> index, const QList<HotkeyPreset>& table);

} // namespace korvella
