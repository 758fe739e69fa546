#pragma once

#include <QString>

namespace korvella::bench {

// True when a Secret Service answers on the session bus.
bool secretServiceAnswers();

// Writes what a signed-in client leaves behind into `dataHome` (the XDG data folder korvella will use) and the
// keyring: a session with an access token valid for a day, the finished-onboarding flag and `taskCount` cached
// tasks due today. Returns an empty text on success, else what failed.
QString seedSignedInClient(const QString& dataHome, int taskCount);

} // namespace korvella::bench
