#pragma once

#include <QString>

namespace korvella {

class PreferencesStore;

// The local copies of one user's own choices, and which user they belong to: the sidebar's items and sections, the
// bottom bar, the list choices ("list_pref_…": sorts, filters, view modes, the weather place and unit, the
// knowledge category) and the events dismissed for a day. Everything else in the store belongs to the machine and is
// shared by whoever signs in on it (window bounds and layout widths, the server URL, the theme, tray, hotkey and
// start-at-login settings, the offline queue, which keeps its owners itself). The copies stay through a sign-out, so
// the same user comes back to them; another user signing in starts without them.
namespace userLocalPreferences {

// The id of the user the copies belong to.
inline constexpr const char* ownerKey = "user_preferences_owner";

bool isUserKey(const QString& key);

// Makes `userId` the owner when a session starts. Another user's copies are removed first. Copies without a recorded
// owner were written before owners were kept: a session restored at start-up is taken as theirs (it was the last one
// signed in), a new sign-in is not. False when the store could not be written.
bool claim(PreferencesStore& store, const QString& userId, bool restoredSession);

// Removes the copies when they are `userId`'s (the account is gone). False when the store could not be written.
bool release(PreferencesStore& store, const QString& userId);

} // namespace userLocalPreferences

} // namespace korvella
