#pragma once

#include "core/json/json.h"
#include "core/json/json_reader.h"
#include "core/json/value_hash.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace korvella {

// Copies a parsed value into a held Json, keeping member order and integer/real distinction.
Json toJson(JsonValue value);

// Appends the compact text the held copy of `value` prints (toJson(value).dump()), without building it: a long list's
// elements become their texts one by one with no tree between. False, with `out` as it was, for an object that
// repeats a key, whose place and value only the held copy settles.
bool appendCompactText(std::string& out, JsonValue value);

// Deep value equality of held JSON: objects regardless of member order, arrays in order,
// numbers by numeric value (3 equals 3.0), a real always equal to itself (NaN included).
bool jsonDeepEquals(const Json& a, const Json& b);

// A hash that agrees with jsonDeepEquals: object members hash regardless of order and numbers
// hash by numeric value.
std::size_t jsonDeepHash(const Json& value);

// The string member `key` of a held object; nothing when the value is not an object or the
// member is missing or not a string.
std::optional<QString> textMember(const Json& object, const char* key);

// The text form of a held value: strings bare, maps as {key: value, ...}, lists as [a, b].
void appendJsonText(std::string& out, const Json& value);

} // namespace korvella
