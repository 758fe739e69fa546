#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvella::server {

class Database;

// Throws HttpError 400 with the message the sign-up form would show.
void checkNewPassword(const std::string& password);
// Throws HttpError 400 unless the (normalised) text looks like an e-mail address.
void checkEmail(const std::string& email);
// An absolute https address with a host, printable ASCII, at most 2048 bytes.
bool isHttpsUrl(const std::string& url);
// A name of the system's zone list; files of the zone folder that are no zone are refused.
bool isKnownTimezone(const std::string& name);

// One-time links for e-mail verification and password reset, stored hashed.
std::string createEmailToken(Database& db, const std::string& userId, const std::string& purpose,
                             std::int64_t expiresAtSeconds);
// The user id when the token is known, unused, unexpired and for this purpose; marks it used.
std::optional<std::string> consumeEmailToken(Database& db, const std::string& token, const std::string& purpose,
                                             std::int64_t nowSeconds);

} // namespace korvella::server
