#pragma once

#include "core/state/provider.h"
#include "core/state/subscription.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

namespace korvella {

class ProviderContainer;
class RouteNavigator;

// One row (or card) of the settings screen that another feature builds; nullptr builds nothing.
using SettingsRowFactory = std::function<QWidget*(ProviderContainer&, RouteNavigator*)>;
// Several consecutive rows of one card.
using SettingsRowsFactory = std::function<QList<QWidget*>(ProviderContainer&, RouteNavigator*)>;

// A switch whose state another feature owns: its value, its set operation and a way to follow it. Empty while
// that feature has not filled it; the switch is then left out.
struct SettingsToggleHook {
    std::function<bool(ProviderContainer&)> value;
    std::function<void(ProviderContainer&, bool)> set;
    // Calls `changed` after every change of the value until the subscription goes.
    std::function<Subscription(ProviderContainer&, std::function<void()> changed)> follow;

    explicit operator bool() const { return value && set && follow; }
};

// What other features put into the settings screen. Each container has one set: the composition function puts
// the owning features' rows in, tests put fakes in. An empty member takes no space; a card whose rows are all
// empty is left out, and so is a section without a card.
struct SettingsScreenHooks {
    // General: "Show daily note", and below it the daily note's "Save location" row while it is on.
    SettingsToggleHook dailyNote;
    SettingsRowFactory dailyNoteSaveLocation;
    // General, "Weather" card: the location, then the units.
    SettingsRowFactory weatherLocation;
    SettingsRowFactory weatherUnits;
    // General, "Quick capture" card: the tray, start-at-login and global-shortcut rows of the desktop.
    SettingsRowsFactory quickCaptureRows;
    // Notifications: the notification settings, in one untitled card.
    SettingsRowFactory notificationSettings;
    // Features: the "Looking Back" switch.
    SettingsRowFactory lookingBackRow;
    // AI privacy: the "People" switch with its "Sensitive" badge, and the provider notice closing the card.
    SettingsRowFactory aiPeopleAccessRow;
    SettingsRowFactory aiProviderNotice;
    // Connections, "Integrations" card: the calendar connection.
    SettingsRowFactory calendarIntegrations;
    // About: the update card with its own title and rows; empty (or nullptr) when the build has no update
    // mechanism.
    SettingsRowFactory updateCard;
    // Schedules or cancels the habit reminders to match the habit-tracking switch; awaited after its write.
    std::function<QCoro::Task<>(ProviderContainer&)> rerunHabitReminders;
};

extern const Provider<std::shared_ptr<SettingsScreenHooks>> settingsScreenHooksProvider;

} // namespace korvella
