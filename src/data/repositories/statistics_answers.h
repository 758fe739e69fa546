#pragma once
// Reading the statistics answers: the body must be an object, read strictly by the record.

#include "core/json/json.h"
#include "core/json/read_error.h"

#include <string>

namespace korvella::statistics_detail {

inline const char* jsonKindName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::array:
        return "array";
    case Json::value_t::string:
        return "string";
    case Json::value_t::boolean:
        return "boolean";
    case Json::value_t::object:
        return "object";
    default:
        return "number";
    }
}

template <class R> R readAnswerObject(const Json& body) {
    if (!body.is_object())
        throw TypeError(std::string("expected object, got ") + jsonKindName(body));
    return R::fromJson(body);
}

} // namespace korvella::statistics_detail
