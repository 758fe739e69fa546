#pragma once

namespace korvella {

class ProviderContainer;

// The reminders and their preferences: the reminder passes the sync service runs, what a change of a notification
// preference sets off, the notification settings card, and what sign-out takes away.
void composeReminders(ProviderContainer& container);

} // namespace korvella
