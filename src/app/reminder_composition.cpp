/*
 * Wires up reminders by filling callback slots: the effects of notification preferences, the sync
 * hooks and the settings screen. Little runs here; the callbacks do their work when their holders
 * call them. Reminder passes go through the shared sync service, while cancelling and sounds go
 * straight to their own services.
 */
#include "app/reminder_composition.h"

#include "core/async/detached.h"
#include "core/services/notification_service.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "data/sync/sync_providers.h"
#include "features/notifications/notification_preferences.h"
#include "features/notifications/notification_settings_section.h"
#include "features/notifications/reminder_passes.h"
#include "shared/components/hooks/settings_screen_hooks.h"

namespace korvella {

namespace {

// The container is unused, since the rescheduler comes from the shared sync service. Without one
// the task completes having done nothing.
QCoro::Task<> runTaskReminderPass(ProviderContainer&) {
    if (ReminderRescheduler* reminders = sharedSyncService().reminderRescheduler()) {
        auto running = reminders->rescheduleTaskReminders();
        co_await running;
    }
}

// Takes the same route as the task pass, but with the argument set to true.
QCoro::Task<> runForcedEventReminderPass(ProviderContainer&) {
    if (ReminderRescheduler* reminders = sharedSyncService().reminderRescheduler()) {
        auto running = reminders->rescheduleEventReminders(true);
        co_await running;
    }
}

QCoro::Task<> cancelAllTaskReminders(ProviderContainer& container) {
    auto cancelling = container.read(notificationServiceProvider)->cancelTaskReminders();
    co_await cancelling;
}

// Reminders planned while no server answered were dropped: a server that comes up later gets them all again.
QCoro::Task<> replanRemindersForNewServer() {
    // Each pass is awaited before the next begins: tasks, habits, then events. An exception from
    // one ends the run, and the later passes do not start.
    SyncService& sync = sharedSyncService();
    auto tasks = sync.rescheduleTaskReminders();
    co_await tasks;
    auto habits = sync.rescheduleHabitReminders();
    co_await habits;
    auto events = sync.rescheduleEventReminders();
    co_await events;
}

void setCompletionSoundsOn(ProviderContainer& container, bool on) {
    container.read(audioServiceProvider)->setEnabled(on);
}

} // namespace

void composeReminders(ProviderContainer& container) {
    registerNotificationPreferences(container);
    NotificationPreferenceEffects& effects = *container.read(notificationPreferenceEffectsProvider);
    // These are plain functions without captures; they get the container as an argument at each
    // call.
    effects.runTaskReminders = &runTaskReminderPass;
    effects.cancelTaskReminders = &cancelAllTaskReminders;
    effects.forceEventReminders = &runForcedEventReminderPass;
    effects.setSoundsEnabled = &setCompletionSoundsOn;
    // The caller owns the rescheduler, which is given a function for reaching the container rather
    // than the container itself.
    container.read(syncHooksProvider)->createReminderRescheduler =
        [](std::function<ProviderContainer*()> reach) -> std::unique_ptr<ReminderRescheduler> {
        return std::make_unique<LocalReminderRescheduler>(std::move(reach));
    };
    // The listener is an ordinary callback that cannot await, so the replanning runs detached
    // under the given label.
    container.read(notificationServiceProvider)->addAvailabilityListener([] {
        detach(replanRemindersForNewServer(), QStringLiteral("[NotificationService]"));
    });
    // The section is created without a parent, so whoever calls the hook must take ownership. The
    // navigator is not used.
    container.read(settingsScreenHooksProvider)->notificationSettings =
        [](ProviderContainer& c, RouteNavigator*) -> QWidget* { return new NotificationSettingsSection(c); };
}

} // namespace korvella
