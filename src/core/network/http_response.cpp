#include "core/network/http_response.h"

#include <simdjson.h>

namespace korvella {
namespace {

Json toJson(simdjson::dom::element element) {
    switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: {
        Json out = Json::array();
        simdjson::dom::array array;
        if (element.get(array) != simdjson::SUCCESS) {
            return out;
        }
        for (auto item : array) {
            out.push_back(toJson(item));
        }
        return out;
    }
    case simdjson::dom::element_type::OBJECT: {
        Json out = Json::object();
        simdjson::dom::object object;
        if (element.get(object) != simdjson::SUCCESS) {
            return out;
        }
        for (auto member : object) {
            out[std::string(member.key)] = toJson(member.value);
        }
        return out;
    }
    case simdjson::dom::element_type::INT64: return element.get_int64().value_unsafe();
    case simdjson::dom::element_type::UINT64: return element.get_uint64().value_unsafe();
    case simdjson::dom::element_type::DOUBLE: return element.get_double().value_unsafe();
    case simdjson::dom::element_type::STRING: return std::string(element.get_string().value_unsafe());
    case simdjson::dom::element_type::BOOL: return element.get_bool().value_unsafe();
    case simdjson::dom::element_type::NULL_VALUE: return nullptr;
    }
    return nullptr;
}

} // namespace

Json HttpResponse::decodeBody(const QByteArray& body, const QString& contentType) {
    if (body.isEmpty()) {
        return nullptr;
    }
    if (!contentType.isEmpty() && !contentType.contains(QLatin1String("json"), Qt::CaseInsensitive)) {
        return body.toStdString();
    }
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(body.constData(), static_cast<std::size_t>(body.size())).get(root) == simdjson::SUCCESS) {
        return toJson(root);
    }
    return body.toStdString();
}

} // namespace korvella
