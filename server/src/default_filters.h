#pragma once

#include "http_util.h"

#include <set>
#include <string>
#include <vector>

namespace korvella::server {

struct ServerContext;

// The saved filters an account starts with: made once per account, marked `is_default`.
std::vector<Json> defaultFilterBodies();
// Whether the account ever had its defaults, deleted ones and imported ones included.
bool defaultFiltersMade(ServerContext& ctx, const std::string& userId);
bool isDefaultFilter(const Json& body);
// The names of the account's live default filters: an import does not add a second one of a name.
std::set<std::string> heldDefaultFilterNames(ServerContext& ctx, const std::string& userId);

} // namespace korvella::server
