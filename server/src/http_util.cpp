#include "http_util.h"

#include <ctime>
#include <cstdio>

namespace korvella::server {

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response& res, const HttpError& error) {
    Json body = Json::object();
    body["message"] = error.what();
    for (const auto& [key, value] : error.extra().items()) body[key] = value;
    for (const auto& [name, value] : error.headers()) res.set_header(name, value);
    sendJson(res, error.status(), body);
}

Json parseJsonBody(const httplib::Request& req) {
    try {
        return Json::parse(req.body);
    } catch (const Json::parse_error& e) {
        // nlohmann's text names the byte and what it expected there.
        std::string what = e.what();
        const auto pos = what.find("parse error");
        throw HttpError(400, "Malformed JSON: " + (pos == std::string::npos ? what : what.substr(pos)));
    }
}

Json parseJsonObject(const httplib::Request& req) {
    if (req.body.find_first_not_of(" \t\r\n") == std::string::npos) return Json::object();
    Json body = parseJsonBody(req);
    if (!body.is_object()) throw HttpError(400, "Request body must be a JSON object");
    return body;
}

std::string requireText(const Json& object, const char* member) {
    const auto it = object.find(member);
    if (it == object.end() || it->is_null()) throw HttpError(400, std::string("Missing member: ") + member);
    if (!it->is_string()) throw HttpError(400, std::string("Member must be text: ") + member);
    return it->get<std::string>();
}

std::string optionalText(const Json& object, const char* member, std::string fallback) {
    const auto it = object.find(member);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw HttpError(400, std::string("Member must be text: ") + member);
    return it->get<std::string>();
}

std::string isoTimestamp(std::int64_t unixMillis) {
    // Floor, so an instant before 1970 keeps a positive millisecond part.
    const std::int64_t millis = ((unixMillis % 1000) + 1000) % 1000;
    const std::time_t seconds = static_cast<std::time_t>((unixMillis - millis) / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return buffer;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace korvella::server
