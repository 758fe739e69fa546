#pragma once

#include "http_util.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korvella::server {

// The wire shape of a task and the checks on what clients send for one. Stored bodies may lack members
// (older rows, generic writes); the wire record always carries every member, in one order.
namespace task_record {

// Every member of the wire record with its value when a stored task lacks it, in wire order; the store's own
// members (id, version, created_at, updated_at) sit at their places with null.
const Json& defaults();

// The wire record of a stored record (as the entity store returns it) and the task's tag ids. Members
// whose names start with "_" are the server's bookkeeping and stay inside.
Json toWire(const Json& stored, const Json& tagIds);

// A create body with every member checked and normalised: 400 naming the first bad member. `title` is
// required; `recurrence` is left in place for the caller.
Json checkCreate(Json body);
// An update body likewise; members the server owns (completion, recurrence, counters) are dropped, as are
// the store's own members.
Json checkPatch(Json body);

// All-day dates and deadlines are the UTC midnight of their UTC calendar date.
std::int64_t utcMidnight(std::int64_t unixMillis);
std::optional<std::int64_t> instantOf(const Json& value);

} // namespace task_record
} // namespace korvella::server
