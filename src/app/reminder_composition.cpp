#include "app/reminder_composition.h"

#include "core/state/provider_container.h"
#include "data/sync/sync_providers.h"
#include "features/notifications/notification_preferences.h"
#include "features/notifications/notification_settings_section.h"
#include "shared/components/hooks/settings_screen_hooks.h"

namespace korvella {

namespace {

QCoro::Task<> runTaskReminderPass(ProviderContainer&) {
    if (ReminderRescheduler* reminders = sharedSyncService().reminderRescheduler()) {
        auto running = reminders->rescheduleTaskReminders();
        co_await running;
    }
}

QCoro::Task<> runForcedEventReminderPass(ProviderContainer&) {
    if (ReminderRescheduler* reminders = sharedSyncService().reminderRescheduler()) {
        auto running = reminders->rescheduleEventReminders(true);
        co_await running;
    }
}

} // namespace

void composeReminders(ProviderContainer& container) {
    registerNotificationPreferences(container);
    NotificationPreferenceEffects& effects = *container.read(notificationPreferenceEffectsProvider);
    effects.runTaskReminders = &runTaskReminderPass;
    effects.forceEventReminders = &runForcedEventReminderPass;
    container.read(settingsScreenHooksProvider)->notificationSettings =
        [](ProviderContainer& c, RouteNavigator*) -> QWidget* { return new NotificationSettingsSection(c); };
}

} // namespace korvella
