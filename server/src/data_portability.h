#pragma once

#include "http_util.h"

#include <string>

namespace korvella::server {

struct ServerContext;

// The whole of one user's data as one document, and the merge of such a document into an account.
namespace data_portability {

inline constexpr const char* kFormat = "korvella-export";
inline constexpr int kVersion = 1;

// Profile (no secrets), preferences, every live record of every kind, task and note versions, task tags, goal
// progress entries.
Json exportUser(ServerContext& ctx, const std::string& userId);

// Adds the file's records to the user's, never replacing one: the whole file is checked first (400 naming
// the problem, nothing written), then written in one transaction. Answers imported_counts, skipped and
// warnings.
Json importUser(ServerContext& ctx, const std::string& userId, Json file);

} // namespace data_portability
} // namespace korvella::server
