#pragma once

#include "core/json/json.h"
#include "data/models/user.h"

#include <QString>

#include <vector>

namespace korvella::bench {

// True when a Secret Service answers on the session bus.
bool secretServiceAnswers();

// A session as the keyring keeps it.
struct SeededSession {
    QString accessToken;
    QString refreshToken;
    User user;
};

// A session no server issued: an access token the client reads as valid for a day, so start-up signs in without
// asking a server.
SeededSession offlineSession();

// `count` open tasks due today ("t0", "t1" …), as the server answers them and the entity cache keeps them.
std::vector<Json> tasksDueToday(int count);

// Writes what a signed-in client leaves behind into `dataHome` (the XDG data folder korvella will use) and the
// keyring: `session`, the finished-onboarding flag of its user and tasksDueToday(taskCount) in that user's cache.
// Returns an empty text on success, else what failed.
QString seedSignedInClient(const QString& dataHome, int taskCount, const SeededSession& session);

// Removes the session from the keyring, so korvella starts signed out. Returns what failed, if anything.
QString clearSignedInSession();

// Runs this benchmark again inside a private D-Bus session with a throw-away keyring; returns only when that cannot
// be done.
void rerunInsidePrivateKeyring(int argc, char** argv);
// Inside that private session, waits (at most 5 s) until its keyring daemon answers.
void awaitPrivateKeyring();

// A launch benchmark's main: the registered cases, inside a private keyring when no Secret Service answers (on
// success this process is replaced; otherwise the signed-in cases report why they are skipped).
int runSignedInBenchmarks(int argc, char** argv);

} // namespace korvella::bench
