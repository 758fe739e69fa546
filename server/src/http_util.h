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
        : std::runtime_error(message)
        , m_status(status)
        , m_extra(std::move(extra))
        , m_headers(std::move(headers)) {}

    int status() const { return m_status; }
    const Json& extra() const { return m_extra; }
    const std::vector<std::pair<std::string, std::string>>& headers() const { return m_headers; }

private:
    int m_status;
    Json m_extra;
    std::vector<std::pair<std::string, std::string>> m_headers;
};

// The type of every JSON answer. With the charset named, the HTTP library sends the answer as it is: it would
// otherwise compress it for any client that accepts brotli, at brotli's slowest setting, which takes seconds
// for a page of 10,000 notes and gains nothing on the loopback this server serves.
inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

void sendJson(httplib::Response& res, int status, const Json& body);
// An answer already written as JSON text (a long list written record by record), taken over without a copy.
void sendJsonText(httplib::Response& res, int status, std::string text);
void sendError(httplib::Response& res, const HttpError& error);
// The one answer to a failure nobody foresaw: a plain 500 with a request id, the cause logged under that id.
void sendInternalError(const httplib::Request& req, httplib::Response& res, const std::string& what);

// The request body as a JSON value under the body reader's limits (size, depth, UTF-8); 400 or 413
// naming the problem otherwise.
Json parseJsonBody(const httplib::Request& req);
// The request body as a JSON object; an empty body counts as an empty object.
Json parseJsonObject(const httplib::Request& req);

// A whole number of the query, or the fallback when it is absent; 400 when it is not one from `least` on.
std::int64_t wholeQueryParam(const httplib::Request& req, const char* name, std::int64_t least, std::int64_t fallback);

// 400 naming the member when a one-line text is longer than the short-text limit.
void checkShortText(const std::string& text, const std::string& member);
// Typed member readers that answer 400 naming the member; texts are held to the short-text limit.
std::string requireText(const Json& object, const char* member);
std::string optionalText(const Json& object, const char* member, std::string fallback = {});

// ISO 8601 UTC with milliseconds, the form the client's records read.
std::string isoTimestamp(std::int64_t unixMillis);

bool startsWith(std::string_view text, std::string_view prefix);

// The segments of the request's raw path after `prefix`, each percent-decoded on its own. The router matches the
// decoded path, where an encoded "/" already split a segment; the raw target still shows where the client cut it.
// A segment that is empty, "." or "..", that holds "/", "?", "#" or a NUL once decoded, or a broken escape is
// refused with 400 and `message`: it would address another item or route.
std::vector<std::string> decodedPathSegments(const httplib::Request& req, const std::string& prefix,
                                             const std::string& message);

} // namespace korvella::server
