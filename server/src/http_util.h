#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvella::server {

using Json = nlohmann::ordered_json;

// An answer other than success, thrown by a handler and written by the router.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, std::string message, Json extra = Json::object(),
              std::vector<std::pair<std::string, std::string>> headers = {})
        : std::runtime_error(message), m_status(status), m_extra(std::move(extra)), m_headers(std::move(headers)) {}

    int status() const { return m_status; }
    const Json& extra() const { return m_extra; }
    const std::vector<std::pair<std::string, std::string>>& headers() const { return m_headers; }

private:
    int m_status;
    Json m_extra;
    std::vector<std::pair<std::string, std::string>> m_headers;
};

void sendJson(httplib::Response& res, int status, const Json& body);
void sendError(httplib::Response& res, const HttpError& error);

// The request body as a JSON value; 400 naming the problem when it is not JSON.
Json parseJsonBody(const httplib::Request& req);
// The request body as a JSON object; an empty body counts as an empty object.
Json parseJsonObject(const httplib::Request& req);

// Typed member readers that answer 400 naming the member.
std::string requireText(const Json& object, const char* member);
std::string optionalText(const Json& object, const char* member, std::string fallback = {});

// ISO 8601 UTC with milliseconds, the form the client's records read.
std::string isoTimestamp(std::int64_t unixMillis);

bool startsWith(std::string_view text, std::string_view prefix);

}  // namespace korvella::server
