#pragma once
// Include guard: #pragma once above. The one JSON value type for holding and writing.

#include <nlohmann/json.hpp>

namespace korvella {
using Json = nlohmann::ordered_json;
} // namespace korvella
