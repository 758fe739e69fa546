#pragma once

#include "core/state/subscription.h"
#include "features/settings/settings_blocks.h"

namespace korvella {

class ProviderContainer;

// The settings switch "Looking Back": it shows `memoryEnabledProvider` and a change goes to its notifier's `set`,
// which shows it at once and flips it back (with "Retry") when the server refuses.
class LookingBackSettingRow final : public SettingsSwitchRow {
    Q_OBJECT
public:
    explicit LookingBackSettingRow(ProviderContainer& container, QWidget* parent = nullptr);

private:
    Subscription m_value; // last: ends before the children go
};

} // namespace korvella
