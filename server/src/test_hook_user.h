#pragma once

#include "http_util.h"

#include <string>

namespace korvella::server {

struct ServerContext;

// The user a test hook's body names, by "user_id" or else "email": 400 when it names none, 404 for an unknown
// email.
std::string testHookUser(ServerContext& ctx, const Json& body);

} // namespace korvella::server
