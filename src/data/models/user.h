/*
 * Describes the account, the sign-in answer and a session as field lists, each of which
 * KORVELLA_RECORD turns into a type. A row gives the C++ type, the member, its JSON key, the read
 * and write flags, and an initialiser that may be empty. The source file expands the same lists
 * again for the definitions, so a field is added or changed in one row. AuthResponse holds a User
 * by value, so the User record has to be declared before it.
 */
#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QString>

#include <optional>

namespace korvella {

// The ai_include flags do not share one default: people starts as false, while tasks, notes,
// knowledge and calendar start as true. A new flag of this kind needs its initialiser chosen on
// purpose, since it decides what an account without the member allows.
#define KORVELLA_USER_FIELDS(F)                                                                                        \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, email, "email", Required, )                                                                             \
    F(QString, displayName, "display_name", Required, )                                                                \
    F(std::optional<QString>, avatarUrl, "avatar_url", Nullable, )                                                     \
    F(QString, timezone, "timezone", Required, )                                                                       \
    F(bool, emailVerified, "email_verified", Defaulted, = false)                                                       \
    F(bool, aiIncludeTasks, "ai_include_tasks", Defaulted, = true)                                                     \
    F(bool, aiIncludeNotes, "ai_include_notes", Defaulted, = true)                                                     \
    F(bool, aiIncludeKnowledge, "ai_include_knowledge", Defaulted, = true)                                             \
    F(bool, aiIncludePeople, "ai_include_people", Defaulted, = false)                                                  \
    F(bool, aiIncludeCalendar, "ai_include_calendar", Defaulted, = true)                                               \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )                                                                   \
    F(std::optional<DateTime>, lastLoginAt, "last_login_at", Nullable, )

// The signed-in account: profile, time zone, verification and what the assistant may read.
KORVELLA_RECORD(User, KORVELLA_USER_FIELDS);

// HiddenInText is what keeps a token out of the text form, and it is set per row: a further secret
// member needs the flag too. It is combined with Required, so hiding a token does not make it
// optional.
#define KORVELLA_AUTH_RESPONSE_FIELDS(F)                                                                               \
    F(User, user, "user", Required, )                                                                                  \
    F(QString, accessToken, "access_token", Required | HiddenInText, )                                                 \
    F(QString, refreshToken, "refresh_token", Required | HiddenInText, )

// The server's answer to a sign-in; its text form never shows the tokens.
KORVELLA_RECORD(AuthResponse, KORVELLA_AUTH_RESPONSE_FIELDS);

// The expiry is required, but the last use may be none, so code that sorts or shows sessions by
// last use has to handle a session without one.
#define KORVELLA_SESSION_SUMMARY_FIELDS(F)                                                                             \
    F(QString, id, "id", Required, )                                                                                   \
    F(std::optional<QString>, userAgent, "user_agent", Nullable, )                                                     \
    F(std::optional<QString>, ipAddress, "ip_address", Nullable, )                                                     \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(std::optional<DateTime>, lastUsedAt, "last_used_at", Nullable, )                                                 \
    F(DateTime, expiresAt, "expires_at", Required, )                                                                   \
    F(bool, isCurrent, "is_current", Defaulted, = false)

// One signed-in session of the account, as the account settings list it.
KORVELLA_RECORD(SessionSummary, KORVELLA_SESSION_SUMMARY_FIELDS);

} // namespace korvella
