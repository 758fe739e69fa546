#pragma once

#include <QList>
#include <QString>
#include <Qt>

namespace korvella {

// A global hotkey: modifiers, one physical key (USB HID page 0x07 in the upper bits, the usage in the low 16)
// and the label the settings show. The label takes no part in equality.
struct HotkeyPreset {
    QList<Qt::KeyboardModifier> modifiers;
    quint32 physicalKey = 0;
    QString label;
    friend bool operator==(const HotkeyPreset& a, const HotkeyPreset& b) {
        return a.physicalKey == b.physicalKey && a.modifiers == b.modifiers;
    }
};

} // namespace korvella
