#pragma once

#include "http_util.h"
#include "link_engine.h"

#include <cstddef>
#include <optional>
#include <string>

namespace korvella::server {

struct ServerContext;

// The connections graph's answers over the link engine's relationships (never a rejected one).
namespace graph_edges {

// The most edges a workspace answer holds, and the most nodes of a neighbourhood.
inline constexpr std::size_t kWorkspaceEdgeLimit = 50'000;
inline constexpr std::size_t kContextNodeLimit = 300;

// A relationship's weight as a relevance from 0 to 1; a confirmed one counts as primary at least.
double relevanceOf(const Relationship& rel);
// "primary" from 0.7, "secondary" from 0.4, else "weak".
const char* tierOf(double relevance);

// Every established and inferred relationship between graph items, the most relevant first (at most
// `limit`), with `total` and `truncated`; `nodes` empty.
Json workspaceAnswer(ServerContext& ctx, const std::string& userId, std::size_t limit = kWorkspaceEdgeLimit);

// The item and its established neighbours; `nearby` adds the inferred ones and the established neighbours of the
// established neighbours. Tasks of one recurring series share a node. At most `nodeLimit` nodes, the most relevant
// kept, with `scope_limited`. 404 when the item is not the user's.
Json contextAnswer(ServerContext& ctx, const std::string& userId, const ItemKey& item, bool nearby,
                   std::size_t nodeLimit = kContextNodeLimit);

// Test hook: `count` items of several kinds and 3 × `count` manual links among them, the same for the same count.
Json seedGraph(ServerContext& ctx, const std::string& userId, std::size_t count);

} // namespace graph_edges
} // namespace korvella::server
