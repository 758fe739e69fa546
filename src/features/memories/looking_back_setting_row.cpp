/*
 * Ties a settings switch to memoryEnabledProvider in both directions: a press goes to the
 * notifier, and the provider's value sets the switch.
 */
#include "features/memories/looking_back_setting_row.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/memories/memory_providers.h"
#include "features/scheduling/schedule_controls.h"
#include "shared/utils/motion_settings.h"

namespace korvella {

LookingBackSettingRow::LookingBackSettingRow(ProviderContainer& container, QWidget* parent)
    : SettingsSwitchRow(
          QStringLiteral("Looking Back"), QStringLiteral("Surface a past note, task, or goal when you open Today."),
          container.read(memoryEnabledProvider),
          [&container](bool on) {
              selectionFeedback();
              // The container is captured by reference, so it must outlive the row.
              detach(container.read(memoryEnabledProvider.notifier()).set(on), QStringLiteral("[LookingBack]"));
          },
          parent) {
    setObjectName(QStringLiteral("lookingBack"));
    ScheduleSwitch* toggle = this->toggle();
    toggle->setObjectName(QStringLiteral("lookingBackSwitch"));
    // Writes the provider's value back, so a change made elsewhere or undone by the notifier shows
    // here too.
    m_value = watch(container, memoryEnabledProvider, toggle, [toggle](bool on) { toggle->setOn(on); });
}

} // namespace korvella
