/*
 * Supports the response reader templates: words the JSON type that arrived for their messages, and
 * sorts exceptions into unreadable data and everything else.
 */
#include "core/network/response_readers.h"

#include "core/json/read_error.h"

namespace korvella::detail {

QString jsonTypeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::object:
        return QStringLiteral("an object");
    case Json::value_t::array:
        return QStringLiteral("a list");
    case Json::value_t::string:
        return QStringLiteral("text");
    case Json::value_t::boolean:
        return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return QStringLiteral("a number");
    default:
        return QStringLiteral("an unknown value");
    }
}

// The readers turn an exception into ApiError::unreadableResponse only when this returns true, and
// rethrow the rest: a std::bad_alloc keeps its type. A new exception type for malformed data must
// be added here.
bool isReadFailure(const std::exception& error) {
    return dynamic_cast<const ReadError*>(&error) != nullptr ||
           dynamic_cast<const nlohmann::json::type_error*>(&error) != nullptr ||
           dynamic_cast<const nlohmann::json::out_of_range*>(&error) != nullptr ||
           dynamic_cast<const nlohmann::json::parse_error*>(&error) != nullptr;
}

} // namespace korvella::detail
