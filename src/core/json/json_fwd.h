#pragma once
// Names the JSON types without their definitions, for headers that only pass them along.

#include <nlohmann/json_fwd.hpp>

namespace korvella {
using Json = nlohmann::ordered_json;
class JsonValue;
class JsonWriter;
} // namespace korvella
