#pragma once

#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/search/icon_button.h"

namespace korvella {

class ProviderContainer;

// The "Add item (Q)" button of list headers: opens quick add with the presets of its list.
class AddItemButton : public IconButton {
    Q_OBJECT
public:
    explicit AddItemButton(ProviderContainer& container, QuickAddPresets presets = {}, QWidget* parent = nullptr);
    const QuickAddPresets& presets() const { return m_presets; }

private:
    ProviderContainer& m_container;
    QuickAddPresets m_presets;
};

} // namespace korvella
